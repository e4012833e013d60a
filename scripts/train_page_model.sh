#!/usr/bin/env bash
# Learns the page scanner's models from the project's own images and writes core/page_model.bin,
# which the build compiles in. Run it after changing the model's slots or the corpus, and
# commit the file with the change. It takes some minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target page_model_training
./build/tools/page_model_training core/page_model.bin.new
mv core/page_model.bin.new core/page_model.bin
