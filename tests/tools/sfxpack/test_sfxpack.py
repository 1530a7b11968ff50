#!/usr/bin/env python3
"""The packer as a command: the archives it writes, its order rules, its
refusals, and the same bytes from every run and every thread count.

    test_sfxpack.py PACKER
    test_sfxpack.py --check ARCHIVE FOLDER   (an archive the Windows build wrote)
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

PACKER = None
HEADER = struct.Struct("<4sII")
RECORD = struct.Struct("<256sII")


def parse(archive):
    """[(name bytes, data)] of a well-formed archive; fails on any inconsistency."""
    magic, total, count = HEADER.unpack_from(archive, 0)
    assert magic == b"SFXI", magic
    # The check record follows the data: its head, a CRC per stream, its own CRC.
    assert len(archive) == total + 16 + 4 * count + 4, (total, len(archive))
    record = archive[total:]
    cmagic, csize_all, ccount, dircrc = struct.unpack_from("<4sIII", record, 0)
    assert (cmagic, csize_all, ccount) == (b"SFXC", len(record), count)
    assert struct.unpack_from("<I", record, len(record) - 4)[0] == zlib.crc32(record[:-4])
    crcs = struct.unpack_from("<%dI" % count, record, 16)
    directory = zlib.crc32(archive[:HEADER.size])
    pos, out = HEADER.size, []
    for i in range(count):
        field, usize, csize = RECORD.unpack_from(archive, pos)
        directory = zlib.crc32(archive[pos:pos + RECORD.size], directory)
        name, _, rest = field.partition(b"\0")
        assert rest == bytes(len(rest)), "name field not zero-filled"
        stream = archive[pos + RECORD.size:pos + RECORD.size + csize]
        assert zlib.crc32(stream) == crcs[i], "stream CRC of %r" % name
        d = zlib.decompressobj()
        data = d.decompress(stream) + d.flush()
        assert d.eof and not d.unused_data, "not one complete zlib stream"
        assert len(data) == usize
        out.append((name, data))
        pos += RECORD.size + csize
    assert pos == total
    assert directory == dircrc, "directory CRC"
    return out


def run(*args):
    return subprocess.run([PACKER, "-q"] + [str(a) for a in args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


class PackerTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = Path(self._tmp.name)

    def tearDown(self):
        self._tmp.cleanup()

    def files(self, folder, entries):
        d = self.tmp / folder
        d.mkdir(parents=True, exist_ok=True)
        for name, data in entries.items():
            path = d / os.fsdecode(name) if isinstance(name, bytes) else d / name
            (path.mkdir() if data is None else path.write_bytes(data))
        return d

    def pack_ok(self, *args):
        r = run(*args)
        self.assertEqual(0, r.returncode, r.stderr.decode(errors="replace"))
        self.assertEqual(b"", r.stderr)

    def test_folder_archive_has_names_in_byte_order_and_the_exact_contents(self):
        contents = {"b.txt": b"bee\n" * 1000, "A.txt": b"", "Caf\u00e9.dat": os.urandom(5000),
                    "c": b"no extension", "z.xml": b"<OrvaneSetup/>"}
        src = self.files("in", contents)
        self.pack_ok("-o", self.tmp / "out.sfxi", src)
        entries = parse((self.tmp / "out.sfxi").read_bytes())
        self.assertEqual([b"A.txt", b"Caf\xe9.dat", b"b.txt", b"c", b"z.xml"],
                         [n for n, _ in entries])
        by_name = {n.decode("cp1252"): d for n, d in entries}
        self.assertEqual(contents, by_name)

    def test_compresses_at_least_as_well_as_zlib_at_its_best(self):
        text = b"".join(b"line %d of the readme, %s\n" % (i, b"x" * (i % 17)) for i in range(20000))
        src = self.files("in", {"readme.txt": text})
        self.pack_ok("-o", self.tmp / "out.sfxi", src)
        check_record = 16 + 4 + 4
        stored = (self.tmp / "out.sfxi").stat().st_size - HEADER.size - RECORD.size - check_record
        self.assertLessEqual(stored, len(zlib.compress(text, 9)))

    def test_inputs_keep_their_order_and_the_order_file_comes_first(self):
        src = self.files("SCRIPT", {n: n.encode() for n in ("a.xml", "b.xml", "c.xml", "d.xml")})
        (src / "order.txt").write_text("# main script first\n\nc.xml\r\n  a.xml  \n")
        self.pack_ok("-o", self.tmp / "s.sfxi", "--order", src / "order.txt", src)
        names = [n for n, _ in parse((self.tmp / "s.sfxi").read_bytes())]
        self.assertEqual([b"c.xml", b"a.xml", b"b.xml", b"d.xml"], names)

        self.pack_ok("-o", self.tmp / "f.sfxi", src / "d.xml", src / "b.xml")
        names = [n for n, _ in parse((self.tmp / "f.sfxi").read_bytes())]
        self.assertEqual([b"d.xml", b"b.xml"], names)

    def test_no_inputs_give_an_empty_archive(self):
        self.pack_ok("-o", self.tmp / "e.sfxi")
        head = b"SFXC" + struct.pack("<III", 20, 0, zlib.crc32(HEADER.pack(b"SFXI", 12, 0)))
        self.assertEqual(HEADER.pack(b"SFXI", 12, 0) + head + struct.pack("<I", zlib.crc32(head)),
                         (self.tmp / "e.sfxi").read_bytes())

    def test_verify_gives_the_first_fault_of_each_kind_of_damage(self):
        src = self.files("in", {"a.txt": b"alpha " * 3000, "b.bin": bytes(range(256)) * 40})
        self.pack_ok("-o", self.tmp / "ok.sfxi", src)
        sound = (self.tmp / "ok.sfxi").read_bytes()
        total = HEADER.unpack_from(sound, 0)[1]
        first_size = RECORD.unpack_from(sound, HEADER.size)[2]
        stream = HEADER.size + RECORD.size

        def patched(offset, data, base=sound):
            return base[:offset] + data + base[offset + len(data):]

        def recrc(archive, at, crc):
            # A record made sound again around a changed CRC, so that only
            # the stream's own check can tell.
            b = bytearray(archive)
            struct.pack_into("<I", b, at, crc)
            struct.pack_into("<I", b, len(b) - 4, zlib.crc32(bytes(b[total:-4])))
            return bytes(b)

        flipped = patched(stream + first_size // 2, bytes([sound[stream + first_size // 2] ^ 0xFF]))
        cases = [
            ("sound", sound, 0, "sound"),
            ("no record, as an older packer wrote it", sound[:total], 0, "sound"),
            ("magic", patched(0, b"SFXJ"), 1, "bad-header"),
            ("total past the end", patched(4, struct.pack("<I", len(sound) + 1)), 1, "bad-header"),
            ("count too high", patched(8, struct.pack("<I", 3)), 1, "bad-directory"),
            ("stream size past the end", patched(HEADER.size + 260, struct.pack("<I", 1 << 30)),
             1, "bad-directory"),
            ("size 0", patched(HEADER.size + 256, struct.pack("<I", 0)), 1, "bad-directory-crc"),
            ("size too large", patched(HEADER.size + 256, struct.pack("<I", 18001)), 1,
             "bad-directory-crc"),
            ("flipped stream byte", flipped, 1, "bad-entry-crc"),
            ("flipped byte, record agreeing", recrc(flipped, total + 16, zlib.crc32(
                flipped[stream:stream + first_size])), 1, "bad-stream"),
            ("record's own CRC", patched(len(sound) - 1, bytes([sound[-1] ^ 1])), 1, "bad-record"),
            ("record cut", sound[:-1], 1, "bad-record"),
        ]
        for label, data, code, word in cases:
            with self.subTest(label):
                (self.tmp / "v.sfxi").write_bytes(data)
                r = subprocess.run([PACKER, "--verify", self.tmp / "v.sfxi"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(code, r.returncode, r.stdout + r.stderr)
                self.assertEqual(word, r.stdout.decode().split(":")[0], r.stdout)

    def test_refusals_name_the_file_and_leave_no_output(self):
        cases = [
            # (label, files in "in", extra args, expected code, text in the message)
            ("not in the code page", {"\u65e5\u672c.txt": b"x"}, [], 1, "\u65e5\u672c.txt"),
            ("not UTF-8", {b"bad\xff.txt": b"x"}, [], 1, "does not convert"),
            ("same name but case", {"Readme.txt": b"1", "README.TXT": b"2"}, [], 1, "ignore case"),
            ("sub-folder", {"ok.txt": b"1", "sub": None}, [], 1, "sub"),
            ("same file twice", {"a.txt": b"1"}, ["@in/a.txt"], 1, "a.txt"),
            ("missing input", {}, ["@missing.txt"], 1, "missing.txt"),
            ("order lists a missing file", {"a.txt": b"1", "order.txt": b"gone.txt\n"},
             ["--order", "@in/order.txt"], 1, "gone.txt"),
            ("unknown option", {}, ["--fast"], 2, "--fast"),
            ("bad job count", {}, ["-j", "0"], 2, "-j"),
        ]
        for label, entries, extra, code, text in cases:
            with self.subTest(label):
                d = self.tmp / label.replace(" ", "_")
                d.mkdir()
                src = d / "in"
                src.mkdir()
                for name, data in entries.items():
                    path = src / (os.fsdecode(name) if isinstance(name, bytes) else name)
                    (path.mkdir() if data is None else path.write_bytes(data))
                out = d / "out.sfxi"
                args = [str(d / a[1:]) if a.startswith("@") else a for a in extra]
                r = run("-o", out, *args, src)
                message = os.fsdecode(r.stderr)
                self.assertEqual(code, r.returncode, message)
                self.assertIn(text, message)
                self.assertTrue(message.startswith("sfxpack: "), message)
                self.assertEqual(1, message.count("\n"), "one line")
                self.assertEqual([], [p.name for p in d.iterdir() if p.name.startswith("out")])

    def test_a_failed_run_keeps_the_previous_archive(self):
        good = self.files("good", {"a.txt": b"1"})
        out = self.tmp / "out.sfxi"
        self.pack_ok("-o", out, good)
        before = out.read_bytes()
        bad = self.files("bad", {"A.txt": b"1", "a.TXT": b"2"})
        self.assertNotEqual(0, run("-o", out, bad).returncode)
        self.assertEqual(before, out.read_bytes())
        self.assertEqual(["out.sfxi"], sorted(p.name for p in self.tmp.glob("out*")))
        r = run("-o", self.tmp / "no" / "such" / "dir.sfxi", good)
        self.assertEqual(1, r.returncode)

    def test_same_bytes_from_every_run_and_thread_count(self):
        rng = random.Random(7)
        entries = {}
        for i in range(40):
            size = rng.choice([0, 1, 100, 5000, 70000, 300000])
            kind = rng.random()
            if kind < 0.3:
                data = rng.randbytes(size)
            elif kind < 0.6:
                data = bytes(size)
            else:
                data = (b"record %d;" % i) * (size // 10)
            entries["f%02d.bin" % i] = data
        src = self.files("in", entries)
        outputs = []
        for jobs in ("1", "1", "3", "16"):
            out = self.tmp / ("j%s-%d.sfxi" % (jobs, len(outputs)))
            self.pack_ok("-j", jobs, "-o", out, src)
            outputs.append(out.read_bytes())
        for other in outputs[1:]:
            self.assertTrue(outputs[0] == other)
        self.assertEqual(entries, {n.decode(): d for n, d in parse(outputs[0])})

    def test_a_file_over_the_piece_size_is_one_stream_for_any_thread_count(self):
        rng = random.Random(11)
        big = b"".join(rng.choice([b"mesh %d;" % i, rng.randbytes(40)]) for i in range(250000))
        src = self.files("in", {"big.bin": big, "small.txt": b"small"})
        self.assertGreater(len(big), 4 << 20)
        outputs = []
        for jobs in ("1", "3"):
            self.pack_ok("-j", jobs, "-o", self.tmp / ("j%s.sfxi" % jobs), src)
            outputs.append((self.tmp / ("j%s.sfxi" % jobs)).read_bytes())
        self.assertTrue(outputs[0] == outputs[1])
        self.assertEqual({"big.bin": big, "small.txt": b"small"},
                         {n.decode(): d for n, d in parse(outputs[0])})

    def test_help(self):
        r = subprocess.run([PACKER, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(0, r.returncode)
        self.assertIn(b"Usage: sfxpack", r.stdout)
        r = subprocess.run([PACKER], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(2, r.returncode)


def check(archive, folder):
    """The archive holds the folder's files, in byte order of their names."""
    files = sorted(Path(folder).iterdir(), key=lambda p: os.fsencode(p.name))
    expected = [(p.name.encode("cp1252"), p.read_bytes()) for p in files]
    got = parse(Path(archive).read_bytes())
    if got != expected:
        print("archive differs from the folder:", [n for n, _ in got], [n for n, _ in expected])
        return 1
    print("%s: %d files read back identical" % (archive, len(got)))
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    PACKER = sys.argv.pop(1)
    unittest.main(verbosity=2)
