#!/bin/bash
# orvane-lint's exit code: a sound product passes, one warning passes, and
# with --strict or -Werror the same warning fails it.
#   strict.sh WORK_DIR ORVANE_LINT MAKE_PRODUCT_PY
set -u
work=$1 lint=$2 make_product=$3
rm -rf "$work" && mkdir -p "$work"
python3 "$make_product" "$work/product" || exit 1
failures=0
expect() {  # expect CODE WHAT ARGS...
    local code=$1 what=$2
    shift 2
    "$lint" "$@" >"$work/out" 2>&1
    local got=$?
    if [ "$got" = "$code" ]; then echo "ok: $what"; else
        echo "FAILED: $what (exit $got, expected $code)"; cat "$work/out"; failures=$((failures + 1)); fi
}
expect 0 "a sound product passes" "$work/product"
expect 0 "it passes with --strict too" --strict "$work/product"
echo x >"$work/product/SCRIPT/notes.txt"
expect 0 "one warning passes" "$work/product"
grep -q 'SCRIPT/notes.txt:1: warning: ' "$work/out" || { echo "FAILED: the warning is shown"; failures=$((failures + 1)); }
expect 1 "--strict turns the warning into exit 1" --strict "$work/product"
grep -q 'warnings count as errors' "$work/out" || { echo "FAILED: it says why"; failures=$((failures + 1)); }
expect 1 "-Werror does the same" "$work/product" -Werror
expect 2 "an unknown option is a usage error" --stricter "$work/product"
exit $((failures > 0))
