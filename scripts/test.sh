#!/usr/bin/env bash
# Builds Imbrix and runs every test: the release build, its shards run by a single-machine
# Slurm and by GNU parallel, the Debian package installed, used and removed again, a fuzzing smoke run of each fuzz target (longer runs: bash scripts/fuzz.sh
# SECONDS), then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/timed.sh
timed "Debian packages" bash scripts/install-deps.sh --tests
bash scripts/check-system-code.sh
bash scripts/check-layers.sh
bash scripts/check-paths.sh
timed "jpegli, built once per machine" bash scripts/jpegli.sh
run_tests() {
  timed "$1: build" bash -c \
    "cmake --preset $1 -DIMBRIX_WERROR=ON -DIMBRIX_TESTS=ON && cmake --build --preset $1"
  timed "$1: tests" env QT_QPA_PLATFORM=offscreen ctest --preset "$1"
}
run_tests release
timed "shards on Slurm and GNU parallel" bash tests/cluster/shards-on-slurm.sh \
  build/release/cli/imbrix-batch
timed "Debian package installed and used" bash scripts/package-test.sh
timed "fuzzing smoke run" bash scripts/fuzz.sh 20
run_tests asan
