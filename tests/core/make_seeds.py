#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: small JPEG files of each kind the decoder
meets (made with ImageMagick's convert) and a few UTF-16 command lines."""
import os
import subprocess
import sys

out = sys.argv[1]
jpeg = os.path.join(out, "jpeg")
cmdline = os.path.join(out, "cmdline")
os.makedirs(jpeg, exist_ok=True)
os.makedirs(cmdline, exist_ok=True)

pictures = {
    "rgb.jpg": ["-size", "24x16", "gradient:red-blue"],
    "grey.jpg": ["-size", "16x16", "gradient:", "-colorspace", "Gray"],
    "progressive.jpg": ["-size", "32x8", "plasma:fractal", "-interlace", "Plane"],
    "cmyk.jpg": ["-size", "8x8", "xc:orange", "-colorspace", "CMYK"],
    "restart.jpg": ["-size", "40x24", "gradient:green-yellow", "-define", "jpeg:restart-interval=1"],
}
for name, args in pictures.items():
    subprocess.run(["convert", "-seed", "7", *args, "-quality", "80", "-strip",
                    os.path.join(jpeg, name)], check=True)

lines = [
    "setup.exe",
    "setup.exe -language=2",
    '"C:\\Program Files\\setup.exe" "-LANGUAGE=1" -language= 3',
    'a ""b"" "open',
]
for i, line in enumerate(lines):
    with open(os.path.join(cmdline, "line%d" % i), "wb") as f:
        f.write(line.encode("utf-16-le"))
with open(os.path.join(out, "stamp"), "w") as f:
    f.write("ok\n")
