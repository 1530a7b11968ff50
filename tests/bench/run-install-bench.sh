#!/usr/bin/env bash
# Runs the whole-install benchmark in a Wine root of its own, in English, and
# stops that root's Wine server (and its Xvfb, when it started one) after it.
#   run-install-bench.sh ROOT PROGRAM [ARGS...]
set -uo pipefail
root=$1; shift
here=$(cd "$(dirname "$0")/../.." && pwd)
# Wine starts its menu builder for each Start-menu link a program saves; that
# is desktop integration of Wine, not work of either installer.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
ORVANE_LOCALE=en_US.UTF-8 ORVANE_WINVER=7 "$here/tools/wine-run.sh" --root "$root" "$@"
rc=$?
WINEPREFIX=$root/prefix-7 wineserver -k >/dev/null 2>&1
if [ -f "$root/xvfb.pid" ]; then kill "$(cat "$root/xvfb.pid")" 2>/dev/null; rm -f "$root/xvfb.pid"; fi
exit $rc
