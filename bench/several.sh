#!/usr/bin/env bash
# Three results of every photo in one run (--also) against three runs, one per result, and
# against the peers doing the same: vipsthumbnail run three times, and ImageMagick's one
# command that reads a photo once and writes it three times (-write mpr:). The results: a web
# copy (2048 px, quality 85), a thumbnail (320 px, quality 80) and an e-mail copy (1600 px,
# at most 500K), with nearest neighbour (imbrix's default) and with Lanczos 3. One job;
# medians of RUNS runs. Writes bench/SEVERAL.md.
#   bash bench/several.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
bash scripts/install-deps.sh --tests libvips-tools imagemagick
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch >/dev/null
batch=build/release/cli/imbrix-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=(bench/corpus/*.jpg)
n=${#photos[@]}

web=(--max 2048x2048 --quality 85)
thumb=(--max 320x320 --quality 80)
mail=(--max 1600x1600 --quality 85 --max-bytes 500K)

# The median wall seconds of RUNS runs of a command; the output folders are emptied first.
median() {
  for ((i = 0; i < RUNS; i++)); do
    rm -rf "$work/out"
    mkdir -p "$work/out/web" "$work/out/thumb" "$work/out/mail"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
  done | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

imbrix_three() {  # options for all three
  "$batch" -q -j1 "$@" "${web[@]}" bench/corpus "$work/out/web"
  "$batch" -q -j1 "$@" "${thumb[@]}" bench/corpus "$work/out/thumb"
  "$batch" -q -j1 "$@" "${mail[@]}" bench/corpus "$work/out/mail"
}
imbrix_once() {  # options for all three
  "$batch" -q -j1 "$@" "${web[@]}" \
    --also "${thumb[*]} --to $work/out/thumb" --also "${mail[*]} --to $work/out/mail" \
    bench/corpus "$work/out/web"
}
vips_three() {
  local v=(vipsthumbnail --vips-concurrency=1)
  "${v[@]}" -s 2048x2048 -o "$work/out/web/%s.jpg[Q=85,interlace]" "${photos[@]}"
  "${v[@]}" -s 320x320 -o "$work/out/thumb/%s.jpg[Q=80,interlace]" "${photos[@]}"
  "${v[@]}" -s 1600x1600 -o "$work/out/mail/%s.jpg[Q=85,interlace]" "${photos[@]}"
}
magick_once() {  # filter
  for photo in "${photos[@]}"; do
    name=$(basename "$photo")
    convert -limit thread 1 "$photo" -interlace JPEG -write mpr:photo +delete \
      \( mpr:photo -filter "$1" -resize 2048x2048 -quality 85 -write "$work/out/web/$name" +delete \) \
      \( mpr:photo -filter "$1" -resize 320x320 -quality 80 -write "$work/out/thumb/$name" +delete \) \
      mpr:photo -filter "$1" -resize 1600x1600 -define jpeg:extent=500KB "$work/out/mail/$name"
  done
}
row() {  # name seconds three
  awk -v name="$1" -v s="$2" -v three="$3" -v n="$n" \
    'BEGIN { printf "| %s | %.2f | %.0f | %.2f |\n", name, s, 1000 * s / n, s / three }'
}

{
  echo "# Three results of every photo: one run against three"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)."
  echo "Corpus: \`bench/corpus.sh\`, $n photos of 12 and 24 MPix. Each photo becomes a web copy"
  echo "(\`--max 2048x2048 --quality 85\`), a thumbnail (\`--max 320x320 --quality 80\`) and an"
  echo "e-mail copy (\`--max 1600x1600 --quality 85 --max-bytes 500K\`), progressive, one job, medians"
  echo "of $RUNS runs (\`bash bench/several.sh\`). imbrix once: one run, the thumbnail and the e-mail"
  echo "copy by \`--also\`; its results are byte for byte those of the three runs (checked below)."
  echo "A result is the bytes of a run of its own, so each photo is decoded once for each decode its"
  echo "results take: nearest neighbour's full one is shared by all three; Lanczos 3 decodes at the"
  echo "reduction each size allows (full and 1/8 for 12 MPix; full, 1/2 and 1/8 for 24 MPix), unless"
  echo "\`--no-shrink-on-load\` makes it one full decode for all. What is left is each result's own:"
  echo "its resampling and its encodes (the e-mail copy's size search compresses 1.3 to 1.6 times a photo"
  echo "on average). vips: three vipsthumbnail runs of one thread (it has no size limit, so its"
  echo "e-mail copy is at quality 85, and no nearest neighbour). ImageMagick: one \`convert\` of one"
  echo "thread per photo that reads it once (\`-write mpr:\`) and writes the three"
  echo "(\`-define jpeg:extent\`)."
  echo
  for options in "--filter nearest" "--filter lanczos3" "--filter lanczos3 --no-shrink-on-load"; do
    read -r -a given <<<"$options"
    filter=${given[1]}
    magick=$([[ $filter == nearest ]] && echo point || echo Lanczos)
    three=$(median imbrix_three "${given[@]}")
    rm -rf "$work/three" && cp -r "$work/out" "$work/three"
    once=$(median imbrix_once "${given[@]}")
    same=$(diff -r "$work/three" "$work/out" >/dev/null && echo "byte for byte the same" || echo "DIFFERENT")
    vips="" im=""
    if [[ $options == "--filter lanczos3" ]]; then
      vips=$(median vips_three)
      im=$(median magick_once Lanczos)
    elif [[ $filter == nearest ]]; then
      im=$(median magick_once point)
    fi
    echo "## \`$options\`"
    echo
    echo "imbrix once against imbrix three times: $same."
    echo
    echo "| tool | wall s | ms per photo (3 results) | x imbrix three runs |"
    echo "|---|---|---|---|"
    row "imbrix, three runs" "$three" "$three"
    row "imbrix, once with --also" "$once" "$three"
    [[ -z $vips ]] || row "vipsthumbnail (its Lanczos 3), three runs" "$vips" "$three"
    [[ -z $im ]] || row "ImageMagick (-filter $magick), once with -write mpr:" "$im" "$three"
    echo
  done
} >bench/SEVERAL.md
cat bench/SEVERAL.md
