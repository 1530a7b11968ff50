#!/usr/bin/env bash
# `make demo`: runs the sample product's setup in a Wine prefix of its own in
# which Ember Isle 1.0 is installed (its folder and its registry key).
# With DISPLAY set the setup opens there for you to click through; without,
# it runs on an Xvfb of its own, is driven to the end by the demo driver, and
# a screenshot of each page and message box is saved.
#   demo.sh BUILD_DIR (the Windows build tree)
set -euo pipefail
win32=$(cd "$1" && pwd)
root=$win32/demo
here=$(cd "$(dirname "$0")" && pwd)
out=$win32/examples/sample/out
setup=$win32/src/core/setup.exe
driver=$win32/tools/demo/orvane_demo_driver.exe
for f in "$setup" "$driver" "$out/installed.reg"; do
  [ -e "$f" ] || { echo "demo: $f is missing; run make first" >&2; exit 1; }
done

own_xvfb=""
cleanup() {
  [ -d "$root/prefix-7" ] && WINEPREFIX=$root/prefix-7 wineserver -k >/dev/null 2>&1 || true
  if [ -n "$own_xvfb" ]; then kill "$own_xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT
# Ctrl+C while the setup runs ends the demo's own Wine server and Xvfb too.
trap 'exit 130' INT TERM

interactive=1
if [ -z "${DISPLAY:-}" ]; then
  interactive=0
  for n in $(seq 300 399); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    own_xvfb=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$own_xvfb" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    own_xvfb=""
  done
  [ -n "${DISPLAY:-}" ] || { echo "demo: could not start Xvfb" >&2; exit 2; }
fi

# A fresh prefix each time, so the game is installed and not yet patched.
rm -rf "$root"
mkdir -p "$root"
run() { "$here/wine-run.sh" --root "$root" "$@"; }
export ORVANE_WINVER=7
run cmd /c exit 0 >/dev/null 2>&1 || true
prefix=$root/prefix-7
game="$prefix/drive_c/Program Files/Kestrel Forge/Ember Isle"
mkdir -p "$game"
cp -r "$out/installed/." "$game/"
WINEPREFIX=$prefix wine regedit /S "$(winepath -w "$out/installed.reg" 2>/dev/null || echo "Z:$out/installed.reg")" >/dev/null 2>&1
WINEPREFIX=$prefix wineserver -w
echo "demo: Ember Isle 1.0 installed in C:\\Program Files\\Kestrel Forge\\Ember Isle"

# The setup runs from its disc, as it would from the medium.
cd "$out/disc"
if [ $interactive = 1 ]; then
  echo "demo: starting the setup on $DISPLAY"
  run "$setup" || true
  exit 0
fi

shots=$win32/demo-screenshots
rm -rf "$shots"
mkdir -p "$shots"
echo "demo: no display; running on Xvfb $DISPLAY, screenshots in $shots"
run "$driver" "$setup" "Z:$shots" &
driver_pid=$!
# Take each screenshot the driver asks for.
while kill -0 "$driver_pid" 2>/dev/null; do
  if [ -f "$shots/request.txt" ]; then
    name=$(tr -cd 'A-Za-z0-9-' <"$shots/request.txt")
    rm -f "$shots/request.txt"
    import -window root "$shots/$name.png"
    touch "$shots/$name.done"
  fi
  sleep 0.1
done
set +e
wait "$driver_pid"
rc=$?
set -e
rm -f "$shots"/*.done
ls "$shots"
reg=$(WINEPREFIX=$prefix wine reg query 'HKLM\Software\Kestrel Forge\Ember Isle' /v Version 2>/dev/null | tr -d '\r' | grep -i version || true)
echo "demo: product key after the run: ${reg:-none}"
exit $rc
