#!/usr/bin/env bash
# Renders the screenshots in docs/ on the offscreen platform.
#   bash scripts/screenshots.sh [PHOTO_FOLDER]    (default: three photos of the benchmark corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target make-screenshots >/dev/null
photos=${1:-}
if [[ -z $photos ]]; then
  bash bench/corpus.sh >/dev/null
  photos=$(mktemp -d)
  trap 'rm -rf "$photos"' EXIT
  cp bench/corpus/p12-0[1-3]-*.jpg "$photos/"
fi
build/release/tests/app/make-screenshots docs "$photos" >/dev/null
