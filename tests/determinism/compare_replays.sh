#!/usr/bin/env bash
# Replays every bundled level with its committed frame stream, and with a long pseudo-random
# stream of four players (hiding, catching, red lights, scoring and the end of the match
# time included), through two builds of the core, and compares the dumps byte for byte.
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
mkdir -p "$work"
status=0

# Runs one case through both builds; prints the first differing line when they disagree.
compare() {
  local name=$1; shift
  local a="$work/$name.main.dump" b="$work/$name.det.dump"
  "$main_replay" "$@" --dump >"$a" 2>"$a.log" || { echo "FAIL $name: the main build's replay failed: $(tail -n 1 "$a.log")"; status=1; return; }
  "$det_replay" "$@" --dump >"$b" 2>"$b.log" || { echo "FAIL $name: the second build's replay failed: $(tail -n 1 "$b.log")"; status=1; return; }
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

room1='{"stageId":0,"randIdx":1,"iVal1":20,"iVal2":30,"matchTimeMax":120,"playerCount":1}'
# 90 s: three red lights and the end of the match time fall inside 3000 frames.
room4='{"stageId":0,"randIdx":7,"iVal1":20,"iVal2":30,"matchTimeMax":90,"playerCount":4}'
seed=1
levels=("$root"/assets/stage/stage_*.json)
[ -e "${levels[0]}" ] || { echo "FAIL: no bundled levels under $root/assets/stage"; exit 1; }
for level in "${levels[@]}"; do
  name=$(basename "$level" .json)
  script="$root/tests/data/stage/$name.frames"
  if [ -f "$script" ]; then
    compare "$name.script" --level "$level" --room "$room1" --frames "$script"
  else
    echo "FAIL $name: no committed frame stream at $script"
    status=1
    script=""
  fi
  random="$work/$name.random.frames"
  "$random_frames" 4 3000 "$seed" $script >"$random" || { echo "FAIL $name: cannot make the random stream"; status=1; continue; }
  compare "$name.random" --level "$level" --room "$room4" --frames "$random" --local-player 2
  # A stream that never scores, catches or hides would compare little: require each.
  dump="$work/$name.random.main.dump"
  for what in "e GetScore" "e RED_LIGHT" "e TimeOver" " catchOther " " hide " " throwing "; do
    if ! grep -q -- "$what" "$dump"; then
      echo "FAIL $name.random: the run never shows '$what' (change the seed or the generator)"
      status=1
    fi
  done
  seed=$((seed + 1))
done
exit $status
