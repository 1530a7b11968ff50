#!/usr/bin/env python3
"""Writes a small 32-bit Windows program image, laid out as a linker would
(headers, a code section, a resource section), for the tests and the seed
corpus of the PE reader. Its resource directory holds an icon (type 3,
name 1), a version resource (type 16, name 1, two languages) and a named
type FILESYS 107 that mksetup replaces.
    make_pe.py OUT_FILE"""
import struct
import sys

FILE_ALIGN, SECTION_ALIGN = 0x200, 0x1000
RSRC_RVA, RSRC_RAW = 0x2000, 0x400


def directory(named, ids):
    return struct.pack("<IIHHHH", 0, 0, 0, 0, named, ids)


def resources():
    # Tables first, then the name, then data entries, then data, as the
    # offsets below spell out.
    leaves = [(b"ICONDATA-16-bytes", 0x409), (b"VERSION-en", 0x409), (b"VERSION-de", 0x407),
              (b"OLD FILESYS", 0x409)]
    root = 0
    t_filesys, t_icon, t_version = 0x28, 0x40, 0x58
    n_filesys, n_icon, n_version = 0x70, 0x88, 0xA0
    name_at = 0xC0
    name = "FILESYS".encode("utf-16-le")
    entries_at = 0xD0
    data_at = entries_at + 16 * len(leaves)
    out = bytearray(0x200)

    def put(at, blob):
        out[at:at + len(blob)] = blob

    put(root, directory(1, 2) + struct.pack("<II", name_at | 1 << 31, t_filesys | 1 << 31) +
        struct.pack("<II", 3, t_icon | 1 << 31) + struct.pack("<II", 16, t_version | 1 << 31))
    put(t_filesys, directory(0, 1) + struct.pack("<II", 107, n_filesys | 1 << 31))
    put(t_icon, directory(0, 1) + struct.pack("<II", 1, n_icon | 1 << 31))
    put(t_version, directory(0, 1) + struct.pack("<II", 1, n_version | 1 << 31))
    put(n_filesys, directory(0, 1) + struct.pack("<II", 0x409, entries_at + 48))
    put(n_icon, directory(0, 1) + struct.pack("<II", 0x409, entries_at))
    put(n_version, directory(0, 2) + struct.pack("<II", 0x407, entries_at + 32) +
        struct.pack("<II", 0x409, entries_at + 16))
    put(name_at, struct.pack("<H", 7) + name)
    at = data_at
    for i, (blob, _) in enumerate(leaves):
        put(entries_at + 16 * i, struct.pack("<IIII", RSRC_RVA + at, len(blob), 1252, 0))
        put(at, blob)
        at = (at + len(blob) + 7) & ~7
    return bytes(out)


def image():
    rsrc = resources()
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 60, 64)
    file_header = struct.pack("<HHIIIHH", 0x14C, 2, 0, 0, 0, 224, 0x0102)
    opt = bytearray(224)
    struct.pack_into("<HBB", opt, 0, 0x10B, 2, 0)
    struct.pack_into("<I", opt, 4, FILE_ALIGN)      # SizeOfCode
    struct.pack_into("<I", opt, 8, FILE_ALIGN)      # SizeOfInitializedData
    struct.pack_into("<I", opt, 16, 0x1000)         # AddressOfEntryPoint
    struct.pack_into("<I", opt, 28, 0x400000)       # ImageBase
    struct.pack_into("<II", opt, 32, SECTION_ALIGN, FILE_ALIGN)
    struct.pack_into("<HH", opt, 40, 4, 0)          # OS version
    struct.pack_into("<HH", opt, 48, 4, 0)          # subsystem version
    struct.pack_into("<III", opt, 56, 0x3000, 0x200, 0)  # SizeOfImage, headers, checksum
    struct.pack_into("<HH", opt, 68, 2, 0)          # GUI
    struct.pack_into("<IIII", opt, 72, 0x100000, 0x1000, 0x100000, 0x1000)
    struct.pack_into("<I", opt, 92, 16)
    struct.pack_into("<II", opt, 96 + 2 * 8, RSRC_RVA, len(rsrc))
    text = struct.pack("<8sIIIIIIHHI", b".text", 0x10, 0x1000, FILE_ALIGN, 0x200, 0, 0, 0, 0,
                       0x60000020)
    res = struct.pack("<8sIIIIIIHHI", b".rsrc", len(rsrc), RSRC_RVA, len(rsrc), RSRC_RAW, 0, 0,
                      0, 0, 0x40000040)
    headers = bytes(dos) + b"PE\0\0" + file_header + bytes(opt) + text + res
    headers += bytes(0x200 - len(headers))
    code = b"\xC3" + bytes(FILE_ALIGN - 1)
    return headers + code + rsrc


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(image())
