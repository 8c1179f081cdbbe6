#!/usr/bin/env bash
# Installs the mingw-w64 cross compilers and wine (64-bit, and 32-bit through the i386
# architecture), qemu-user 10 from Debian 12's backports suite and gcc-multilib (for kernels
# that cannot start 32-bit programs: scripts/i386-emulation/run.sh), and builds libjpeg-turbo,
# Little CMS, libpng, libwebp, libde265, dav1d and libheif (from Debian's source packages; zlib
# is Debian's own mingw-w64 build), jpegli (scripts/jpegli.sh) and GoogleTest for each Windows
# target, once per machine, into ~/.cache/imbrix-windows/<triple>, keyed by their versions.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools nasm googletest wine wine64
  xdotool  # the window's smoke test clicks and types on a virtual display
  gcc-multilib  # the 32-bit library that fills in qemu's trap numbers
  libz-mingw-w64-dev meson  # zlib for libpng; dav1d builds with meson
  nsis)  # makensis: the installer
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# 32-bit programs need wine's i386 half; adding the architecture may upgrade some amd64 base
# packages to the versions that match it.
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" || missing+=(wine32:i386)
if ((${#missing[@]})); then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    $(printf '%s\n' "${missing[@]}" | sort -u) >/dev/null
fi
# qemu 7.2 of Debian 12 maps where wine asked it not to and 32-bit wine cannot start; 10.0 of
# the backports suite, from the same archive, can.
backports=/etc/apt/sources.list.d/imbrix-bookworm-backports.sources
if ! dpkg-query -W -f='${Version}' qemu-user 2>/dev/null | grep -q '^1:\(9\|[1-9][0-9]\)\.'; then
  if ! apt-cache policy qemu-user | grep -q bookworm-backports; then
    printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" "Suites: bookworm-backports" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
      $sudo tee "$backports" >/dev/null
    $sudo apt-get update -qq
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
    -t bookworm-backports qemu-user >/dev/null
fi

cache=$HOME/.cache/imbrix-windows
mkdir -p "$cache/src"
[[ -f $cache/src/libjpeg-turbo/CMakeLists.txt ]] ||
  bash scripts/debian-source.sh libjpeg-turbo "$cache/src/libjpeg-turbo"
[[ -f $cache/src/lcms2/configure ]] ||
  bash scripts/debian-source.sh lcms2 "$cache/src/lcms2"
for package in libpng1.6 libwebp libde265 dav1d libheif; do
  [[ -f $cache/src/$package/debian/changelog ]] ||
    bash scripts/debian-source.sh "$package" "$cache/src/$package"
done
version() { dpkg-parsechangelog -l "$cache/src/$1/debian/changelog" -S Version; }
jpegVersion=$(dpkg-parsechangelog -l "$cache/src/libjpeg-turbo/debian/changelog" -S Version)
lcmsVersion=$(dpkg-parsechangelog -l "$cache/src/lcms2/debian/changelog" -S Version)
gtestVersion=$(dpkg-query -W -f='${Version}' googletest)

for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  prefix=$cache/$triple
  toolchain=$PWD/cmake/toolchains/$triple.cmake
  if [[ $(cat "$prefix/.libjpeg-turbo" 2>/dev/null) != "$jpegVersion" ]]; then
    rm -rf "$cache/build/$triple-jpeg"
    cmake -S "$cache/src/libjpeg-turbo" -B "$cache/build/$triple-jpeg" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null
    cmake --build "$cache/build/$triple-jpeg" --target install >/dev/null
    echo "$jpegVersion" >"$prefix/.libjpeg-turbo"
  fi
  if [[ $(cat "$prefix/.lcms2" 2>/dev/null) != "$lcmsVersion" ]]; then
    rm -rf "$cache/build/$triple-lcms2"
    mkdir -p "$cache/build/$triple-lcms2"
    (cd "$cache/build/$triple-lcms2" &&
      "$cache/src/lcms2/configure" --host="$triple" --prefix="$prefix" --disable-shared \
        --without-jpeg --without-tiff --without-zlib CC="$triple-gcc-posix" >/dev/null &&
      make -j"$(nproc)" -C src install >/dev/null && make -C include install >/dev/null &&
      make install-pkgconfigDATA >/dev/null)
    echo "$lcmsVersion" >"$prefix/.lcms2"
  fi
  # The libraries of the formats beyond JPEG. A 32-bit build does its floating point in SSE2,
  # as the 64-bit one does, so that colour conversions round alike.
  flags=""
  [[ $triple == i686-* ]] && flags="-msse2 -mfpmath=sse"
  cmakeLibrary() {  # name, source folder, options...
    local name=$1 source=$2
    shift 2
    if [[ $(cat "$prefix/.$name" 2>/dev/null) != "$(version "$name")" ]]; then
      rm -rf "$cache/build/$triple-$name"
      cmake -S "$source" -B "$cache/build/$triple-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >/dev/null
      cmake --build "$cache/build/$triple-$name" --target install >/dev/null
      version "$name" >"$prefix/.$name"
    fi
  }
  cmakeLibrary libpng1.6 "$cache/src/libpng1.6" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
  cmakeLibrary libwebp "$cache/src/libwebp" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
  cmakeLibrary libde265 "$cache/src/libde265" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF \
    -DENABLE_ENCODER=OFF
  # Without its log: on 32-bit Windows dav1d tells stderr that it lowered its frame size limit.
  dav1dKey="$(version dav1d) logging=false"
  if [[ $(cat "$prefix/.dav1d" 2>/dev/null) != "$dav1dKey" ]]; then
    rm -rf "$cache/build/$triple-dav1d"
    cpu=${triple%%-*}
    family=$cpu
    [[ $cpu == i686 ]] && family=x86
    args=""
    for flag in $flags; do args+="'$flag', "; done
    printf '%s\n' "[binaries]" "c = '$triple-gcc-posix'" "ar = '$triple-ar'" \
      "strip = '$triple-strip'" "windres = '$triple-windres'" "[host_machine]" \
      "system = 'windows'" "cpu_family = '$family'" "cpu = '$cpu'" "endian = 'little'" \
      "[built-in options]" "c_args = [$args]" >"$cache/build/$triple-dav1d.cross"
    meson setup "$cache/build/$triple-dav1d" "$cache/src/dav1d" \
      --cross-file "$cache/build/$triple-dav1d.cross" --prefix="$prefix" --libdir=lib \
      --buildtype=release -Ddefault_library=static -Denable_tools=false \
      -Denable_tests=false -Dlogging=false >/dev/null
    ninja -C "$cache/build/$triple-dav1d" install >/dev/null
    echo "$dav1dKey" >"$prefix/.dav1d"
  fi
  cmakeLibrary libheif "$cache/src/libheif" -DWITH_LIBDE265=ON -DWITH_DAV1D=ON \
    -DWITH_X265=OFF -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF -DWITH_RAV1E=OFF \
    -DWITH_SvtEnc=OFF -DWITH_EXAMPLES=OFF -DWITH_FUZZERS=OFF -DWITH_GDK_PIXBUF=OFF \
    -DENABLE_PLUGIN_LOADING=OFF -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
  if [[ $(cat "$prefix/.googletest" 2>/dev/null) != "$gtestVersion" ]]; then
    rm -rf "$cache/build/$triple-gtest"
    cmake -S /usr/src/googletest -B "$cache/build/$triple-gtest" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$cache/build/$triple-gtest" --target install >/dev/null
    echo "$gtestVersion" >"$prefix/.googletest"
  fi
done
# jpegli over each target's libjpeg-turbo headers.
bash scripts/jpegli.sh x86_64-w64-mingw32 i686-w64-mingw32
echo "cross-built libraries in $cache"
