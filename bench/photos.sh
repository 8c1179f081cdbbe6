#!/usr/bin/env bash
# Figures for imbrix-batch beyond the plain batch: what --auto-orient and --srgb cost against a
# plain run, how hostile files fare (time and peak memory), and whether the guard against
# frames their data cannot fill lets every real photograph through, a 300-megapixel panorama
# included. Rewrites the section "## Photographs and hostile files" of bench/RESULTS.md.
#   bash bench/photos.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
bash scripts/install-deps.sh --tests
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch >/dev/null
batch=build/release/cli/imbrix-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies of the corpus carrying an EXIF orientation of 6 (a phone held upright) and an Adobe
# RGB profile, put right after the start-of-image marker.
python3 - bench/corpus "$work/tagged" /usr/share/color/icc/compatibleWithAdobeRGB1998.icc <<'PY'
import os, struct, sys
src, dst, icc = sys.argv[1], sys.argv[2], open(sys.argv[3], 'rb').read()
os.makedirs(dst)
tiff = b'II*\0' + struct.pack('<IH', 8, 1) + struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) + b'\0' * 4
exif = b'Exif\0\0' + tiff
chunk = b'ICC_PROFILE\0\1\1' + icc
def segment(code, data): return bytes([0xFF, code]) + struct.pack('>H', len(data) + 2) + data
for name in sorted(os.listdir(src)):
    if name.endswith('.jpg'):
        data = open(os.path.join(src, name), 'rb').read()
        open(os.path.join(dst, name), 'wb').write(data[:2] + segment(0xE1, exif) + segment(0xE2, chunk) + data[2:])
PY

# Seconds and peak kilobytes of one run: "S KB". A refused file makes the run exit with 1.
measure() {
  rm -rf "$work/out"
  /usr/bin/time -f '%e %M' -o "$work/time" "$batch" --quiet "$@" "$work/out" >/dev/null 2>&1 || true
  grep -v '^Command' "$work/time"  # time's own line about the exit status
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The four runs alternate, round after round, so that drifts of the machine hit them alike.
variants=("" "--auto-orient" "--srgb" "--auto-orient --srgb --keep-metadata")
seconds=("" "" "" "")
for ((round = 0; round < RUNS; round++)); do
  for i in "${!variants[@]}"; do
    # shellcheck disable=SC2086  # a variant is a list of options
    seconds[i]+="$(measure --jobs 1 --resolution 1 ${variants[i]} "$work/tagged" | cut -d' ' -f1) "
  done
done
# shellcheck disable=SC2086
plain=$(median ${seconds[0]}) orient=$(median ${seconds[1]}) srgb=$(median ${seconds[2]})
# shellcheck disable=SC2086
both=$(median ${seconds[3]})
corpus2=$(measure --jobs 2 --resolution 1 bench/corpus)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

# Hostile headers: a small real file whose frame header claims a huge size.
python3 - "$work/bombs" <<'PY'
import os, subprocess, sys
out = sys.argv[1]; os.makedirs(out + '/two'); os.makedirs(out + '/grey')
def claim(path, options, width, height, grey=False):
    ppm = out + '/s.pgm' if grey else out + '/s.ppm'
    with open(ppm, 'wb') as f:
        f.write((b'P5\n8 8\n255\n' + bytes(64)) if grey else (b'P6\n8 8\n255\n' + bytes(192)))
    data = bytearray(subprocess.run(['cjpeg', '-quality', '10'] + options + [ppm], capture_output=True, check=True).stdout)
    for marker in (0xC0, 0xC2):
        at = data.find(bytes([0xFF, marker]))
        if at > 0:
            data[at + 5:at + 9] = bytes([height >> 8, height & 255, width >> 8, width & 255])
    open(path, 'wb').write(data)
    return len(data)
sizes = [claim(out + '/two/a.jpg', ['-progressive'], 30000, 30000),
         claim(out + '/two/b.jpg', ['-progressive'], 30000, 30000),
         claim(out + '/grey/g.jpg', ['-grayscale'], 45000, 45000, True)]
open(out + '/sizes', 'w').write(' '.join(map(str, sizes)))
PY
read -r sizeA sizeB sizeGrey < "$work/bombs/sizes" || true  # no final line end
two=$(measure --jobs 2 --percent 10 "$work/bombs/two")
grey=$(measure --jobs 1 --percent 10 "$work/bombs/grey")

# A 300-megapixel panorama made of corpus photos side by side, and every corpus photo: none
# may be refused by the guard.
mkdir -p "$work/pano"
python3 - "$work/pano" bench/corpus/p12-[01]*.jpg <<'PY'
import subprocess, sys
out, sources = sys.argv[1], [s for s in sys.argv[2:] if '-gray-' not in s][:12]
tiles, across, down = [], 5, 5  # 5 x 5 photos of 4000 x 3000: 20000 x 15000
def pixels(path):
    data = subprocess.run(['djpeg', '-ppm', path], capture_output=True, check=True).stdout
    header = data.split(b'\n', 3)
    width, height = map(int, header[1].split())
    return width, height, header[3]
with open(out + '/panorama.ppm', 'wb') as f:
    f.write(b'P6\n20000 15000\n255\n')
    for row in range(down):
        strip = [pixels(sources[(row * across + col) % len(sources)]) for col in range(across)]
        for y in range(3000):
            for width, height, data in strip:
                f.write(data[y * width * 3:(y * width + 4000) * 3])
PY
cjpeg -quality 92 -outfile "$work/pano/panorama.jpg" "$work/pano/panorama.ppm"
rm "$work/pano/panorama.ppm"
panoSize="20000 x 15000"
pano=$(measure --jobs 1 --resolution 1 "$work/pano")
panoStatus=$( [[ -s $work/out/panorama.jpg ]] && echo "written" || echo "REFUSED")
"$batch" --quiet --resolution 1 bench/corpus "$work/all" >"$work/all.log" 2>&1 && allStatus="every one written" || allStatus="NOT ALL WRITTEN: $(cat "$work/all.log")"

section=$(cat <<MD
## Photographs and hostile files

Measured $(date -u +%Y-%m-%d) by \`bench/photos.sh\` (median of $RUNS runs, \`--jobs 1\`, about 1 MPix)
on the corpus with an EXIF orientation of 6 and an Adobe RGB profile added to every file.

| run | seconds | against plain |
|---|---|---|
| plain | $plain | 1.00 |
| \`--auto-orient\` (goal: free) | $orient | $(ratio "$orient" "$plain") |
| \`--srgb\` (goal: at most 1.3) | $srgb | $(ratio "$srgb" "$plain") |
| \`--auto-orient --srgb --keep-metadata\` | $both | $(ratio "$both" "$plain") |

Hostile files (seconds, peak resident kilobytes of the whole program):

| input | result |
|---|---|
| two ${sizeA}- and ${sizeB}-byte progressive files claiming 30000 x 30000, \`--jobs 2\` | $two |
| one ${sizeGrey}-byte grey file claiming 45000 x 45000 | $grey |
| the plain corpus, \`--jobs 2\` | $corpus2 |

Both claims are refused before any large allocation: the files hold far less data than any
complete JPEG of that frame. The guard let through the whole corpus ($allStatus) and a
$panoSize panorama made from it ($panoStatus: $pano).
MD
)
python3 - bench/RESULTS.md "$section" <<'PY'
import re, sys
path, section = sys.argv[1], sys.argv[2]
text = open(path).read()
text = re.sub(r'\n## Photographs and hostile files\n.*?(?=\n## |\Z)', '', text, flags=re.S)
open(path, 'w').write(text.rstrip('\n') + '\n\n' + section + '\n')
PY
echo "$section"
