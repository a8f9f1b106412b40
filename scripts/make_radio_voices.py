#!/usr/bin/env python3
"""Makes the radio voices of a network game, data/common/sounds/ENGLISH/sounds.res
(the common sound folder's language folder, which every language without its
own falls back to), from generated speech.

  mprB_G_I   the team voices, B = the speaker's body + 1 (1 to 3, three men of
             different pitch): the menu messages (groups 1 to 4, items 1 to 9)
             and the first item of group 5 (the grenade warning)
  mpr_G_I    the voice of mission control for the other automatic messages
             (52 to 55, 62 to 65)

Each a few syllables of a man's voice (make_sample_sounds.voice), squeezed
into a radio's band (300 to 3000 Hz) with a little clipping and hiss, mono
16-bit 8000 Hz, through `tessavoor-tool makesound` and `pack`. The language
texts "radio/SOUND_G_I" name them as "mpr_G_I".

Usage: scripts/make_radio_voices.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sample_sounds as sounds  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
RATE = 8000
VOWELS = "aeiou"
# The three bodies' voices: fundamental (Hz) and breathiness.
SPEAKERS = ((125.0, 0.25), (145.0, 0.2), (105.0, 0.3))
CONTROL = (115.0, 0.15)
AUTOMATIC = (52, 53, 54, 55, 62, 63, 64, 65)


def syllables(seed, count):
    """count syllables of 60 to 95 ms with vowels, loudness and pitch from the seed."""
    noise = sounds.Noise(seed)

    def unit():
        return (noise.next() + 1.0) / 2.0

    out = []
    for k in range(count):
        vowel = VOWELS[int(unit() * 1000) % len(VOWELS)] if k % 2 == 0 else "n" if k % 3 == 1 else "r"
        out.append((0.06 + 0.035 * unit(), vowel, 0.7 + 0.3 * unit(), 0.9 + 0.25 * unit()))
    return out


def radio_band(samples, seed):
    """A radio's sound: high-pass 300 Hz and low-pass 3000 Hz (one pole each), soft clipping, hiss."""
    noise = sounds.Noise(seed)
    a_low = math.exp(-2 * math.pi * 3000.0 / RATE)
    a_high = math.exp(-2 * math.pi * 300.0 / RATE)
    low = high = previous = 0.0
    out = []
    for s in samples:
        low = (1 - a_low) * s + a_low * low
        high = a_high * (high + low - previous)
        previous = low
        out.append(math.tanh(2.5 * high) + 0.015 * noise.next())
    return out


def message_voice(name, seed, speaker, count):
    f0, breath = speaker
    sounds.RATE = RATE
    return radio_band(sounds.voice(seed, syllables(seed, count), f0, breath), seed + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    folder = os.path.join(DATA, "common", "sounds", "ENGLISH")
    os.makedirs(folder, exist_ok=True)
    voices = []
    for body, speaker in enumerate(SPEAKERS, 1):
        for message in [10 * g + i for g in range(1, 5) for i in range(1, 10)] + [51]:
            group, item = divmod(message, 10)
            voices.append(("mpr%d_%d_%d" % (body, group, item), 5000 + 100 * body + message, speaker, 2 + item % 3))
    for message in AUTOMATIC:
        group, item = divmod(message, 10)
        voices.append(("mpr_%d_%d" % (group, item), 6000 + message, CONTROL, 4))
    with tempfile.TemporaryDirectory() as work:
        members = []
        for name, seed, speaker, count in voices:
            source = os.path.join(work, name + "_pcm.wav")
            sounds.riff(source, 1, RATE, [(s,) for s in sounds.to_pcm(message_voice(name, seed, speaker, count), 0.7)])
            sample = os.path.join(work, name + ".wav")
            sounds.run([tool, "makesound", source, sample], DATA)
            members.append("LOCAL:common/sounds/ENGLISH/%s.wav=%s" % (name, sample))
        sounds.run([tool, "pack", "--format", "ires", "common/sounds/ENGLISH/sounds.res"] + members, DATA)
    print("wrote %d voices to %s" % (len(voices), folder))


if __name__ == "__main__":
    main()
