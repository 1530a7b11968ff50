#!/usr/bin/env bash
# Runs a Windows test program, then reads every shell link it names with
# lnkinfo, an independent reader of the format, and compares the fields the
# program expects:
#   check-links.sh WORKDIR RUNNER... PROGRAM [ARGS...]
# The program appends "unix path<TAB>field<TAB>value" lines to the file named
# by ORVANE_LNK_CHECKS (a Windows path); fields are path, workdir, args, desc.
set -uo pipefail
work=$1; shift
mkdir -p "$work"
checks=$work/link-checks.txt
rm -f "$checks"
export ORVANE_LNK_CHECKS="Z:${checks//\//\\}"
"$@"
rc=$?
[ $rc -eq 0 ] || exit $rc
[ -s "$checks" ] || { echo "check-links: the program named no links" >&2; exit 1; }

field_label() {
  case "$1" in
    path) echo "Local path" ;;
    workdir) echo "Working directory" ;;
    args) echo "Command line arguments" ;;
    desc) echo "Description" ;;
    *) return 1 ;;
  esac
}

failed=0 count=0
while IFS=$'\t' read -r link field expected; do
  expected=${expected%$'\r'}
  label=$(field_label "$field") || { echo "check-links: unknown field $field" >&2; failed=1; continue; }
  out=$(lnkinfo "$link" 2>&1) || { echo "check-links: lnkinfo cannot read $link" >&2; echo "$out" >&2; failed=1; continue; }
  actual=$(printf '%s\n' "$out" | sed -n "s/^[[:space:]]*$label[[:space:]]*: //p" | head -n 1)
  count=$((count + 1))
  if [ "$actual" != "$expected" ]; then
    echo "check-links: $link: $label is '$actual', expected '$expected'" >&2
    printf '%s\n' "$out" >&2
    failed=1
  fi
done <"$checks"
echo "check-links: $count fields checked with lnkinfo"
exit $failed
