#!/usr/bin/env bash
# Installs those of the Debian packages named that are missing, and nothing when none is, so
# that a second run does nothing; through sudo when not run as root.
# Usage: install_missing.sh WHAT PACKAGE...   (WHAT names them in the line that is printed)
set -euo pipefail

what=$1
shift

missing=()
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing $what: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
