#!/usr/bin/env python3
"""Writes the product of a whole-install benchmark: the Ember Isle sample
product with a generated payload (make_payload.py) in place of its data, no
disc entries, and optionally NSIS and MSI sources that install the same files.

    make_bench_setup.py --sample PRODUCT --out FOLDER --mib N [--files COUNT]
                        [--nsis NAME.nsi] [--wxs NAME.wxs] [--incompressible]

With --files, the payload is COUNT small files of 1-16 KiB (about N MiB in
all) in place of the game-like sizes. FOLDER gets product/ (the four archive
folders), payload/ (the generated files, shared by the installers) and
stamp, written last. --nsis writes NAME.nsi (zlib), and beside it
NAME-lzma.nsi and NAME-lzma-solid.nsi with the same files. --wxs writes the
package source that wixl makes an MSI of (its files in one embedded cabinet).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
# What the first Files section keeps of the sample's: the game program, which
# the registration reads its version from, and the readmes.
KEPT_FILES = ["EmberIsle.exe", "Readme.txt", "Liesmich.txt", "Readme_ja.txt"]
# The sample's data that the benchmark's script no longer names.
DROPPED_DATA = {"levels.pak", "patch_1_2.pak", "textures_hd.pak"}
# Where the payload goes, below the installation folder.
PAYLOAD_FOLDER = "Data"


def rewrite_script(text, payload):
    install = re.search(r"<Install\b.*?</Install>", text, re.S)
    if not install:
        sys.exit("make_bench_setup: the sample script has no Install section")
    body = install.group(0)
    files = list(re.finditer(r"<Files>.*?</Files>", body, re.S))
    # The two plain Files sections come first: the data, then the disc.
    if len(files) < 2 or "Archive" not in files[1].group(0):
        sys.exit("make_bench_setup: the sample's Files sections are not as expected")
    entries = "".join('\n      <File Source="%s"/>' % name for name in KEPT_FILES)
    entries += "".join('\n      <File Source="%s" Target="%s\\%s"/>' % (name, PAYLOAD_FOLDER, name)
                       for name, _ in payload)
    # The disc section goes with the comment before it.
    between = re.sub(r"\s*<!--(?:(?!-->).)*-->\s*$", "\n\n    ",
                     body[files[0].end():files[1].start()], flags=re.S)
    new_body = (body[:files[0].start()] + "<Files>" + entries + "\n    </Files>" + between +
                body[files[1].end():].lstrip())
    # The full type's extra data goes; the type itself stays.
    new_body, n = re.subn(r'\s*<InstallType Name="Full">\s*<Files>.*?</Files>\s*</InstallType>',
                          "", new_body, flags=re.S)
    if n != 1:
        sys.exit("make_bench_setup: the full type's files are not as expected")
    new_body = re.sub(r'NumDisks="\d+"', 'NumDisks="1"', new_body)
    return text[:install.start()] + new_body + text[install.end():]


# More payload files than this go into the NSIS script as one wildcard.
MOST_NSIS_FILE_LINES = 1000

# The NSIS scripts: file-name suffix and compressor line.
NSIS_COMPRESSORS = [("", "SetCompressor zlib"), ("-lzma", "SetCompressor lzma"),
                    ("-lzma-solid", "SetCompressor /SOLID lzma")]
# The zlib installer once more, taking after the files the steps that our
# setup takes after its copy: three links and two internet shortcuts in the
# Start menu, the product's keys, an uninstall entry and a file type.
NSIS_STEPS_SUFFIX = "-steps"

NSIS_LINKS = "$SMPROGRAMS\\Kestrel Forge\\Ember Isle NSIS"
NSIS_STEPS = [
    '  CreateDirectory "%s"' % NSIS_LINKS,
    '  CreateShortcut "%s\\Ember Isle.lnk" "$INSTDIR\\EmberIsle.exe" "" "" 0 SW_SHOWNORMAL "" '
    '"Play Ember Isle"' % NSIS_LINKS,
    '  CreateShortcut "%s\\Ember Isle (safe mode).lnk" "$INSTDIR\\EmberIsle.exe" "-safe"'
    % NSIS_LINKS,
    '  CreateShortcut "%s\\Readme.lnk" "$INSTDIR\\Readme.txt"' % NSIS_LINKS,
    '  WriteINIStr "%s\\Website.url" "InternetShortcut" "URL" '
    '"http://www.kestrelforge.example/emberisle/?lang=1033"' % NSIS_LINKS,
    '  WriteINIStr "%s\\Support.url" "InternetShortcut" "URL" '
    '"http://support.kestrelforge.example/emberisle/"' % NSIS_LINKS,
    '  WriteRegStr HKLM "Software\\Kestrel Forge\\Ember Isle NSIS" "InstallPath" "$INSTDIR"',
    '  WriteRegStr HKLM "Software\\Kestrel Forge\\Ember Isle NSIS" "Version" "1.1"',
    '  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ember Isle NSIS" '
    '"DisplayName" "Ember Isle"',
    '  WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ember Isle NSIS" '
    '"UninstallString" "$INSTDIR\\uninstall.exe"',
    '  WriteRegStr HKCR ".emsavensis" "" "EmberIsle.SaveGameNSIS"',
    '  WriteRegStr HKCR "EmberIsle.SaveGameNSIS\\DefaultIcon" "" "$INSTDIR\\EmberIsle.exe,101"',
    '  WriteRegStr HKCR "EmberIsle.SaveGameNSIS\\shell\\open\\command" "" '
    '\'"$INSTDIR\\EmberIsle.exe" -load "%1"\'',
]


def nsis_script(payload_dir, filesys, payload, out_exe, compressor, steps=False):
    def path(p):
        return os.path.abspath(p)
    lines = [
        "; Generated: the same files as the benchmark's own setup.",
        "Unicode true",
        compressor,
        # The duplicate-data search compares each file with those before it,
        # which takes makensis many minutes over 20,000 files; none repeat.
        "SetDatablockOptimize off",
        'Name "Ember Isle"',
        'OutFile "%s"' % path(out_exe),
        'InstallDir "$PROGRAMFILES\\NSIS Bench\\Ember Isle"',
        "RequestExecutionLevel admin",
        "Section",
        '  SetOutPath "$INSTDIR"',
    ]
    lines += ['  File "%s"' % path(os.path.join(filesys, name)) for name in KEPT_FILES]
    lines.append('  SetOutPath "$INSTDIR\\%s"' % PAYLOAD_FOLDER)
    if len(payload) > MOST_NSIS_FILE_LINES:
        # makensis takes about 60 ms for each File line, 20 minutes over
        # 20,000; one wildcard line takes the same files in seconds. The
        # folder holds the payload and its stamp only.
        lines.append('  File /x .complete "%s"' % path(os.path.join(payload_dir, "*.*")))
    else:
        lines += ['  File "%s"' % path(os.path.join(payload_dir, name)) for name, _ in payload]
    # What the script's platform section gives Windows 7.
    lines.append('  File "/oname=render.cfg" "%s"' % path(os.path.join(filesys, "render_vista.cfg")))
    if steps:
        lines += NSIS_STEPS
    lines += ["SectionEnd", ""]
    return "\n".join(lines)


# Fixed, so that the same payload gives the same package.
MSI_NAMESPACE = uuid.UUID("5b7d2c1e-8f0a-4c3e-9a61-2d4e6f8a0b13")


def wxs_source(payload_dir, filesys, payload, base):
    """Sources are named relative to base, where wixl runs: it takes no
    absolute paths."""
    def guid(name):
        return str(uuid.uuid5(MSI_NAMESPACE, name)).upper()

    def component(key, source, name):
        return ('        <Component Id="c%d" Guid="%s"><File Id="f%d" Name="%s" Source="%s" '
                'KeyPath="yes"/></Component>' % (key, guid(name), key, name,
                                                 os.path.relpath(source, base)))
    top = [(os.path.join(filesys, n), n) for n in KEPT_FILES]
    # What the script's platform section gives Windows 7.
    top.append((os.path.join(filesys, "render_vista.cfg"), "render.cfg"))
    data = [(os.path.join(payload_dir, n), n) for n, _ in payload]
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!-- Generated: the same files as the benchmark's own setup. -->",
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
        '  <Product Id="%s" Name="Ember Isle MSI Bench" Language="1033" Version="1.2.0" '
        'Manufacturer="Kestrel Forge" UpgradeCode="%s">' % (guid("product"), guid("upgrade")),
        '    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>',
        '    <Media Id="1" Cabinet="payload.cab" EmbedCab="yes"/>',
        '    <Directory Id="TARGETDIR" Name="SourceDir">',
        '     <Directory Id="ProgramFilesFolder">',
        '      <Directory Id="BENCH" Name="MSI Bench">',
        '       <Directory Id="INSTALLDIR" Name="Ember Isle">',
    ]
    key = 0
    for source, name in top:
        lines.append(component(key, source, name))
        key += 1
    lines.append('        <Directory Id="DATA" Name="%s">' % PAYLOAD_FOLDER)
    for source, name in data:
        lines.append(component(key, source, PAYLOAD_FOLDER + "\\" + name).replace(
            'Name="%s\\%s"' % (PAYLOAD_FOLDER, name), 'Name="%s"' % name))
        key += 1
    lines += ['        </Directory>', '       </Directory>', '      </Directory>',
              '     </Directory>', '    </Directory>', '    <Feature Id="All" Level="1">']
    lines += ['      <ComponentRef Id="c%d"/>' % k for k in range(key)]
    lines += ['    </Feature>', '  </Product>', '</Wix>', '']
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sample", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--mib", type=int, required=True)
    parser.add_argument("--files", type=int)
    parser.add_argument("--nsis")
    parser.add_argument("--wxs")
    parser.add_argument("--incompressible", action="store_true",
                        help="random bytes only, as media that no packer shrinks")
    args = parser.parse_args()

    stamp = os.path.join(args.out, "stamp")
    if os.path.exists(stamp):
        os.remove(stamp)
    payload_dir = os.path.join(args.out, "payload")
    command = [sys.executable, os.path.join(HERE, "make_payload.py")]
    if args.incompressible:
        command.append("--incompressible")
    command += [payload_dir, str(args.mib)]
    if args.files:
        command += ["2009", str(args.files)]
    listing = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    payload = [(line.split()[0], int(line.split()[1])) for line in listing.splitlines()]

    product = os.path.join(args.out, "product")
    shutil.rmtree(product, ignore_errors=True)
    for sub in ("LOCAL", "SCREENSHOTS", "SCRIPT", "FILESYS"):
        shutil.copytree(os.path.join(args.sample, sub), os.path.join(product, sub))
    filesys = os.path.join(product, "FILESYS")
    for name in DROPPED_DATA:
        os.remove(os.path.join(filesys, name))
    # Links, not copies: the payload is large and read only.
    for name, _ in payload:
        os.link(os.path.join(payload_dir, name), os.path.join(filesys, name))
    script = os.path.join(product, "SCRIPT", "setup.xml")
    with open(script, encoding="windows-1252") as f:
        text = f.read()
    with open(script, "w", encoding="windows-1252", newline="\n") as f:
        f.write(rewrite_script(text, payload))

    if args.nsis:
        base = os.path.splitext(args.nsis)[0]
        for suffix, compressor in NSIS_COMPRESSORS:
            with open(base + suffix + ".nsi", "w") as f:
                f.write(nsis_script(payload_dir, filesys, payload, base + suffix + ".exe",
                                    compressor))
        with open(base + NSIS_STEPS_SUFFIX + ".nsi", "w") as f:
            f.write(nsis_script(payload_dir, filesys, payload, base + NSIS_STEPS_SUFFIX + ".exe",
                                NSIS_COMPRESSORS[0][1], steps=True))
    if args.wxs:
        with open(args.wxs, "w", encoding="utf-8") as f:
            f.write(wxs_source(payload_dir, filesys, payload,
                               os.path.dirname(os.path.abspath(args.wxs))))
    with open(stamp, "w") as f:
        f.write("%d MiB in %d files\n" % (args.mib, len(payload)))


if __name__ == "__main__":
    main()
