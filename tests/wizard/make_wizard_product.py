#!/usr/bin/env python3
"""Completes the wizard tests' product in a build folder: copies the
committed script, writes the string tables, the licence texts, the page
pictures, the slide show and the payload files.

    make_wizard_product.py SOURCE_PRODUCT OUT_PRODUCT
    make_wizard_product.py --corpus DIR    (seed bitmaps for the fuzzer)
"""
import os
import shutil
import struct
import sys

# key: (English, German, French); None takes the English text with a tag.
TEXTS = {
    "INSTALL_NAME_SETUP": ("Wizard Game Setup", "Wizard Game Installation", "Installation de Wizard Game"),
    "CANCEL": ("Cancel", "Abbrechen", "Annuler"),
    "BACK": ("Back", "Zur\u00fcck", "Pr\u00e9c\u00e9dent"),
    "NEXT": ("Next", "Weiter", "Suivant"),
    "FINISH": ("Finish", "Fertig", "Terminer"),
    "EXITSETUP": ("Exit Setup", "Installation beenden", "Quitter l'installation"),
    "LanguageString": ("English", "Deutsch", "Fran\u00e7ais"),
    "SelectLanguage": ("Select your language", "Sprache w\u00e4hlen", "Choisissez la langue"),
    "SETUPISRUNNING": ("Setup is already running.", None, None),
    "GAMEISRUNNING": ("Please close the game first.", None, None),
    "INSTALL_OSERROR": ("This Windows is older than the game needs; see %s. Install anyway?", None, None),
    "INSTALL_SSEERROR": ("Your processor has no SSE; see %s.", None, None),
    "INSTALL_MMXERROR": ("Your processor has no MMX; see %s.", None, None),
    "ReadmeFileName": ("readme.txt", "liesmich.txt", "lisezmoi.txt"),
    "NOTINSTALLED": ("The game is not installed.", None, None),
    "ALREADYPATCHED": ("This update is already installed.", None, None),
    "WRONGSKU": ("This update is not for your edition.", None, None),
    "QUIT_MSG": ("Do you really want to quit the setup?", None, None),
    "INSTALLEND": ("The installation is complete.", None, None),
    "AGREE": ("I accept the agreement", "Ich stimme zu", "J'accepte"),
    "DISAGREE": ("I do not accept the agreement", "Ich stimme nicht zu", "Je refuse"),
    "INSTALLINFO1": ("Welcome to the update.", None, None),
    "INSTALLINFO2": ("Press Next to install it.", None, None),
    "EASYINSTALL": ("Easy install", None, None),
    "CUSTOMINSTALL": ("Custom install", None, None),
    "INSTALLPATH": ("Choose the folder to install into.", None, None),
    "BROWSE": ("Browse...", None, None),
    "BROWSECAP": ("Choose a folder", None, None),
    "CHOOSE_INSTALLTYPE": ("Install type:", None, None),
    "INSTALL_SUMMARY_INFO": ("Setup is ready to install.", None, None),
    "INSTALL_SUMMARY_TYPE": ("Install type", None, None),
    "INSTALL_SUMMARY_LOCATION": ("Folder", None, None),
    "INSTALL_SUMMARY_DISKSPACEREQ": ("Disk space needed", None, None),
    "INSTALL_SUMMARY_PRESSNEXT": ("Press Next to start.", None, None),
    "INSTALLCOPY": ("Copying the files...", None, None),
    "CREATESHORTCUT": ("Create a desktop shortcut", None, None),
    "README": ("Open %s", "%s \u00f6ffnen", "Ouvrir %s"),
    "STARTGAME": ("Start the game", None, None),
    "NOTENOUGHDISKSPACEMSG": ("Not enough free disk space.", None, None),
    "NOTENOUGHDISKSPACECAP": ("Disk space", None, None),
    "EASYINSTALL_NOTENOUGHDISKSPACEMSG": ("Not enough free disk space for the easy install.", None, None),
    "INVALIDFOLDER": ("The folder is not valid.", None, None),
    "EASYINSTALL_INVALIDFOLDER": ("The installed folder is not valid.", None, None),
    "CONFIRMFOLDERCAP": ("Folder", None, None),
    "CREATEFOLDER": ("Create the folder?", None, None),
    "FOLDERSPEC": ("Folder", None, None),
    "AccessDenied": ("Access denied.", None, None),
    "EASYINSTALL_AccessDenied": ("Access denied.", None, None),
    "INSTALL_FILEERROR": ("File %s is missing.", None, None),
    "INSTALL_FILEOPENERROR": ("File %s does not open.", None, None),
    "INSTALL_FILEWRITEERROR": ("File %s cannot be written.", None, None),
    "INSTALL_CRCERROR": ("Damaged archive; see %s.", None, None),
    "INSTALL_DISCFULL": ("The disc is full.", None, None),
    "INSTALL_ROLLEDBACK": ("The game is as it was.", None, None),
    "UNINSTALL_ERROR": ("Uninstall error.", None, None),
    "INSTALL_NoPermission": ("No permission.", None, None),
    "patchname": ("Wizard Patch", None, None),
    "INSTALL_LINKEDFOLDER": ("Folder %s is a link.", None, None),
    "INSTALL_RESTOREFAILED": ("Originals kept in:\\n%s", None, None),
    "INSTALL_SHORTCUTSFAILED": ("Files in place; no shortcuts.", None, None),
    "INSTALL_REGISTRATIONFAILED": ("Files in place; not registered.", None, None),
    "INSTALL_RESTORED": ("An earlier run in %s did not finish; it is undone.", None, None),
}
LANGUAGES = ("english", "german", "french")
TAGS = ("", " [de]", " [fr]")

LICENSE = ("Licence agreement\nYou may play this game.\n\u00a9 Orvane Wizard Studio")


def bitmap(width, height, colour):
    """A 24-bit bottom-up BMP of one colour with a lighter frame."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            row += bytes(255 if edge else c for c in colour)
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"encoding": "utf-8", "newline": ""})) as f:
        f.write(data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--corpus":
        for i, (w, h) in enumerate([(1, 1), (3, 2), (5, 4)]):
            write(os.path.join(sys.argv[2], "seed%d.bmp" % i), bitmap(w, h, (10 * i, 20, 30)))
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, out = sys.argv[1:]
    if os.path.isdir(out):
        shutil.rmtree(out)
    shutil.copytree(source, out)
    for key, texts in TEXTS.items():
        lines = ["Version 1", "TextEntry", "line0"]
        for i, language in enumerate(LANGUAGES):
            text = texts[i] if texts[i] is not None else texts[0] + TAGS[i]
            lines.append('lang_%s 2009-01-01 12:00:00 "%s"' % (language, text))
        write(os.path.join(out, "LOCAL", key + ".sch"), "\r\n".join(lines) + "\r\n")
    files = os.path.join(out, "FILESYS")
    # The English licence carries the byte order mark; the German entry is
    # empty, so that the look-up passes over it.
    write(os.path.join(files, "eula_English.txt"), "\ufeff".encode("utf-16-le") + LICENSE.encode("utf-16-le"))
    write(os.path.join(files, "eula_German.txt"), b"")
    write(os.path.join(files, "lang.bmp"), bitmap(120, 140, (160, 60, 20)))
    write(os.path.join(files, "path.bmp"), bitmap(100, 100, (20, 120, 40)))
    write(os.path.join(files, "end.bmp"), bitmap(90, 120, (40, 40, 160)))
    write(os.path.join(files, "data1.bin"), bytes(range(256)) * 4096)
    write(os.path.join(files, "readme.txt"), b"Read me.\r\n")
    for i, colour in enumerate([(200, 0, 0), (0, 200, 0), (0, 0, 200), (200, 200, 0)]):
        write(os.path.join(out, "SCREENSHOTS", "shot%d.bmp" % (i + 1)), bitmap(160, 100 + 2 * i, colour))


if __name__ == "__main__":
    main()
