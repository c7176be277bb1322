#!/usr/bin/env bash
# Plays one headless login script against a lobby that is not there, as a player meets it:
#   offline.sh BOXPARTY SCRIPT WORK_DIR MODE
# MODE "lookup": the version-check URL points at a port nobody listens on, the address
# field is empty. MODE "typed": the address is typed, its lobby port refuses. MODE "garbage":
# the version-check URL answers a page without a server address (a small HTTP server of this
# script). The script may use @PORT@ (the refusing port) and @URL@ (the version-check URL).
set -euo pipefail
game=$1 script=$2 work=$3 mode=$4
rm -rf "$work"
mkdir -p "$work/game"
# A port that was free a moment ago and that nothing listens on now.
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
url="http://127.0.0.1:$closed/update"
page_pid=
if [ "$mode" = garbage ]; then
  python3 - "$work/page.port" <<'PY' &
import http.server, sys
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"hello, this is no address page\n"
        self.send_response(200); self.send_header("Content-Length", str(len(body))); self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a): pass
srv = http.server.HTTPServer(("127.0.0.1", 0), Page)
srv.timeout = 0.5
open(sys.argv[1] + ".tmp", "w").write(str(srv.server_address[1]))
import os, time; os.rename(sys.argv[1] + ".tmp", sys.argv[1])
end = time.time() + 60
while time.time() < end: srv.handle_request()
PY
  page_pid=$!
  trap 'kill "$page_pid" 2>/dev/null || true; wait "$page_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 50); do [ -s "$work/page.port" ] && break; sleep 0.1; done
  url="http://127.0.0.1:$(cat "$work/page.port")/update"
fi
sed -e "s|@PORT@|$closed|g" -e "s|@URL@|$url|g" "$script" >"$work/run.script"
status=0
BOXPARTY_START_SCENE=LoginScene "$game" --headless --script "$work/run.script" --data-dir "$work/game" \
  --set "VERSION_CHECK_URL=$url" --set "GAME_SVR_PORT=$closed" >"$work/game.out" 2>"$work/game.err" || status=$?
if [ "$status" -ne 0 ]; then
  echo "offline.sh: the script failed with status $status"
  tail -n 30 "$work/game.err"; cat "$work/game.out"
  exit 1
fi
echo "offline.sh: $(basename "$script") ($mode) passed"
