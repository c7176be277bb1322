#!/usr/bin/env python3
# Writes the committed frame streams of the bundled levels: each stream is a list of
# (frames, byte per player) runs that plays player 0 from the birth point to the score box.
# Run from anywhere: python3 tests/data/stage/make_frames.py
import os

L, R, JUMP, CATCH, SHOW, HIDE = 0x01, 0x02, 0x04, 0x08, 0x10, 0x80

STREAMS = {
    "stage_0": [(1, 0), (64, R), (1, R | JUMP), (217, R), (1, R | JUMP), (120, R), (10, 0)],
    "stage_1": [(1, 0), (400, R)],
    "stage_2": [(1, 0), (143, R), (12, R | HIDE), (24, R), (1, R | JUMP), (100, R)],
}

here = os.path.dirname(os.path.abspath(__file__))
for name, runs in STREAMS.items():
    data = bytearray()
    for count, byte in runs:
        data += bytes([byte]) * count
    with open(os.path.join(here, name + ".frames"), "wb") as f:
        f.write(data)
