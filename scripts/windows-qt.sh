#!/usr/bin/env bash
# Builds a minimal static Qt (Core, Gui, Widgets, Test; no OpenGL, SQL or network) for 64-bit
# Windows from Debian's qt6-base source, with Debian's own Qt tools as host tools, once per
# machine into ~/.cache/imbrix-windows/x86_64-w64-mingw32/qt, keyed by its version. Needs
# scripts/windows-deps.sh first.
#
# It takes 25 to 35 minutes on two cores, more than a CI run can give it beside everything
# else, so it can be built in parts: with IMBRIX_QT_UNTIL (seconds since 1970) it stops at
# that time, keeps what it built, and goes on from there the next time. Exit status 0: Qt is
# ready; 75: not yet. With --ready it only tells which, building nothing.
#   bash scripts/windows-qt.sh [--ready]
set -euo pipefail
cd "$(dirname "$0")/.."
triple=x86_64-w64-mingw32
cache=$HOME/.cache/imbrix-windows
prefix=$cache/$triple/qt
version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
[[ $(cat "$prefix/.version" 2>/dev/null) == "$version" ]] && exit 0
[[ ${1:-} == --ready ]] && exit 75

build=$cache/build/$triple-qt
# The toolchain files live in the cache beside the build they configure: a Qt built in parts
# outlives the clone that began it (CI clones into a new folder each run and removes it).
toolchains=$cache/toolchains
mkdir -p "$toolchains"
for file in "$triple.cmake" mingw-w64.cmake; do
  cmp -s "cmake/toolchains/$file" "$toolchains/$file" || cp "cmake/toolchains/$file" "$toolchains/"
done
# A part-built Qt whose toolchain file is gone (begun by a version that used the clone's own)
# cannot go on: it begins again.
if [[ -f $build/CMakeCache.txt ]]; then
  chain=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
  [[ -n $chain && -f $chain ]] || rm -rf "$build"
fi
if [[ $(cat "$build/.imbrix-version" 2>/dev/null) != "$version" ]]; then
  source=$cache/src/qt6-base
  if [[ $(dpkg-parsechangelog -l "$source/debian/changelog" -S Version 2>/dev/null) != "$version" ]]; then
    bash scripts/debian-source.sh qt6-base "$source"
    patch -d "$source" -p1 -s <scripts/patches/qt6-base-windows-without-opengl.patch
  fi
  rm -rf "$build" "$prefix"
  features=()
  for feature in sql network dbus opengl printsupport concurrent xml tabletevent vulkan zstd \
    system_zlib system_pcre2 system_harfbuzz system_freetype system_libpng system_jpeg; do
    features+=("-DFEATURE_$feature=OFF")
  done
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchains/$triple.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DINPUT_opengl=no "${features[@]}" >/dev/null
  echo "$version" >"$build/.imbrix-version"
fi

# ninja, stopped by SIGINT, finishes no file half: the next build goes on where this one ended.
if [[ -n ${IMBRIX_QT_UNTIL:-} ]]; then
  left=$((IMBRIX_QT_UNTIL - $(date +%s)))
  if ((left <= 0)) || ! timeout --signal=INT "$left" ninja -C "$build" >/dev/null; then
    echo "Qt for Windows: $(ninja -C "$build" -n 2>/dev/null | grep -c '^\[') steps left for" \
      "another time, kept in $build" >&2
    exit 75
  fi
else
  ninja -C "$build" >/dev/null
fi
cmake --install "$build" >/dev/null
echo "$version" >"$prefix/.version"
rm -rf "$build"
echo "Qt for Windows in $prefix"
