#!/usr/bin/env python3
"""The sample product's generator: the same inputs give the same bytes, and
a text missing in one language stops it, naming the text.

    check_sample_generator.py GENERATOR SOURCE NEW.exe OLD.exe
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile


def run(generator, source, new, old, out):
    return subprocess.run([sys.executable, generator, "product", "--source", source,
                           "--game", new, "--old-game", old, "--out", out],
                          capture_output=True, text=True)


def same_trees(a, b):
    compare = filecmp.dircmp(a, b)
    if compare.left_only or compare.right_only or compare.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compare.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_trees(os.path.join(a, d), os.path.join(b, d)) for d in compare.common_dirs)


def main():
    generator, source, new, old = sys.argv[1:5]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        first, second = os.path.join(work, "a"), os.path.join(work, "b")
        for out in (first, second):
            result = run(generator, source, new, old, out)
            if result.returncode != 0:
                print(result.stderr)
                return 1
        if not same_trees(first, second):
            failures.append("two runs gave different bytes")
        if not os.path.exists(os.path.join(first, "product", "LOCAL", "CANCEL.sch")):
            failures.append("no string table CANCEL.sch")

        # Drop one German text: the generator must refuse and name it.
        broken = os.path.join(work, "src")
        shutil.copytree(source, broken)
        german = os.path.join(broken, "texts", "German.txt")
        with open(german, encoding="utf-8") as f:
            lines = [line for line in f if not line.startswith("QUIT_MSG = ")]
        with open(german, "w", encoding="utf-8") as f:
            f.writelines(lines)
        result = run(generator, broken, new, old, os.path.join(work, "c"))
        if result.returncode == 0 or "QUIT_MSG" not in result.stderr:
            failures.append("a missing German text was not refused: " + result.stderr.strip())
        if os.path.exists(os.path.join(work, "c", "stamp")):
            failures.append("a refused run wrote its stamp")
    for failure in failures:
        print("FAIL: " + failure)
    print("sample generator: %s" % ("FAILED" if failures else "deterministic, refuses gaps"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
