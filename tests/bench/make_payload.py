#!/usr/bin/env python3
"""Writes a game-like payload: files of 4 KiB to 64 MiB (sizes spread
evenly on a log scale), three quarters of the bytes text-like, one quarter
random (compressed media); with --incompressible, all of them random. The
same arguments give the same files.

    make_payload.py [--incompressible] FOLDER MIB [SEED [COUNT]]

With COUNT, the payload is COUNT files of 1-16 KiB (sizes spread evenly),
MIB only naming it. Prints one line per file: name and size. A folder that already holds the
payload of these arguments (its .complete stamp says so) is left alone.
"""
import math
import os
import random
import sys

MIN_SIZE = 4 << 10
MAX_SIZE = 64 << 20
SMALL_MIN_SIZE = 1 << 10
SMALL_MAX_SIZE = 16 << 10

WORDS = [w.encode() for w in (
    "level texture sound mesh script actor light path door key quest island ember storm "
    "north south east west spawn trigger volume music credits theme player enemy boss "
    "health mana gold silver iron wood stone water fire wind shadow bridge tower cave "
    "forest harbour ship cannon sail rope torch lantern chest map compass journal").split()]
PUNCT = [b" ", b" ", b" ", b" = ", b", ", b";\r\n", b"\r\n", b"_", b".", b" (", b") "]


def file_sizes(rng, total):
    sizes = []
    while sum(sizes) < total:
        sizes.append(int(math.exp(rng.uniform(math.log(MIN_SIZE), math.log(MAX_SIZE)))))
    # The last file takes what is left, at least the smallest size.
    over = sum(sizes) - total
    while sizes and sizes[-1] - over < MIN_SIZE:
        over -= sizes.pop()
        over = sum(sizes) - total
    if sizes:
        sizes[-1] -= over
    if sum(sizes) < total:
        sizes.append(total - sum(sizes))
    return sizes


def text(rng, size):
    out = bytearray()
    while len(out) < size:
        words = rng.choices(WORDS, k=4096)
        punct = rng.choices(PUNCT, k=4096)
        numbers = [b"%d" % n for n in rng.choices(range(100000), k=1024)]
        for i in range(4096):
            out += words[i]
            out += punct[i]
            if i % 4 == 0:
                out += numbers[i // 4]
    return bytes(out[:size])


def main():
    args = sys.argv[1:]
    incompressible = "--incompressible" in args
    if incompressible:
        args.remove("--incompressible")
    folder, mib = args[0], int(args[1])
    seed = int(args[2]) if len(args) > 2 else 2009
    count = int(args[3]) if len(args) > 3 else 0
    stamp = os.path.join(folder, ".complete")
    wanted = "%d %d%s\n" % (mib, seed, " incompressible" if incompressible else "")
    if count:
        wanted = "%d %d %d\n" % (mib, seed, count)
    rng = random.Random(seed)
    if count:
        sizes = [rng.randint(SMALL_MIN_SIZE, SMALL_MAX_SIZE) for _ in range(count)]
        total = sum(sizes)
    else:
        total = mib << 20
        sizes = file_sizes(rng, total)
    # Whole files of random bytes, about a quarter of the payload.
    randomized = set()
    budget = total if incompressible else total // 4
    for i in rng.sample(range(len(sizes)), len(sizes)):
        if sizes[i] <= budget:
            randomized.add(i)
            budget -= sizes[i]
    digits = max(3, len(str(len(sizes) - 1)))
    names = ["data%0*d.%s" % (digits, i, "bin" if i in randomized else "txt")
             for i in range(len(sizes))]
    if not (os.path.exists(stamp) and open(stamp).read() == wanted):
        os.makedirs(folder, exist_ok=True)
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))
        for i, size in enumerate(sizes):
            with open(os.path.join(folder, names[i]), "wb") as f:
                f.write(rng.randbytes(size) if i in randomized else text(rng, size))
        with open(stamp, "w") as f:
            f.write(wanted)
    for name, size in zip(names, sizes):
        print(name, size)


if __name__ == "__main__":
    main()
