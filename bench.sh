#!/usr/bin/env bash
# Builds and runs the benchmarks. Each prints Google Benchmark's table, then one line a
# figure: "ratio <name> <value> goal <= <goal>".
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh
# The real pictures and files that source_scan_bench and cli_bench measure the finder on.
./scripts/finder_sources.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
for bench in search_bench load_bench codec_bench window_bench pages_bench picture_bench scan_bench source_scan_bench cli_bench; do
    ./build/bench/"$bench" "$@"
done
