#!/usr/bin/env bash
# Two players in one match against a reference server of their own; the first reaches the
# relay through relay_proxy.py, which cuts its connection mid-match.
#   rejoin.sh BOXPARTY BOXPARTY_SERVER SOURCE_DIR WORK_DIR MODE
# MODE "cut": the first player rejoins; afterwards every world digest of its log ("world digest
# N HEX") must equal the second player's of the same step and the replay of the match as the
# server recorded it (`replay --digest`). MODE "refuse": every rejoin is refused; the first player's script
# expects the "SocketErr" box once its rejoin budget (3 s) is spent.
set -euo pipefail
export LC_ALL=C
game=$1 server=$2 src=$3 work=$4 mode=$5
pwd_text="Tr1cky-pa55word"
rm -rf "$work"
mkdir -p "$work/server" "$work/game1" "$work/game2"
ready="$work/ready.json"
"$server" --data-dir "$work/server" --ready-file "$ready" \
  --set lobby.port=0 --set relay.port=0 --set ping.port=0 --set http.port=0 \
  --set rooms.fill_seconds=6 --set 'rooms.stages=[0]' --set rooms.match_seconds=14 >"$work/server.log" 2>&1 &
server_pid=$!
pids="$server_pid"
trap 'kill $pids 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "rejoin.sh: the server did not start"; cat "$work/server.log"; exit 1; }
port() { sed -n "s/.*\"$1\": *\([0-9]*\).*/\1/p" "$ready"; }
lobby=$(port lobby) relay=$(port relay) ping=$(port ping) http=$(port http)

python3 "$src/relay_proxy.py" "$work/proxy.port" "$relay" "$mode" 3 90 >"$work/proxy.log" 2>&1 &
pids="$pids $!"
for _ in $(seq 1 50); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
proxy=$(cat "$work/proxy.port")

play() {  # play N SCRIPT RELAY_PORT [--set ...]
  local n=$1 script=$2 relay_port=$3
  shift 3
  sed "s/@PWD@/$pwd_text/g" "$script" >"$work/run$n.script"
  BOXPARTY_START_SCENE=LoginScene "$game" --headless --script "$work/run$n.script" --data-dir "$work/game$n" \
    --set "VERSION_CHECK_URL=http://127.0.0.1:$http/update" --set "GAME_SVR_PORT=$lobby" \
    --set "RELAY_SVR_PORT=$relay_port" --set "PING_PORT=$ping" "$@" >"$work/game$n.out" 2>"$work/game$n.err"
}
if [ "$mode" = cut ]; then
  play 1 "$src/rejoin_cut.script" "$proxy" & p1=$!
else
  play 1 "$src/rejoin_refused.script" "$proxy" --set RELAY_REJOIN_SECONDS=3 & p1=$!
fi
pids="$pids $p1"
sleep 1
play 2 "$src/rejoin_other.script" "$relay" & p2=$!
pids="$pids $p2"
status=0
wait "$p1" || status=$?
wait "$p2" || status2=$?
if [ "$status" -ne 0 ] || [ "${status2:-0}" -ne 0 ]; then
  echo "rejoin.sh: a script failed ($status, ${status2:-0})"
  for n in 1 2; do echo "--- game $n:"; tail -n 25 "$work/game$n.err"; cat "$work/game$n.out"; done
  echo "--- proxy:"; cat "$work/proxy.log"; echo "--- server:"; tail -n 20 "$work/server.log"
  exit 1
fi
grep -q "cutting connection 0" "$work/proxy.log" || { echo "rejoin.sh: the connection was never cut"; exit 1; }
if [ "$mode" = refuse ]; then
  grep -q "refused connection" "$work/proxy.log" || { echo "rejoin.sh: no rejoin was tried"; exit 1; }
  echo "rejoin.sh: refuse passed"
  exit 0
fi
grep -q "relay rejoined" "$work/game1.err" || { echo "rejoin.sh: the first player never rejoined"; exit 1; }
# "digest <step> <hex>" of each client's log, and of the replay of the server's record.
digests() { grep -ao 'world digest [0-9]* [0-9a-f]*' "$1" | sed 's/^world //' | sort -u -k2,2 ; }
digests "$work/game1.err" >"$work/world1.txt"
digests "$work/game2.err" >"$work/world2.txt"
room=$(ls "$work"/server/matches/*.room.json | head -n1)
"$game" replay --level "$src/../../assets/stage/stage_0.json" --room "$room" --frames "${room%.room.json}.frames" \
  --digest 100 | sort -u -k2,2 >"$work/world_replay.txt"
# Lines of the same step must be the same line: on both clients, and as the recorded match.
compare() {  # compare A B: how many steps both have, or fail naming the first that differs
  local both
  both=$(join -j2 -o 1.3,2.3 "$1" "$2")
  if [ -n "$(awk '$1 != $2' <<<"$both")" ]; then
    { echo "rejoin.sh: the worlds differ ($(basename "$1") against $(basename "$2")):"
      join -j2 -o 0,1.3,2.3 "$1" "$2" | awk '$2 != $3' | head -n 3; } >&2
    exit 1
  fi
  wc -l <<<"$both"
}
common=$(compare "$work/world1.txt" "$work/world2.txt")
replayed=$(compare "$work/world1.txt" "$work/world_replay.txt")
if [ "$common" -lt 2 ] || [ "$replayed" -lt 2 ]; then
  echo "rejoin.sh: too few steps to compare ($common with the other client, $replayed with the replay)"; exit 1
fi
echo "rejoin.sh: cut passed ($common steps equal on both clients, $replayed equal to the replay)"
