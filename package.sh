#!/usr/bin/env bash
# Builds the Debian package kestrow_<version>_<arch>.deb in this folder. Install it with
#   sudo apt install ./kestrow_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROW_BENCH=OFF
cmake --build build-package -j "$(nproc)" --target kestrow kestrow-cli kestrow_desktop_files
(cd build-package && cpack -G DEB)
cp build-package/kestrow_*_*.deb .
ls kestrow_*_*.deb
