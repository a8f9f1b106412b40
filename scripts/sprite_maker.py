"""What the sprite generators share: the --tool argument, drawing a picture
into a folder's src/ and making it into a sprite with tessavoor-tool
makesprite (kind 7, format 3: A8R8G8B8), stopping on the tool's first failure.

Used by scripts/make_hud_sprites.py, make_binocular_sprites.py,
make_blast_sprites.py and make_scope_sprites.py.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sample_images import image, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")


def tool_from_arguments(doc):
    """Reads the command line (--tool PATH) and gives the tool's absolute path."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    return os.path.abspath(parser.parse_args().tool)


def run(tool, *args):
    """Runs one tool command in data/; exits with its output when it fails."""
    result = subprocess.run([tool] + list(args), cwd=DATA, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s %s failed:\n%s%s" % (tool, " ".join(args), result.stdout, result.stderr))


def draw(folder, name, width, height, fn):
    """Draws fn(x, y) -> (r, g, b, a) into data/FOLDER/src/NAME.png and gives
    that file's path from data/."""
    os.makedirs(os.path.join(DATA, folder, "src"), exist_ok=True)
    write_png(os.path.join(DATA, folder, "src", name + ".png"), width, height, image(width, height, fn))
    return os.path.join(folder, "src", name + ".png")


def make_sprite(tool, folder, name, frames):
    """Makes FOLDER/NAME.spr from the pictures `frames` (paths from data/), one frame each."""
    run(tool, "makesprite", os.path.join(folder, name + ".spr"), *frames, "--kind", "7", "--format", "3")


def draw_and_make(tool, folder, sprites):
    """Draws and makes each one-frame sprite of (name, width, height, fn)."""
    for name, width, height, fn in sprites:
        make_sprite(tool, folder, name, [draw(folder, name, width, height, fn)])
