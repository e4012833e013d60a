#include "font_glyphs.h"

#include <cstring>

namespace kestrow::sources {

namespace {

std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at, bool bigEndian,
                     const std::string& path) {
    if (at + 4 > bytes.size()) {
        throw SourceFormatError(
            path, "font header at " + std::to_string(at) + " lies past the end of the file");
    }
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v |= std::uint32_t(bytes[at + i]) << (bigEndian ? 8 * (3 - i) : 8 * i);
    }
    return v;
}

}  // namespace

// A PCF file: "\1fcp", a count of tables, and a table of contents of (type, format, size,
// offset), each a little-endian int32. The bitmap table (type 1 << 3) starts with its format
// (little-endian); the rest is in the byte order that format bit 1 << 2 gives: the glyph
// count, one offset per glyph, the four sizes of the data for row paddings of 1, 2, 4 and 8
// bytes, then the data for the padding that format bits 0-1 choose.
Bytes PcfBitmaps(std::span<const std::uint8_t> pcf, const std::string& path) {
    if (pcf.size() < 8 || std::memcmp(pcf.data(), "\1fcp", 4) != 0) {
        throw SourceFormatError(path, "not a PCF font");
    }
    const std::uint32_t tables = Read32(pcf, 4, false, path);
    for (std::uint32_t t = 0; t < tables; ++t) {
        const std::size_t entry = 8 + 16 * std::size_t(t);
        if (Read32(pcf, entry, false, path) != 1u << 3) {
            continue;
        }
        const std::size_t at = Read32(pcf, entry + 12, false, path);
        const std::uint32_t format = Read32(pcf, at, false, path);
        const bool big = (format & (1u << 2)) != 0;
        const std::uint32_t glyphs = Read32(pcf, at + 4, big, path);
        const std::size_t sizes = at + 8 + 4 * std::size_t(glyphs);
        const std::uint32_t size = Read32(pcf, sizes + 4 * (format & 3u), big, path);
        const std::size_t data = sizes + 16;
        if (data > pcf.size() || size > pcf.size() - data) {
            throw SourceFormatError(path, "PCF bitmap data runs past the end");
        }
        return Bytes(pcf.begin() + long(data), pcf.begin() + long(data + size));
    }
    throw SourceFormatError(path, "PCF font without a bitmap table");
}

// PSF 1: 0x36 0x04, a mode byte (bit 0: 512 glyphs), the glyph height; glyphs 8 wide from
// byte 4. PSF 2: 0x72 0xB5 0x4A 0x86, then little-endian int32s: version, header size,
// flags, glyph count, bytes per glyph, height, width; glyphs from the header size on.
PsfFont ReadPsf(std::span<const std::uint8_t> psf, const std::string& path) {
    PsfFont font;
    std::size_t start = 0;
    if (psf.size() >= 4 && psf[0] == 0x36 && psf[1] == 0x04) {
        font.width = 8;
        font.height = psf[3];
        font.glyphs = (psf[2] & 1) ? 512 : 256;
        start = 4;
    } else if (psf.size() >= 32 && std::memcmp(psf.data(), "\x72\xB5\x4A\x86", 4) == 0) {
        start = Read32(psf, 8, false, path);
        font.glyphs = int(Read32(psf, 16, false, path));
        font.height = int(Read32(psf, 24, false, path));
        font.width = int(Read32(psf, 28, false, path));
    } else {
        throw SourceFormatError(path, "not a PSF console font");
    }
    if (font.width <= 0 || font.width > 64 || font.height <= 0 || font.height > 64 ||
        font.glyphs <= 0 || font.glyphs > 65536) {
        throw SourceFormatError(path, "PSF glyphs of an unlikely size");
    }
    const std::size_t size =
        std::size_t(font.glyphs) * std::size_t(font.height) * std::size_t((font.width + 7) / 8);
    if (start > psf.size() || size > psf.size() - start) {
        throw SourceFormatError(path, "PSF glyphs run past the end");
    }
    font.bitmaps.assign(psf.begin() + long(start), psf.begin() + long(start + size));
    return font;
}

Bytes ColumnGlyphs(const PsfFont& font, bool proportional) {
    Bytes out;
    const int rowBytes = (font.width + 7) / 8;
    const int bands = (font.height + 7) / 8;
    const std::size_t glyphBytes = std::size_t(font.height) * std::size_t(rowBytes);
    for (int g = 0; g < font.glyphs; ++g) {
        const std::uint8_t* glyph = font.bitmaps.data() + std::size_t(g) * glyphBytes;
        const auto ink = [&](int x, int y) {
            return (glyph[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
        };
        int left = 0;
        int right = font.width - 1;
        if (proportional) {
            const auto blank = [&](int x) {
                for (int y = 0; y < font.height; ++y) {
                    if (ink(x, y)) {
                        return false;
                    }
                }
                return true;
            };
            while (left < right && blank(left)) {
                ++left;
            }
            while (right > left && blank(right)) {
                --right;
            }
            right = std::min(right + 1, font.width - 1);  // one column of space after it
        }
        for (int b = 0; b < bands; ++b) {
            for (int x = left; x <= right; ++x) {
                std::uint8_t column = 0;
                for (int r = 0; r < 8 && 8 * b + r < font.height; ++r) {
                    column = std::uint8_t(column | ink(x, 8 * b + r) << r);
                }
                out.push_back(column);
            }
        }
    }
    return out;
}

}  // namespace kestrow::sources
