#!/usr/bin/env bash
# The two JPEG encoders side by side, measured by how the results look: each photo of the
# corpus resized once to about 1 MPix (lanczos3, kept as PNG: the raster both encoders get),
# encoded by libjpeg-turbo and by jpegli at each quality as imbrix-batch writes them, and every
# result scored against that raster with SSIMULACRA2 (built from the jpeg-xl source jpegli
# comes from) and Butteraugli (Debian's package). Reads off per photo the bytes each encoder
# needs for SSIMULACRA2 70, 80 and 90 and for Butteraugli 1.0 and 2.0 (interpolated between
# qualities), times the encodes (the fastest of RUNS, the picture alone), scores --max-bytes
# results of both at the same caps, and times jpegli pinned to SSE2 against jpegli choosing
# its SIMD code at run time. Writes bench/ENCODERS.md.
#   bash bench/encoders.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
QUALITIES=${QUALITIES:-30,40,50,60,70,75,80,85,90,93,95,97,98,99,100}
CAPS=${CAPS:-"60K 150K"}
bash scripts/install-deps.sh --tests butteraugli libbrotli-dev
bash scripts/jpegli.sh
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch imbrix-encoders >/dev/null
batch=build/release/cli/imbrix-batch
cache=$HOME/.cache/imbrix-windows
triple=$(gcc -dumpmachine)

# SSIMULACRA2 from the jpeg-xl source that scripts/jpegli.sh unpacked, with its highway,
# Debian's brotli and Little CMS; once, into the cache.
tools=$cache/$triple/jpeg-xl-tools
ssimulacra2=$tools/ssimulacra2
if [[ $(cat "$tools/.version" 2>/dev/null) != "$(cat "$cache/src/jpeg-xl/.orig")" ]]; then
  rm -rf "$tools" "$cache/build/$triple-jpeg-xl-tools"
  source=$cache/build/$triple-jpeg-xl-tools/source
  mkdir -p "$source"
  cp -r "$cache/src/jpeg-xl/." "$source"
  rm -rf "$source/third_party/highway"
  cp -r "$cache/src/highway" "$source/third_party/highway"
  cmake -S "$source" -B "$cache/build/$triple-jpeg-xl-tools/build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF \
    -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_LCMS2=ON -DJPEGXL_ENABLE_SKCMS=OFF \
    -DJPEGXL_ENABLE_TOOLS=ON -DJPEGXL_ENABLE_DEVTOOLS=ON -DJPEGXL_ENABLE_JPEGLI=OFF \
    -DJPEGXL_ENABLE_BENCHMARK=OFF -DJPEGXL_ENABLE_EXAMPLES=OFF -DJPEGXL_ENABLE_MANPAGES=OFF \
    -DJPEGXL_ENABLE_SJPEG=OFF -DJPEGXL_ENABLE_OPENEXR=OFF -DJPEGXL_ENABLE_PLUGINS=OFF \
    -DJPEGXL_ENABLE_JNI=OFF -DJPEGXL_ENABLE_DOXYGEN=OFF >/dev/null
  cmake --build "$cache/build/$triple-jpeg-xl-tools/build" --target ssimulacra2 >/dev/null
  mkdir -p "$tools"
  cp "$cache/build/$triple-jpeg-xl-tools/build/tools/ssimulacra2" "$ssimulacra2"
  cat "$cache/src/jpeg-xl/.orig" >"$tools/.version"
fi

# jpegli as its own build makes it, choosing SIMD code at run time, beside the pinned one.
dispatch=$cache/build/$triple-jpegli-dispatch
if [[ ! -f $dispatch/install/lib/libjpegli.a ]]; then
  cmake -S scripts/jpegli -B "$dispatch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dispatch/install" -DJPEGLI_SOURCE="$cache/src/jpeg-xl" \
    -DHWY_SOURCE="$cache/src/highway" -DJPEGLI_DISPATCH=ON -Wno-dev >/dev/null
  cmake --build "$dispatch" --target install >/dev/null
fi

# Kept after the run, so that the page can be made again from it:
#   python3 bench/encoders-report.py build/bench-encoders ...
work=build/bench-encoders
rm -rf "$work"
mkdir -p "$work"
"$batch" --quiet --resolution 1 --filter lanczos3 --output-format png bench/corpus "$work/ref" \
  2>/dev/null
mkdir -p "$work/out"
build/release/bench/imbrix-encoders "$work/out" "$RUNS" "$QUALITIES" "$work/ref"/*.png \
  >"$work/encodes.csv"

# Pinned against dispatched, on every raster.
mkdir -p "$work/ppm"
for ref in "$work/ref"/*.png; do
  name=$(basename "$ref")
  convert "$ref" -depth 8 "$work/ppm/${name%.png}.ppm"
done
for variant in pinned dispatch; do
  prefix=$cache/$triple/jpegli
  [[ $variant == dispatch ]] && prefix=$dispatch/install
  g++ -O2 -std=c++17 -I"$prefix/include/jpegli" bench/jpegli-pinning.cpp "$prefix/lib/libjpegli.a" \
    -lpthread -o "$work/pinning-$variant"
  "$work/pinning-$variant" 10 "$work/ppm"/*.ppm | sed "s/^/$variant /"
done >"$work/pinning.txt"

# Scores of every result against its raster: "file ssimulacra2 butteraugli", two at a time.
score() {
  local result=$1 ref=$2
  printf '%s %s %s\n' "$result" "$("$ssimulacra2" "$ref" "$result" | tail -1)" \
    "$(butteraugli "$ref" "$result" 2>/dev/null | tail -1)"
}
export -f score
export ssimulacra2
for result in "$work/out"/*.jpg; do
  name=$(basename "$result")
  echo "$result $work/ref/${name%%.*}.png"
done | xargs -P "$(nproc)" -n 2 bash -c 'score "$0" "$1"' >"$work/scores.txt"

# Both encoders within the same caps, searched on each one's scale.
for cap in $CAPS; do
  for encoder in libjpeg-turbo jpegli; do
    "$batch" --quiet --formats png --percent 100 --max-bytes "$cap" --encoder "$encoder" \
      --report "$work/cap-$cap-$encoder.csv" "$work/ref" "$work/cap-$cap-$encoder" 2>/dev/null
    for result in "$work/cap-$cap-$encoder"/*.jpg; do
      name=$(basename "$result")
      echo "$result $work/ref/${name%.jpg}.png"
    done
  done
done | xargs -P "$(nproc)" -n 2 bash -c 'score "$0" "$1"' >"$work/cap-scores.txt"

python3 bench/encoders-report.py "$work" "$QUALITIES" "$CAPS" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')" >bench/ENCODERS.md
echo "bench/ENCODERS.md written"
