#!/usr/bin/env bash
# The test command: installs what is missing, builds out of source into build/ and runs the
# whole test suite and checks the installed tree and the Debian package; then runs the suite
# again built with the address and undefined-behaviour sanitizers, and runs each fuzz target
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
./scripts/check_install.sh build

./scripts/sanitize.sh
./scripts/fuzz.sh
