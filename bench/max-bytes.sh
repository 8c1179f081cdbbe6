#!/usr/bin/env bash
# Times --max-bytes against a plain run on the corpus: every photo to at most 2048 x 2048 at
# quality 90 (the plain run), then within 1M and within 200K (quality searched down to 40,
# then fewer pixels). One job; medians of RUNS runs; encodes, qualities and sizes from the
# runs' own reports. Writes bench/MAX-BYTES.md.
#   bash bench/max-bytes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
bash scripts/install-deps.sh --tests
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch >/dev/null
batch=build/release/cli/imbrix-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=$(ls bench/corpus/*.jpg | wc -l)

# The median wall seconds of RUNS runs with these options; the last run's report stays.
wall() {
  for ((i = 0; i < RUNS; i++)); do
    rm -rf "$work/out"
    /usr/bin/time -f '%e' -o "$work/time" "$batch" --quiet --jobs 1 --max 2048x2048 \
      --report "$work/$1.csv" "${@:2}" bench/corpus "$work/out" >/dev/null 2>&1 || [[ $? == 1 ]]
    cat "$work/time"
  done | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# "| options | s | x plain | encodes | quality min/mean/max | shrunk | largest |"
row() {
  local name=$1 seconds=$2 plain=$3
  awk -F, -v name="$name" -v s="$seconds" -v p="$plain" -v plainReport="$work/plain.csv" '
    BEGIN { while ((getline line < plainReport) > 0) { split(line, f, ","); w[f[1]] = f[5] } }
    NR > 1 {
      files++; enc += $10; q += $9; if (min == "" || $9 < min) min = $9; if ($9 > max) max = $9
      if ($5 < w[$1]) shrunk++
      if ($8 > big) big = $8
    }
    END {
      printf "| %s | %.2f | %.2f | %.1f | %d / %.0f / %d | %d of %d | %.0f kB |\n",
        name, s, s / p, enc / files, min, q / files, max, shrunk, files, big / 1000
    }' "$work/$name.csv"
}

plain=$(wall plain)
one=$(wall 1M --max-bytes 1M)
small=$(wall 200K --max-bytes 200K)
{
  echo "# --max-bytes against a plain run"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)."
  echo "Corpus: \`bench/corpus.sh\`, $n photos of 12 and 24 MPix; each to at most 2048 x 2048"
  echo "(\`--max 2048x2048\`), quality 90, one job; medians of $RUNS runs (\`bash bench/max-bytes.sh\`)."
  echo "Encodes: compressions per photo; quality: the quality of the results; shrunk: results with"
  echo "fewer pixels than the plain run's, because even quality 40 was too large."
  echo
  echo "| run | wall s | x plain | encodes per photo | quality min / mean / max | shrunk | largest result |"
  echo "|---|---|---|---|---|---|---|"
  row plain "$plain" "$plain"
  row 1M "$one" "$plain"
  row 200K "$small" "$plain"
} >bench/MAX-BYTES.md
cat bench/MAX-BYTES.md
