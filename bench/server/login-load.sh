#!/usr/bin/env bash
# Logins per second of boxparty-server measured from outside: the server of BUILD (the -O2
# build/ by default) with a temporary data folder, the default hash strength and
# auth.hash_threads 2, pinned to two cores of its own; bp_login_load on other cores. Each case
# starts its own server and runs REPEAT times; the load average is printed before each run
# (the machine may be shared).
#
#   bench/server/login-load.sh [BUILD]
#   env: SERVER_CORES (3,4), LOAD_CORES (6-11), SECONDS_PER_RUN (10), REPEAT (3)
#
# The flood case lifts the server's account-creation limits (as if the flood came from more
# addresses than those limits see); the flood's connections come from 127.0.2.x, the known
# names' from 127.0.1.x.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
server_cores=${SERVER_CORES:-3,4}
load_cores=${LOAD_CORES:-6-11}
seconds=${SECONDS_PER_RUN:-10}
repeat=${REPEAT:-3}
server=$build/server/boxparty-server
load=$build/bench/server/bp_login_load
[ -x "$server" ] && [ -x "$load" ] || { echo "login-load.sh: build $server and $load first" >&2; exit 2; }

pid=
data=
stop_server() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=
  [ -z "$data" ] || rm -rf "$data"
  data=
}
trap stop_server EXIT

# Starts a server with the given extra settings; sets $pid and $port.
start_server() {
  data=$(mktemp -d /tmp/bp-login-load.XXXXXX)
  taskset -c "$server_cores" "$server" --data-dir "$data" --ready-file "$data/ready" \
    --set lobby.port=0 --set relay.port=0 --set ping.port=0 --set http.port=0 --set auth.hash_threads=2 "$@" \
    2>"$data/server.log" &
  pid=$!
  for _ in $(seq 100); do
    [ -s "$data/ready" ] && break
    sleep 0.1
  done
  port=$(sed -n 's/.*"lobby": *\([0-9]*\).*/\1/p' "$data/ready")
  [ -n "$port" ] || { echo "login-load.sh: the server did not start:" >&2; cat "$data/server.log" >&2; exit 1; }
}

# run_case LABEL "LOAD ARGS" [SERVER SETTINGS...]
run_case() {
  local label=$1 args=$2
  shift 2
  start_server "$@"
  for i in $(seq "$repeat"); do
    echo "$label, run $i (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
    # shellcheck disable=SC2086
    taskset -c "$load_cores" "$load" --port "$port" --server-pid "$pid" --seconds "$seconds" $args
  done
  stop_server
}

run_case "known names alone" "--clients 2"
run_case "known names alone" "--clients 8"
flood_limits=(--set auth.creations_per_address=1000000 --set auth.creations_per_minute=1000000)
run_case "known names during a flood of new names" "--clients 2 --flood 8" "${flood_limits[@]}"
run_case "known names during a flood of new names" "--clients 8 --flood 8" "${flood_limits[@]}"
