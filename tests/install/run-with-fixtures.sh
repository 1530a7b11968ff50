#!/usr/bin/env bash
# Runs a Windows test program under Wine with the fixtures it needs on the
# Unix side, and always takes them down again:
#   run-with-fixtures.sh --wine-root DIR --work DIR [--drive LETTER --size MIB]
#                        [--small MIB] [--rar] [--held-disc DIR] [--held-folder LETTER]
#                        -- PROGRAM [ARGS...]
# --drive mounts a tmpfs of exactly MIB mebibytes and gives it the drive
# LETTER in the test's prefix; --small mounts a second, smaller tmpfs of MIB
# at the folder "small" of that drive (a volume mounted inside a drive). A folder "locked" (immutable) is always made.
# --rar builds the RAR fixtures with rar and make_rar4_volumes.py.
# --held-disc serves DIR read-only at WORK/disc through held-disc.py, a disc
# whose reads the test can hold back (see that script). --held-folder serves
# an empty writable folder at WORK/folder through held-folder.py, whose
# writes the test can hold half-way (see that script), as the drive LETTER.
# The program sees ORVANE_FIXTURES (the work folder as a Windows path),
# ORVANE_TEST_DRIVE ("q:"), and ORVANE_HELD_DISC and ORVANE_HELD_DISC_CONTROL
# (the disc and its control folder, Windows paths), ORVANE_HELD_FOLDER (the
# drive, "j:") and ORVANE_HELD_FOLDER_CONTROL.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root="" work="" letter="" size="" small="" rar=0 held="" heldfolder=""
while [ $# -gt 0 ]; do
  case "$1" in
    --wine-root) root=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --drive) letter=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --rar) rar=1; shift ;;
    --held-disc) held=$2; shift 2 ;;
    --held-folder) heldfolder=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run-with-fixtures: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$root" ] && [ -n "$work" ] && [ $# -ge 1 ] || { echo "usage: see the header" >&2; exit 2; }
runner=$here/../../tools/wine-run.sh
prefix=$root/prefix-${ORVANE_WINVER:-7}

mounted=0 link="" discpid="" smallmounted=0 folderpid="" folderlink=""
cleanup() {
  [ -n "$link" ] && rm -f "$link"
  if [ -n "$discpid" ]; then
    # A read still held would keep the program and the unmount waiting.
    for h in "$work/disc-control"/reached-*; do
      [ -e "$h" ] && touch "$work/disc-control/release-${h##*/reached-}"
    done
    umount "$work/disc" 2>/dev/null || umount -l "$work/disc" 2>/dev/null
    kill "$discpid" 2>/dev/null
    wait "$discpid" 2>/dev/null
  fi
  [ -n "$folderlink" ] && rm -f "$folderlink"
  if [ -n "$folderpid" ]; then
    for h in "$work/folder-control"/reached-*; do
      [ -e "$h" ] && touch "$work/folder-control/release-${h##*/reached-}"
    done
    umount "$work/folder" 2>/dev/null || umount -l "$work/folder" 2>/dev/null
    kill "$folderpid" 2>/dev/null
    wait "$folderpid" 2>/dev/null
  fi
  # Wine's server may still hold the drive open for a moment: detach it
  # then, so that nothing stays mounted.
  [ $smallmounted = 1 ] && { umount "$work/mnt/small" 2>/dev/null || umount -l "$work/mnt/small"; }
  [ $mounted = 1 ] && { umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt"; }
  [ -d "$work/locked" ] && chattr -i "$work/locked" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

[ -d "$work/locked" ] && chattr -i "$work/locked" 2>/dev/null
umount -l "$work/disc" 2>/dev/null
umount -l "$work/folder" 2>/dev/null
rm -rf "$work"
mkdir -p "$work/locked" "$work/mnt"
chattr +i "$work/locked" || { echo "run-with-fixtures: chattr failed" >&2; exit 1; }

if [ $rar = 1 ]; then
  bash "$here/transfer/make-rar-fixtures.sh" "$work/rar" || exit 1
fi

if [ -n "$letter" ]; then
  mount -t tmpfs -o "size=${size}m" tmpfs "$work/mnt" || { echo "run-with-fixtures: mount failed" >&2; exit 1; }
  mounted=1
  if [ -n "$small" ]; then
    mkdir -p "$work/mnt/small"
    mount -t tmpfs -o "size=${small}m" tmpfs "$work/mnt/small" || { echo "run-with-fixtures: mount failed" >&2; exit 1; }
    smallmounted=1
  fi
  # The prefix is made by the runner on first use; the drive goes into it.
  if [ ! -f "$prefix/.orvane-ready-2" ]; then
    "$runner" --root "$root" "$1" --gtest_list_tests >/dev/null 2>&1
  fi
  link=$prefix/dosdevices/$letter:
  rm -f "$link"
  ln -s "$work/mnt" "$link"
  export ORVANE_TEST_DRIVE=$letter:
fi

if [ -n "$held" ]; then
  mkdir -p "$work/disc" "$work/disc-control"
  /usr/bin/python3 "$here/../journeys/held-disc.py" "$held" "$work/disc" "$work/disc-control" \
    >"$work/disc-control.log" 2>&1 &
  discpid=$!
  for _ in $(seq 100); do mountpoint -q "$work/disc" && break; sleep 0.1; done
  mountpoint -q "$work/disc" || { echo "run-with-fixtures: the held disc did not mount" >&2; cat "$work/disc-control.log" >&2; exit 1; }
  export ORVANE_HELD_DISC="Z:${work//\//\\}\\disc"
  export ORVANE_HELD_DISC_CONTROL="Z:${work//\//\\}\\disc-control"
fi

if [ -n "$heldfolder" ]; then
  mkdir -p "$work/folder" "$work/folder-store" "$work/folder-control"
  /usr/bin/python3 "$here/../journeys/held-folder.py" "$work/folder-store" "$work/folder" \
    "$work/folder-control" >"$work/folder-control.log" 2>&1 &
  folderpid=$!
  for _ in $(seq 100); do mountpoint -q "$work/folder" && break; sleep 0.1; done
  mountpoint -q "$work/folder" || { echo "run-with-fixtures: the held folder did not mount" >&2; cat "$work/folder-control.log" >&2; exit 1; }
  # A drive of its own: the mount is then the drive's root, which no
  # check for links on the way looks at.
  if [ ! -f "$prefix/.orvane-ready-2" ]; then
    "$runner" --root "$root" "$1" --gtest_list_tests >/dev/null 2>&1
  fi
  folderlink=$prefix/dosdevices/$heldfolder:
  rm -f "$folderlink"
  ln -s "$work/folder" "$folderlink"
  export ORVANE_HELD_FOLDER=$heldfolder:
  export ORVANE_HELD_FOLDER_CONTROL="Z:${work//\//\\}\\folder-control"
fi

export ORVANE_FIXTURES="Z:${work//\//\\}"
"$runner" --root "$root" "$@"
exit $?
