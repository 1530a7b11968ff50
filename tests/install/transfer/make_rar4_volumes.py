#!/usr/bin/env python3
"""Writes stored (uncompressed) RAR 4.x archives for the tests, from the
public description of that format: a marker block, a main header, file
headers each followed by their data, an end block. Volumes use the old
naming (name.rar, name.r00, name.r01, ...).

    make_rar4_volumes.py OUTDIR
"""
import os
import struct
import sys
import zlib

MARKER = b"Rar!\x1a\x07\x00"
MHD_VOLUME = 0x0001
MHD_FIRSTVOLUME = 0x0100
LHD_SPLIT_BEFORE = 0x0001
LHD_SPLIT_AFTER = 0x0002
LONG_BLOCK = 0x8000
EARC_NEXT_VOLUME = 0x0001
DOS_TIME = (29 << 25) | (1 << 21) | (1 << 16)  # 2009-01-01 00:00


def block(head_type, flags, body):
    """A block header: CRC16 (low half of CRC32 from the type on), type,
    flags, size, then the rest of the header."""
    size = 7 + len(body)
    rest = struct.pack("<BHH", head_type, flags, size) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest


def main_header(volume, first):
    flags = (MHD_VOLUME if volume else 0) | (MHD_FIRSTVOLUME if first else 0)
    return block(0x73, flags, struct.pack("<HI", 0, 0))


def file_header(name, piece, total_size, crc, flags):
    raw = name.encode("latin-1")
    body = struct.pack("<IIBIIBBHI", len(piece), total_size, 2, crc, DOS_TIME, 20, 0x30,
                       len(raw), 0x20) + raw
    return block(0x74, flags | LONG_BLOCK, body) + piece


def end_block(next_volume):
    return block(0x7B, EARC_NEXT_VOLUME if next_volume else 0, b"")


def write_single(path, entries):
    out = MARKER + main_header(False, False)
    for name, data in entries:
        out += file_header(name, data, len(data), zlib.crc32(data), 0)
    out += end_block(False)
    with open(path, "wb") as f:
        f.write(out)


def write_volumes(base, name, data, pieces):
    """Splits one file over len(pieces) volumes; pieces are the sizes."""
    names = [base + ".rar"] + ["%s.r%02d" % (base, i) for i in range(len(pieces) - 1)]
    offset = 0
    for i, size in enumerate(pieces):
        piece = data[offset:offset + size]
        offset += size
        last = i == len(pieces) - 1
        flags = (LHD_SPLIT_BEFORE if i else 0) | (0 if last else LHD_SPLIT_AFTER)
        # A piece that continues carries the CRC of its own bytes; the last
        # one that of the whole file.
        crc = zlib.crc32(data) if last else zlib.crc32(piece)
        out = MARKER + main_header(True, i == 0)
        out += file_header(name, piece, len(data), crc, flags)
        out += end_block(not last)
        with open(names[i], "wb") as f:
            f.write(out)


def pattern(size, seed):
    x = seed
    out = bytearray(size)
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = x >> 24
    return bytes(out)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    data = pattern(150000, 11)
    with open(os.path.join(outdir, "split.bin"), "wb") as f:
        f.write(data)
    write_volumes(os.path.join(outdir, "old"), "split.bin", data, [60000, 50000, 40000])
    write_single(os.path.join(outdir, "climb.rar"),
                 [("ok.txt", b"fine\n"), ("..\\escape.txt", b"escaped\n")])
    write_single(os.path.join(outdir, "drive.rar"), [("C:\\evil.txt", b"evil\n")])
    write_single(os.path.join(outdir, "nested.rar"), [("Deep\\Er\\File.txt", b"nested\n")])


if __name__ == "__main__":
    main()
