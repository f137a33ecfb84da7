#!/usr/bin/env bash
# Start-up time of the program against a bare Qt Widgets window of the same size, side by side
# under Xvfb: milliseconds from launch until the window that stays has painted its layout (the
# same native window for 3 s after, the only top-level window mapped since launch).
#
#   bench/startup-time.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a RelWithDebInfo build with the bench programs (default: build). STARTUP_FOTOS=DIR
# keeps a PNG of the screen after the first run of each window, to look at. Both windows open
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

# The program reads config.ini beside its executable: a copy of it lives with its settings, and
# with what it finds beside itself when run from the build (the programs' Firebird folder, the
# browser module), so that it starts as scripts/run starts it.
mkdir -p "$work/app" "$work/home"
cp "$bin/IntegradorCorvana" "$work/app/"
ln -s "$bin/firebird" "$work/app/firebird"
ln -s "$bin/libcorvana_navegador.so" "$work/app/libcorvana_navegador.so"
"$bin/corvana-seed-demo" "$work/app/demo.fdb" >/dev/null
printf '[CONEXAO]\nTIPO=LOCAL\nCAMINHO=%s\n' "$work/app/demo.fdb" > "$work/app/config.ini"

# A private X server; -displayfd picks a free display number.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -br >/dev/null 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 300); do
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

# What the program's window shows once its layout is painted: the top bar, an entry of the side
# menu, and the background art of the content panel (its sky, a gradient: a small tolerance).
# The bare window is painted all over in the top bar's colour, and is looked at in the same
# points. Each measurement ends only when the window that painted has stayed, the same native
# window, for STARTUP_FICAR_MS milliseconds (3000); a window that is replaced meanwhile restarts
# the timing with its successor.
stay="${STARTUP_FICAR_MS:-3000}"
bar="600,20"; menu="100,200"; art="900,60"
program_probes=("$bar=35444C" "$menu=2D3940" "$art=DCE8EE~12")
bare_probes=("$bar=35444C" "$menu=35444C" "$art=35444C")
shots="${STARTUP_FOTOS:-}"

# One run: prints "<ms> <top-level windows mapped> <processor ms>"; what the command prints goes
# to $2.
measure() {
  local kind="$1" output="$2" shot_args=()
  shift 2
  [ -n "$shots" ] && shot_args=(--foto "$shots/$kind.png")
  local -n probes="${kind}_probes"
  "$watch" --ficar "$stay" --saida "$output" "${shot_args[@]}" 30000 "${probes[@]}" -- "$@" |
    awk '{ print $1, $2, $4 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

[ -n "$shots" ] && mkdir -p "$shots"
# One untimed run of each first, so both start with warm file caches.
measure bare "$work/bare-saida.txt" "$bare" >/dev/null || true
measure program "$work/program-saida.txt" "$work/app/IntegradorCorvana" >/dev/null || true
shots=""

: > "$work/bare.txt"
: > "$work/program.txt"
: > "$work/bare-saida.txt"
: > "$work/program-saida.txt"
for _ in $(seq "$runs"); do
  measure bare "$work/bare-saida.txt" "$bare" >> "$work/bare.txt" || true
  measure program "$work/program-saida.txt" "$work/app/IntegradorCorvana" >> "$work/program.txt" || true
done

# Every run must have given a window that stayed, alone.
status=0
for kind in bare program; do
  got="$(wc -l < "$work/$kind.txt")"
  if [ "$got" -ne "$runs" ]; then
    echo "startup-time: $kind: em $((runs - got)) de $runs execuções nenhuma janela ficou pintada por $stay ms" >&2
    status=1
  fi
done
windows="$(awk '{ print $2 }' "$work/program.txt" | sort -un | tr '\n' ' ')"
if [ -n "$(awk '$2 != 1' "$work/program.txt")" ]; then
  echo "startup-time: o programa mapeou mais de uma janela de nível superior (${windows% })" >&2
  status=1
fi
[ -s "$work/bare.txt" ] && [ -s "$work/program.txt" ] || exit 1

bare_ms="$(awk '{ print $1 }' "$work/bare.txt" | median)"
program_ms="$(awk '{ print $1 }' "$work/program.txt" | median)"
echo "Janela Qt simples (949x549): $bare_ms ms (mediana de $runs: $(awk '{ printf "%s ", $1 }' "$work/bare.txt"))"
echo "Integrador Corvana:          $program_ms ms (mediana de $runs: $(awk '{ printf "%s ", $1 }' "$work/program.txt"))"
# Processor time up to the same moment, every thread of the process: what the start-up costs
# whatever else the machine runs.
echo "Tempo de processador até a janela pintada (mediana): janela simples $(awk '{ print $3 }' "$work/bare.txt" | median) ms, programa $(awk '{ print $3 }' "$work/program.txt" | median) ms"
# How busy the machine was: the figures above are comparable only on a quiet machine.
echo "Carga da máquina (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) com $(nproc) processadores"
echo "Janelas de nível superior mapeadas pelo programa: ${windows% } por execução; cada janela pintada ficou $stay ms"
if [ -s "$work/program-saida.txt" ]; then
  echo "Saída do programa no terminal ($(wc -l < "$work/program-saida.txt") linhas):"
  sed 's/^/  | /' "$work/program-saida.txt" | head -n 20
else
  echo "Saída do programa no terminal: nenhuma"
fi
awk -v p="$program_ms" -v b="$bare_ms" 'BEGIN { printf "Razão: %.2f (meta: no máximo 1.50)\n", p / b }'
exit "$status"
