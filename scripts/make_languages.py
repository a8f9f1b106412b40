#!/usr/bin/env python3
"""Makes the language archives data/language/<LANGUAGE>/menusystem.res,
missions.res, computer.res, objectives.res and messages.res of the six
languages from the "key = text" tables in
data/language/src/<LANGUAGE>/ with `tessavoor-tool makelang` (members
LOCAL:<LANGUAGE>/<key>, as the text lookup names them).

usage: make_languages.py [--tool build/bin/tessavoor-tool]
The results are committed.
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LANGUAGES = ("ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN")
ARCHIVES = ("menusystem", "missions", "computer", "objectives", "messages")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    for language in LANGUAGES:
        os.makedirs(os.path.join(DATA, "language", language), exist_ok=True)
        for archive in ARCHIVES:
            table = "language/src/%s/%s.txt" % (language, archive)
            out = "language/%s/%s.res" % (language, archive)
            result = subprocess.run([tool, "makelang", language, table, out], cwd=DATA, capture_output=True,
                                    text=True)
            if result.returncode != 0:
                sys.exit("failed: makelang %s %s\n%s" % (language, table, result.stderr))
            print(result.stdout.strip())


if __name__ == "__main__":
    main()
