#!/usr/bin/env bash
# The Debian package: built by scripts/package, checked with dpkg-deb and, when installed,
# lintian (no errors).
#   package.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir="$1"; build="$2"; version="$3"
fail() { echo "FALHOU: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || { echo "sem dpkg-deb/dpkg-shlibdeps"; exit 77; }

deb="$("$source_dir/scripts/package" "$build")"
[ -f "$deb" ] || fail "scripts/package não mostrou um pacote: $deb"

info="$(dpkg-deb --info "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = integrador-corvana ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description | sed -n 2p)" ] || fail "sem descrição longa"
depends="$(field Depends)"
for d in libqt6widgets6 libc6 libfbclient2 libcurl4 libjs-leaflet; do
  [[ "$depends" == *"$d"* ]] || fail "Depends sem $d: $depends"
done

contents="$(dpkg-deb --contents "$deb" | awk '{ print $6 }')"
outside="$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./' || true)"
[ -z "$outside" ] || fail "arquivos fora de /usr: $outside"
grep -qE 'sandbox|seed-demo|_tests$|bench' <<<"$contents" && fail "ferramentas de desenvolvimento no pacote: $(grep -E 'sandbox|seed-demo|_tests$|bench' <<<"$contents")"
grep -q '^\./usr/bin/IntegradorCorvana$' <<<"$contents" || fail "falta /usr/bin/IntegradorCorvana"

# Nothing of the build tree: no file of it, no path into it inside the files.
extracted="$(mktemp -d)"
trap 'rm -rf "$extracted"' EXIT
dpkg-deb --extract "$deb" "$extracted"
leaks="$(grep -rlF "$build" "$extracted" || true)"
[ -z "$leaks" ] || fail "caminho da compilação dentro de: $leaks"
# Its links (the Firebird folder's, to Debian's engine) lead to this machine's files once
# installed.
while IFS= read -r link; do
  inside="/${link#"$extracted"/}"
  target="$(readlink "$link")"
  [[ "$target" == /* ]] || target="$(realpath -ms "$(dirname "$inside")/$target")"
  [ -e "$target" ] || fail "a ligação $inside -> $(readlink "$link") não leva a nada"
done < <(find "$extracted" -type l)

if command -v lintian >/dev/null; then
  lintian --fail-on error --no-tag-display-limit "$deb" || fail "lintian acusou erros"
else
  echo "lintian não instalado: verificação do lintian omitida"
fi
echo "$deb: $(field Version), $(wc -l <<<"$contents") entradas"
