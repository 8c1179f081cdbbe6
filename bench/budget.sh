#!/usr/bin/env bash
# How the memory a photo really takes compares with what the run reserves for it, for every
# decoder: for one 12 MPix photo of the corpus in each source format, the smallest --memory
# that lets imbrix-batch write it (found by halving), then the peak memory of that run above
# the peak of the same run on an 8 x 8 photo of that format. A figure above 1 means that the
# photo took more than the run may use. Nearest neighbour (the window's) and Lanczos 3.
#   bash bench/budget.sh            # prints the figures and rewrites bench/BUDGET.md
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests time libheif-examples libavif-bin webp
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch >/dev/null
batch=$PWD/build/release/cli/imbrix-batch
export PATH=/usr/bin:$PATH  # ImageMagick itself, not a wrapper of the machine's
photo=bench/corpus/p12-01-aqua.jpg
sources=$PWD/build/bench-budget  # kept between runs: the encoders take minutes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

formats=("JPEG baseline" "JPEG progressive" "PNG" "PNG with alpha" "WebP lossy"
  "WebP lossless" "HEIC" "AVIF")
make_source() {  # format, from, to (without extension); prints the file made
  local format=$1 from=$2 to=$3
  case $format in
    "JPEG baseline") djpeg "$from" | cjpeg -quality 90 >"$to.jpg" && echo "$to.jpg";;
    "JPEG progressive") djpeg "$from" | cjpeg -quality 90 -progressive >"$to.jpg" && echo "$to.jpg";;
    "PNG") convert "$from" "$to.png" && echo "$to.png";;
    "PNG with alpha") convert "$from" -alpha set -channel A -evaluate set 80% "$to.png" &&
      echo "$to.png";;
    "WebP lossy") cwebp -quiet -q 80 "$from" -o "$to.webp" && echo "$to.webp";;
    "WebP lossless") cwebp -quiet -lossless -z 0 "$from" -o "$to.webp" && echo "$to.webp";;
    "HEIC") heif-enc -q 50 "$from" -o "$to.heic" >/dev/null && echo "$to.heic";;
    "AVIF") avifenc -s 8 -j 2 "$from" "$to.avif" >/dev/null && echo "$to.avif";;
  esac
}
convert "$photo" -resize '8x8!' "$work/tiny.jpg"

run() {  # folder, MiB, filter; prints the peak in KiB, fails where the photo is not written
  rm -rf "$work/out"
  /usr/bin/time -f %M -o "$work/peak" "$batch" --formats all --quiet --resolution 1 \
    --filter "$3" --memory "$2M" --jobs 1 "$1" "$work/out" 2>/dev/null && cat "$work/peak"
}

table="| source | nearest: reserved | peak above an 8 x 8 photo | ratio | lanczos3: reserved | peak above | ratio |"$'\n'
table+="|---|---|---|---|---|---|---|"$'\n'
for format in "${formats[@]}"; do
  key=${format// /-}
  mkdir -p "$sources/$key" "$work/tiny-$key"
  file=$(find "$sources/$key" -type f | head -n1)
  [[ -n $file ]] || file=$(make_source "$format" "$photo" "$sources/$key/photo")
  tinyFile=$(make_source "$format" "$work/tiny.jpg" "$work/tiny-$key/tiny")
  row="| $format |"
  for filter in nearest lanczos3; do
    low=1 high=8192  # MiB: low is refused, high is taken
    run "$sources/$key" "$low" "$filter" >/dev/null && high=$low
    while ((high - low > 1)); do
      mid=$(((low + high) / 2))
      if run "$sources/$key" "$mid" "$filter" >/dev/null; then high=$mid; else low=$mid; fi
    done
    peak=$(run "$sources/$key" "$high" "$filter")
    base=$(run "$work/tiny-$key" 64 "$filter")
    row+=$(awk -v m="$high" -v p="$peak" -v b="$base" \
      'BEGIN { printf " %d MiB | %.1f MiB | %.2f |", m, (p - b) / 1024, (p - b) / 1024 / m }')
  done
  echo "$row"
  table+="$row"$'\n'
done

# The whole process at every number of jobs a user may pick, on the whole corpus, under two
# budgets: the peak must stay within the budget and the fixed part (about 10 MiB).
jobsTable="| --memory | 1 job | 2 jobs | 3 jobs | 4 jobs |"$'\n'"|---|---|---|---|---|"$'\n'
for memory in 100 200; do
  row="| ${memory}M |"
  for jobs in 1 2 3 4; do
    rm -rf "$work/out"
    /usr/bin/time -f %M -o "$work/peak" "$batch" --quiet --jobs "$jobs" --memory "${memory}M" \
      bench/corpus "$work/out"
    row+=$(awk -v p="$(cat "$work/peak")" 'BEGIN { printf " %.1f MiB |", p / 1024 }')
  done
  echo "$row"
  jobsTable+="$row"$'\n'
done

{
  echo "# Memory: what a photo takes against what the run reserves"
  echo
  echo "\`bash bench/budget.sh\`, $(date -u +%Y-%m-%d), $(nproc) cores, one 12 MPix photo of the"
  echo "corpus ($(basename "$photo")) in each source format, resized to 1 MPix, one job. *Reserved*:"
  echo "the smallest \`--memory\` under which the photo is written; *peak above*: the run's peak"
  echo "memory less the peak of the same run on an 8 x 8 photo of that format (the program and its"
  echo "libraries); *ratio*: the two divided, where 1 is the budget to the byte."
  echo
  printf '%s' "$table"
  echo
  echo "## The whole process at every number of jobs"
  echo
  echo "The peak memory of \`imbrix-batch --jobs N --memory SIZE\` over the whole corpus"
  echo "($(find bench/corpus -name '*.jpg' | wc -l) photos, nearest neighbour to 1 MPix):"
  echo
  printf '%s' "$jobsTable"
  echo
  cat bench/budget-notes.md
} >bench/BUDGET.md
echo "bench/BUDGET.md written"
