#!/usr/bin/env bash
# The run command: installs what is missing, builds and starts the editor, with a file to open
# where one is given (./run.sh docs/sample.fls).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrow
exec ./build/app/kestrow "$@"
