#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "source_files.h"

// The glyph data of bitmap fonts, as fonts store it and as the firmware of small screens
// stores it.
namespace kestrow::sources {

// The bitmap table of a PCF font (an X11 .pcf, already gunzipped): every glyph's rows, one
// after another, as the font's own padding and bit order leave them. Throws SourceFormatError.
Bytes PcfBitmaps(std::span<const std::uint8_t> pcf, const std::string& path);

// A console font (PSF 1 or 2, already gunzipped): glyphs of width x height pixels, each row
// in (width + 7) / 8 bytes, the leftmost pixel in the highest bit.
struct PsfFont {
    int width = 0;
    int height = 0;
    int glyphs = 0;
    Bytes bitmaps;  // glyphs * height * ((width + 7) / 8) bytes
};

// Throws SourceFormatError.
PsfFont ReadPsf(std::span<const std::uint8_t> psf, const std::string& path);

// The font's glyphs as a small screen's firmware keeps them: each glyph a band of column
// bytes (bit 0 the top row) per 8 rows, band after band, glyph after glyph. proportional
// drops a glyph's blank columns but one, as a font of variable width does.
Bytes ColumnGlyphs(const PsfFont& font, bool proportional);

}  // namespace kestrow::sources
