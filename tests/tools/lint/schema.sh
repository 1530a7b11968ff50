#!/bin/bash
# The generated script reference and schema: the committed docs/ files are
# current, the schema takes the scripts of the sound products, and it refuses
# each one-fault script whose fault it can express (one that it cannot, a
# payload file missing from FILESYS, still validates).
#   schema.sh WORK GENERATED_MD GENERATED_XSD COMMITTED_DOCS MAKE_PRODUCT_PY SCRIPT_DIR...
set -u
work=$1 md=$2 xsd=$3 docs=$4 make_product=$5
shift 5
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
for pair in "$md:script-format.md" "$xsd:setup-script.xsd"; do
  if cmp -s "${pair%%:*}" "$docs/${pair#*:}"; then echo "ok: docs/${pair#*:} is current"
  else fail "docs/${pair#*:} is not what the catalogue gives; run make docs"; fi
done
valid() {  # valid WHAT FILE...
  local what=$1
  shift
  if xmllint --noout --schema "$xsd" "$@" >"$work/out" 2>&1; then echo "ok: $what validates"
  else fail "$what does not validate"; cat "$work/out"; fi
}
python3 "$make_product" "$work/product" || exit 1
valid "the mksetup test product" "$work/product"/SCRIPT/*.xml
for dir in "$@"; do valid "$dir" "$dir"/*.xml; done

# One fault each, in the first script folder's setup.xml.
base=$1/setup.xml
while IFS='|' read -r name find replace; do
  sed "s|$find|$replace|" "$base" >"$work/fault.xml"
  if cmp -s "$base" "$work/fault.xml"; then fail "$name: the edit found nothing"; continue; fi
  if xmllint --noout --schema "$xsd" "$work/fault.xml" >"$work/out" 2>&1; then
    fail "$name: the schema takes it"
  else echo "ok: $name is refused: $(grep -m1 'validity error' "$work/out" | sed 's/.*: //')"; fi
done <<'CASES'
misspelt attribute|SkipIfNotFound="true"|SkipIfNotFond="true"
unknown element|<Files>|<Flies/><Files>
number that is none|NumDisks="2"|NumDisks="two"
boolean that is none|SkipIfNotFound="true"|SkipIfNotFound="yes"
missing required value| Mutex="[^"]*"|
platform that is none|MinPlatformVersion="WINXP"|MinPlatformVersion="XP"
install type without Description| Description="%local:localID_INSTALL_MAXIMUM%"|
CASES
sed 's|<File Source="EmberIsle.exe"/>|<File Source="NoSuchFile.exe"/>|' "$base" >"$work/fault.xml"
if xmllint --noout --schema "$xsd" "$work/fault.xml" >/dev/null 2>&1; then
  echo "ok: a payload file missing from FILESYS is beyond the schema (orvane-lint reports it)"
else fail "the schema refuses a file name"; fi
exit $((failures > 0))
