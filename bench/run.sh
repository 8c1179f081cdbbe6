#!/usr/bin/env bash
# Times imbrix-batch against the floor (libjpeg's own decode + nearest neighbour + progressive
# encode, its buffers and libjpeg's large blocks kept across files, in one process:
# bench/floor.cpp) on a corpus of camera-size photos, to about 1 MPix at quality 90: one job
# against one floor, and two jobs against two floors side by side, each on every other photo. Runs alternate; medians of RUNS runs of wall, user and
# system seconds and peak memory. Every run writes into an empty folder.
#   bash bench/run.sh            # prints the figures and rewrites bench/RESULTS.md
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-7}
bash scripts/install-deps.sh --tests
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-floor imbrix-batch imbrix-scan-bench >/dev/null
bin=build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=(bench/corpus/*.jpg)
n=${#photos[@]}
# Every other photo for each of two floors, so that both get 12- and 24-MPix photos.
halves=()
for ((i = 0; i < n; i += 2)); do halves+=("${photos[i]}"); done
half=${#halves[@]}
for ((i = 1; i < n; i += 2)); do halves+=("${photos[i]}"); done

# "wall user sys peak-MB" of a command; with two commands, both at once, peak of the larger.
measure() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  awk '{printf "%s %s %s %d\n", $1, $2, $3, $4 / 1024}' "$work/time"
}
floor="$bin/bench/imbrix-floor"
twoFloors='f=$1 o=$2 h=$3; shift 3; "$f" "$o" "${@:1:h}" & "$f" "$o" "${@:h+1}"; wait'

declare -A rows
for ((i = 0; i < RUNS; i++)); do
  rows[floor1]+="$(measure "$floor" "$work/out" "${photos[@]}")"$'\n'
  rows[imbrix1]+="$(measure "$bin/cli/imbrix-batch" --quiet --jobs 1 bench/corpus "$work/out")"$'\n'
  rows[floor2]+="$(measure bash -c "$twoFloors" _ "$floor" "$work/out" "$half" "${halves[@]}")"$'\n'
  rows[imbrix2]+="$(measure "$bin/cli/imbrix-batch" --quiet --jobs 2 bench/corpus "$work/out")"$'\n'
done
# Medians of each column.
median() { printf '%s' "${rows[$1]}" | awk -v c="$2" 'NF {print $c}' | sort -g |
  awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
row() { echo "| $2 | $(median "$1" 1) | $(median "$1" 2) | $(median "$1" 3) | $(median "$1" 4) MB |"; }
ratio() { awk -v a="$(median "$1" 1)" -v b="$(median "$2" 1)" 'BEGIN {printf "%.3f", a/b}'; }

# The same bytes as the floor.
rm -rf "$work/a" "$work/b" && mkdir -p "$work/a"
"$floor" "$work/a" "${photos[@]}" >/dev/null
"$bin/cli/imbrix-batch" --quiet bench/corpus "$work/b" >/dev/null
same=$(cd "$work" && for x in a/*.jpg; do cmp -s "$x" "b/${x#a/}" && echo 1; done | wc -l)

mkdir -p "$work/names"
for ((i = 0; i < 20000; i++)); do : >"$work/names/IMG_$i.JPG"; done
scan=$("$bin/bench/imbrix-scan-bench" "$work/names")

# The hand-written findings at the end of the file are kept.
notes=$(sed -n '/^## What costs time/,$p' bench/RESULTS.md 2>/dev/null || true)
{
  echo "# Benchmark results"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo),"
  echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), libjpeg-turbo $(dpkg-query -W -f='${Version}\n' libjpeg62-turbo | head -1)."
  echo
  echo "Corpus: \`bench/corpus.sh\`, $n photo-like JPEGs (12 and 24 MPix, q92), each"
  echo "resized to about 1 MPix (\"1 MPix\" entry), quality 90, progressive, into an empty folder."
  echo "Medians of $RUNS alternating runs (\`bash bench/run.sh\`)."
  echo
  echo "| program | wall s | user s | system s | peak memory |"
  echo "|---|---|---|---|---|"
  row floor1 "floor: libjpeg calls only, its buffers and libjpeg's blocks kept"
  row imbrix1 "\`imbrix-batch --jobs 1\`"
  row floor2 "two floors side by side, each on every other photo"
  row imbrix2 "\`imbrix-batch --jobs 2\`"
  echo
  echo "imbrix-batch / floor: **$(ratio imbrix1 floor1)** with one job, **$(ratio imbrix2 floor2)** with two"
  echo "(goals: at most 1.05 and 1.0), peak memory **$(awk -v a="$(median imbrix1 4)" -v b="$(median floor1 4)" 'BEGIN {printf "%.2f", a/b}')** of the floor's with one job"
  echo "(goal: at most 1.2). Identical output files: $same of $n."
  echo
  echo "Folder scan of 20,000 names: \`$scan\`."
  echo
  echo "$notes"
} >bench/RESULTS.md
cat bench/RESULTS.md
