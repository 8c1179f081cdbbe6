#!/usr/bin/env bash
# --sharpen as users judge it: 1:1 crops of photos made 1200 px wide, imbrix-batch's Lanczos 3
# without and with --sharpen beside ImageMagick's recipe (-resize, then -unsharp
# 0x0.75+0.75+0.008) and vipsthumbnail with the "mild" 3 x 3 mask it applied by default before
# libvips 8.6 (8.14 sharpens no more).
#   bash bench/sharpen.sh      # writes bench/SHARPEN.jpg
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests libvips-tools
bash bench/corpus.sh
batch=${IMBRIX_BATCH:-build/release/cli/imbrix-batch}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=(p12-07-ladybird p12-11-wood p24-01-altai)
crop=300x200+450+300  # of each 1200 px result, the same part in every column
mkdir -p "$work/in" "$work/magick" "$work/vips"
for photo in "${photos[@]}"; do cp "bench/corpus/$photo.jpg" "$work/in/"; done
"$batch" -q --max 1200x1200 --filter lanczos3 --quality 92 "$work/in" "$work/plain"
"$batch" -q --max 1200x1200 --filter lanczos3 --quality 92 --sharpen "$work/in" "$work/sharpen"
printf '%s\n' "3 3 24" "-1 -1 -1" "-1 32 -1" "-1 -1 -1" >"$work/mild.mat"
for photo in "${photos[@]}"; do
  convert "$work/in/$photo.jpg" -filter Lanczos -resize 1200x1200 -unsharp 0x0.75+0.75+0.008 \
    -quality 92 "$work/magick/$photo.jpg"
  vipsthumbnail "$work/in/$photo.jpg" -s 1200x1200 -o "$work/vips-$photo.v"
  vips conv "$work/vips-$photo.v" "$work/vips/$photo.jpg[Q=92]" "$work/mild.mat" --precision integer
done
tiles=()
for photo in "${photos[@]}"; do
  for column in plain sharpen magick vips; do
    convert "$work/$column/$photo.jpg" -crop "$crop" +repage "$work/$column-$photo-crop.png"
    tiles+=("$work/$column-$photo-crop.png")
  done
done
# Acutance as a figure: the standard deviation of each full result's Laplacian (grey), the mean
# over the photos; more is crisper, and past ImageMagick's recipe it starts to look etched.
echo "| | Lanczos 3 | --sharpen | ImageMagick -unsharp | vips mild |"
echo "|---|---|---|---|---|"
for photo in "${photos[@]}"; do
  row="| $photo |"
  for column in plain sharpen magick vips; do
    row+=" $(convert "$work/$column/$photo.jpg" -colorspace Gray -morphology Convolve Laplacian:0 \
      -format '%[fx:standard_deviation*255]' info: | xargs printf '%.2f') |"
  done
  echo "$row"
done
montage "${tiles[@]}" -tile 4x -geometry +4+4 -quality 90 bench/SHARPEN.jpg
echo "bench/SHARPEN.jpg: columns imbrix lanczos3, imbrix --sharpen, ImageMagick -unsharp, vips mild"
