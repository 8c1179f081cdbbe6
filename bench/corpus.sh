#!/usr/bin/env bash
# Builds the benchmark corpus: photographs from two of Debian's wallpaper packages, brought to
# camera sizes with a little sensor noise and encoded by cjpeg at quality 92. Twelve 12-MPix
# baseline 4:2:0 files, two progressive, one 4:4:4, one grey, and three of 24 MPix: 19 files,
# about 90 MB. The same package versions give the same files.
#   bash bench/corpus.sh [--force]        # into bench/corpus, or $CORPUS
set -euo pipefail
cd "$(dirname "$0")/.."
out=${CORPUS:-bench/corpus}
[[ -f $out/.complete && ${1:-} != --force ]] && exit 0
bash scripts/install-deps.sh --tests
rm -rf "$out" && mkdir -p "$out/.src"

# The packages are downloaded and unpacked here, never installed.
for package in mate-backgrounds plasma-workspace-wallpapers; do
  (cd "$out/.src" && { apt-get download -qq "$package" 2>/dev/null ||
    { apt-get update -qq && apt-get download -qq "$package"; }; })
  dpkg-deb -x "$out/.src/${package}"_*.deb "$out/.src/root"
  dpkg-deb -f "$out/.src/${package}"_*.deb Package Version | paste -sd' ' >>"$out/SOURCES.txt"
done
mate=$out/.src/root/usr/share/backgrounds/mate/nature
# The largest picture of a wallpaper; its files are named WIDTHxHEIGHT.
kde() {
  local folder=$out/.src/root/usr/share/wallpapers/$1/contents/images
  for file in "$folder"/*; do
    local size=${file##*/}
    size=${size%.*}
    echo "$((${size%x*} * ${size#*x})) $file"
  done | sort -n | tail -1 | cut -d' ' -f2-
}

seed=0
# encode NAME SOURCE WIDTH HEIGHT [cjpeg options...]
encode() {
  local name=$1 source=$2 width=$3 height=$4 format=ppm
  shift 4
  [[ " $* " == *" -grayscale "* ]] && format=pgm
  seed=$((seed + 1))
  convert "$source" -resize "${width}x${height}^" -gravity center -extent "${width}x${height}" \
    -unsharp 0x1.2+0.8+0 -seed "$seed" -attenuate 0.4 +noise Gaussian -depth 8 "$format:-" |
    cjpeg -quality 92 "$@" -outfile "$out/$name.jpg"
  echo "$name.jpg ${source#"$out"/.src/root/}" >>"$out/SOURCES.txt"
}

i=0
for photo in Aqua Blinds Dune FreshFlower Garden GreenMeadow LadyBird RainDrops Storm TwoWings \
  Wood YellowFlower; do
  i=$((i + 1))
  encode "$(printf 'p12-%02d-%s' "$i" "${photo,,}")" "$mate/$photo.jpg" 4000 3000
done
encode p12-prog-01-eveningglow "$(kde EveningGlow)" 4000 3000 -progressive
encode p12-prog-02-path "$(kde Path)" 4000 3000 -progressive
encode p12-444-01-onestandsout "$(kde OneStandsOut)" 4000 3000 -sample 1x1
encode p12-gray-01-coldripple "$(kde ColdRipple)" 4000 3000 -grayscale
encode p24-01-altai "$(kde Altai)" 6000 4000
encode p24-02-kite "$(kde Kite)" 6000 4000
encode p24-03-volna "$(kde Volna)" 6000 4000
rm -rf "$out/.src"
(cd "$out" && sha256sum ./*.jpg >MANIFEST.sha256)
touch "$out/.complete"
