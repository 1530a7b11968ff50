#!/usr/bin/env bash
# Extracts a RAR volume set with rar and writes "sha256  name" per file:
#   hash-rar-set.sh RAR FIRST_VOLUME OUT
set -euo pipefail
rar=$1 first=$2 out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$rar" x -idq -y "$first" "$work/" >/dev/null
(cd "$work" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$out.part"
mv "$out.part" "$out"
