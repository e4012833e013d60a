#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestrow needs, and only those
# that are missing, so that a second run goes straight to the build.
set -euo pipefail

packages=(
    cmake ninja-build gcc g++ pkg-config python3
    qt6-base-dev zlib1g-dev liblzma-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev
    clang libclang-rt-14-dev
    clang-format
    fonts-liberation2
    desktop-file-utils appstream shared-mime-info lintian libxml2-utils dpkg-dev file man-db
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
