#!/usr/bin/env python3
"""Synthesizes the game's sound clips as WAV files into assets/sound/ (Python 3 standard
library only).

Run it again after changing a sound; the WAVs it writes are committed, like the art of
make_art.py. Every clip is 22050 Hz (the music loop 11025 Hz), mono, 16-bit, made from a few oscillators and an
envelope; the noise comes from a fixed generator, so a run always writes the same bytes.
"""
import math
import os
import struct
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "sound")
RATE = 22050


class Noise:
    """A small linear congruential generator: the same noise on every run."""

    def __init__(self, seed=12345):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def square(phase):
    return 1.0 if (phase % 1.0) < 0.5 else -1.0


def tri(phase):
    p = phase % 1.0
    return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p


def envelope(t, length, attack=0.005, release=0.05):
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


def sweep(length, f0, f1, wave_fn=math.sin, volume=0.5, release=0.05):
    """A tone gliding from f0 to f1 Hz."""
    out, phase = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        f = f0 + (f1 - f0) * (t / length)
        phase += f / RATE
        w = wave_fn(phase * 2 * math.pi) if wave_fn is math.sin else wave_fn(phase)
        out.append(w * volume * envelope(t, length, release=release))
    return out


def notes(seq, wave_fn=tri, volume=0.45, gap=0.0):
    """Notes (frequency in Hz, seconds) one after another; 0 Hz is a rest."""
    out = []
    for f, length in seq:
        n = int(length * RATE)
        phase = 0.0
        for i in range(n):
            t = i / RATE
            phase += f / RATE
            out.append(0.0 if f == 0 else wave_fn(phase) * volume * envelope(t, length, release=min(0.04, length / 3)))
        out.extend([0.0] * int(gap * RATE))
    return out


def noise_burst(length, volume=0.5, smooth=0.0, noise=None):
    """Noise; smooth (0 ... 1) low-passes it, so a higher value sounds duller."""
    noise = noise or Noise()
    out, last = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        last = last * smooth + noise.next() * (1.0 - smooth)
        decay = 1.0 - t / length
        out.append(last * volume * decay * envelope(t, length))
    return out


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def music():
    """An eight-bar loop at 120 beats a minute: a bass line and a light melody, quiet."""
    beat = 0.5
    bass_roots = [110.0, 110.0, 146.83, 146.83, 130.81, 130.81, 98.0, 123.47]
    bass = []
    for root in bass_roots:
        bass += notes([(root, beat), (root * 1.5, beat), (root, beat), (root * 2, beat)], wave_fn=tri, volume=0.22)
    melody_notes = [
        (440.0, 1), (523.25, 1), (587.33, 1), (659.25, 1), (587.33, 2), (0, 2),
        (523.25, 1), (587.33, 1), (659.25, 1), (783.99, 1), (659.25, 2), (0, 2),
        (587.33, 1), (523.25, 1), (440.0, 1), (392.0, 1), (440.0, 2), (0, 2),
        (493.88, 1), (523.25, 1), (587.33, 2), (440.0, 4),
    ]
    melody = notes([(f, beats * beat) for f, beats in melody_notes], wave_fn=square, volume=0.08)
    return mix(bass, melody)[: len(bass)]


def clips():
    c4, e4, g4, c5, e5, g5 = 261.63, 329.63, 392.0, 523.25, 659.25, 783.99
    return {
        "jump": sweep(0.16, 320, 760, wave_fn=square, volume=0.25),
        "throw": mix(noise_burst(0.22, volume=0.35, smooth=0.6, noise=Noise(7)), sweep(0.22, 500, 200, volume=0.2)),
        "catch": notes([(600, 0.05), (900, 0.07)], wave_fn=square, volume=0.22),
        "hit": mix(noise_burst(0.14, volume=0.6, smooth=0.85, noise=Noise(3)), sweep(0.14, 180, 60, volume=0.5)),
        "die": sweep(0.38, 640, 140, wave_fn=tri, volume=0.45, release=0.1),
        "score": notes([(c5, 0.07), (e5, 0.07), (g5, 0.07), (c5 * 2, 0.22)], wave_fn=square, volume=0.2),
        "redLightTick": notes([(880, 0.07)], wave_fn=math.sin, volume=0.5),
        "redLightStrike": notes([(220, 0.45)], wave_fn=square, volume=0.28),
        "matchStart": notes([(c4, 0.12), (e4, 0.12), (g4, 0.12), (c5, 0.3)], wave_fn=tri, volume=0.45),
        "matchEnd": notes([(g4, 0.15), (e4, 0.15), (c4, 0.4)], wave_fn=tri, volume=0.45),
        "click": notes([(1500, 0.03)], wave_fn=math.sin, volume=0.4),
        "chatPop": sweep(0.08, 500, 1100, volume=0.35, release=0.03),
        "music": music(),
    }


def save(name, samples, rate=RATE):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples)
    with wave.open(os.path.join(ROOT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def main():
    os.makedirs(ROOT, exist_ok=True)
    for name, samples in clips().items():
        if name == "music":
            # The loop has nothing above 2 kHz: half the rate keeps it small.
            save(name, samples[::2], RATE // 2)
        else:
            save(name, samples)


if __name__ == "__main__":
    main()
