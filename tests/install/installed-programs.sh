#!/usr/bin/env bash
# An install into a temporary prefix, as a user who cannot write to its bin folder: both
# programs start from there and take their settings from a temporary XDG_CONFIG_HOME; the
# program is started offscreen up to its main window on a Firebird file.
#   installed-programs.sh BUILD_DIR
set -euo pipefail
build="$1"
fail() { echo "FALHOU: $*" >&2; exit 1; }

work="$(mktemp -d)"
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
prefix="$work/prefixo"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The layout of a desktop program, and nothing of the development tools.
libdir="$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")"
for f in bin/IntegradorCorvana bin/integrador-cli "$libdir/integrador-corvana/libcorvana_navegador.so" \
         share/applications/br.com.tolmartecnologia.IntegradorCorvana.desktop \
         share/metainfo/br.com.tolmartecnologia.IntegradorCorvana.metainfo.xml \
         share/icons/hicolor/scalable/apps/integrador-corvana.svg \
         share/icons/hicolor/48x48/apps/integrador-corvana.png \
         share/icons/hicolor/256x256/apps/integrador-corvana.png \
         share/man/man1/integrador-cli.1.gz share/bash-completion/completions/integrador-cli; do
  [ -e "$prefix/$f" ] || fail "falta $f na instalação"
done
[ "$(ls "$prefix/bin")" = "$(printf 'IntegradorCorvana\nintegrador-cli')" ] || fail "bin tem mais que os dois programas: $(ls "$prefix/bin")"
file "$prefix/share/icons/hicolor/48x48/apps/integrador-corvana.png" | grep -q "48 x 48" || fail "ícone 48x48 com outro tamanho"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/br.com.tolmartecnologia.IntegradorCorvana.desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/br.com.tolmartecnologia.IntegradorCorvana.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/"*.xml)"
fi

# A user who cannot write beside the installed executables: as root, the programs run as
# nobody (root writes anywhere); otherwise the bin folder loses its write bits.
mkdir -p "$work/casa" "$work/dados" "$work/trava"
"$build/bin/corvana-seed-demo" "$work/dados/demo.fdb" >/dev/null
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work/casa" "$work/dados" "$work/trava"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
else
  chmod 555 "$prefix/bin"
fi
chmod 700 "$work/casa"
user_env=(env -i PATH=/usr/bin:/bin HOME="$work/casa" XDG_CONFIG_HOME="$work/casa/config"
          XDG_RUNTIME_DIR="$work/casa" FIREBIRD_LOCK="$work/trava" QT_QPA_PLATFORM=offscreen
          QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --proxy-server=127.0.0.1:9")
run() { "${as_user[@]}" "${user_env[@]}" "$@"; }
cli="$prefix/bin/integrador-cli"
expected_file="$work/casa/config/IntegradorCorvana/config.ini"

[ "$(run "$cli" config path)" = "$expected_file" ] || fail "config path: $(run "$cli" config path)"
run "$cli" config set CONEXAO TIPO LOCAL
run "$cli" config set CONEXAO CAMINHO "$work/dados/demo.fdb"
[ -f "$expected_file" ] || fail "config.ini não foi criado em $expected_file"
[ "$(stat -c %a "$work/casa/config/IntegradorCorvana")" = 700 ] || fail "pasta do usuário sem modo 0700"
[ ! -e "$prefix/bin/config.ini" ] || fail "config.ini gravado ao lado do executável instalado"
out="$(run "$cli" check)" || fail "check: $out"
[[ "$out" == "Conectado: LOCAL $work/dados/demo.fdb" ]] || fail "check: $out"

# The program shows its main window only after connecting, and loads the browser module for
# the home page only once that window is on the screen: the module mapped from the private
# library folder is the sign that the installed program got that far.
module="$prefix/$libdir/integrador-corvana/libcorvana_navegador.so"
(exec "${as_user[@]}" "${user_env[@]}" "$prefix/bin/IntegradorCorvana" >"$work/programa.log" 2>&1) &
program_pid=$!
shown=""
for _ in $(seq 1200); do
  kill -0 "$program_pid" 2>/dev/null || break
  if grep -qF "$module" "/proc/$program_pid/maps" 2>/dev/null; then shown=yes; break; fi
  sleep 0.1
done
[ -n "$shown" ] || fail "o programa não chegou à janela principal: $(tail -5 "$work/programa.log")"
# Both installed programs open embedded files in SuperClassic mode, from their own Firebird
# configuration: the tool works on the file the open program holds.
[ -f "$prefix/$libdir/integrador-corvana/firebird/intl/libfbintl.so" ] &&
  [ ! -L "$prefix/$libdir/integrador-corvana/firebird/intl/libfbintl.so" ] ||
  fail "a pasta do Firebird instalada não tem uma cópia de libfbintl.so"
out="$(run "$cli" check)" || fail "check com o programa aberto: $out"
echo "instalação em $prefix: os dois programas partiram, configurações em $expected_file"
