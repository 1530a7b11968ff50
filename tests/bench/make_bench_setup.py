#!/usr/bin/env python3
"""Writes the product of a whole-install benchmark: the Ember Isle sample
product with a generated payload (make_payload.py) in place of its data, no
disc entries, and optionally an NSIS script that installs the same files.

    make_bench_setup.py --sample PRODUCT --out FOLDER --mib N [--files COUNT]
                        [--nsis NAME.nsi] [--incompressible]

With --files, the payload is COUNT small files of 1-16 KiB (about N MiB in
all) in place of the game-like sizes. FOLDER gets product/ (the four archive
folders), payload/ (the generated files, shared by the installers) and
stamp, written last. --nsis writes NAME.nsi (zlib), and beside it
NAME-lzma.nsi and NAME-lzma-solid.nsi with the same files.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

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


# The NSIS scripts: file-name suffix and compressor line.
NSIS_COMPRESSORS = [("", "SetCompressor zlib"), ("-lzma", "SetCompressor lzma"),
                    ("-lzma-solid", "SetCompressor /SOLID lzma")]


def nsis_script(payload_dir, filesys, payload, out_exe, compressor):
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
    lines += ['  File "%s"' % path(os.path.join(payload_dir, name)) for name, _ in payload]
    # What the script's platform section gives Windows 7.
    lines.append('  File "/oname=render.cfg" "%s"' % path(os.path.join(filesys, "render_vista.cfg")))
    lines += ["SectionEnd", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sample", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--mib", type=int, required=True)
    parser.add_argument("--files", type=int)
    parser.add_argument("--nsis")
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
    with open(stamp, "w") as f:
        f.write("%d MiB in %d files\n" % (args.mib, len(payload)))


if __name__ == "__main__":
    main()
