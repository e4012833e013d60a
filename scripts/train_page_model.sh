#!/usr/bin/env bash
# Learns the page scanner's picture model from the project's own pictures and writes the
# table that core/page_model.cpp includes. Run it after changing the model or the corpus's
# drawings, and commit the table with the change.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target page_model_training
./build/tools/page_model_training > core/page_model_table.inc.new
mv core/page_model_table.inc.new core/page_model_table.inc
