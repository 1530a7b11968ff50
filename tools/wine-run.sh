#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests.
#   wine-run.sh --root DIR PROGRAM.exe [ARGS...]
# DIR holds one 32-bit Wine prefix per Windows version, made on first use.
# ORVANE_WINVER (xp, vista, 7, 10, 2000; default 7) picks the version the
# prefix reports, ORVANE_LOCALE (e.g. de_DE.UTF-8) the user's locale,
# ORVANE_DPI (e.g. 144) the screen's pixels per inch (give such runs a root
# of their own: the setting stays in the prefix).
# Without DISPLAY a shared Xvfb is started (see below).
# The program's exit code is passed through.
set -uo pipefail

root=""
if [ "${1:-}" = "--root" ]; then root=$2; shift 2; fi
[ -n "$root" ] || root=${ORVANE_WINE_ROOT:-$PWD/wine}
[ $# -ge 1 ] || { echo "usage: wine-run.sh --root DIR PROGRAM [ARGS...]" >&2; exit 2; }

winver=${ORVANE_WINVER:-7}
case "$winver" in
  2000) wine_version=win2k ;;
  xp) wine_version=winxp ;;
  vista) wine_version=vista ;;
  7) wine_version=win7 ;;
  8) wine_version=win8 ;;
  10) wine_version=win10 ;;
  *) echo "wine-run: unknown ORVANE_WINVER '$winver'" >&2; exit 2 ;;
esac

export WINEPREFIX=$root/prefix-$winver
export WINEARCH=win32
export WINEDEBUG=${ORVANE_WINEDEBUG:--all}
# Keep Wine from offering to download Mono or Gecko in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ -n "${ORVANE_LOCALE:-}" ]; then export LC_ALL=$ORVANE_LOCALE LANG=$ORVANE_LOCALE; fi

mkdir -p "$root"
# Without a display, all runs under this root share one Xvfb, started by the
# first of them and stopped by wine-session.sh (or left for the next run).
if [ -z "${DISPLAY:-}" ]; then
  exec 8>"$root/.xvfb.lock"
  flock 8
  if [ -f "$root/xvfb.pid" ] && kill -0 "$(cat "$root/xvfb.pid")" 2>/dev/null; then
    export DISPLAY=$(cat "$root/xvfb.display")
  else
    for n in $(seq 100 199); do
      [ -e "/tmp/.X$n-lock" ] && continue
      setsid Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 </dev/null 8>&- &
      pid=$!
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      if kill -0 "$pid" 2>/dev/null; then
        echo "$pid" >"$root/xvfb.pid"
        echo ":$n" >"$root/xvfb.display"
        export DISPLAY=":$n"
        break
      fi
    done
  fi
  exec 8>&-
  [ -n "${DISPLAY:-}" ] || { echo "wine-run: could not start Xvfb" >&2; exit 2; }
fi

(
  flock 9
  if [ ! -f "$WINEPREFIX/.orvane-ready-2" ]; then
    rm -rf "$WINEPREFIX"
    # The Wine server must not inherit the lock, or it would hold it.
    wineboot -i >/dev/null 2>&1 9>&-
    if [ "$wine_version" != win7 ]; then
      wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$wine_version" /f >/dev/null 2>&1 9>&-
    fi
    # Unmanaged windows: without a window manager, a managed message box
    # takes about two seconds to close.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&-
    wineserver -w
    touch "$WINEPREFIX/.orvane-ready-2"
  fi
) 9>"$root/.prefix-$winver.lock"

if [ -n "${ORVANE_DPI:-}" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$ORVANE_DPI" /f >/dev/null 2>&1
fi
wine "$@"
exit $?
