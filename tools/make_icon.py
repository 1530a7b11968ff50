#!/usr/bin/env python3
"""Writes the setup's icon: one 32x32 32-bit image, drawn here so that no
picture has to be kept in the repository.

    make_icon.py OUT.ico
"""
import struct
import sys

SIZE = 32


def pixel(x, y):
    # A dark disc with a lighter arrow pointing down: "install".
    cx, cy = x - 15.5, y - 15.5
    if cx * cx + cy * cy > 15.5 * 15.5:
        return (0, 0, 0, 0)
    in_stem = abs(cx) < 3 and -10 < cy < 2
    in_head = 0 <= cy + 0 < 9 and abs(cx) < 9 - cy
    if in_stem or in_head:
        return (240, 220, 120, 255)  # BGRA
    return (90, 50, 20, 255)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    and_mask = b"\0" * (SIZE * SIZE // 8)  # alpha decides; mask rows are 4 bytes
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask),
                         0, 0, 0, 0)
    image = header + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main()
