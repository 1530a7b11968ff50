#!/usr/bin/env bash
# Runs a Windows test program under Wine with the fixtures it needs on the
# Unix side, and always takes them down again:
#   run-with-fixtures.sh --wine-root DIR --work DIR [--drive LETTER --size MIB]
#                        [--rar] -- PROGRAM [ARGS...]
# --drive mounts a tmpfs of exactly MIB mebibytes and gives it the drive
# LETTER in the test's prefix. A folder "locked" (immutable) is always made.
# --rar builds the RAR fixtures with rar and make_rar4_volumes.py.
# The program sees ORVANE_FIXTURES (the work folder as a Windows path) and
# ORVANE_TEST_DRIVE ("q:").
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root="" work="" letter="" size="" rar=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wine-root) root=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --drive) letter=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --rar) rar=1; shift ;;
    --) shift; break ;;
    *) echo "run-with-fixtures: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$root" ] && [ -n "$work" ] && [ $# -ge 1 ] || { echo "usage: see the header" >&2; exit 2; }
runner=$here/../../tools/wine-run.sh
prefix=$root/prefix-${ORVANE_WINVER:-7}

mounted=0 link=""
cleanup() {
  [ -n "$link" ] && rm -f "$link"
  # Wine's server may still hold the drive open for a moment: detach it
  # then, so that nothing stays mounted.
  [ $mounted = 1 ] && { umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt"; }
  [ -d "$work/locked" ] && chattr -i "$work/locked" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

[ -d "$work/locked" ] && chattr -i "$work/locked" 2>/dev/null
rm -rf "$work"
mkdir -p "$work/locked" "$work/mnt"
chattr +i "$work/locked" || { echo "run-with-fixtures: chattr failed" >&2; exit 1; }

if [ $rar = 1 ]; then
  bash "$here/transfer/make-rar-fixtures.sh" "$work/rar" || exit 1
fi

if [ -n "$letter" ]; then
  mount -t tmpfs -o "size=${size}m" tmpfs "$work/mnt" || { echo "run-with-fixtures: mount failed" >&2; exit 1; }
  mounted=1
  # The prefix is made by the runner on first use; the drive goes into it.
  if [ ! -f "$prefix/.orvane-ready-2" ]; then
    "$runner" --root "$root" "$1" --gtest_list_tests >/dev/null 2>&1
  fi
  link=$prefix/dosdevices/$letter:
  rm -f "$link"
  ln -s "$work/mnt" "$link"
  export ORVANE_TEST_DRIVE=$letter:
fi

export ORVANE_FIXTURES="Z:${work//\//\\}"
"$runner" --root "$root" "$@"
exit $?
