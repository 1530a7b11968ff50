#!/usr/bin/env python3
"""Finishes a linked 32-bit Windows program for release.

    pe_release.py --nm NM --objcopy OBJCOPY EXE

- Moves the debugging sections into EXE.debug beside it (the stripped
  program names that file in its .gnu_debuglink section, which gdb follows).
- Points the load-config directory at the program's _load_config_used:
  Debian 12's GNU ld (binutils 2.40) links the structure but leaves the
  directory entry empty, so the loader would never see it.

Run again on a finished program it only checks that the directory is set.
"""

import argparse
import os
import struct
import subprocess
import sys

LOAD_CONFIG = 10
# The size that Windows 2000 and XP require in an x86 image's load config
# (both in the structure and in the directory entry); later systems read the
# fields it covers, DependentLoadFlags among them.
LOAD_CONFIG_SIZE = 64


def fail(message):
    sys.exit("pe_release.py: " + message)


def headers(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe : pe + 4] != b"PE\0\0":
        fail("not a PE file")
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x10B:
        fail("not a 32-bit PE file")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    image_base = struct.unpack_from("<I", data, optional + 28)[0]
    directories = optional + 96
    table = optional + optional_size
    layout = []
    for i in range(sections):
        at = table + 40 * i
        name = data[at : at + 8].rstrip(b"\0").decode("latin-1")
        vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        layout.append((name, rva, max(vsize, raw_size), raw))
    return image_base, directories, layout


def file_offset(layout, rva):
    for _, start, size, raw in layout:
        if start <= rva < start + size:
            return rva - start + raw
    fail("address 0x%x is in no section" % rva)


def load_config_rva(nm, exe, image_base):
    out = subprocess.run([nm, exe], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        # The C name _load_config_used, with the i386 leading underscore.
        if len(parts) == 3 and parts[2] == "__load_config_used":
            return int(parts[0], 16) - image_base
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--objcopy", required=True)
    parser.add_argument("exe")
    args = parser.parse_args()

    with open(args.exe, "rb") as f:
        data = f.read()
    image_base, directories, layout = headers(data)
    entry = directories + 8 * LOAD_CONFIG
    rva = load_config_rva(args.nm, args.exe, image_base)
    if rva is None:
        # Already finished: the symbols went with the debugging file.
        if struct.unpack_from("<I", data, entry)[0] == 0:
            fail(args.exe + ": no _load_config_used and no load-config directory")
        return
    at = file_offset(layout, rva)
    if struct.unpack_from("<I", data, at)[0] != LOAD_CONFIG_SIZE:
        fail(args.exe + ": _load_config_used does not start with its size %d" % LOAD_CONFIG_SIZE)

    debug = args.exe + ".debug"
    subprocess.run([args.objcopy, "--only-keep-debug", args.exe, debug], check=True)
    subprocess.run([args.objcopy, "--strip-all", "--add-gnu-debuglink=" + debug, args.exe],
                   check=True)

    with open(args.exe, "r+b") as f:
        data = bytearray(f.read())
        image_base, directories, layout = headers(data)
        entry = directories + 8 * LOAD_CONFIG
        # Stripping keeps the sections where they were.
        if struct.unpack_from("<I", data, file_offset(layout, rva))[0] != LOAD_CONFIG_SIZE:
            fail(args.exe + ": the load config moved while stripping")
        struct.pack_into("<II", data, entry, rva, LOAD_CONFIG_SIZE)
        f.seek(0)
        f.write(data)


if __name__ == "__main__":
    main()
