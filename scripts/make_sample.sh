#!/usr/bin/env bash
# Makes docs/sample.fls, a small image to try the automatic search on: 128 KiB of random bytes
# (the same on every run), the patch's signature at offset 100000, the flash address 46 bytes
# before it, and at the page it names (32768) a picture: a frame round the screen and a
# diagonal. `./run.sh docs/sample.fls` then opens it and shows the picture at once.
set -euo pipefail
cd "$(dirname "$0")/.."

perl -e '
    srand(16);
    my $image = pack("C*", map { int(rand(256)) } 1 .. 131072);
    my $signature = pack("C*", 0x00, 0x00, 0xB5, 0xF0, 0x1C, 0x05, 0x1C, 0x0E);
    my $other = pack("C*", 0x00, 0x00, 0xB5, 0xD0, 0x1C, 0x05, 0x1C, 0x0E);
    # The page: six bands of 84 column bytes, bit 0 at the top, a set bit dark.
    my @page = (0) x 504;
    for my $band (0 .. 5) {
        for my $x (0 .. 83) {
            my $byte = 0;
            $byte |= 0x01 if $band == 0;
            $byte |= 0x80 if $band == 5;
            $byte = 0xFF if $x == 0 || $x == 83;
            for my $bit (0 .. 7) {
                my $y = 8 * $band + $bit;
                $byte |= 1 << $bit if $y == int($x * 47 / 83);
            }
            $page[84 * $band + $x] = $byte;
        }
    }
    substr($image, 32768, 504) = pack("C*", @page);
    substr($image, 100000 - 46, 4) = pack("N", 32768 + 0x200000);
    substr($image, 100000, 8) = $signature;
    for my $s ($signature, $other) {
        my $at = index($image, $s);
        die "a signature before the sample one\n" if $at >= 0 && $at < 100000;
    }
    print $image;
' > docs/sample.fls
