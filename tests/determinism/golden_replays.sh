#!/usr/bin/env bash
# Plays the cases of replay_cases.sh through one build and checks the SHA-256 of every dump
# against golden.txt, so that a change that moves every build the same way (which the
# comparison across builds cannot see) is caught too. Each case is also played with the
# world's full walk instead of its index, and must dump the same bytes.
#
#   golden_replays.sh [--write] REPLAY RANDOM_FRAMES SOURCE_DIR WORK_DIR
#
# --write rewrites golden.txt from this build instead of checking it: do that only when the
# core's output is meant to change, in a commit of its own that says why.
set -uo pipefail
write=0
if [ "${1:-}" = "--write" ]; then write=1; shift; fi
replay=$1 random_frames=$2 root=$3 work=$4
golden="$root/tests/determinism/golden.txt"
here=$(dirname "$0")
mkdir -p "$work"
status=0
actual="$work/golden.actual"
: >"$actual"

hash_case() {
  local name=$1; shift
  local dump="$work/$name.golden.dump"
  if ! "$replay" "$@" --dump >"$dump" 2>"$dump.log"; then
    echo "FAIL $name: the replay failed: $(tail -n 1 "$dump.log")"
    status=1
    return
  fi
  local hash
  hash=$(sha256sum <"$dump" | cut -d' ' -f1)
  echo "$name $hash" >>"$actual"
  # The world's reference search (no index) must print the very same dump.
  local walk="$work/$name.walk.dump"
  if ! "$replay" "$@" --full-walk --dump >"$walk" 2>"$walk.log"; then
    echo "FAIL $name: the replay with --full-walk failed: $(tail -n 1 "$walk.log")"
    status=1
  elif ! cmp -s "$dump" "$walk"; then
    echo "FAIL $name: the dump with --full-walk differs from the one with the index, first at line $(cmp "$dump" "$walk" | sed -n 's/.* line \([0-9]*\).*/\1/p')"
    status=1
  fi
}

source "$here/replay_cases.sh"
replay_cases hash_case "$random_frames" "$root" "$work" || status=1
[ "$status" -eq 0 ] || exit 1

if [ "$write" -eq 1 ]; then
  {
    sed -n '/^#/p' "$golden" 2>/dev/null
    cat "$actual"
  } >"$golden.new" && mv "$golden.new" "$golden"
  echo "wrote $golden"
  exit 0
fi

[ -f "$golden" ] || { echo "FAIL: no golden record at $golden"; exit 1; }
expected="$work/golden.expected"
grep -v '^#' "$golden" | sed '/^$/d' >"$expected"
while read -r name hash; do
  want=$(awk -v n="$name" '$1 == n { print $2 }' "$expected")
  if [ -z "$want" ]; then
    echo "FAIL $name: not in the golden record (a new case: regenerate it with --write)"
    status=1
  elif [ "$want" != "$hash" ]; then
    echo "FAIL $name: the dump's hash is $hash, the golden record says $want"
    status=1
  else
    echo "same  $name"
  fi
done <"$actual"
while read -r name _; do
  grep -q "^$name " "$actual" || { echo "FAIL $name: in the golden record but no longer played"; status=1; }
done <"$expected"
exit $status
