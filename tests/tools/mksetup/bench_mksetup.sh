#!/usr/bin/env bash
# Large payloads: a product with MIB mebibytes of data that does not
# compress, made into a setup whose stub is the product check, which then
# mounts the archives under Wine and reads them back to the last file.
# MODE native runs the Linux mksetup without Wine, wine the Windows one.
# Prints time and peak memory; `make bench`.
#   bench_mksetup.sh WORK MKSETUP STUB PRODUCT_SCRIPT MIB EXPECT(ok|refused) MODE EMULATOR...
set -uo pipefail
work=$1 mksetup=$2 stub=$3 make_product=$4 mib=$5 expect=$6 mode=$7
shift 7
product=$work/product-$mib
out=$work/setup-$mib.exe
rm -rf "$product" "$out"
mkdir -p "$work"
python3 "$make_product" "$product" || exit 1
left=$mib n=0
while [ "$left" -gt 0 ]; do
  s=$((left < 64 ? left : 64))
  head -c $((s << 20)) /dev/urandom >"$product/FILESYS/big$(printf %03d $n).bin"
  left=$((left - s)) n=$((n + 1))
done
start=$(date +%s.%N)
if [ "$mode" = native ]; then
  /usr/bin/time -f "%M" -o "$work/rss" "$mksetup" -q "$product" -o "$out" --stub "$stub" >"$work/log" 2>&1
else
  /usr/bin/time -f "%M" -o "$work/rss" "$@" "$mksetup" -q "Z:$product" -o "Z:$out" --stub "Z:$stub" \
    >"$work/log" 2>&1
fi
rc=$?
seconds=$(echo "$(date +%s.%N) - $start" | bc)
printf 'mksetup (%s) %5d MiB: exit %d in %.1f s, peak resident %d MiB, setup %s bytes\n' \
  "$mode" "$mib" "$rc" "$seconds" $(($(tail -n1 "$work/rss") / 1024)) \
  "$(stat -c %s "$out" 2>/dev/null || echo -)"
tail -n1 "$work/log"
status=0
if [ "$expect" = ok ]; then
  start=$(date +%s.%N)
  "$@" "$out" "Z:$product" languages.xml,setup.xml | tail -n1
  [ "$rc" = 0 ] && [ "${PIPESTATUS[0]}" = 0 ] || status=1
  printf 'the setup mounted and read back all %d MiB in %.1f s\n' "$mib" \
    "$(echo "$(date +%s.%N) - $start" | bc)"
else
  { [ "$rc" = 1 ] && [ ! -e "$out" ] && grep -q "a setup holds at most" "$work/log"; } || status=1
fi
rm -rf "$product" "$out"
exit $status
