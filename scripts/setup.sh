#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestrow needs, and only those
# that are missing, so that a second run goes straight to the build.
set -euo pipefail

packages=(
    cmake ninja-build gcc g++ pkg-config python3
    qt6-base-dev zlib1g-dev liblzma-dev libbz2-dev liblz4-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev
    clang libclang-rt-14-dev
    clang-format
    fonts-liberation2 fonts-dejavu-core
    locales
    desktop-file-utils appstream shared-mime-info lintian libxml2-utils dpkg-dev file man-db
)

"$(dirname "$0")/install_missing.sh" "what Kestrow is built and tested with" "${packages[@]}"
