#!/usr/bin/env python3
"""Synthesises the game's sound effects and its menu music as 16-bit mono PCM WAV files.

    klov_sounds.py sounds OUT_DIR     every effect into OUT_DIR/<Name>.wav
    klov_sounds.py music OUT_DIR      the menu music loop into OUT_DIR/Menu.wav

Each recipe is a short function of time built from a few oscillators, noise and envelopes; loops
(the engines, the music) use whole numbers of cycles so that they repeat without a click.
"""
import array
import math
import os
import random
import sys
import wave

RATE = 22050
TAU = 2 * math.pi


def samples(seconds):
    return int(seconds * RATE)


def write_wav(path, data, peak=0.85):
    top = max(1e-9, max(abs(v) for v in data))
    scale = 32767 * peak / top
    pcm = array.array("h", (int(max(-32767, min(32767, v * scale))) for v in data))
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())
    os.replace(tmp, path)


def env(t, attack, decay):
    """Fast attack, exponential decay."""
    return (t / attack if t < attack else math.exp(-(t - attack) / decay))


def tone(freq, seconds, decay=0.15, attack=0.005, shape="sine", vib=0.0):
    out = []
    phase = 0.0
    for i in range(samples(seconds)):
        t = i / RATE
        f = freq(t) if callable(freq) else freq
        f *= 1 + vib * math.sin(TAU * 6 * t)
        phase += TAU * f / RATE
        if shape == "sine":
            v = math.sin(phase)
        elif shape == "square":
            v = 0.6 if math.sin(phase) >= 0 else -0.6
        else:  # triangle
            v = 2 / math.pi * math.asin(math.sin(phase))
        out.append(v * env(t, attack, decay))
    return out


def noise(seconds, decay, seed, lowpass=0.2, attack=0.002):
    r = random.Random(seed)
    out, y = [], 0.0
    for i in range(samples(seconds)):
        t = i / RATE
        y += lowpass * (r.uniform(-1, 1) - y)
        out.append(y * env(t, attack, decay))
    return out


def mix(*parts, gains=None):
    n = max(len(p) for p in parts)
    gains = gains or [1.0] * len(parts)
    out = [0.0] * n
    for p, g in zip(parts, gains):
        for i, v in enumerate(p):
            out[i] += v * g
    return out


def seq(*parts, gap=0.0):
    out = []
    for p in parts:
        out += p + [0.0] * samples(gap)
    return out


def fade_tail(data, seconds=0.02):
    n = min(len(data), samples(seconds))
    for i in range(n):
        data[-1 - i] *= i / n
    return data


def engine(base, seconds=1.0, rumble=8):
    """A seamless engine loop: whole cycles of `base` and its harmonics, with a whole-cycle rumble."""
    out = []
    for i in range(samples(seconds)):
        t = i / RATE
        v = (math.sin(TAU * base * t) + 0.6 * math.sin(TAU * 2 * base * t + 0.5)
             + 0.35 * math.sin(TAU * 3 * base * t + 1.1) + 0.2 * math.sin(TAU * 5 * base * t))
        v *= 0.75 + 0.25 * math.sin(TAU * rumble * t)
        out.append(v)
    return out


def clang(seconds=0.5):
    partials = [(523, 1.0), (1307, 0.6), (2210, 0.4), (3150, 0.25)]
    return mix(*[tone(f, seconds, decay=0.12 + 0.05 * k) for k, (f, _) in enumerate(partials)],
               gains=[g for _, g in partials])


def recipes():
    r = {}
    r["CarSpeed"] = engine(80)
    r["OpponentEngine"] = engine(110, rumble=10)
    r["ButtonClick"] = fade_tail(tone(1800, 0.04, decay=0.01))
    r["TrafficLight"] = fade_tail(tone(880, 0.3, decay=0.2, shape="square"))
    r["Token"] = seq(tone(988, 0.08, decay=0.06), tone(1319, 0.3, decay=0.12))
    r["TokenPay"] = seq(tone(1319, 0.07, decay=0.05), tone(988, 0.07, decay=0.05), tone(784, 0.2, decay=0.1))
    r["AutoCrash"] = mix(noise(0.7, 0.18, 1, 0.35), tone(lambda t: 90 - 60 * t, 0.7, decay=0.15), gains=[1.0, 0.8])
    r["AutoDeathCrash"] = mix(noise(1.4, 0.35, 2, 0.3), tone(lambda t: 400 - 250 * t, 1.4, decay=0.5, shape="square"),
                              tone(lambda t: 70 - 30 * t, 1.4, decay=0.3), gains=[1.0, 0.25, 0.8])
    r["AutoCollision"] = mix(noise(0.25, 0.05, 3, 0.15), tone(120, 0.25, decay=0.06))
    r["AutoRepair"] = seq(*[mix(noise(0.05, 0.01, 10 + k, 0.8), tone(2400, 0.05, decay=0.01)) for k in range(6)], gap=0.04)
    r["GasCan"] = seq(*[tone(lambda t, k=k: 180 + 90 * k + 400 * t, 0.09, decay=0.05) for k in range(4)], gap=0.02)
    r["TurboCollect"] = seq(*[tone(f, 0.08, decay=0.06, shape="triangle") for f in (523, 659, 784, 1047)])
    r["Turbo"] = [v * min(1.0, (i / RATE) * 3) * math.exp(-max(0.0, i / RATE - 0.6) * 5)
                  for i, v in enumerate(mix(noise(1.0, 10, 4, 0.5), tone(lambda t: 200 + 500 * t, 1.0, decay=10, attack=0.2), gains=[0.8, 0.4]))]
    r["MaxTurbo"] = seq(tone(784, 0.15, decay=0.1, shape="square"), tone(988, 0.15, decay=0.1, shape="square"),
                        tone(1175, 0.45, decay=0.3, shape="square", vib=0.01))
    r["Cones"] = mix(tone(lambda t: 500 - 800 * t, 0.2, decay=0.05, shape="triangle"), noise(0.2, 0.03, 5, 0.4), gains=[1.0, 0.4])
    r["ManAtWork"] = clang()
    r["Oil"] = [v for v in tone(lambda t: 1100 + 120 * math.sin(TAU * 23 * t), 0.6, decay=0.3, attack=0.05, shape="square")]
    r["CurveEdge"] = [math.sin(TAU * 60 * i / RATE) * (1.0 if (i // (RATE // 30)) % 2 == 0 else 0.2)
                      * math.exp(-i / RATE / 0.4) for i in range(samples(0.5))]
    r["BridgeAlert"] = seq(tone(660, 0.22, decay=0.2, shape="square"), tone(880, 0.3, decay=0.25, shape="square"), gap=0.04)
    r["BridgeNarrowAlert"] = seq(*[tone(1175, 0.12, decay=0.08, shape="square") for _ in range(3)], gap=0.06)
    rr = random.Random(6)
    sparkle = [0.0] * samples(0.9)
    for _ in range(14):
        start = samples(rr.uniform(0.05, 0.7))
        for i, v in enumerate(tone(rr.uniform(1800, 3200), 0.12, decay=0.04)):
            if start + i < len(sparkle):
                sparkle[start + i] += v * 0.5
    r["Confetti"] = mix(noise(0.9, 0.03, 7, 0.9), sparkle)
    r["FireworksBirth"] = tone(lambda t: 900 + 1800 * t, 0.6, decay=0.5, attack=0.05, vib=0.02)
    crackle = [0.0] * samples(0.9)
    for _ in range(20):
        start = samples(rr.uniform(0.15, 0.8))
        for i, v in enumerate(noise(0.03, 0.008, rr.random(), 0.9)):
            if start + i < len(crackle):
                crackle[start + i] += v
    r["FireworksDeath"] = mix(noise(0.9, 0.15, 8, 0.25), tone(60, 0.9, decay=0.2), crackle, gains=[1.0, 0.7, 0.6])
    return r


def music(seconds=24.0, bpm=120):
    """A bright 12-bar loop: bass, arpeggio and a soft beat over C, A minor, F and G."""
    beat = 60 / bpm
    chords = [(48, [60, 64, 67]), (45, [57, 60, 64]), (41, [53, 57, 60]), (43, [55, 59, 62])]
    def hz(n):
        return 440 * 2 ** ((n - 69) / 12)
    n = samples(seconds)
    out = [0.0] * n
    bars = int(seconds / (4 * beat))
    def add(start, data, gain):
        for i, v in enumerate(data):
            if start + i < n:
                out[start + i] += v * gain
    for bar in range(bars):
        root, triad = chords[bar % 4]
        t0 = bar * 4 * beat
        for b in range(4):
            add(samples(t0 + b * beat), tone(hz(root), beat * 0.95, decay=0.35, shape="triangle"), 0.55)
            add(samples(t0 + b * beat), noise(0.12, 0.03, bar * 4 + b, 0.08), 0.9 if b % 2 == 0 else 0.0)
            add(samples(t0 + b * beat + beat / 2), noise(0.05, 0.01, 100 + bar * 4 + b, 0.9), 0.25)
        for k in range(8):
            note = triad[k % 3] + (12 if k >= 4 else 0)
            add(samples(t0 + k * beat / 2), tone(hz(note), beat / 2 * 0.9, decay=0.18, shape="square"), 0.16)
        if bar % 2 == 1:
            melody = triad[2] + 12
            add(samples(t0 + 2 * beat), tone(hz(melody), beat * 1.8, decay=0.6, shape="triangle", vib=0.006), 0.3)
    return fade_tail(out, 0.005)


def main(argv):
    if len(argv) != 2 or argv[0] not in ("sounds", "music"):
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    if argv[0] == "sounds":
        for name, data in recipes().items():
            write_wav(os.path.join(argv[1], name + ".wav"), data)
    else:
        write_wav(os.path.join(argv[1], "Menu.wav"), music(), peak=0.7)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
