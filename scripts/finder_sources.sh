#!/usr/bin/env bash
# Installs the Debian packages whose files the finder's evaluation cuts its pictures and its
# backgrounds from (finder/sources/background_sources.cpp and picture_sources.cpp name the
# packages each family reads), and only those that are missing, so that a second run does
# nothing. About 120 MiB to download. The x86-64 libraries come with scripts/setup.sh.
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
)

"$(dirname "$0")/install_missing.sh" "the finder's sources" "${packages[@]}"
