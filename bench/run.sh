#!/usr/bin/env bash
# Times Imbrix's batch against the floor (libjpeg's own decode + nearest neighbour + progressive
# encode in one process) on a corpus of camera-size photos, alternating, median of RUNS runs.
#   bash bench/run.sh            # prints the figures and rewrites bench/RESULTS.md
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
bash scripts/install-deps.sh
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-floor imbrix-batch-bench imbrix-scan-bench >/dev/null
bin=build/release/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/floor" "$work/imbrix"

floor=() imbrix=() floorMem=0 imbrixMem=0
for ((i = 0; i < RUNS; i++)); do
  read -r _ n _ s _ _ m _ < <("$bin/imbrix-floor" "$work/floor" bench/corpus/*.jpg)
  floor+=("$s"); floorMem=$m
  read -r _ n _ s _ _ m _ < <("$bin/imbrix-batch-bench" bench/corpus "$work/imbrix")
  imbrix+=("$s"); imbrixMem=$m
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
f=$(median "${floor[@]}"); m=$(median "${imbrix[@]}")
ratio=$(awk -v a="$m" -v b="$f" 'BEGIN {printf "%.3f", a/b}')
same=$(cd "$work" && for x in floor/*.jpg; do cmp -s "$x" "imbrix/${x#floor/}" && echo 1; done | wc -l)

mkdir -p "$work/names"
for ((i = 0; i < 20000; i++)); do : > "$work/names/IMG_$i.JPG"; done
scan=$("$bin/imbrix-scan-bench" "$work/names")

# The hand-written findings at the end of the file are kept.
notes=$(sed -n '/^## What costs time/,$p' bench/RESULTS.md 2>/dev/null || true)
{
  echo "# Benchmark results"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo),"
  echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), libjpeg-turbo $(dpkg-query -W -f='${Version}' libjpeg62-turbo)."
  echo
  echo "Corpus: \`bench/corpus.sh\`, $n photo-like JPEGs (12 and 24 MPix, q92), each"
  echo "resized to about 1 MPix (\"1 MPix\" entry), quality 90, progressive. Median of $RUNS alternating runs."
  echo
  echo "| program | s/image | peak RSS |"
  echo "|---|---|---|"
  echo "| floor (libjpeg calls only, buffers reused) | $f | $floorMem MB |"
  echo "| Imbrix batch (scan + TProcessThread, UI-thread handovers) | $m | $imbrixMem MB |"
  echo
  echo "Imbrix / floor: **$ratio** (goal: at most 1.10). Identical output files: $same of $n."
  echo
  echo "Folder scan of 20,000 names: \`$scan\`."
  echo
  echo "$notes"
} > bench/RESULTS.md
cat bench/RESULTS.md
