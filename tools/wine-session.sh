#!/usr/bin/env bash
# Runs a command (the Windows test run) with one Xvfb display for all its Wine
# programs, and stops the Wine servers of the prefixes under DIR (and one
# folder further down, where the real-input tests keep theirs) afterwards.
#   wine-session.sh DIR COMMAND [ARGS...]
# ORVANE_SCREEN (default 1024x768x24) is the size of the display it starts.
set -uo pipefail
root=$1; shift
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 200 299); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${ORVANE_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
    xvfb_pid=""
  done
  [ -n "${DISPLAY:-}" ] || { echo "wine-session: could not start Xvfb" >&2; exit 2; }
fi
"$@"
rc=$?
# Tests may keep prefixes of their own in a folder under DIR (the journeys do).
for p in "$root"/prefix-* "$root"/*/prefix-*; do
  [ -d "$p" ] && WINEPREFIX=$p wineserver -k >/dev/null 2>&1
done
for f in "$root/xvfb.pid" "$root"/*/xvfb.pid; do
  if [ -f "$f" ]; then kill "$(cat "$f")" 2>/dev/null; rm -f "$f"; fi
done
if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
exit $rc
