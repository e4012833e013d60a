#!/usr/bin/env bash
# Learns the page verifier from real files that hold no picture and pictures planted in them,
# and writes finder/page_verifier_model.inc, which the build compiles in, and
# finder/training/verifier_report.md, its figures per family, held out and not. Installs the
# Debian packages whose files it reads. The same packages give the same model, byte for byte;
# it takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(libc6-armhf-cross libc6-armel-cross libstdc++6-armhf-cross libstdc++6-armel-cross
    libnewlib-arm-none-eabi xfonts-base
    console-setup-linux libstdc++6 libqt6core6)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target verifier_training

# A folder per family of background, its files in a fixed order.
sources=build/verifier_sources
rm -rf "$sources"
mkdir -p "$sources"/{arm-linux-gnueabihf,arm-linux-gnueabi,thumb-newlib,x86-64,font-columns,pcf-fonts,compressed,psf-fonts}
for abi in arm-linux-gnueabihf arm-linux-gnueabi; do
    cp -L /usr/$abi/lib/{libc.so.6,libm.so.6,libstdc++.so.6,libgcc_s.so.1} "$sources/$abi/"
done
cp /usr/lib/arm-none-eabi/newlib/thumb/v7-m/nofp/{libc_nano.a,libm.a} "$sources/thumb-newlib/"
cp -L /usr/lib/x86_64-linux-gnu/{libc.so.6,libm.so.6,libstdc++.so.6,libQt6Core.so.6} "$sources/x86-64/"
for f in /usr/share/consolefonts/*.psf.gz; do
    name=$(basename "$f" .gz)
    gzip -dc "$f" >"$sources/psf-fonts/$name"
done
cp "$sources"/psf-fonts/* "$sources/font-columns/"
for f in /usr/share/fonts/X11/misc/*.pcf.gz; do
    gzip -dc "$f" >"$sources/pcf-fonts/$(basename "$f" .gz)"
    cp "$f" "$sources/compressed/"
done

./build/finder/verifier_training "$sources" finder/page_verifier_model.inc.new \
    finder/training/verifier_report.md
mv finder/page_verifier_model.inc.new finder/page_verifier_model.inc
