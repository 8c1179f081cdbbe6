#!/usr/bin/env bash
# Builds Imbrix and runs every test: the release build, the sanitizer build, then a fuzzing smoke.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in release asan; do
  cmake --preset "$preset" -DIMBRIX_WERROR=ON
  cmake --build --preset "$preset"
  QT_QPA_PLATFORM=offscreen ctest --preset "$preset"
done
# A short fuzzing smoke run of every fuzz target (longer runs: bash scripts/fuzz.sh SECONDS).
bash scripts/fuzz.sh 20
