#!/usr/bin/env bash
# --fill 240x240 on five photos of the corpus whose subject is off centre: imbrix-batch's
# centre and entropy crops beside vipsthumbnail's entropy and attention crops, as one sheet.
#   bash bench/crops.sh      # writes bench/FILL-CROPS.jpg
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests libvips-tools
bash bench/corpus.sh
batch=${IMBRIX_BATCH:-build/release/cli/imbrix-batch}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=(p12-07-ladybird p12-10-twowings p12-12-yellowflower p12-444-01-onestandsout p24-02-kite)
mkdir -p "$work/in"
for photo in "${photos[@]}"; do cp "bench/corpus/$photo.jpg" "$work/in/"; done
for gravity in centre entropy; do
  "$batch" -q --fill 240x240 --gravity "$gravity" --filter lanczos3 --quality 85 \
    "$work/in" "$work/$gravity"
done
for crop in entropy attention; do
  mkdir -p "$work/vips-$crop"
  for photo in "${photos[@]}"; do
    vipsthumbnail "$work/in/$photo.jpg" -s 240x240 --smartcrop "$crop" \
      -o "$work/vips-$crop/$photo.jpg[Q=85]"
  done
done
tiles=()
for photo in "${photos[@]}"; do
  for column in centre entropy vips-entropy vips-attention; do
    tiles+=("$work/$column/$photo.jpg")
  done
done
montage "${tiles[@]}" -tile 4x -geometry +4+4 -quality 85 bench/FILL-CROPS.jpg
echo "bench/FILL-CROPS.jpg: columns imbrix centre, imbrix entropy, vips entropy, vips attention"
