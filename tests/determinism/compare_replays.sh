#!/usr/bin/env bash
# Replays the cases of replay_cases.sh (every bundled level with its committed frame stream
# and with a long pseudo-random stream of four players) through two builds of the core, and
# compares the dumps byte for byte. Each step's digest is printed with its dump, so the
# comparison covers every field of the world's state, not only those the dump shows.
#
#   compare_replays.sh MAIN_REPLAY DET_REPLAY RANDOM_FRAMES SOURCE_DIR WORK_DIR
#
# DET_REPLAY empty: the second build is not configured; the check is skipped (exit 77).
set -uo pipefail
main_replay=$1 det_replay=$2 random_frames=$3 root=$4 work=$5

if [ -z "$det_replay" ]; then
  echo "skipped: no second build (configure with -DBP_DET_BUILD_DIR=<clang -O0 core-only build>)"
  exit 77
fi
if [ ! -x "$det_replay" ]; then
  echo "FAIL: the second build has no replay program at $det_replay (build it first)"
  exit 1
fi
mkdir -p "$work"; rm -f "$work"/*.dump
status=0

# Runs one case through both builds; prints the first differing line when they disagree.
compare() {
  local name=$1; shift
  local a="$work/$name.main.dump" b="$work/$name.det.dump"
  "$main_replay" "$@" --dump --digest 1 >"$a" 2>"$a.log" || { echo "FAIL $name: the main build's replay failed: $(tail -n 1 "$a.log")"; status=1; return; }
  "$det_replay" "$@" --dump --digest 1 >"$b" 2>"$b.log" || { echo "FAIL $name: the second build's replay failed: $(tail -n 1 "$b.log")"; status=1; return; }
  if cmp -s "$a" "$b"; then
    echo "same  $name ($(wc -l <"$a") lines)"
    return
  fi
  local line
  line=$(cmp "$a" "$b" | sed -n 's/.* line \([0-9]*\).*/\1/p')
  echo "FAIL $name: the dumps differ first at line $line"
  echo "  main: $(sed -n "${line}p" "$a")"
  echo "  det:  $(sed -n "${line}p" "$b")"
  echo "  at:   $(head -n "$line" "$a" | grep '^step' | tail -n 1)"
  status=1
}

source "$(dirname "$0")/replay_cases.sh"
replay_cases compare "$random_frames" "$root" "$work" || status=1
# A stream that never scores, catches or hides would compare little: require each.
for dump in "$work"/*.random.main.dump; do
  name=$(basename "$dump" .main.dump)
  for what in "e GetScore" "e RED_LIGHT" "e TimeOver" " catchOther " " hide " " throwing "; do
    if ! grep -q -- "$what" "$dump"; then
      echo "FAIL $name: the run never shows '$what' (change the seed or the generator)"
      status=1
    fi
  done
done
exit $status
