#!/usr/bin/env bash
# Start-up time of the program against a bare Qt Widgets window of the same size, side by side
# under Xvfb: milliseconds from launch until the window's first paint is on the screen.
#
#   bench/startup-time.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a RelWithDebInfo build with the bench programs (default: build). Both windows open
# in a session of their own, as on a desktop: a private X server and a private session bus (without
# a bus, every Qt program forks a search for one, which costs a larger process more; set
# STARTUP_SEM_BARRAMENTO=1 to measure that case). The program runs on a fresh demo database
# (embedded Firebird file) and with a user folder of its own. Its presentation page is kept on the
# machine: the embedded browser goes through a proxy address on 127.0.0.1 where nothing listens,
# so the page fails at once and no request leaves the machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-9}"
bin="$build/bin"
watch="$build/bench/paint-watch"
bare="$build/bench/bare-window"

for f in "$bin/IntegradorCorvana" "$bin/corvana-seed-demo" "$watch" "$bare"; do
  [ -x "$f" ] || { echo "startup-time: falta $f (compile os alvos do programa e do bench)" >&2; exit 2; }
done

work="$(mktemp -d)"
xvfb_pid=""
bus_pid=""
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program reads config.ini beside its executable: a copy of it lives with its settings.
mkdir -p "$work/app" "$work/home"
cp "$bin/IntegradorCorvana" "$work/app/"
"$bin/corvana-seed-demo" "$work/app/demo.fdb" >/dev/null
printf '[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%s\n' "$work/app/demo.fdb" > "$work/app/config.ini"

# A private X server; -displayfd picks a free display number.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -br >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  read -r -t 0.1 display <&3 && break || true
done
[ -n "$display" ] || { echo "startup-time: o Xvfb não iniciou" >&2; exit 2; }

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home"
chmod 700 "$work/home"
unset DBUS_SESSION_BUS_ADDRESS
if [ -z "${STARTUP_SEM_BARRAMENTO:-}" ]; then
  command -v dbus-daemon >/dev/null || { echo "startup-time: falta o dbus-daemon (scripts/install-deps)" >&2; exit 2; }
  { read -r bus_address; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS="$bus_address"
fi
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=127.0.0.1:9"

# A point of the top bar, away from its caption and icons, in the bar's colour; the bare window
# is painted all over in that colour.
measure() { "$watch" 600 20 35444C 30000 -- "$@"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed run of each first, so both start with warm file caches.
measure "$bare" >/dev/null
measure "$work/app/IntegradorCorvana" >/dev/null

: > "$work/bare.txt"
: > "$work/program.txt"
for _ in $(seq "$runs"); do
  measure "$bare" >> "$work/bare.txt"
  measure "$work/app/IntegradorCorvana" >> "$work/program.txt"
done

bare_ms="$(median < "$work/bare.txt")"
program_ms="$(median < "$work/program.txt")"
echo "Janela Qt simples (949x549): $bare_ms ms (mediana de $runs: $(tr '\n' ' ' < "$work/bare.txt"))"
echo "Integrador Corvana:          $program_ms ms (mediana de $runs: $(tr '\n' ' ' < "$work/program.txt"))"
awk -v p="$program_ms" -v b="$bare_ms" 'BEGIN { printf "Razão: %.2f (meta: no máximo 1.50)\n", p / b }'
