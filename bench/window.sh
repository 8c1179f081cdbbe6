#!/usr/bin/env bash
# How quickly the window answers while its batch decodes a 100-megapixel photo: a repaint is
# asked every 10 ms and the lateness of each is measured (bench/window.cpp). Median of RUNS.
#   bash bench/window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
bash scripts/install-deps.sh --tests
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-window-bench imbrix-batch >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
# The corpus's first photo enlarged to 9999 x 9999 pixels (a progressive JPEG of 22 MB).
cp "$(ls bench/corpus/*.jpg | head -1)" "$work/src/"
build/release/cli/imbrix-batch --quiet --size 9999x9999 --enlarge --quality 92 "$work/src" \
  "$work/in" >/dev/null
for ((i = 0; i < RUNS; i++)); do
  QT_QPA_PLATFORM=offscreen build/release/bench/imbrix-window-bench "$work/in" "$work/out" 2>/dev/null
done
