#!/usr/bin/env bash
# Plays one headless script against a reference server of its own, as a player would: the
# server listens on free loopback ports, the game finds the lobby through the version-check
# page and logs in with the password below. The run passes when the script passes and the
# password is found in no file of the game's data folder and in none of its output.
#
#   online.sh BOXPARTY BOXPARTY_SERVER SCRIPT WORK_DIR [--set KEY=VALUE for the server]...
# The script may use the word @PWD@, replaced by the password before it runs. With
# STOP_SERVER_AFTER=S in the environment the server is stopped S seconds after it started,
# for scripts that play a lost lobby. With SECOND_SCRIPT=FILE and SECOND_AFTER=S a second
# game plays FILE from S seconds on (its outcome is not judged), for a login elsewhere. With
# CHECK_MATCH=1 the server's record of the match must show the client admitted by its join
# block and exactly one TimeOver report, for the client's own slot.
set -euo pipefail
game=$1 server=$2 script=$3 work=$4
shift 4
pwd_text="Tr1cky-pa55word"

rm -rf "$work"
mkdir -p "$work/server" "$work/game"
ready="$work/ready.json"
"$server" --data-dir "$work/server" --ready-file "$ready" \
  --set lobby.port=0 --set relay.port=0 --set ping.port=0 --set http.port=0 \
  --set rooms.fill_seconds=1 --set 'rooms.stages=[0]' "$@" >"$work/server.log" 2>&1 &
server_pid=$!
# The server is stopped by its own pid, whatever happens below.
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [ -s "$ready" ] && break
  sleep 0.1
done
if [ ! -s "$ready" ]; then
  echo "online.sh: the server did not start"; cat "$work/server.log"; exit 1
fi
if [ -n "${STOP_SERVER_AFTER:-}" ]; then
  (sleep "$STOP_SERVER_AFTER"; kill "$server_pid" 2>/dev/null || true) &
fi
port() { sed -n "s/.*\"$1\": *\([0-9]*\).*/\1/p" "$ready"; }
lobby=$(port lobby) relay=$(port relay) ping=$(port ping) http=$(port http)

sed "s/@PWD@/$pwd_text/g" "$script" >"$work/run.script"
second_pid=
if [ -n "${SECOND_SCRIPT:-}" ]; then
  mkdir -p "$work/game2"
  sed "s/@PWD@/$pwd_text/g" "$SECOND_SCRIPT" >"$work/second.script"
  (sleep "${SECOND_AFTER:-5}"
   exec env BOXPARTY_START_SCENE=LoginScene "$game" --headless --script "$work/second.script" \
     --data-dir "$work/game2" --set "VERSION_CHECK_URL=http://127.0.0.1:$http/update" \
     --set "GAME_SVR_PORT=$lobby" --set "RELAY_SVR_PORT=$relay" --set "PING_PORT=$ping" \
     >"$work/second.out" 2>&1) &
  second_pid=$!
  trap 'kill "$server_pid" ${second_pid:+"$second_pid"} 2>/dev/null || true; wait 2>/dev/null || true' EXIT
fi
status=0
BOXPARTY_START_SCENE=LoginScene "$game" --headless --script "$work/run.script" --data-dir "$work/game" \
  --set "VERSION_CHECK_URL=http://127.0.0.1:$http/update" --set "GAME_SVR_PORT=$lobby" \
  --set "RELAY_SVR_PORT=$relay" --set "PING_PORT=$ping" >"$work/game.out" 2>"$work/game.err" || status=$?
if [ "$status" -ne 0 ]; then
  echo "online.sh: the script failed with status $status"
  tail -n 40 "$work/game.err"; cat "$work/game.out"
  echo "--- server:"; tail -n 20 "$work/server.log"
  exit 1
fi
if grep -rqF -- "$pwd_text" "$work/game" "$work/game.out" "$work/game.err"; then
  echo "online.sh: the password was found in the game's files or output:"
  grep -rlF -- "$pwd_text" "$work/game" "$work/game.out" "$work/game.err"
  exit 1
fi
if [ -n "${CHECK_MATCH:-}" ]; then
  result=$(cat "$work"/server/matches/*.result.json 2>/dev/null || true)
  timeovers=$( (grep -o '"event":"TimeOver"' <<<"$result" || true) | wc -l)
  if ! grep -q 'admitted to room' "$work/server.log" || [ "$timeovers" -ne 1 ] ||
     ! grep -q '"event":"TimeOver","eventIVal":0,"playerIdx":0,"reporter":0' <<<"$result"; then
    echo "online.sh: the server's record of the match is not as expected:"
    echo "$result"; grep -E 'admitted|refused' "$work/server.log" || true
    exit 1
  fi
fi
echo "online.sh: $(basename "$script") passed"
