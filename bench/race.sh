#!/usr/bin/env bash
# Imbrix against the floor and the tools people would otherwise use, on the same photos, in one
# run: alternating the tools, median of RUNS runs, for three jobs (about 1 megapixel, 50 percent,
# 100 percent). Prints the figures and rewrites bench/RACE.md.
#   bash bench/race.sh            RUNS=5 bash bench/race.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
bash scripts/install-deps.sh --tests graphicsmagick libvips-tools python3-pil time  # the peers
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch imbrix-floor >/dev/null
bin=$PWD/build/release
corpus=$PWD/bench/corpus
files=("$corpus"/*.jpg)
n=${#files[@]}
mpix=$(identify -format '%w %h\n' bench/corpus/*.jpg | awk '{s += $1 * $2} END {printf "%.1f", s / 1e6}')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sizing() { case $1 in mp1) echo "--resolution 1";; p50) echo "--percent 50";; p100) echo "--percent 100";; esac; }
geometry() { case $1 in mp1) echo "1000000@";; p50) echo "50%";; p100) echo "100%";; esac; }
scale() {  # vips resize factor for one file
  local w h; w=$(vipsheader -f width "$2"); h=$(vipsheader -f height "$2")
  case $1 in mp1) awk -v w="$w" -v h="$h" 'BEGIN {print sqrt(1e6 / (w * h))}';; p50) echo 0.5;; p100) echo 1;; esac
}

tool_imbrix_1() { "$bin/cli/imbrix-batch" --jobs 1 --replace --quiet $(sizing "$1") "$corpus" "$2" 2>/dev/null; }
tool_imbrix_n() { "$bin/cli/imbrix-batch" --jobs "$(nproc)" --replace --quiet $(sizing "$1") "$corpus" "$2" 2>/dev/null; }
tool_floor() {
  local arg=""; [[ $1 == mp1 ]] || arg="--percent ${1#p}"
  "$bin/bench/imbrix-floor" $arg "$2" "${files[@]}" >/dev/null
}
tool_imagemagick() { mogrify -path "$2" -sample "$(geometry "$1")" -quality 90 -interlace JPEG "${files[@]}"; }
tool_graphicsmagick() {  # gm keeps the given path below the output folder: give bare names
  (cd "$corpus" && gm mogrify -output-directory "$2" -sample "$(geometry "$1")" -quality 90 \
    -interlace Line "${files[@]##*/}")
}
tool_vips_resize() {
  for f in "${files[@]}"; do
    vips resize "$f" "$2/$(basename "$f")[Q=90,interlace]" "$(scale "$1" "$f")" --kernel nearest
  done
}
tool_vipsthumbnail() {  # shrink-on-load: decodes at reduced size, a different algorithm
  [[ $1 == mp1 ]] || return 0
  for f in "${files[@]}"; do
    vipsthumbnail "$f" -s 1155x1155 -o "$2/%s.jpg[Q=90,interlace]"
  done
}
tool_pillow() { /usr/bin/python3 bench/pillow_resize.py "$1" "$2" "${files[@]}"; }

tools=(floor imbrix_1 imbrix_n imagemagick graphicsmagick vips_resize vipsthumbnail pillow)
declare -A seconds memory
for job in mp1 p50 p100; do
  for ((run = 0; run < RUNS; run++)); do
    for tool in "${tools[@]}"; do
      [[ $tool == vipsthumbnail && $job != mp1 ]] && continue
      out=$work/out-$tool; rm -rf "$out"; mkdir -p "$out"
      /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$(declare -f sizing geometry scale tool_$tool); \
        bin=$bin; corpus=$corpus; files=(${files[*]}); tool_$tool $job $out"
      read -r s m < "$work/time"
      seconds[$job,$tool]+="$s "; memory[$job,$tool]=$m
    done
  done
done

median() { printf '%s\n' $1 | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# The hand-written reading of the figures at the end of the file is kept.
notes=$(sed -n '/^## Reading the figures/,$p' bench/RACE.md 2>/dev/null || true)
{
  echo "# The race: Imbrix against its peers"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)."
  echo "Versions: libjpeg-turbo $(dpkg-query -W -f='${Version}\n' libjpeg62-turbo | head -1), $(convert -version | head -1 | cut -d' ' -f2-3),"
  echo "GraphicsMagick $(gm -version | head -1 | cut -d' ' -f2), $(vips --version), Pillow $(/usr/bin/python3 -c 'import PIL; print(PIL.__version__)')."
  echo
  echo "Corpus: $n photo-like JPEGs, $mpix MPix in all (\`bench/corpus.sh\`). Median of"
  echo "$RUNS alternating runs; quality 90, progressive output; seconds per image of wall time."
  echo "Every tool but vipsthumbnail decodes at full size and scales by nearest neighbour;"
  echo "vipsthumbnail shrinks while decoding (a different algorithm and picture), shown for reference."
  for job in mp1 p50 p100; do
    case $job in mp1) title="about 1 megapixel";; p50) title="50 percent";; p100) title="100 percent";; esac
    floor=$(median "${seconds[$job,floor]}")
    mine=$(median "${seconds[$job,imbrix_1]}")
    echo
    echo "## $title"
    echo
    echo "| tool | s/image | source MPix/s | peak RSS | time / floor | time / imbrix --jobs 1 |"
    echo "|---|---|---|---|---|---|"
    for tool in "${tools[@]}"; do
      [[ -n ${seconds[$job,$tool]:-} ]] || continue
      t=$(median "${seconds[$job,$tool]}")
      awk -v t="$t" -v n="$n" -v mp="$mpix" -v m="${memory[$job,$tool]}" -v f="$floor" -v me="$mine" -v name="$tool" \
        'BEGIN {printf "| %s | %.3f | %.1f | %d MB | %.2f | %.2f |\n", name, t / n, mp / t, m / 1024, t / f, t / me}'
    done
    awk -v f="$floor" -v one="$mine" -v all="$(median "${seconds[$job,imbrix_n]}")" -v cores="$(nproc)" \
      'BEGIN {printf "\nimbrix --jobs 1 takes %.2f x the floor'"'"'s time (goal: at most 1.10); --jobs %d gives %.2f x the floor'"'"'s throughput (goal: 1.7 on two cores).\n", one / f, cores, f / all}'

  done
  echo
  echo "$notes"
} > bench/RACE.md
cat bench/RACE.md
