#!/usr/bin/env bash
# Installs the Debian packages whose files the finder's evaluation cuts its pictures and its
# backgrounds from (finder/sources/background_sources.cpp and picture_sources.cpp name the
# packages each family reads), and only those that are missing, so that a second run does
# nothing. About 175 MiB to download. The x86-64 libraries come with scripts/setup.sh.
# Add no package whose dependencies upgrade one already installed: an x86-64 library upgraded
# (libzstd-dev would upgrade libzstd1) changes the bytes of the families cut from it, and so
# the verifier learned from them.
set -euo pipefail

packages=(
    # 32-bit ARM code: the cross-compilers' runtime libraries, ARM (armel) and Thumb-2 (armhf)
    libc6-armhf-cross libc6-armel-cross libstdc++6-armhf-cross libgcc-s1-armhf-cross
    # Cortex-M and other bare-metal Thumb libraries
    libnewlib-arm-none-eabi
    # boot loaders and option ROMs (u-boot's builds for MIPS, PowerPC, RISC-V and x86 too)
    u-boot-qemu seabios ipxe-qemu
    # sounds: PCM and Ogg Vorbis
    alsa-utils sound-theme-freedesktop
    # firmware of small devices: ARM7, Cortex-M0/M3/M4
    nxt-firmware hackrf-firmware firmware-tomu ubertooth-firmware
    # bitmap fonts: X11 .pcf.gz (backgrounds, and text pictures in them) and console .psf.gz
    xfonts-base xfonts-75dpi console-setup-linux
    # outline fonts
    fonts-dejavu-core fonts-liberation2 fonts-freefont-ttf
    # icons and X bitmaps
    adwaita-icon-theme tango-icon-theme xbitmaps
    # photographs
    mate-backgrounds
    # binary data tables (time zones; the locale and terminal tables come with every system)
    tzdata
    # gzip-compressed manual pages (text comes from /usr/share/doc and common-licenses)
    man-db

    # Fold C, which nothing learns from (finder/sources/README.md).
    # AArch64, MIPS and PowerPC code; the data of the ARM libraries
    libc6-arm64-cross libstdc++6-arm64-cross libgcc-s1-arm64-cross
    libc6-mipsel-cross libc6-powerpc-cross
    # text in the URW fonts; operators' names in Carlito, Caladea, Cantarell, Noto Mono
    fonts-urw-base35 fonts-crosextra-carlito fonts-crosextra-caladea fonts-cantarell
    fonts-noto-mono
    # icons, photographs
    lxde-icon-theme ukui-wallpapers lomiri-wallpapers-20.04
    # bitmap fonts of 100 dpi; compiled magic and colour profiles
    xfonts-100dpi libmagic-mgc icc-profiles-free
)

"$(dirname "$0")/install_missing.sh" "the finder's sources" "${packages[@]}"
