#!/usr/bin/env bash
# Builds the RAR fixtures of the transfer tests into DIR:
#   single.rar      two entries in a folder tree (stored folders included)
#   vol.partN.rar   one file over several new-style volumes
#   damaged.rar     single.rar with one stored data byte changed
#   encrypted.rar   data encrypted with a password
#   names.rar       names outside ASCII: German, Japanese, and one longer
#                   than 259 characters
#   symlink.rar, hardlink.rar   link entries
#   copies.rar      a file and a second one stored as a copy of it (a
#                   reference to the first entry, with no data of its own)
#   and the RAR 4 archives of make_rar4_volumes.py.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out/src/Data"
cd "$out/src"
printf 'read me first\n' > Readme.txt
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) & 255 for i in range(40000)))" > Data/Level1.dat
python3 -c "import sys,random; r=random.Random(5); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(300000)))" > big.bin
rar a -idq -m0 -r ../single.rar Readme.txt Data
rar a -idq -m0 -v100k ../vol.rar big.bin
rar a -idq -m0 -pSecret ../encrypted.rar Readme.txt
# rar reads the names of the files it stores in the locale's encoding.
export LC_ALL=C.UTF-8
mkdir -p names/日本語 "names/$(printf 'Lang%.0s' $(seq 30))"
printf 'Jäger\n' > names/Jäger.txt
printf 'nihongo\n' > names/日本語/ファイル.txt
long="names/$(printf 'Lang%.0s' $(seq 30))/$(printf 'Name%.0s' $(seq 40)).txt"
printf 'long\n' > "$long"
(cd names && rar a -idq -m0 -r ../../names.rar .)
mkdir -p links
printf 'target\n' > links/Target.txt
ln -sf Target.txt links/Link.txt
ln -f links/Target.txt links/Hard.txt
(cd links && rar a -idq -m0 -ol ../../symlink.rar Link.txt)
(cd links && rar a -idq -m0 -oh ../../hardlink.rar Target.txt Hard.txt)
mkdir -p copies/Data copies/Copy
cp Data/Level1.dat copies/Data/Level1.dat
cp Data/Level1.dat copies/Copy/Level1.dat
(cd copies && rar a -idq -m0 -oi:1 ../../copies.rar Data/Level1.dat Copy/Level1.dat)
cp ../single.rar ../damaged.rar
# The stored bytes of Readme.txt: change the first one.
python3 - "$out/damaged.rar" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.find(b"read me first")
assert at > 0, "stored text not found"
data[at] ^= 0x20
open(path, "wb").write(data)
PY
python3 "$here/make_rar4_volumes.py" "$out"
ls "$out" >/dev/null
