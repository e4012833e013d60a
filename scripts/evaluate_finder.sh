#!/usr/bin/env bash
# Installs the finder's real sources, builds, and measures the finder on them: a table of
# near / exact / first per family and false candidates per MiB of picture-free files. The
# same options give the same images on every machine with the same packages, e.g.
#   scripts/evaluate_finder.sh                      every family, seed 1
#   scripts/evaluate_finder.sh --fold B --trained-on A --images 4
# Options go to build/finder/evaluation/evaluate_finder (--fold, --trained-on, --seed,
# --images, --false-mib, --threads, --misses).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
./scripts/finder_sources.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target evaluate_finder
QT_QPA_PLATFORM=offscreen ./build/finder/evaluation/evaluate_finder "$@"
