#!/usr/bin/env bash
# How quickly the window answers while its batch decodes a 100-megapixel photo: a repaint is
# asked every 10 ms and the lateness of each is measured (bench/window.cpp). Median of RUNS.
#   bash bench/window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
bash scripts/install-deps.sh
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-window-bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
# The corpus's first photo brought to 10000 x 10000 pixels.
convert "$(ls bench/corpus/*.jpg | head -1)" -resize '10000x10000!' -quality 92 "$work/in/big.jpg"
for ((i = 0; i < RUNS; i++)); do
  QT_QPA_PLATFORM=offscreen build/release/bench/imbrix-window-bench "$work/in" "$work/out" 2>/dev/null
done
