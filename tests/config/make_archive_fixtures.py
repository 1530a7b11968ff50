#!/usr/bin/env python3
"""Builds the archive reader's fixtures into OUT: small source files, archives
packed from them by the packer, archives whose streams come from other zlib
writers, and damaged copies of a packed archive.

    make_archive_fixtures.py PACKER OUT
"""
import random
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

HEADER = struct.Struct("<4sII")
RECORD = struct.Struct("<256sII")


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def payload(seed, size):
    """Mixed text and noise: compresses, but not to nothing."""
    rng = random.Random(seed)
    words = [b"alpha", b"bravo", b"charlie", b"delta", b"echo", b"\n", b"  ", b"0x7f"]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.1:
            out += rng.randbytes(rng.randint(1, 64))
        else:
            out += rng.choice(words)
    return bytes(out[:size])


def entries(archive):
    """(record offset, name, uncompressed, compressed) of each entry."""
    magic, total, count = HEADER.unpack_from(archive, 0)
    assert magic == b"SFXI" and total == len(archive)  # the check record stripped
    pos, found = HEADER.size, []
    for _ in range(count):
        name, usize, csize = RECORD.unpack_from(archive, pos)
        found.append((pos, name.split(b"\0")[0], usize, csize))
        pos += RECORD.size + csize
    assert pos == len(archive)
    return found


def container(items):
    """An archive of (name, uncompressed size, stream) written here, not by the packer."""
    body = b"".join(RECORD.pack(n, u, len(s)) + s for n, u, s in items)
    return HEADER.pack(b"SFXI", HEADER.size + len(body), len(items)) + body


def main():
    packer, out = sys.argv[1], Path(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    data = out / "data"
    write(data / "first.xml", b"<OrvaneSetup><Setup/></OrvaneSetup>\n")
    write(data / "picture.bmp", b"BM not really a bitmap\n")
    write(data / "second.xml", b"<OrvaneSetup><Install/></OrvaneSetup>\n")
    write(data / "Notes.txt", b"Notes\n" * 50)
    write(data / "notes_extra.txt", b"more notes\n")
    write(data / "Caf\u00e9.txt", "accent: \u00e9\n".encode("utf-8"))
    write(data / "empty.txt", b"")
    write(data / "big.bin", payload(1, 1024 * 1024 + 517))
    write(data / "payload.bin", payload(2, 200 * 1024 + 3))

    def pack(name, *inputs):
        subprocess.run([packer, "-q", "-o", str(out / name)] + [str(data / i) for i in inputs],
                       check=True)
        return (out / name).read_bytes()

    pack("scripts.sfxi", "first.xml", "picture.bmp", "second.xml")
    names = pack("names.sfxi", "Notes.txt", "notes_extra.txt", "Caf\u00e9.txt", "empty.txt",
                 "big.bin")
    pack("empty.sfxi")
    # The damaged copies below are of the data alone: the packer's check
    # record after it is the reader's to ignore.
    names = names[:HEADER.unpack_from(names, 0)[1]]

    # The same payload from other zlib writers, each a stream the reader must accept.
    raw = (data / "payload.bin").read_bytes()
    items = [(b"level%d.bin" % level, len(raw), zlib.compress(raw, level)) for level in range(10)]
    for strategy, label in ((zlib.Z_FILTERED, b"filtered"), (zlib.Z_HUFFMAN_ONLY, b"huffman"),
                            (zlib.Z_RLE, b"rle"), (zlib.Z_FIXED, b"fixed")):
        c = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
        items.append((label + b".bin", len(raw), c.compress(raw) + c.flush()))
    small = zlib.compressobj(6, zlib.DEFLATED, 9, 1)  # 512-byte window
    items.append((b"window9.bin", len(raw), small.compress(raw) + small.flush()))
    pigz = subprocess.run(["pigz", "-z", "-c", "-11"], input=raw, stdout=subprocess.PIPE, check=True)
    items.append((b"pigz.bin", len(raw), pigz.stdout))
    write(out / "compressors.sfxi", container(items))

    # Damaged copies of names.sfxi. Entries: 0 Notes.txt, 1 notes_extra.txt,
    # 2 Café.txt, 3 empty.txt, 4 big.bin.
    e = entries(names)
    big_pos, _, big_usize, big_csize = e[4]
    big_data = big_pos + RECORD.size
    damaged = {}
    damaged["truncated-header"] = names[:7]
    damaged["truncated-record"] = names[:e[1][0] + 100]
    damaged["truncated-data"] = names[:big_data + big_csize // 2]
    damaged["truncated-last-byte"] = names[:-1]

    def patched(offset, fmt, value, base=names):
        b = bytearray(base)
        struct.pack_into(fmt, b, offset, value)
        return bytes(b)

    damaged["size-past-end"] = patched(e[1][0] + 260, "<I", 0xFFFFFF00)
    damaged["total-past-end"] = patched(4, "<I", len(names) + 4096)
    damaged["count-too-high"] = patched(8, "<I", 1000)
    damaged["usize-too-big"] = patched(e[0][0] + 256, "<I", e[0][2] + 1)
    damaged["usize-too-small"] = patched(e[0][0] + 256, "<I", e[0][2] - 1)
    # A size field of 0 over a stream with data: nothing is read, so only
    # the end check can tell.
    damaged["usize-zero"] = patched(e[0][0] + 256, "<I", 0)
    b = bytearray(names)
    b[e[2][0]:e[2][0] + 256] = b"A" * 256
    damaged["name-without-nul"] = bytes(b)
    b = bytearray(names)
    for i in range(8):  # flips spread over the deflate data, header and trailer spared
        b[big_data + 2 + (big_csize - 6) * (i + 1) // 9] ^= 0x10
    damaged["flipped-bits"] = bytes(b)
    b = bytearray(names)
    b[big_data + big_csize - 1] ^= 0x01
    damaged["wrong-adler"] = bytes(b)
    b = bytearray(names)
    b[e[0][0] + RECORD.size + e[0][3] - 3] ^= 0x80
    damaged["wrong-adler-small"] = bytes(b)
    # The stream of big.bin without its last 6 bytes (end of block and trailer).
    cut = 6
    b = bytearray(names[:big_data + big_csize - cut])
    struct.pack_into("<I", b, big_pos + 260, big_csize - cut)
    struct.pack_into("<I", b, 4, len(b))
    damaged["missing-end"] = bytes(b)
    for name, bytes_ in damaged.items():
        write(out / "damaged" / (name + ".sfxi"), bytes_)
    (out / "stamp").write_text("ok\n")


if __name__ == "__main__":
    main()
