#!/usr/bin/env python3
"""Builds the Ember Isle sample product from the committed texts.

Everything binary is made here, at build time, and the same inputs always give
the same bytes: the pictures (drawn here, JPEGs encoded by ImageMagick's
convert), the game data, the licence files in UTF-16, the string tables, and
the soundtrack as a RAR set split into volumes (Debian's rar).

    make_sample_product.py icon OUT.ico
        the game's icon, which the game's resource script includes

    make_sample_product.py product --source DIR --game NEW.exe --old-game OLD.exe
                           --out DIR [--rar PROGRAM] [--convert PROGRAM]
        writes into the folder --out (emptied first; only a folder this script
        made is emptied):
          product/        the product folder (FILESYS, LOCAL, SCREENSHOTS, SCRIPT)
          disc/           the installation medium: the setup's current folder
          installed/      the game as version 1.0 left it, to copy into a prefix
          installed.reg   the registry key that makes that copy look installed
          stamp           written last, when everything else is in place
"""

import argparse
import calendar
import hashlib
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# The languages of SCRIPT/languages.xml, in its order: the string tables
# carry one line per language, and every language needs every text.
LANGUAGES = ["English", "German", "Japanese"]

# A fixed time for everything that records one (string tables, RAR entries),
# so that a rebuild gives the same bytes.
FIXED_TIME = calendar.timegm((2026, 11, 20, 12, 0, 0))
TABLE_STAMP = "2026-11-20 12:00:00"

INSTALL_FOLDER = r"C:\Program Files\Kestrel Forge\Ember Isle"
PRODUCT_KEY = r"HKEY_LOCAL_MACHINE\Software\Kestrel Forge\Ember Isle"
INSTALLED_VERSION = 0x100  # 1.0, as (major << 8) | minor
INSTALLED_SKU = "EMBER_INTL"

MARKER = ".ember-isle-sample"


def fail(message):
    print("make_sample_product: " + message, file=sys.stderr)
    sys.exit(1)


# ---------------------------------------------------------------- pictures

PALETTES = {
    # sky top, sky at the horizon, sea at the horizon, sea bottom, sun, island
    "dusk": ((38, 20, 72), (250, 142, 64), (96, 60, 92), (12, 16, 44), (255, 226, 160),
             (34, 16, 28)),
    "dawn": ((60, 90, 150), (252, 196, 150), (110, 120, 150), (20, 40, 70), (255, 240, 200),
             (40, 36, 48)),
    "day": ((52, 112, 196), (176, 214, 240), (40, 120, 170), (8, 40, 82), (255, 252, 230),
            (36, 70, 40)),
    "night": ((4, 6, 22), (30, 32, 76), (20, 24, 56), (2, 4, 14), (226, 230, 250),
              (8, 8, 14)),
}


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t + 0.5) for i in range(3))


def scene(width, height, variant):
    """An island with a glowing volcano in the sea; rows top to bottom, RGB."""
    sky_top, sky_low, sea_high, sea_low, sun, island = PALETTES[variant]
    horizon = int(height * 0.62)
    scale = min(width, height)
    sun_x, sun_y, sun_r = int(width * 0.70), int(horizon - height * 0.14), max(2, scale // 14)

    hills = []
    for x in range(width):
        u = x / width
        peak = 0.24 * math.exp(-((u - 0.32) / 0.11) ** 2) + 0.07 * math.exp(-((u - 0.47) / 0.07) ** 2)
        crater = 0.035 * math.exp(-((u - 0.32) / 0.018) ** 2)
        hills.append(int(height * max(0.0, peak - crater)))

    rows = []
    for y in range(height):
        if y < horizon:
            base = mix(sky_top, sky_low, (y / max(1, horizon)) ** 1.4)
        else:
            base = mix(sea_high, sea_low, ((y - horizon) / max(1, height - horizon)) ** 0.8)
        row = bytearray(bytes(base) * width)

        # The sun (or moon) with its glow, above the horizon only.
        if y < horizon and abs(y - sun_y) < 4 * sun_r:
            for x in range(max(0, sun_x - 4 * sun_r), min(width, sun_x + 4 * sun_r)):
                d = math.hypot(x - sun_x, y - sun_y)
                if d <= sun_r:
                    c = sun
                else:
                    g = max(0.0, 1.0 - d / (4 * sun_r)) ** 2 * 0.6
                    c = mix(base, sun, g)
                row[3 * x:3 * x + 3] = bytes(c)

        # Its reflection: broken streaks on the water below it.
        if y >= horizon:
            depth = (y - horizon) / max(1, height - horizon)
            half = int(sun_r * (1.0 + 2.5 * depth))
            for x in range(max(0, sun_x - half), min(width, sun_x + half)):
                if math.sin(y * 0.9 + x * 0.05) > 0.2:
                    t = 0.55 * (1.0 - abs(x - sun_x) / max(1, half)) * (1.0 - depth)
                    row[3 * x:3 * x + 3] = bytes(mix(base, sun, max(0.0, t)))

        # The island's silhouette, and the embers at the volcano's rim.
        if y < horizon:
            for x in range(width):
                top = horizon - hills[x]
                if hills[x] and y >= top:
                    c = island
                    if y - top < max(2, scale // 60) and abs(x / width - 0.32) < 0.035:
                        c = (255, 96 + (x * 37 + y * 11) % 80, 32)
                    row[3 * x:3 * x + 3] = bytes(c)
        rows.append(bytes(row))

    if variant == "night":
        state = 12345
        for _ in range(width * height // 900):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            x = state % width
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            y = state % max(1, horizon - 1)
            if y < horizon - hills[x] - 1:
                row = bytearray(rows[y])
                row[3 * x:3 * x + 3] = b"\xf0\xf0\xff"
                rows[y] = bytes(row)
    return rows


def write_bmp(path, width, height, rows):
    """24-bit, bottom-up, BITMAPINFOHEADER: what the page pictures expect."""
    stride = (width * 3 + 3) & ~3
    pad = b"\0" * (stride - width * 3)
    bits = bytearray()
    for row in reversed(rows):
        bgr = bytearray(row)
        bgr[0::3], bgr[2::3] = row[2::3], row[0::3]
        bits += bgr + pad
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(bits), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    write_bytes(path, header + info + bits)


def write_jpeg(path, width, height, rows, convert, work):
    ppm = os.path.join(work, os.path.basename(path) + ".ppm")
    write_bytes(ppm, b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows))
    # -strip keeps out anything that records where or when it was made.
    result = subprocess.run([convert, ppm, "-strip", "-quality", "88", "-sampling-factor", "2x2",
                             "-interlace", "none", "jpeg:" + path], capture_output=True, text=True)
    if result.returncode != 0:
        fail("convert failed for %s: %s" % (path, result.stderr.strip()))


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    write_bytes(path, png)


def write_icon(path):
    size = 32
    rows = scene(size, size, "dusk")
    xor = bytearray()
    for row in reversed(rows):
        for x in range(size):
            r, g, b = row[3 * x:3 * x + 3]
            xor += bytes((b, g, r, 255))
    mask = b"\0" * (4 * size)  # 32 pixels a row, all shown
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    write_bytes(path, header + entry + image)


# ---------------------------------------------------------------- data

def stream(seed, size):
    """Deterministic bytes that do not compress (like sound or video)."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(b"%s:%d" % (seed.encode(), counter)).digest()
        counter += 1
    return bytes(out[:size])


def pak(seed, version, size):
    """Game data that compresses about as well as real level data: each
    random half-block is followed by a copy of itself."""
    header = b"EMBERPAK" + struct.pack("<HHI", version[0], version[1], size)
    body = bytearray()
    counter = 0
    while len(body) < size - len(header):
        half = hashlib.sha256(b"%s:%d" % (seed.encode(), counter)).digest()
        body += half + half
        counter += 1
    return header + bytes(body[:size - len(header)])


def media(seed, size):
    return b"OggS" + stream(seed, size - 4)


RENDER_XP = """; Ember Isle renderer settings for Windows XP and earlier
[Renderer]
Api=Direct3D9
Shadows=Low
VSync=1
"""

RENDER_VISTA = """; Ember Isle renderer settings for Windows Vista and later
[Renderer]
Api=Direct3D10
Shadows=High
VSync=1
"""

RENDER_10 = """; Ember Isle 1.0 renderer settings
[Renderer]
Api=Direct3D9
Shadows=Off
"""

OLD_README = {
    "Readme.txt": "Ember Isle 1.0\r\n\r\nThank you for playing Ember Isle.\r\n",
    "Liesmich.txt": "Ember Isle 1.0\r\n\r\nVielen Dank, dass Sie Ember Isle spielen.\r\n",
    "Readme_ja.txt": "Ember Isle 1.0\r\n\r\nEmber Isle をお楽しみいただき、ありがとうございます。\r\n",
}


# ---------------------------------------------------------------- texts

def read_texts(path):
    texts = {}
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, sep, text = line.partition(" = ")
            key = key.strip()
            if not sep or not key or key.lower().startswith("localid_"):
                fail("%s:%d: expected KEY = text" % (path, number))
            if key.lower() in (k.lower() for k in texts):
                fail("%s:%d: %s given twice" % (path, number, key))
            texts[key] = text
    return texts


def write_string_tables(texts_dir, local_dir):
    tables = {language: read_texts(os.path.join(texts_dir, language + ".txt"))
              for language in LANGUAGES}
    keys = list(tables[LANGUAGES[0]])
    for language in LANGUAGES[1:]:
        missing = [key for key in keys if key not in tables[language]]
        extra = [key for key in tables[language] if key not in tables[LANGUAGES[0]]]
        if missing or extra:
            fail("%s.txt: missing %s, not in %s.txt: %s" % (
                language, ", ".join(missing) or "nothing", LANGUAGES[0], ", ".join(extra) or "nothing"))
    for key in keys:
        lines = ["Version 1", "TextEntry", "line0"]
        for language in LANGUAGES:
            lines.append('lang_%s %s "%s"' % (language.lower(), TABLE_STAMP, tables[language][key]))
        write_bytes(os.path.join(local_dir, key + ".sch"),
                    "".join(line + "\r\n" for line in lines).encode("utf-8"))


def utf16_text(path):
    """A UTF-8 text as UTF-16 little-endian with byte order mark, CR LF."""
    with open(path, encoding="utf-8") as source:
        text = source.read().replace("\r\n", "\n").replace("\n", "\r\n")
    return "\ufeff".encode("utf-16-le") + text.encode("utf-16-le")


def utf8_bom_text(path):
    """Readmes keep UTF-8 with a byte order mark, which Notepad recognises."""
    with open(path, encoding="utf-8") as source:
        text = source.read().replace("\r\n", "\n").replace("\n", "\r\n")
    return b"\xef\xbb\xbf" + text.encode("utf-8")


# ---------------------------------------------------------------- output

def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def fresh_folder(path):
    """Empties a folder this script made before; refuses any other."""
    if os.path.exists(path):
        if os.listdir(path) and not os.path.exists(os.path.join(path, MARKER)):
            fail("%s exists and was not made by this script; not touching it" % path)
        shutil.rmtree(path)
    os.makedirs(path)
    write_bytes(os.path.join(path, MARKER), b"")


def make_rar_set(rar, files, base_name, out_dir, work):
    """The files as a RAR5 set of 1,024,000-byte volumes, entries at the root."""
    src = os.path.join(work, "rar-src")
    os.makedirs(src)
    for name, data in files:
        path = os.path.join(src, name)
        write_bytes(path, data)
        os.chmod(path, 0o644)
        os.utime(path, (FIXED_TIME, FIXED_TIME))
    target = os.path.join(work, base_name + ".rar")
    command = [rar, "a", "-idq", "-ep1", "-m1", "-v1000k", "-tsm4", "-tsc-", "-tsa-", target]
    command += [os.path.join(src, name) for name, _ in files]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail("rar failed (%d): %s" % (result.returncode, (result.stderr or result.stdout).strip()))
    volumes = sorted(name for name in os.listdir(work) if name.startswith(base_name + ".part"))
    if len(volumes) < 2:
        fail("rar made %d volume(s), expected a split set" % len(volumes))
    os.makedirs(out_dir, exist_ok=True)
    for volume in volumes:
        shutil.move(os.path.join(work, volume), os.path.join(out_dir, volume))
    return volumes


def make_product(args):
    src = os.path.abspath(args.source)
    for tool in (args.rar, args.convert):
        if not shutil.which(tool):
            fail("%s not found (scripts/install-packages.sh installs it)" % tool)

    root = os.path.abspath(args.out)
    fresh_folder(root)
    product = os.path.join(root, "product")
    disc = os.path.join(root, "disc")
    installed = os.path.join(root, "installed")
    filesys = os.path.join(product, "FILESYS")
    local = os.path.join(product, "LOCAL")
    shots = os.path.join(product, "SCREENSHOTS")
    script = os.path.join(product, "SCRIPT")
    for folder in (filesys, local, shots, script, disc, installed):
        os.makedirs(folder)

    with tempfile.TemporaryDirectory(dir=root) as work:
        # Scripts as committed, with their storing order.
        for name in ("languages.xml", "setup.xml", "order.txt"):
            shutil.copyfile(os.path.join(src, "SCRIPT", name), os.path.join(script, name))
        write_string_tables(os.path.join(src, "texts"), local)

        # Pictures: two background shapes, the three page pictures, four slides.
        for name, (w, h) in (("background_4x3.jpg", (1024, 768)),
                             ("background_16x9.jpg", (1280, 720))):
            write_jpeg(os.path.join(filesys, name), w, h, scene(w, h, "dusk"), args.convert, work)
        for name, (w, h) in (("lang.bmp", (200, 238)), ("path.bmp", (154, 174)),
                             ("end.bmp", (150, 220))):
            write_bmp(os.path.join(filesys, name), w, h, scene(w, h, "dusk"))
        for number, variant in enumerate(("dawn", "day", "dusk", "night"), 1):
            write_bmp(os.path.join(shots, "slide%d.bmp" % number), 248, 180, scene(248, 180, variant))
        write_png(os.path.join(filesys, "EmberIsle_mce.png"), 64, 64, scene(64, 64, "dusk"))

        # What the patch installs from its own payload.
        shutil.copyfile(args.game, os.path.join(filesys, "EmberIsle.exe"))
        write_bytes(os.path.join(filesys, "levels.pak"), pak("levels-1.2", (1, 2), 1536 * 1024))
        write_bytes(os.path.join(filesys, "patch_1_2.pak"), pak("patch-1.2", (1, 2), 640 * 1024))
        write_bytes(os.path.join(filesys, "textures_hd.pak"), pak("textures-hd", (1, 2), 2304 * 1024))
        write_bytes(os.path.join(filesys, "fonts_ja.pak"), pak("fonts-ja", (1, 2), 300 * 1024))
        write_bytes(os.path.join(filesys, "render_xp.cfg"), RENDER_XP.replace("\n", "\r\n").encode())
        write_bytes(os.path.join(filesys, "render_vista.cfg"),
                    RENDER_VISTA.replace("\n", "\r\n").encode())
        for name in ("Readme.txt", "Liesmich.txt", "Readme_ja.txt"):
            write_bytes(os.path.join(filesys, name), utf8_bom_text(os.path.join(src, "files", name)))
        for language in LANGUAGES:
            name = "eula_%s.txt" % language
            write_bytes(os.path.join(filesys, name), utf16_text(os.path.join(src, "files", name)))

        # The medium: the soundtrack's volumes (disc 1) and the movie (disc 2).
        music = [("theme.ogg", media("theme", 1300 * 1000)),
                 ("storm.ogg", media("storm", 900 * 1000)),
                 ("credits.ogg", media("credits", 700 * 1000))]
        make_rar_set(args.rar, music, "EmberIsle_Music",
                     os.path.join(disc, "Data", "Music"), work)
        write_bytes(os.path.join(disc, "Data", "Movies", "intro.ogv"), media("intro", 700 * 1000))

    # The game as version 1.0 installed it.
    shutil.copyfile(args.old_game, os.path.join(installed, "EmberIsle.exe"))
    write_bytes(os.path.join(installed, "Data", "levels.pak"), pak("levels-1.0", (1, 0), 1280 * 1024))
    write_bytes(os.path.join(installed, "Data", "render.cfg"), RENDER_10.replace("\n", "\r\n").encode())
    for name, text in OLD_README.items():
        write_bytes(os.path.join(installed, name), b"\xef\xbb\xbf" + text.encode("utf-8"))

    reg = "REGEDIT4\r\n\r\n[%s]\r\n\"InstallPath\"=\"%s\"\r\n\"Version\"=dword:%08x\r\n" \
          "\"SKUType\"=\"%s\"\r\n" % (PRODUCT_KEY, INSTALL_FOLDER.replace("\\", "\\\\"),
                                      INSTALLED_VERSION, INSTALLED_SKU)
    write_bytes(os.path.join(root, "installed.reg"), reg.encode("ascii"))
    write_bytes(os.path.join(root, "stamp"), b"")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    icon = sub.add_parser("icon")
    icon.add_argument("out")
    product = sub.add_parser("product")
    for name in ("--source", "--game", "--old-game", "--out"):
        product.add_argument(name, required=True)
    product.add_argument("--rar", default="rar")
    product.add_argument("--convert", default="convert")
    args = parser.parse_args()
    if args.command == "icon":
        write_icon(os.path.abspath(args.out))
    else:
        make_product(args)


if __name__ == "__main__":
    main()
