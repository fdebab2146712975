#!/usr/bin/env bash
# Builds the dictionary reader's fuzz target with clang in build-fuzz/ and runs
# it from seeds written by txd::Write. Extra arguments go to libFuzzer
# (default: -runs=1000000).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DRADIO_SLIDER_TESTS=OFF -DRADIO_SLIDER_BENCH=OFF >/dev/null
cmake --build build-fuzz --target txd_fuzz txd_fuzz_seeds

seeds=build-fuzz/fuzz-seeds
corpus=build-fuzz/fuzz-corpus
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
./build-fuzz/bin/txd_fuzz_seeds "$seeds"

[ $# -gt 0 ] || set -- -runs=1000000
./build-fuzz/bin/txd_fuzz -max_len=4096 -rss_limit_mb=1024 -malloc_limit_mb=256 -print_final_stats=1 \
    "$@" "$corpus" "$seeds"
