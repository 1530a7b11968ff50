#!/usr/bin/env bash
# Writes the roll-back benchmark's archive: N empty files in 50 folders.
#   make-bench-archive.sh OUT.rar N
set -euo pipefail
out=$1 n=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cd "$work/src"
for d in $(seq -w 0 49); do mkdir "d$d"; done
i=0
while [ $i -lt "$n" ]; do
  : > "d$(printf %02d $((i % 50)))/entry$i.dat"
  i=$((i + 1))
done
rm -f "$out"
rar a -idq -m0 -r "$out" . >/dev/null
