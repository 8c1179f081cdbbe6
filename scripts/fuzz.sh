#!/usr/bin/env bash
# Builds the libFuzzer targets with clang against a coverage-instrumented libjpeg-turbo built
# from Debian's source package, then runs each target.
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 20; CI runs a short smoke)
# New inputs go to build/fuzz/corpus/<target>; the committed seeds stay in tests/fuzz/seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
work=$PWD/build/fuzz
bash scripts/install-deps.sh --tests

mkdir -p "$work"
[[ -f $work/ljt-src/CMakeLists.txt ]] || bash scripts/debian-source.sh libjpeg-turbo "$work/ljt-src"
if [[ ! -f $work/ljt/lib/libjpeg.a ]]; then
  cmake -S "$work/ljt-src" -B "$work/ljt-build" -G Ninja -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$work/ljt" -DCMAKE_INSTALL_LIBDIR="$work/ljt/lib" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer" \
    -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 -DWITH_SIMD=0 >/dev/null
  cmake --build "$work/ljt-build" --target install >/dev/null
fi
cmake -S . -B "$work/imbrix" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMBRIX_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_MAP_IMPORTED_CONFIG_RELWITHDEBINFO=Release \
  -DJPEG_INCLUDE_DIR="$work/ljt/include" -DJPEG_LIBRARY_RELEASE="$work/ljt/lib/libjpeg.a" >/dev/null
cmake --build "$work/imbrix" >/dev/null

# One target a core: a fuzzer runs in one thread. Each target's lines are printed when it ends.
fuzz() {
  local target=$1 log=$work/$1.log
  mkdir -p "$work/corpus/$target" "$work/artifacts"
  local status=0
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt "$work/imbrix/tests/fuzz/$target" \
    -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=10 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
    "$work/corpus/$target" "tests/fuzz/seeds/$target" >"$log" 2>&1 || status=1
  {
    echo "== $target, $seconds s"
    if ((status)); then grep -E -A30 '==[0-9]+==ERROR|SUMMARY|deadly signal' "$log" | head -n 60; fi
    grep -E '^#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$log" | tr '\n' ' '
    echo
  } >"$log.summary"
  return $status
}
status=0
targets=(${FUZZ_TARGETS:-FuzzPipeline FuzzProfile FuzzVersionBlock FuzzCommandLine FuzzPng FuzzWebP FuzzHeif})
cores=$(nproc)
for ((i = 0; i < ${#targets[@]}; i += cores)); do
  pids=()
  for target in "${targets[@]:i:cores}"; do
    fuzz "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  for target in "${targets[@]:i:cores}"; do cat "$work/$target.log.summary"; done
done
exit $status
