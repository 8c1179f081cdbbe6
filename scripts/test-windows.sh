#!/usr/bin/env bash
# The Windows legs: builds Imbrix for Windows with mingw-w64 (x86-64 with the window, i686
# without), runs the tests under wine on a virtual display, checks that imbrix-batch.exe
# resizes the benchmark corpus to the same bytes as the Linux build and that imbrix.exe runs a
# batch as a person would, and makes the portable zip (build/windows-x64/).
# Installs mingw-w64 and wine (with the i386 architecture) and builds the Windows libraries
# and Qt once per machine first: scripts/windows-deps.sh, scripts/windows-qt.sh.
#   bash scripts/test-windows.sh
# With IMBRIX_QT_UNTIL (seconds since 1970, as CI gives it) a Qt not built yet is built after
# the other legs, until that time, and the window's legs wait for a run that finds it ready.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh
timed "Windows: mingw-w64, wine and libraries" bash scripts/windows-deps.sh
window=ON
if [[ -z ${IMBRIX_QT_UNTIL:-} ]]; then
  timed "Windows: Qt" bash scripts/windows-qt.sh
elif ! bash scripts/windows-qt.sh --ready; then
  window=OFF
  echo "windows-x64: Qt for Windows is not built yet: the window's legs are left out of this" \
    "run, and Qt is built after the others" >&2
fi

# wine draws windows through X: one virtual display for the whole run.
display=:$((80 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$HOME/.cache/imbrix-windows/wine-prefix
# Some kernels are built or booted without 32-bit programs (ia32_emulation=off): there the
# i686 legs run under qemu-user, registered in a namespace of their own. Where the kernel runs
# them, they run natively, and only the hardware-fault test checks the emulated way too;
# IMBRIX_I386_EMULATION=1 takes the emulated way for all of them.
i386=()
if [[ ${IMBRIX_I386_EMULATION:-} == 1 ]] || ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  i386=(bash scripts/i386-emulation/run.sh)
  echo "windows-x86: this kernel cannot start 32-bit programs; running them under qemu-user" >&2
fi

# A prefix made where 32-bit programs could not start has no 32-bit half (an empty syswow64):
# it is made again. One server for every program (it may run already), and wine's own
# background programs started once by wineboot, where 32-bit programs run, with their output
# on /dev/null. Started by the first test program instead, they would hold its output pipe
# open, and ctest would wait for it to the timeout.
if [[ -d $WINEPREFIX && -z $(ls -A "$WINEPREFIX/drive_c/windows/syswow64" 2>/dev/null) ]]; then
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
fi
# The server starts only in an existing prefix folder: on a new machine none stayed, each
# program started one of its own, and one ending under the next failed that test.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
"${i386[@]}" /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1

# A small disk for the full-disk test; wine writes through to it. Needs the right to mount.
smallDisk=$(mktemp -d)
if mount -t tmpfs -o size=1m tmpfs "$smallDisk" 2>/dev/null ||
  sudo -n mount -t tmpfs -o size=1m tmpfs "$smallDisk" 2>/dev/null; then
  export IMBRIX_SMALL_DISK="Z:$smallDisk"
else
  echo "no small disk: the full-disk test is skipped" >&2
fi
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  if [[ -n ${IMBRIX_SMALL_DISK:-} ]]; then umount "$smallDisk" 2>/dev/null || sudo -n umount "$smallDisk"; fi
  rmdir "$smallDisk" 2>/dev/null || true
  [[ -z ${work:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

for preset in windows-x64 windows-x86; do
  options=""
  [[ $preset == windows-x64 ]] && options="-DIMBRIX_WINDOW=$window"
  timed "$preset: build" bash -c \
    "cmake --preset $preset -DIMBRIX_TESTS=ON $options >/dev/null && cmake --build --preset $preset"
  if [[ $preset == windows-x86 ]]; then
    timed "$preset: tests under wine" "${i386[@]}" ctest --preset "$preset" -j2
  else
    timed "$preset: tests under wine" ctest --preset "$preset" -j2
  fi
done
if ((${#i386[@]} == 0)); then
  timed "windows-x86: hardware faults under qemu-user" bash scripts/i386-emulation/run.sh \
    /usr/lib/wine/wine build/windows-x86/tests/platform/platform_tests.exe \
    --gtest_filter='HardwareFault*' </dev/null >/dev/null
fi
if [[ $window != OFF ]]; then
  timed "windows-x64: portable zip" cmake --build --preset windows-x64 --target portable-zip
  timed "windows-x64: installer" cmake --build --preset windows-x64 --target installer
  timed "windows-x64: installed, used and uninstalled under wine" bash scripts/installer-test.sh \
    build/windows-x64/imbrix-*-windows-x64-setup.exe
fi

# The corpus through both builds, in two sizing modes and with a smooth filter (whose weights
# come from each build's maths library, x87 code on i686), and through jpegli (pinned to SSE2
# code, whatever the processor): byte for byte the same files.
corpus_start=$SECONDS
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch
bash bench/corpus.sh >/dev/null
work=$(mktemp -d)
for options in "--resolution 1" "--max 1600x1200 --quality 75" "--filter lanczos3 --resolution 0.5" \
  "--filter mitchell --linear --percent 25" "--encoder jpegli --filter lanczos3 --max 1600x1200" \
  "--encoder jpegli --resolution 0.5 --max-bytes 60K"; do
  rm -rf "${work:?}"/*
  # shellcheck disable=SC2086 # the options are words
  build/release/cli/imbrix-batch --quiet $options bench/corpus "$work/linux"
  for preset in windows-x64 windows-x86; do
    wine=(/usr/lib/wine/wine64)
    [[ $preset == windows-x64 ]] || wine=("${i386[@]}" /usr/lib/wine/wine)
    # shellcheck disable=SC2086
    "${wine[@]}" "build/$preset/cli/imbrix-batch.exe" --quiet $options "Z:$PWD/bench/corpus" \
      "Z:$work/$preset" </dev/null
    diff -r "$work/linux" "$work/$preset"
    echo "$preset: $(ls "$work/$preset" | wc -l) results identical to Linux ($options)"
  done
done
# jpegli is pinned to SSE2 code, libjpeg-turbo picks its SIMD code by processor: on an emulated
# processor without SSSE3, SSE4 or AVX (qemu64) both write the bytes this machine writes.
rm -rf "${work:?}"/*
mkdir "$work/photos"
cp $(ls bench/corpus/*.jpg | head -4) "$work/photos"
for options in "--max 1600x1200" "--encoder jpegli --filter lanczos3 --max 1600x1200"; do
  # shellcheck disable=SC2086 # the options are words
  build/release/cli/imbrix-batch --quiet $options "$work/photos" "$work/native" 2>/dev/null
  # shellcheck disable=SC2086
  qemu-x86_64 -cpu qemu64 build/release/cli/imbrix-batch --quiet $options "$work/photos" \
    "$work/qemu64" 2>/dev/null
  diff -r "$work/native" "$work/qemu64"
  echo "qemu64: $(ls "$work/qemu64" | wc -l) results identical to this processor's ($options)"
  rm -rf "$work/native" "$work/qemu64"
done
# Colour conversion runs through the maths library of each build (x87 code on i686, emulated
# under qemu): four photos with an Adobe RGB profile, converted, give the same bytes too.
tagged=$(mktemp -d)
for photo in $(ls bench/corpus/*.jpg | head -4); do
  convert "$photo" -profile /usr/share/color/icc/compatibleWithAdobeRGB1998.icc \
    "$tagged/$(basename "$photo")"
done
rm -rf "${work:?}"/*
build/release/cli/imbrix-batch --quiet --srgb --max 800x800 "$tagged" "$work/linux" >/dev/null
for preset in windows-x64 windows-x86; do
  wine=(/usr/lib/wine/wine64)
  [[ $preset == windows-x64 ]] || wine=("${i386[@]}" /usr/lib/wine/wine)
  "${wine[@]}" "build/$preset/cli/imbrix-batch.exe" --quiet --srgb --max 800x800 "Z:$tagged" \
    "Z:$work/$preset" </dev/null >/dev/null
  diff -r "$work/linux" "$work/$preset"
  echo "$preset: $(ls "$work/$preset" | wc -l) results identical to Linux (--srgb)"
done
rm -rf "$tagged"
# The formats beyond JPEG, made from four photos by Debian's own encoders: each library's
# Windows build decodes (and libwebp and libpng encode) the same bytes as Linux's. Each has a
# stem of its own: two sources of one stem would give one result.
bash scripts/install-deps.sh --tests libheif-examples libavif-bin webp
mixed=$(mktemp -d)
photos=($(ls bench/corpus/p12-[0-9]*.jpg | head -4))
for i in 0 1 2 3; do
  convert "${photos[$i]}" -resize 800x600 "$work/small.png"
  case $i in
    0) heif-enc -q 60 "$work/small.png" -o "$mixed/heic.heic" >/dev/null
       cwebp -quiet -q 80 "$work/small.png" -o "$mixed/webp.webp";;
    1) avifenc -s 8 --min 20 --max 30 "$work/small.png" "$mixed/avif.avif" >/dev/null
       convert "$work/small.png" -interlace PNG "$mixed/interlaced.png";;
    2) convert "$work/small.png" -alpha set -channel A -fx 'i/w' +channel PNG32:"$work/alpha.png"
       heif-enc -q 60 "$work/alpha.png" -o "$mixed/alpha-heic.heic" >/dev/null
       cwebp -quiet -lossless "$work/alpha.png" -o "$mixed/alpha-webp.webp"
       cp "$work/alpha.png" "$mixed/alpha.png";;
    3) convert "$work/small.png" PNG48:"$mixed/16-bit.png"
       avifenc -s 8 -d 10 --min 20 --max 30 "$work/small.png" "$mixed/10-bit.avif" >/dev/null;;
  esac
done
for options in "--resolution 0.25" "--filter lanczos3 --output-format webp --srgb --keep-metadata" \
  "--output-format png --background #204080" "--output-format webp --lossless"; do
  rm -rf "${work:?}"/*
  # shellcheck disable=SC2086 # the options are words
  build/release/cli/imbrix-batch --quiet --formats all $options "$mixed" "$work/linux"
  for preset in windows-x64 windows-x86; do
    wine=(/usr/lib/wine/wine64)
    [[ $preset == windows-x64 ]] || wine=("${i386[@]}" /usr/lib/wine/wine)
    # shellcheck disable=SC2086
    "${wine[@]}" "build/$preset/cli/imbrix-batch.exe" --quiet --formats all $options \
      "Z:$mixed" "Z:$work/$preset" </dev/null
    diff -r "$work/linux" "$work/$preset"
    echo "$preset: $(ls "$work/$preset" | wc -l) results identical to Linux ($options)"
  done
done
rm -rf "$mixed"

[[ -z ${IMBRIX_STAGE_LOG:-} ]] ||
  printf '%6d s  %s\n' $((SECONDS - corpus_start)) "Windows: corpus identical to Linux" >>"$IMBRIX_STAGE_LOG"

if [[ $window == ON ]]; then
  timed "windows-x64: the window as a person uses it" bash scripts/windows-window-smoke.sh build/windows-x64
else
  # Not ready by the time given (75) is no failure: the next run goes on from there.
  timed "Windows: Qt, built on until the time CI gives it" bash -c \
    'bash scripts/windows-qt.sh || { status=$?; ((status == 75)) || exit "$status"; }'
fi
