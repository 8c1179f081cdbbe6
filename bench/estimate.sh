#!/usr/bin/env bash
# The error of imbrix-batch --estimate against the runs themselves: every built-in preset and
# the window's defaults, over the corpus (19 photographs) and over a list four times as long
# (each photo under four names, so that 16 of 76 are made), and over the real AVIF samples.
# Writes bench/ESTIMATE.md.
#   bash bench/estimate.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch >/dev/null
batch=build/release/cli/imbrix-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/long" "$work/avif"
cp bench/corpus/*.jpg "$work/corpus/"
for photo in bench/corpus/*.jpg; do
  for copy in a b c d; do cp "$photo" "$work/long/$copy-$(basename "$photo")"; done
done
cp tests/data/heif/*.avif "$work/avif/"

# "| set | options | photos | made | estimated | written | error |"
row() {
  local set=$1 options=$2 line estimated written photos made
  # shellcheck disable=SC2086
  line=$("$batch" --quiet --estimate $options "$work/$set" "$work/out" 2>/dev/null | tail -1)
  estimated=$(sed -n 's/^estimate: about \([0-9.]*\) \([kMG]B\|bytes\).*/\1 \2/p' <<<"$line")
  photos=$(sed -n 's/.* for \([0-9]*\) result.*/\1/p' <<<"$line")
  made=$(sed -n 's/.*from \([0-9]*\) made.*/\1/p' <<<"$line")
  rm -rf "$work/out"
  # shellcheck disable=SC2086
  "$batch" --quiet $options "$work/$set" "$work/out" >/dev/null 2>&1 || true
  written=$(find "$work/out" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  awk -v set="$set" -v o="$options" -v p="$photos" -v m="$made" -v e="$estimated" -v w="$written" '
    BEGIN {
      split(e, part, " "); f = part[2] == "kB" ? 1e3 : part[2] == "MB" ? 1e6 : part[2] == "GB" ? 1e9 : 1
      est = part[1] * f
      printf "| %s | `%s` | %d | %d | %.2f MB | %.2f MB | %+.1f %% |\n", set, o, p, m, est / 1e6, w / 1e6, (est - w) / w * 100
    }'
}

{
  echo "# --estimate against the run"
  echo
  echo "What \`imbrix-batch --estimate\` says a run will write, beside what the same run then"
  echo "writes (bytes of the results, 1 MB = 10^6 bytes). Every photo is sized; 16 spread over"
  echo "the list, the first among them, are made in memory. Made by \`bash bench/estimate.sh\`"
  echo "on $(date -u +%Y-%m-%d)."
  echo
  echo "| set | options | photos | made | estimated | written | error |"
  echo "|---|---|---|---|---|---|---|"
  for set in corpus long; do
    for options in "" "--preset web" "--preset e-mail" "--preset phone" "--preset thumbnails" \
      "--percent 50 --quality 75"; do
      row "$set" "$options"
    done
  done
  for options in "--formats all --preset web" "--formats all --preset thumbnails"; do
    row avif "$options"
  done
} >bench/ESTIMATE.md
cat bench/ESTIMATE.md
