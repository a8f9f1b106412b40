#!/usr/bin/env python3
"""Makes the sample sound folder data/common/sounds from generated tones.

  sounds.res        archive of sample files (mono 16-bit) "menu_high",
                    "menu_sel", "menu_cancel" and the list "menu_high.syn",
                    made with `tessavoor-tool makesound` and `pack`
  ambience.wav      a loose RIFF file (streamed)
  game_music.mp3    a short tune encoded with lame

Usage: scripts/make_sample_sounds.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
FOLDER = os.path.join(DATA, "common", "sounds")


def riff(path, channels, rate, frames):
    """Writes 16-bit PCM frames (a list of per-channel tuples) as a RIFF WAVE file."""
    data = b"".join(struct.pack("<" + "h" * channels, *f) for f in frames)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16))
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def tone(rate, seconds, frequencies, amplitude=0.5):
    """A tone (the frequencies one after another) with 5 ms fades at each end."""
    count = int(rate * seconds)
    fade = int(rate * 0.005)
    frames = []
    per = max(1, count // len(frequencies))
    for i in range(count):
        f = frequencies[min(i // per, len(frequencies) - 1)]
        gain = min(1.0, i / fade, (count - 1 - i) / fade) if fade else 1.0
        frames.append(int(32767 * amplitude * gain * math.sin(2 * math.pi * f * i / rate)))
    return frames


def run(cmd, cwd):
    env = dict(os.environ, ALSOFT_DRIVERS="null")
    result = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(cmd), result.stdout, result.stderr))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    if shutil.which("lame") is None:
        sys.exit("lame is needed: scripts/install-deps.sh installs it")
    os.makedirs(FOLDER, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        members = []
        for name, seconds, freqs in (("menu_high", 0.12, [880]), ("menu_sel", 0.08, [660, 990]),
                                     ("menu_cancel", 0.15, [440, 330])):
            source = os.path.join(work, name + "_pcm.wav")
            riff(source, 1, 22050, [(s,) for s in tone(22050, seconds, freqs)])
            sample = os.path.join(work, name + ".wav")
            run([tool, "makesound", source, sample], work)
            members.append("LOCAL:common/sounds/%s.wav=%s" % (name, sample))
        syn = os.path.join(work, "menu_high.syn")
        with open(syn, "wb") as out:
            out.write(struct.pack("<8i", 0, 64, 128, 96, 64, 32, 16, 0))
        members.append("LOCAL:common/sounds/menu_high.syn=%s" % syn)
        run([tool, "pack", "--format", "ires", "common/sounds/sounds.res"] + members, DATA)

        left = tone(22050, 2.0, [220], 0.2)
        right = tone(22050, 2.0, [330], 0.2)
        riff(os.path.join(FOLDER, "ambience.wav"), 2, 22050, list(zip(left, right)))

        music = os.path.join(work, "music.wav")
        riff(music, 1, 44100, [(s,) for s in tone(44100, 4.0, [262, 330, 392, 523], 0.4)])
        subprocess.run(["lame", "--quiet", "-b", "128", "-m", "m", music, os.path.join(FOLDER, "game_music.mp3")],
                       check=True)
    print("wrote", FOLDER)


if __name__ == "__main__":
    main()
