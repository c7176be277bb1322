# The replay cases that the determinism checks play, sourced by compare_replays.sh and
# golden_replays.sh so that both always play the same ones: every bundled level with its
# committed frame stream (one player), and with a long pseudo-random stream of four players
# (hiding, catching, red lights, scoring and the end of the match time included).
#
#   replay_cases CALLBACK RANDOM_FRAMES SOURCE_DIR WORK_DIR
#
# calls `CALLBACK NAME REPLAY_ARGS...` for each case, in a fixed order, and returns non-zero
# when a case could not be set up (the reason is printed).

room1='{"stageId":0,"randIdx":1,"iVal1":20,"iVal2":30,"matchTimeMax":120,"playerCount":1}'
# 90 s: three red lights and the end of the match time fall inside 3000 frames.
room4='{"stageId":0,"randIdx":7,"iVal1":20,"iVal2":30,"matchTimeMax":90,"playerCount":4}'

replay_cases() {
  local callback=$1 random_frames=$2 root=$3 work=$4
  local seed=1 failed=0 level name script random
  local levels=("$root"/assets/stage/stage_*.json)
  [ -e "${levels[0]}" ] || { echo "FAIL: no bundled levels under $root/assets/stage"; return 1; }
  mkdir -p "$work"
  for level in "${levels[@]}"; do
    name=$(basename "$level" .json)
    script="$root/tests/data/stage/$name.frames"
    if [ -f "$script" ]; then
      "$callback" "$name.script" --level "$level" --room "$room1" --frames "$script"
    else
      echo "FAIL $name: no committed frame stream at $script"
      failed=1
      script=""
    fi
    random="$work/$name.random.frames"
    if "$random_frames" 4 3000 "$seed" $script >"$random"; then
      "$callback" "$name.random" --level "$level" --room "$room4" --frames "$random" --local-player 2
    else
      echo "FAIL $name: cannot make the random stream"
      failed=1
    fi
    seed=$((seed + 1))
  done
  return $failed
}
