#!/usr/bin/env python3
"""Writes the benchmark's product folder: the plan test product's SCRIPT and
LOCAL, and a FILESYS of 256 MiB in 16 files, alternately incompressible
bytes and text-like lines, so that inflating costs what a game's mix does.

    make_bench_payload.py SOURCE-PRODUCT OUT-PRODUCT
"""
import os
import random
import shutil
import sys

FILES = 16
SIZE = 16 * 1048576


def text_block(rng, size):
    words = [b"level", b"texture", b"sound", b"mesh", b"script", b"actor", b"light", b"path"]
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"%s_%d = %d, %d; %s\n" % (rng.choice(words), n, rng.randrange(100000),
                                         rng.randrange(1000), rng.choice(words))
        n += 1
    return bytes(out[:size])


def main():
    src, out = sys.argv[1], sys.argv[2]
    stamp = os.path.join(out, ".complete")
    if os.path.exists(stamp):
        return
    for sub in ("SCRIPT", "LOCAL"):
        shutil.rmtree(os.path.join(out, sub), ignore_errors=True)
        shutil.copytree(os.path.join(src, sub), os.path.join(out, sub))
    files = os.path.join(out, "FILESYS")
    os.makedirs(files, exist_ok=True)
    rng = random.Random(2009)
    for i in range(FILES):
        data = rng.randbytes(SIZE) if i % 2 == 0 else text_block(rng, SIZE)
        with open(os.path.join(files, "payload%02d.bin" % i), "wb") as f:
            f.write(data)
    open(stamp, "w").close()


if __name__ == "__main__":
    main()
