#!/usr/bin/env bash
# Learns the page scanner's models from the project's own images and writes finder/page_model.bin,
# which the build compiles in. Run it after changing the model's slots or the corpus, and
# commit the file with the change. The four parts learn side by side, each on one core and
# about 1 GiB of memory; it takes some twenty minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target page_model_training
parts=()
for part in 0 1 2 3; do
    parts+=("build/page_model.part$part")
    ./build/finder/training/page_model_training "$part" "build/page_model.part$part" \
        2>"build/page_model.part$part.log" &
done
for part in 0 1 2 3; do
    wait -n || { echo "a part of the training failed: see build/page_model.part*.log" >&2; exit 1; }
done
./build/finder/training/page_model_training --average finder/page_model.bin.new "${parts[@]}"
mv finder/page_model.bin.new finder/page_model.bin
