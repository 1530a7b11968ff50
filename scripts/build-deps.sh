#!/usr/bin/env bash
# Builds the third-party libraries for the Windows build from Debian's packages
# into a cache outside the clone, one folder per package version, and writes a
# CMake initial-cache file that points the build at them.
#   build-deps.sh OUT.cmake
set -euo pipefail

out=${1:?usage: build-deps.sh OUT.cmake}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cache=${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanesetup}
jobs=$(nproc)
toolchain=$root/cmake/mingw-i686.cmake
mkdir -p "$cache"

src_version() {  # newest version of a source package that apt offers
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n1
}

# Sanitised version for a folder name (epochs carry a colon).
folder_for() { echo "$cache/$1-$(echo "$2" | tr ':~' '__')"; }

fetch_source() {  # fetch_source PACKAGE VERSION WORKDIR -> prints the unpacked folder
  local pkg=$1 ver=$2 work=$3
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -q "$pkg=$ver" >/dev/null 2>"$work/apt-source.log") || {
    cat "$work/apt-source.log" >&2
    echo "build-deps: could not fetch the source package $pkg $ver" >&2
    return 1
  }
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

with_lock() {  # serialise concurrent builds of the same cache
  exec 9>"$cache/.lock"
  flock 9
}
with_lock

# --- libjpeg-turbo (static, with SIMD) -------------------------------------
jpeg_ver=$(src_version libjpeg-turbo)
[ -n "$jpeg_ver" ] || { echo "build-deps: no libjpeg-turbo source package (deb-src missing?)" >&2; exit 1; }
jpeg_dir=$(folder_for libjpeg-turbo "$jpeg_ver")
if [ ! -f "$jpeg_dir/.done" ]; then
  echo "build-deps: building libjpeg-turbo $jpeg_ver"
  rm -rf "$jpeg_dir"
  src=$(fetch_source libjpeg-turbo "$jpeg_ver" "$jpeg_dir.work")
  cmake -S "$src" -B "$jpeg_dir.work/build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$jpeg_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON >"$jpeg_dir.work/configure.log" 2>&1 ||
    { tail -n 30 "$jpeg_dir.work/configure.log" >&2; exit 1; }
  cmake --build "$jpeg_dir.work/build" -j "$jobs" >"$jpeg_dir.work/build.log" 2>&1 ||
    { tail -n 30 "$jpeg_dir.work/build.log" >&2; exit 1; }
  cmake --install "$jpeg_dir.work/build" >/dev/null
  touch "$jpeg_dir/.done"
  rm -rf "$jpeg_dir.work"
fi

# --- the unRAR library (static, RARDLL + SILENT) ---------------------------
unrar_ver=$(src_version unrar-nonfree)
[ -n "$unrar_ver" ] || { echo "build-deps: no unrar-nonfree source package (non-free deb-src missing?)" >&2; exit 1; }
# The library links against our operator new, which returns null and aligns
# to 4 bytes: its new-expressions must test for null and must not expect
# more alignment, as ours do. The flags are part of the cache key.
unrar_flags="-O2 -std=gnu++11 -DRARDLL -DSILENT -DUNICODE -D_UNICODE -fcheck-new -faligned-new=4"
unrar_dir=$(folder_for unrar-nonfree "$unrar_ver")-$(printf '%s' "$unrar_flags" | sha1sum | cut -c1-8)
if [ ! -f "$unrar_dir/.done" ]; then
  echo "build-deps: building the unRAR library $unrar_ver"
  rm -rf "$unrar_dir"
  src=$(fetch_source unrar-nonfree "$unrar_ver" "$unrar_dir.work")
  obj=$unrar_dir.work/obj
  fwd=$unrar_dir.work/fwd
  mkdir -p "$obj" "$fwd" "$unrar_dir/lib" "$unrar_dir/include/unrar"
  # The sources spell these system headers with capitals; mingw's are lower case.
  echo '#include <powrprof.h>' >"$fwd/PowrProf.h"
  echo '#include <wbemidl.h>' >"$fwd/Wbemidl.h"
  objs=$(make -s -f "$src/makefile" -C "$src" -p 2>/dev/null | awk -F' *= *' '$1=="OBJECTS"||$1=="LIB_OBJ" {print $2}' | tr ' ' '\n' | sort -u)
  [ -n "$objs" ] || { echo "build-deps: could not read the unRAR object list" >&2; exit 1; }
  printf '%s\n' $objs isnt.o | sed 's/\.o$/.cpp/' | sort -u >"$obj/sources.txt"
  CXX=i686-w64-mingw32-g++-posix
  (cd "$src" && xargs -P "$jobs" -I{} sh -c \
    "$CXX $unrar_flags -I'$fwd' -w -c '{}' -o '$obj/\$(basename {} .cpp).o'" \
    <"$obj/sources.txt") 2>"$obj/build.log" || { tail -n 30 "$obj/build.log" >&2; exit 1; }
  $CXX -O2 -c "$here/deps/comutil_shim.cpp" -o "$obj/comutil_shim.o"
  rm -f "$unrar_dir/lib/libunrar.a"
  i686-w64-mingw32-ar rcs "$unrar_dir/lib/libunrar.a" "$obj"/*.o
  cp "$src/dll.hpp" "$unrar_dir/include/unrar/"
  cp "$src/license.txt" "$unrar_dir/license.txt"
  touch "$unrar_dir/.done"
  rm -rf "$unrar_dir.work"
fi

# --- GoogleTest for the Windows build --------------------------------------
gtest_ver=$(dpkg-query -W -f='${Version}' googletest)
gtest_dir=$(folder_for googletest-mingw "$gtest_ver")
if [ ! -f "$gtest_dir/.done" ]; then
  echo "build-deps: building GoogleTest $gtest_ver for Windows"
  rm -rf "$gtest_dir" "$gtest_dir.work"
  cmake -S /usr/src/googletest -B "$gtest_dir.work" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_dir" -Dgtest_disable_pthreads=OFF >"$gtest_dir.configure.log" 2>&1 ||
    { tail -n 30 "$gtest_dir.configure.log" >&2; exit 1; }
  cmake --build "$gtest_dir.work" -j "$jobs" >"$gtest_dir.build.log" 2>&1 ||
    { tail -n 30 "$gtest_dir.build.log" >&2; exit 1; }
  cmake --install "$gtest_dir.work" >/dev/null
  touch "$gtest_dir/.done"
  rm -rf "$gtest_dir.work" "$gtest_dir".*.log
fi

# --- libdeflate (static), so the Windows packer writes the native one's bytes
deflate_ver=$(src_version libdeflate)
[ -n "$deflate_ver" ] || { echo "build-deps: no libdeflate source package (deb-src missing?)" >&2; exit 1; }
deflate_dir=$(folder_for libdeflate-mingw "$deflate_ver")
if [ ! -f "$deflate_dir/.done" ]; then
  echo "build-deps: building libdeflate $deflate_ver for Windows"
  rm -rf "$deflate_dir"
  src=$(fetch_source libdeflate "$deflate_ver" "$deflate_dir.work")
  obj=$deflate_dir.work/obj
  mkdir -p "$obj" "$deflate_dir/lib" "$deflate_dir/include"
  (cd "$src" && for f in lib/*.c lib/x86/*.c; do
    i686-w64-mingw32-gcc-posix -O2 -std=c99 -I. -w -c "$f" -o "$obj/$(basename "$(dirname "$f")")_$(basename "$f" .c).o" || exit 1
  done) 2>"$obj/build.log" || { tail -n 30 "$obj/build.log" >&2; exit 1; }
  i686-w64-mingw32-ar rcs "$deflate_dir/lib/libdeflate.a" "$obj"/*.o
  cp "$src/libdeflate.h" "$deflate_dir/include/"
  cp "$src/COPYING" "$deflate_dir/COPYING"
  touch "$deflate_dir/.done"
  rm -rf "$deflate_dir.work"
fi

tmp=$out.tmp
cat >"$tmp" <<CMAKE
# Written by scripts/build-deps.sh
set(ORVANE_JPEG_ROOT "$jpeg_dir" CACHE PATH "libjpeg-turbo for Windows" FORCE)
set(ORVANE_UNRAR_ROOT "$unrar_dir" CACHE PATH "unRAR library for Windows" FORCE)
set(ORVANE_GTEST_ROOT "$gtest_dir" CACHE PATH "GoogleTest for Windows" FORCE)
set(ORVANE_DEFLATE_ROOT "$deflate_dir" CACHE PATH "libdeflate for Windows" FORCE)
CMAKE
if ! cmp -s "$tmp" "$out" 2>/dev/null; then mv "$tmp" "$out"; else rm -f "$tmp"; fi
