#!/usr/bin/env python3
"""mksetup end to end under Wine: a product with a lint error and a missing
stub make no output file; a sound product gives a setup whose four payload
resources equal those of the setup linked by CMake from the same folder, and
which reads them back against the folder. With --native, the Linux mksetup
makes the same setups byte for byte, without Wine, and refuses malformed
stubs with one line.
    test_mksetup.py --work DIR --mksetup EXE --stub EXE --linked EXE
                    --compare EXE --product DIR --broken DIR [--native MKSETUP]
                    [--other DIR]... -- EMULATOR..."""
import argparse
import os
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    for name in ("work", "mksetup", "stub", "linked", "compare", "product", "broken"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--sample")
    parser.add_argument("--sample-linked")
    parser.add_argument("--sample-setup")
    parser.add_argument("--native")
    parser.add_argument("--other", action="append", default=[])
    parser.add_argument("emulator", nargs="+")
    args = parser.parse_args()
    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []

    def win(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def run(exe, *params):
        result = subprocess.run(args.emulator + [exe] + list(params), capture_output=True,
                                text=True, errors="replace")
        sys.stdout.write(result.stdout)
        sys.stdout.write(result.stderr)
        return result

    def check(condition, what):
        print(("ok: " if condition else "FAILED: ") + what)
        if not condition:
            failures.append(what)

    def leftovers():
        return sorted(set(os.listdir(work)) - {"setup.exe", "sample-setup.exe", "real-setup.exe"})

    out = os.path.join(work, "setup.exe")
    r = run(args.mksetup, win(args.broken), "-o", win(out), "--stub", win(args.stub))
    check(r.returncode == 1, "a product with a lint error fails")
    check("Install/GameMutex" in r.stderr and "\\SCRIPT\\setup.xml:8: error:" in r.stderr,
          "the lint error is reported at its file and line")
    check(not os.path.exists(out) and not leftovers(), "it leaves no file behind")

    r = run(args.mksetup, win(args.product), "-o", win(out), "--stub", win(work + "/none.exe"))
    check(r.returncode == 1 and not os.path.exists(out) and not leftovers(),
          "a missing stub fails and leaves no file behind")

    # A stub that is no program is refused before anything is packed.
    bad_stub = os.path.join(work, "stub.txt")
    with open(bad_stub, "wb") as f:
        f.write(b"not a program")
    r = run(args.mksetup, win(args.product), "-o", win(out), "--stub", win(bad_stub))
    os.remove(bad_stub)
    check(r.returncode == 1 and not os.path.exists(out) and not leftovers(),
          "a failed resource update leaves no file behind: %s" % leftovers())
    check("the stub cannot take resources" in r.stderr, "it says why")

    with open(out, "wb") as f:
        f.write(b"an earlier setup")
    r = run(args.mksetup, win(args.broken), "-o", win(out), "--stub", win(args.stub))
    check(r.returncode == 1 and open(out, "rb").read() == b"an earlier setup" and not leftovers(),
          "a failed run leaves an earlier output as it was")

    # One warning: made as it is, refused with --strict or -Werror.
    os.remove(out)
    warned = os.path.join(work, "warned")
    shutil.copytree(args.product, warned)
    with open(os.path.join(warned, "SCRIPT", "notes.txt"), "w") as f:
        f.write("x\n")
    for flag in ("--strict", "-Werror"):
        r = run(args.mksetup, win(warned), "-o", win(out), "--stub", win(args.stub), flag)
        check(r.returncode == 1 and "--strict counts as errors" in r.stderr
              and not os.path.exists(out)
              and sorted(set(leftovers()) - {"warned"}) == [],
              "%s turns one warning into exit 1 and no output" % flag)
    r = run(args.mksetup, win(warned), "-q", "-o", win(out), "--stub", win(args.stub))
    check(r.returncode == 0 and ": warning: " in r.stderr, "without it the warning does not stop it")
    shutil.rmtree(warned)
    if os.path.exists(out):
        os.remove(out)

    r = run(args.mksetup, win(args.product), "-o", win(out), "--stub", win(args.stub))
    check(r.returncode == 0 and os.path.exists(out), "the sound product makes a setup")
    check(not leftovers(), "no temporary files are left: %s" % leftovers())
    check("packing FILESYS" in r.stdout, "it shows its progress")
    if os.path.exists(out):
        r = run(args.compare, win(out), win(args.linked))
        check(r.returncode == 0, "the four archives equal the CMake-linked ones byte for byte")
        r = run(out, win(args.product), "languages.xml,setup.xml")
        check(r.returncode == 0, "the made setup reads its archives back against the folder")
    if args.sample:
        out = os.path.join(work, "sample-setup.exe")
        r = run(args.mksetup, win(args.sample), "-o", win(out), "--stub", win(args.stub))
        check(r.returncode == 0 and r.stderr.count(": warning: ") == 0,
              "the sample product makes a setup without a finding")
        if os.path.exists(out):
            r = run(args.compare, win(out), win(args.sample_linked))
            check(r.returncode == 0, "the sample's four archives equal the CMake-linked ones")
            r = run(out, win(args.sample), "languages.xml,setup.xml")
            check(r.returncode == 0, "the sample setup reads its archives back")
    if args.sample_setup:
        out = os.path.join(work, "real-setup.exe")
        r = run(args.mksetup, win(args.sample), "-q", "-o", win(out))
        check(r.returncode == 0 and r.stdout == "", "mksetup finds the stub beside itself, quietly")
        if os.path.exists(out):
            r = run(args.compare, win(out), win(args.sample_setup))
            check(r.returncode == 0, "its archives equal those of the linked setup.exe")
    if args.native:
        native_checks(args, work, run, check, win, leftovers)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


def native_checks(args, work, run, check, win, leftovers):
    """The native mksetup against the Windows one: the same bytes for each
    product, and the same refusals."""
    def native(*params):
        result = subprocess.run([args.native] + list(params), capture_output=True, text=True,
                                errors="replace")
        sys.stdout.write(result.stdout)
        sys.stdout.write(result.stderr)
        return result

    products = [("product", args.product)] + [("other%d" % i, p) for i, p in enumerate(args.other)]
    if args.sample:
        products.append(("sample", args.sample))
    for name, folder in products:
        made = os.path.join(work, "native-%s.exe" % name)
        linked = os.path.join(work, "windows-%s.exe" % name)
        r = native(folder, "-q", "-o", made, "--stub", args.stub)
        check(r.returncode == 0 and r.stdout == "", "native mksetup makes the %s setup" % name)
        r = run(args.mksetup, win(folder), "-q", "-o", win(linked), "--stub", win(args.stub))
        check(r.returncode == 0, "the Windows mksetup makes the %s setup" % name)
        same = (os.path.exists(made) and os.path.exists(linked)
                and open(made, "rb").read() == open(linked, "rb").read())
        check(same, "the two %s setups are equal byte for byte" % name)
        if os.path.exists(made):
            # The stub is the product check, which reads the archives back
            # against the folder; the script order of the other products is
            # their own, so they are held to the Windows setup instead.
            if name in ("product", "sample"):
                r = run(made, win(folder), "languages.xml,setup.xml")
            else:
                r = run(args.compare, win(made), win(linked))
            check(r.returncode == 0, "the native %s setup reads back under Wine" % name)
        for path in (made, linked):
            if os.path.exists(path):
                os.remove(path)
    # Malformed stubs: one line, no output, nothing left behind.
    stub = open(args.stub, "rb").read()
    out = os.path.join(work, "native.exe")
    for what, data, message in (
            ("a text file", b"not a program", "no MZ header"),
            ("a truncated section table", stub[:600], "the section table is truncated"),
            ("a program cut after its headers", stub[:8192], "lies past the end")):
        bad = os.path.join(work, "bad-stub.exe")
        with open(bad, "wb") as f:
            f.write(data)
        r = native(args.product, "-q", "-o", out, "--stub", bad)
        os.remove(bad)
        lines = [l for l in r.stderr.splitlines() if l]
        check(r.returncode == 1 and len(lines) == 1 and message in lines[0]
              and not os.path.exists(out) and leftovers() == [],
              "native mksetup refuses %s with one line and no output" % what)
    r = native(args.broken, "-o", out, "--stub", args.stub)
    check(r.returncode == 1 and not os.path.exists(out), "native mksetup stops on lint errors")


if __name__ == "__main__":
    sys.exit(main())
