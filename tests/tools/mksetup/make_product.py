#!/usr/bin/env python3
"""Writes a small product that the linter passes: two scripts, a string table
for every key of src/config/ProgramTexts.h in two languages, page pictures,
a licence text, a slide and a payload.
    make_product.py OUT_DIR [--broken]
--broken leaves out one required value, so that the linter finds an error."""
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(ROOT, "..", "..", "..", "src", "config", "ProgramTexts.h")

LANGUAGES = """<OrvaneSetup>
  <Languages Default="English">
    <Language Name="English" ID="9" SKUID="SKU_EN"/>
    <Language Name="German" ID="7" SKUID="SKU_EN"/>
  </Languages>
</OrvaneSetup>
"""

SETUP = """<OrvaneSetup>
  <Version ProductName="Demo" ProductVersion="1.1"/>
  <Setup LanguageSelectBitmap="lang.bmp" PathBitmap="path.bmp" InstallEndBitmap="end.bmp"
         Mutex="DemoSetup"/>
  <InstallTypes Default="Full">
    <InstallType Name="Full" Description="%local:localID_INSTALL_MAXIMUM%"/>
  </InstallTypes>
  <Install InstallFolder="\\Demo" StartMenuFolder="Demo" SaveGameFolder="Demo"
           DesktopShortcutName="Demo" CompanyRegkey="Maker" ProductRegkey="Demo"
           MinPlatformVersion="WINXP" GameExeName="game.exe" GameMutex="DemoGame"
           UninstallExe="uninst.exe" DXInstall="no" NumDisks="1">
    <Files>
      <File Source="game.exe"/>
      <File Source="data.bin" Target="data\\data.bin"/>
    </Files>
  </Install>
</OrvaneSetup>
"""


def bitmap(width, height, seed):
    row = (width * 3 + 3) & ~3
    pixels = bytes((seed + i * 7) & 0xFF for i in range(row * height))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def table(texts):
    lines = ["Version 1", "TextEntry", "line0"]
    lines += ['lang_%s 2008-11-11 15:15:00 "%s"' % (lang, text) for lang, text in texts]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("ascii")
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    setup = SETUP
    if "--broken" in sys.argv[2:]:
        setup = setup.replace(' GameMutex="DemoGame"', "")
    texts = open(TEXTS).read()
    keys = re.findall(r'"localID_([A-Za-z0-9_]+)"', texts)
    # The texts the program puts a value into carry their "%s".
    names = dict(re.findall(r'X\((kText\w+), "localID_([A-Za-z0-9_]+)"\)', texts))
    valued = {names[n] for n in re.findall(r'\{(kText\w+), \d+\}', texts)}
    files = {
        "SCRIPT/languages.xml": LANGUAGES,
        "SCRIPT/setup.xml": setup,
        "SCRIPT/order.txt": "languages.xml\nsetup.xml\n",
        "LOCAL/INSTALL_MAXIMUM.sch": table([("english", "Full (%s MB)"), ("german", "Voll (%s MB)")]),
        "FILESYS/game.exe": b"MZ" + bytes(range(256)) * 64,
        "FILESYS/data.bin": bytes((i * 31) & 0xFF for i in range(200000)),
        "FILESYS/lang.bmp": bitmap(16, 8, 1),
        "FILESYS/path.bmp": bitmap(16, 8, 2),
        "FILESYS/end.bmp": bitmap(16, 8, 3),
        "FILESYS/eula.txt": "\ufeffLicence text".encode("utf-16-le"),
        "SCREENSHOTS/shot1.bmp": bitmap(32, 16, 4),
    }
    for key in keys:
        value = " %s" if key in valued else ""
        files["LOCAL/%s.sch" % key] = table([("english", key + value),
                                             ("german", key + value + " (de)")])
    for name, data in files.items():
        path = os.path.join(out, *name.split("/"))
        # Rewritten only when it changes, so that a configure run repacks nothing.
        data = data.encode("ascii") if isinstance(data, str) else data
        if os.path.exists(path) and open(path, "rb").read() == data:
            continue
        write(path, data)


if __name__ == "__main__":
    main()
