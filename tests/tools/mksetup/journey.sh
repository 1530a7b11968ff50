#!/usr/bin/env bash
# A short install journey: the sample product's setup as CMake links it and
# the one mksetup makes from the same folder, each run to its end by the demo
# driver in a prefix of its own where Ember Isle 1.0 is installed; both must
# end well and leave the same files (names and contents) and product version.
# With NATIVE_MKSETUP, the setup that the Linux mksetup makes (no Wine) runs
# the same journey too.
#   journey.sh WORK WINE_RUN MKSETUP LINKED_SETUP DRIVER PRODUCT INSTALLED_DIR INSTALLED_REG DISC
#              [NATIVE_MKSETUP]
set -uo pipefail
work=$1 wine_run=$2 mksetup=$3 linked=$4 driver=$5 product=$6 installed=$7 reg=$8 disc=$9
native=${10:-}
rm -rf "$work"
mkdir -p "$work"
export ORVANE_WINVER=7 ORVANE_LOCALE=en_US.UTF-8

made=$work/setup.exe
"$wine_run" --root "$work/make" "$mksetup" -q "Z:$product" -o "Z:$made" || { echo "mksetup failed"; exit 1; }
if [ -n "$native" ]; then
  "$native" -q "$product" -o "$work/native-setup.exe" --stub "$(dirname "$mksetup")/setup-stub.exe" ||
    { echo "native mksetup failed"; exit 1; }
fi

cleanup() {
  for root in "$work"/*/; do
    [ -d "$root/prefix-7" ] && WINEPREFIX=$root/prefix-7 wineserver -k >/dev/null 2>&1
    # An Xvfb that wine-run.sh started for this root (no session display).
    [ -f "$root/xvfb.pid" ] && kill "$(cat "$root/xvfb.pid")" 2>/dev/null
  done
}
trap cleanup EXIT

journey() {  # journey NAME SETUP -> writes $work/NAME.tree
  local name=$1 setup=$2 root=$work/$1
  local run=("$wine_run" --root "$root")
  "${run[@]}" cmd /c exit 0 >/dev/null 2>&1
  local prefix=$root/prefix-7
  local game="$prefix/drive_c/Program Files/Kestrel Forge/Ember Isle"
  mkdir -p "$game"
  cp -r "$installed/." "$game/"
  WINEPREFIX=$prefix wine regedit /S "Z:$reg" >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w
  (cd "$disc" && "${run[@]}" "$driver" "$setup")
  local rc=$?
  echo "$name: the setup ended with $rc"
  (cd "$game" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$work/$name.tree"
  WINEPREFIX=$prefix wine reg query 'HKLM\Software\Kestrel Forge\Ember Isle' /v Version 2>/dev/null |
    tr -d '\r' | grep -i version >>"$work/$name.tree"
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  return $rc
}

status=0
journey linked "$linked" || status=1
journey made "Z:$made" || status=1
if ! diff "$work/linked.tree" "$work/made.tree"; then
  echo "the two setups left different files"
  status=1
fi
if [ -n "$native" ]; then
  journey native "Z:$work/native-setup.exe" || status=1
  if ! diff "$work/linked.tree" "$work/native.tree"; then
    echo "the natively made setup left different files"
    status=1
  fi
fi
grep -qi "0x102" "$work/made.tree" || { echo "the product version is not 1.2 after the run"; status=1; }
grep -q "patch_1_2.pak" "$work/made.tree" || { echo "the patch's files were not copied"; status=1; }
echo "installed files: $(grep -c . "$work/made.tree")"
exit $status
