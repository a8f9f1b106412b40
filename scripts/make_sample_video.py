#!/usr/bin/env python3
"""Makes the sample video data/screens/intro/sample.avi with the ffmpeg program.

The clip is 160x120 at 30 frames a second, MPEG-4 part 2 video and a mono
22050 Hz tone of 440 Hz in Microsoft ADPCM, in an AVI container (an MP3
track would make the muxer shift every frame after the first by the coder's
delay, leaving a gap of two frames). Its picture changes every
second through this sequence (and starts again after it), each second with
one colour over the top half and another over the bottom half, so that a
frame probed at a known time has a known colour and a picture turned upside
down shows:

  second 0   top red   (255, 0, 0)      bottom blue  (0, 0, 255)
  second 1   top green (0, 255, 0)      bottom black (0, 0, 0)
  second 2   top white (255, 255, 255)  bottom grey  (128, 128, 128)

The committed clip lasts 3 s. Longer clips (benchmarks) and tiny ones (fuzz
seeds) are made with --seconds, --size and --out; they are not committed.

Usage: scripts/make_sample_video.py [--seconds S] [--size WxH] [--fps N] [--out FILE]
Run from the repository root; the default result is committed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "data", "screens", "intro", "sample.avi")

# (top, bottom) colours of each second, in order.
SEQUENCE = [
    ((255, 0, 0), (0, 0, 255)),
    ((0, 255, 0), (0, 0, 0)),
    ((255, 255, 255), (128, 128, 128)),
]
TONE_HZ = 440
AUDIO_RATE = 22050


def frame_bytes(width, height, top, bottom):
    """One RGB24 frame: the top half in one colour, the bottom half in the other."""
    half = height // 2
    return bytes(top) * (width * half) + bytes(bottom) * (width * (height - half))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--size", default="160x120")
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        sys.exit("make_sample_video: the ffmpeg program is needed (apt-get install ffmpeg)")
    width, height = (int(v) for v in args.size.split("x"))
    if width <= 0 or height <= 0 or width % 2 or height % 2 or args.fps <= 0 or args.seconds <= 0:
        sys.exit("make_sample_video: even positive sizes, a positive rate and length are needed")
    frames = int(round(args.seconds * args.fps))
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "frames.rgb")
        with open(raw, "wb") as out:
            for n in range(frames):
                top, bottom = SEQUENCE[(n // args.fps) % len(SEQUENCE)]
                out.write(frame_bytes(width, height, top, bottom))
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        command = [
            ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{width}x{height}", "-r", str(args.fps), "-i", raw,
            "-f", "lavfi", "-i", f"sine=frequency={TONE_HZ}:sample_rate={AUDIO_RATE}:duration={args.seconds}",
            "-map", "0:v", "-map", "1:a",
            "-c:v", "mpeg4", "-q:v", "4", "-g", str(args.fps), "-pix_fmt", "yuv420p",
            "-c:a", "adpcm_ms", "-ac", "1",
            # Bit-exact output, so that a second run gives the same file.
            "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
            "-shortest", args.out,
        ]
        subprocess.run(command, check=True)
    print(f"{args.out}: {frames} frames, {os.path.getsize(args.out)} bytes")


if __name__ == "__main__":
    main()
