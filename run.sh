#!/usr/bin/env bash
# The run command: installs what is missing, builds and starts the editor.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrow
exec ./build/app/kestrow
