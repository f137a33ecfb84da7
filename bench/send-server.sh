#!/usr/bin/env bash
# What the user waits for in one `integrador-cli send` of the demo's trip (route 1, plate
# ABC1D23, today): the same database file sent from embedded and from a Firebird server on
# 127.0.0.1 (the tests' private server, tests/support/FirebirdServer), in one run, against the
# sandbox trip service. Each send runs in a process of its own, as the administrator's would;
# between sends the trip is made unsent again. Prints every time and the median of each.
#
#   bench/send-server.sh [BUILD-DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-7}"
bin="$build/bin"
fixture="$build/tests/support/firebird_server_fixture"
work="$(mktemp -d)"
state="$work/firebird.state"
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  "$fixture" stop "$state" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing of the user's: a home, settings and journal of the run's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local"
mkdir -p "$HOME"

"$fixture" start "$state" >/dev/null
folder="$(sed -n 1p "$state")"
port="$(sed -n 2p "$state")"
password="$(sed -n 4p "$state")"
"$bin/corvana-seed-demo" "$work/demo.fdb" >/dev/null
cp "$work/demo.fdb" "$folder/demo.fdb"

CORVANA_SANDBOX_SENHA="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
export CORVANA_SANDBOX_SENHA
"$bin/corvana-trip-sandbox" --folder "$work/recebidas" --user demo \
  --password-env CORVANA_SANDBOX_SENHA >"$work/sandbox.out" &
sandbox_pid=$!
for _ in $(seq 100); do [ -s "$work/sandbox.out" ] && break; sleep 0.1; done
url="$(head -n 1 "$work/sandbox.out")"

cp "$bin/integrador-cli" "$work/integrador-cli" # reads the config.ini beside it
cli="$work/integrador-cli"
"$cli" config set VIAGEM URL "$url" >/dev/null
"$cli" config set VIAGEM USUARIO demo >/dev/null
printf '%s' "$CORVANA_SANDBOX_SENHA" | "$cli" config set VIAGEM SENHA - >/dev/null
"$cli" config set VIAGEM APP BENCH >/dev/null
printf '%s' "$password" | "$cli" config set CONEXAO SENHA_SYSDBA - >/dev/null
"$cli" config set CONEXAO TIPO LOCAL >/dev/null

today="$(date +%F)"
unsend() { # $1: database as isql names it, $2...: isql's login
  local database="$1"
  shift
  printf "UPDATE PEDIDO SET COD_VIAGEM = NULL; UPDATE VIAGENS SET ENVIADO = 'N'; COMMIT;\n" |
    isql-fb -q "$@" "$database" >/dev/null
}

measure() { # $1: label, $2: database path for the program, $3...: isql's login
  local label="$1" path="$2"
  shift 2
  "$cli" config set CONEXAO CAMINHO "$path" >/dev/null
  unsend "$path" "$@"
  "$cli" send --reenviar "$today" "$today" 1 ABC1D23 >/dev/null # creates the day's trips
  local times=()
  for _ in $(seq "$runs"); do
    unsend "$path" "$@"
    local start end
    start=$(date +%s%N)
    "$cli" send "$today" "$today" 1 ABC1D23 >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  echo "$label: median ${median} ms (${times[*]} ms)"
}

measure "embedded" "$work/demo.fdb" -user SYSDBA
measure "server  " "127.0.0.1/$port:$folder/demo.fdb" -user SYSDBA -password "$password"
