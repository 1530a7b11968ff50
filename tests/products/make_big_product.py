#!/usr/bin/env python3
"""Writes a product folder whose FILESYS holds MIB mebibytes of data that does
not compress (the worst case for the executable's size), in 64 MiB files.

    make_big_product.py FOLDER MIB
"""
import os
import sys
from pathlib import Path

folder, mib = Path(sys.argv[1]), int(sys.argv[2])
files = folder / "FILESYS"
files.mkdir(parents=True, exist_ok=True)
for old in files.iterdir():
    old.unlink()
part = 0
left = mib
while left > 0:
    size = min(left, 64)
    with open(files / ("data%03d.bin" % part), "wb") as out:
        for _ in range(size):
            out.write(os.urandom(1 << 20))
    left -= size
    part += 1
(files / "readme.txt").write_text("A big payload.\n")
(folder / "SCRIPT").mkdir(exist_ok=True)
(folder / "SCRIPT" / "setup.xml").write_text("<OrvaneSetup/>\n")
