#!/usr/bin/env bash
# imbrix-batch on the formats beyond JPEG, beside ImageMagick and vipsthumbnail: seconds per
# photo and peak memory to about 1 MPix (JPEG results, quality 90), at one and two jobs, for
# sources made from the corpus's 12 MPix photos by Debian's own encoders (heif-enc, avifenc,
# cwebp, ImageMagick for PNG); then how long the AVIF encoder takes for such a result against
# libjpeg and libwebp. Runs alternate; medians of RUNS runs.
#   bash bench/formats.sh            # prints the figures and rewrites bench/FORMATS.md
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
PHOTOS=${PHOTOS:-6}
bash scripts/install-deps.sh --tests libvips-tools time libheif-examples libavif-bin webp
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch >/dev/null
bin=$PWD/build/release
export PATH=/usr/bin:$PATH  # ImageMagick itself, not a wrapper of the machine's
photos=($(ls bench/corpus/p12-[0-9]*.jpg | head -n "$PHOTOS"))
n=${#photos[@]}
sources=$PWD/build/bench-formats  # kept between runs: the encoders take minutes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
formats=(heic avif webp png)
for format in "${formats[@]}"; do
  mkdir -p "$sources/$format"
  for photo in "${photos[@]}"; do
    stem=$(basename "$photo" .jpg)
    out=$sources/$format/$stem.$format
    [[ -s $out ]] && continue
    case $format in
      heic) heif-enc -q 50 "$photo" -o "$out" >/dev/null;;
      avif) avifenc -s 6 -j 2 --min 20 --max 30 "$photo" "$out" >/dev/null;;
      webp) cwebp -quiet -q 80 "$photo" -o "$out";;
      png) convert "$photo" "$out";;
    esac
  done
done

tools=(imbrix imbrix_lanczos3 vipsthumbnail imagemagick)
run_tool() {  # tool format jobs out
  local tool=$1 format=$2 jobs=$3 out=$4
  local in=$sources/$format
  case $tool in
    imbrix)
      "$bin/cli/imbrix-batch" --formats all --jobs "$jobs" --replace --quiet --resolution 1 \
        "$in" "$out" 2>/dev/null;;
    imbrix_lanczos3)
      "$bin/cli/imbrix-batch" --formats all --jobs "$jobs" --replace --quiet --resolution 1 \
        --filter lanczos3 "$in" "$out" 2>/dev/null;;
    vipsthumbnail)
      ls "$in"/* | xargs -P "$jobs" -I{} sh -c \
        'vipsthumbnail "$1" -s "$(cat "$2/$(basename "$1").size")!" -o "$3/%s.jpg[Q=90,interlace]"' \
        _ {} "$work/sizes" "$out";;
    imagemagick)
      ls "$in"/* | xargs -P "$jobs" -I{} sh -c \
        'convert "$1" -resize "$(cat "$2/$(basename "$1").size")!" -quality 90 -interlace JPEG \
           "$3/$(basename "$1").jpg"' _ {} "$work/sizes" "$out";;
  esac
}

median() { printf '%s\n' $1 | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
declare -A seconds memory
mkdir -p "$work/sizes"
for format in "${formats[@]}"; do
  # Every tool makes Imbrix's sizes.
  rm -rf "$work/plain"
  "$bin/cli/imbrix-batch" --formats all --replace --quiet --resolution 1 "$sources/$format" \
    "$work/plain" 2>/dev/null
  for f in "$sources/$format"/*; do
    stem=$(basename "$f" ".$format")
    identify -format '%wx%h' "$work/plain/$stem.jpg" >"$work/sizes/$(basename "$f").size"
  done
  for jobs in 1 2; do
    for ((run = 0; run < RUNS; run++)); do
      for tool in "${tools[@]}"; do
        out=$work/out-$tool; rm -rf "$out"; mkdir -p "$out"
        /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$(declare -p bin sources work); \
          $(declare -f run_tool); run_tool $tool $format $jobs $out"
        read -r s m <"$work/time"
        seconds[$format,$jobs,$tool]+="$s "; memory[$format,$jobs,$tool]+="$m "
      done
    done
  done
done

# Encoders for a result of about 1 MPix: the AVIF question.
one=$work/plain/$(ls "$work/plain" | head -1)
convert "$one" "ppm:$work/one.ppm"
convert "$one" "$work/one.png"
encode() {  # command...: seconds, best of three
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e" -o "$work/t" "$@" >/dev/null 2>&1
    t=$(cat "$work/t"); [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN {exit !(a < b)}' && best=$t
  done
  echo "$best"
}
declare -A encoders=(
  ["cjpeg -quality 90 -progressive (libjpeg-turbo)"]="cjpeg -quality 90 -progressive -outfile $work/e.jpg $work/one.ppm"
  ["cwebp -q 90 (libwebp, method 4)"]="cwebp -quiet -q 90 $work/one.png -o $work/e.webp"
  ["avifenc -s 6 (libaom, its default speed)"]="avifenc -s 6 -j 1 --min 10 --max 20 $work/one.png $work/e6.avif"
  ["avifenc -s 10 (libaom, fastest)"]="avifenc -s 10 -j 1 --min 10 --max 20 $work/one.png $work/e10.avif"
)

notes=$(sed -n '/^## Reading the figures/,$p' bench/FORMATS.md 2>/dev/null || true)
{
  echo "# Formats beyond JPEG: speed and memory"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)."
  echo "Versions: libheif $(pkg-config --modversion libheif), libwebp $(pkg-config --modversion libwebp), libpng $(pkg-config --modversion libpng), $(convert -version | head -1 | cut -d' ' -f2-3), $(vips --version)."
  echo
  echo "Sources: the corpus's first $n photos of 12 MPix (\`bench/corpus.sh\`), encoded by heif-enc"
  echo "\`-q 50\` (HEVC), avifenc \`-s 6 --min 20 --max 30\` (AV1), cwebp \`-q 80\`, ImageMagick (PNG)."
  echo "Each tool makes a JPEG of Imbrix's size for \`--resolution 1\` (about 1 MPix), quality 90,"
  echo "progressive. Seconds per photo of wall time and peak memory (the largest process), median of"
  echo "$RUNS alternating runs; \"2 jobs\" is \`--jobs 2\` for Imbrix, two photos at a time for the peers."
  echo "\`imbrix\`: \`--formats all\` and the window's nearest neighbour; \`imbrix_lanczos3\`: with"
  echo "\`--filter lanczos3\`."
  for format in "${formats[@]}"; do
    echo
    echo "## $format"
    echo
    echo "| tool | s/photo, 1 job | peak, 1 job | s/photo, 2 jobs | peak, 2 jobs |"
    echo "|---|---|---|---|---|"
    for tool in "${tools[@]}"; do
      awk -v name="$tool" -v n="$n" \
        -v t1="$(median "${seconds[$format,1,$tool]}")" -v m1="$(median "${memory[$format,1,$tool]}")" \
        -v t2="$(median "${seconds[$format,2,$tool]}")" -v m2="$(median "${memory[$format,2,$tool]}")" \
        'BEGIN {printf "| %s | %.3f | %d MB | %.3f | %d MB |\n", name, t1 / n, m1 / 1024, t2 / n, m2 / 1024}'
    done
  done
  echo
  echo "## Encoding a result of $(identify -format '%wx%h' "$one"), one thread"
  echo
  echo "| encoder | seconds |"
  echo "|---|---|"
  for name in "${!encoders[@]}"; do
    echo "| $name | $(encode ${encoders[$name]}) |"
  done | sort
  echo
  echo "$notes"
} >bench/FORMATS.md
cat bench/FORMATS.md
