#!/usr/bin/env bash
# Learns the page verifier from the finder's real sources, pictures planted in real background
# bytes and real files that hold no picture, and writes finder/page_verifier_model.inc, which
# the build compiles in, and finder/training/verifier_report.md, its figures per family held
# out. Installs the Debian packages whose files it reads (scripts/finder_sources.sh). The same
# packages give the same model, byte for byte; it takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/finder_sources.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target verifier_training
./build/finder/evaluation/verifier_training finder/page_verifier_model.inc.new \
    finder/training/verifier_report.md.new
mv finder/page_verifier_model.inc.new finder/page_verifier_model.inc
mv finder/training/verifier_report.md.new finder/training/verifier_report.md
