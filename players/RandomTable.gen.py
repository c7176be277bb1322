#!/usr/bin/env python3
# Prints the body of RandomTable::nums: the ten fixed first entries, then the other 990
# numbers of 0..999 shuffled by a fixed 64-bit LCG. Every client must share this table; the
# literal in RandomTable.cpp is this script's output and a test recomputes it.
first = [176, 980, 870, 197, 947, 938, 239, 403, 796, 108]
rest = [n for n in range(1000) if n not in first]
s = 0x2545F4914F6CDD1D
mask = (1 << 64) - 1
for i in range(989, 0, -1):
    s = (s * 6364136223846793005 + 1442695040888963407) & mask
    j = (s >> 33) % (i + 1)
    rest[i], rest[j] = rest[j], rest[i]
nums = first + rest
assert sorted(nums) == list(range(1000))
for k in range(0, 1000, 16):
    print("    " + ", ".join(str(v) for v in nums[k:k + 16]) + ",")
