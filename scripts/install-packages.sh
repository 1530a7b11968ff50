#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only changes the system when something is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  # cross toolchain and build
  g++-mingw-w64-i686-posix mingw-w64-i686-dev libz-mingw-w64-dev nasm cmake make
  # native build, sanitizers and the fuzzer
  clang libclang-rt-14-dev g++ libgtest-dev libdeflate-dev zlib1g-dev libxml2-dev
  libjpeg62-turbo-dev
  # Wine and a display for it
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils imagemagick
  # a Japanese font, so that the sample product's Japanese texts show under Wine
  fonts-ipafont-gothic
  # test tools
  rar liblnk-utils nsis python3 pigz qpdf locales dpkg-dev libxml2-utils
  # the MSI peer of the install benchmark (wixl, from msitools)
  wixl
  # the held disc of the journeys (a FUSE filesystem in Python)
  python3-fusepy
  # a Japanese font, so that the Japanese pages show their glyphs on screenshots
  fonts-ipafont-gothic
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

# Source packages and the non-free archiver live in a sources entry of their own.
SRC_LIST=/etc/apt/sources.list.d/orvanesetup.sources
SRC_MARK="# orvanesetup sources, v2"
if ! grep -qxF "$SRC_MARK" "$SRC_LIST" 2>/dev/null; then
  mirror=$(grep -h -m1 -E '^URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | awk '{print $2}')
  if [ -z "$mirror" ]; then
    mirror=$(grep -h -m1 -E '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}')
  fi
  [ -n "$mirror" ] || { echo "install-packages: no Debian mirror found in the apt sources" >&2; exit 1; }
  # Source packages for all three components; binaries only for the two
  # components the system entry lacks, so no list is configured twice.
  $SUDO tee "$SRC_LIST" >/dev/null <<SRC
$SRC_MARK
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main contrib non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $mirror
Suites: bookworm
Components: contrib non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  echo "install-packages: installing ${missing[*]:-(none; refreshing lists)}"
  $SUDO apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

# Locales the language tests run under.
regen=0
for loc in de_DE.UTF-8 ja_JP.UTF-8 fr_FR.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc%%.*}\.utf8$"; then
    if grep -qE "^# *${loc} UTF-8" /etc/locale.gen; then
      $SUDO sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    elif ! grep -qE "^${loc} UTF-8" /etc/locale.gen; then
      echo "${loc} UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    regen=1
  fi
done
if [ $regen = 1 ]; then $SUDO locale-gen >/dev/null; fi
