#!/usr/bin/env python3
"""Draws the game's figures as PNG files into assets/art/ (Python 3 standard library only).

Run it again after changing a drawing; the PNGs it writes are committed. The player figure
is 60 x 80 pixels (0.6 x 0.8 world units at 100 pixels per unit, the size of a player box)
and faces left; the views mirror it for a player facing right. Its body is drawn in light
grey and the views tint it with the player's slot colour (assets/ColorConfig.json), so one
set of frames serves every player; a screenshot test finds a player by its tinted body.
Also the window's icon (icon.png).
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "art")

BODY = (240, 240, 240, 255)     # tinted by the slot colour: the figure's main tone
BODY_DARK = (165, 165, 165, 255)
EYE_RIM = (40, 40, 50, 255)
EYE = (255, 255, 255, 255)
PUPIL = (20, 20, 30, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[CLEAR] * w for _ in range(h)]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def disc(self, cx, cy, r, c):
        for y in range(max(0, cy - r), min(self.h, cy + r + 1)):
            for x in range(max(0, cx - r), min(self.w, cx + r + 1)):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.px[y][x] = c

    def save(self, name):
        raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in self.px)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(ROOT, name + ".png"), "wb") as f:
            f.write(png)


def figure(legs=(0, 0), eyes_open=True, arms="down", tilt=0, crouch=0):
    """The player facing left. legs: the two feet's forward offsets; arms: down, up, front."""
    c = Canvas(60, 80)
    top = 8 + crouch
    # body: a rounded block
    c.rect(12, top + 4, 48, 62, BODY)
    c.rect(16, top, 44, top + 4, BODY)
    c.rect(12, 58, 48, 62, BODY_DARK)
    # eye on the left (front) side
    if eyes_open:
        c.disc(22, top + 16, 6, EYE_RIM)
        c.disc(22, top + 16, 5, EYE)
        c.disc(20, top + 16, 2, PUPIL)
    else:
        c.rect(17, top + 16, 28, top + 18, PUPIL)
    # arms
    if arms == "up":
        c.rect(6, top - 6, 12, top + 20, BODY_DARK)
        c.rect(48, top - 6, 54, top + 20, BODY_DARK)
    elif arms == "front":
        c.rect(0, top + 26, 14, top + 32, BODY_DARK)
    else:
        c.rect(8, top + 24, 12, top + 44, BODY_DARK)
        c.rect(48, top + 24, 52, top + 44, BODY_DARK)
    # feet
    for i, off in enumerate(legs):
        x = 18 + i * 16 - off
        c.rect(x, 62, x + 8, 80, BODY_DARK)
    if tilt:
        c.px = c.px[::-1]  # carried: upside down
    return c


def main():
    os.makedirs(ROOT, exist_ok=True)
    steps = [(4, -4), (0, 0), (-4, 4), (0, 0)]
    for i, legs in enumerate(steps):
        figure(legs=legs).save(f"doge_move_{i}")
        figure(legs=legs, arms="front").save(f"doge_catchMove_{i}")
    figure().save("doge_idle_0")
    figure(eyes_open=False).save("doge_idle_1")
    figure(legs=(6, -6), arms="up", crouch=-4).save("doge_jump_0")
    figure(legs=(3, -3), arms="up").save("doge_jump_1")
    figure(arms="up").save("doge_show_0")
    figure(arms="up", crouch=2).save("doge_show_1")
    figure(arms="front").save("doge_catchIdle_0")
    figure(arms="front", crouch=2).save("doge_catchIdle_1")
    figure(tilt=1).save("doge_beCatch_0")
    figure(tilt=1, legs=(4, -4)).save("doge_beCatch_1")

    score = Canvas(100, 100)  # a gold star on a pole
    score.rect(46, 10, 54, 100, (120, 90, 40, 255))
    for y in range(10, 50):
        w = (y - 10) if y < 30 else (50 - y)
        score.rect(54, y, 54 + w * 2, y + 1, (242, 201, 76, 255))
    score.save("score")

    for name, color, rim in (("bullet_normal", (60, 60, 70, 255), (230, 70, 60, 255)),
                             ("bullet_ice", (170, 225, 255, 255), (60, 150, 230, 255))):
        b = Canvas(50, 50)
        b.disc(25, 25, 24, rim)
        b.disc(25, 25, 17, color)
        b.save(name)

    item = Canvas(100, 100)  # a crate with a question mark
    item.rect(0, 0, 100, 100, (150, 95, 45, 255))
    item.rect(8, 8, 92, 92, (196, 132, 64, 255))
    q = (255, 240, 200, 255)
    item.rect(36, 22, 64, 30, q)
    item.rect(58, 22, 66, 50, q)
    item.rect(44, 44, 66, 52, q)
    item.rect(44, 44, 52, 64, q)
    item.rect(44, 72, 52, 80, q)
    item.save("item_box")

    icon = Canvas(64, 64)  # the window's icon: a figure's face on the sky of the levels
    icon.rect(0, 0, 64, 64, (43, 58, 85, 255))
    icon.rect(10, 12, 54, 64, (230, 159, 0, 255))
    icon.rect(14, 8, 50, 12, (230, 159, 0, 255))
    icon.disc(24, 28, 8, EYE_RIM)
    icon.disc(24, 28, 7, EYE)
    icon.disc(21, 28, 3, PUPIL)
    icon.rect(10, 56, 54, 64, (184, 127, 0, 255))
    icon.save("icon")

    white = Canvas(1, 1)
    white.rect(0, 0, 1, 1, (255, 255, 255, 255))
    white.save("colorObj")



if __name__ == "__main__":
    main()
