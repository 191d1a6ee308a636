#!/usr/bin/env python3
"""Synthesises the game's sound effects into assets/sounds/*.wav (mono, 16-bit, 22050 Hz).

Every sound is noise and tones shaped by envelopes, from a fixed seed, so running this again gives
the same files byte for byte. The files are committed; the game never runs this script.
"""
import math
import os
import random
import struct
import wave

RATE = 22050
OUT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "assets", "sounds"))


def write(name, samples):
    os.makedirs(OUT, exist_ok=True)
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.8 / peak  # normalised, with headroom for resampling: the game's volumes set loudness
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s * scale)) * 32767)) for s in samples))


def seconds(t):
    return int(t * RATE)


class LowPass:
    """One-pole filter: `cutoff` in Hz, for darker noise."""

    def __init__(self, cutoff):
        self.a = 1 - math.exp(-2 * math.pi * cutoff / RATE)
        self.y = 0.0

    def __call__(self, x):
        self.y += self.a * (x - self.y)
        return self.y


def shot(rng):
    # A sharp crack of bright noise over a short low thump.
    lp = LowPass(3500)
    out = []
    for i in range(seconds(0.22)):
        t = i / RATE
        crack = lp(rng.uniform(-1, 1)) * math.exp(-t * 38)
        thump = math.sin(2 * math.pi * (140 - 300 * t) * t) * math.exp(-t * 25) * 0.8
        out.append(crack + thump)
    return out


def death(rng):
    # A falling chirp that slows and fades, with a little grit.
    out, phase = [], 0.0
    for i in range(seconds(0.9)):
        t = i / RATE
        freq = 520 * math.exp(-t * 2.2) + 60
        phase += 2 * math.pi * freq / RATE
        out.append((math.sin(phase) + 0.3 * math.sin(2 * phase)) * math.exp(-t * 2.5) + rng.uniform(-0.04, 0.04))
    return out


def cash(rng):
    # Two bright pings a fifth apart, the second a moment later: a till's "ka-ching".
    out = []
    for i in range(seconds(0.45)):
        t = i / RATE
        s = 0.0
        for start, freq in ((0.0, 1318.5), (0.08, 1975.5)):
            if t >= start:
                u = t - start
                s += (math.sin(2 * math.pi * freq * u) + 0.4 * math.sin(2 * math.pi * freq * 2.01 * u)) * math.exp(-u * 9)
        out.append(s + rng.uniform(-0.01, 0.01) * math.exp(-t * 30))
    return out


def explosion(rng):
    # A long roar of dark noise with a rumble under it, swelling fast and dying slowly.
    lp, lp2 = LowPass(900), LowPass(120)
    out = []
    for i in range(seconds(1.6)):
        t = i / RATE
        env = (1 - math.exp(-t * 60)) * math.exp(-t * 2.2)
        n = rng.uniform(-1, 1)
        out.append((lp(n) * 1.5 + lp2(n) * 6) * env)
    return out


def glass(rng):
    # A burst of hiss followed by scattered high tinkles of random pitch.
    out = [0.0] * seconds(0.8)
    for i in range(seconds(0.08)):
        out[i] += rng.uniform(-1, 1) * math.exp(-i / RATE * 40)
    for _ in range(14):
        start = rng.uniform(0.0, 0.55)
        freq = rng.uniform(2500, 6000)
        amp = rng.uniform(0.2, 0.6)
        for j in range(seconds(0.12)):
            k = seconds(start) + j
            if k < len(out):
                u = j / RATE
                out[k] += amp * math.sin(2 * math.pi * freq * u) * math.exp(-u * 45)
    return out


if __name__ == "__main__":
    rng = random.Random(20261223)
    for name, make in (("shot", shot), ("death", death), ("cash", cash), ("explosion", explosion), ("glass", glass)):
        write(name, make(rng))
    print("wrote", ", ".join(sorted(os.listdir(OUT))), "to", OUT)
