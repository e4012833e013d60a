#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "cell_grid.h"
#include "page_codec.h"

// Images of the project's own making for the page scanner's tests, benchmarks and training:
// the kinds of bytes that fill firmware, with pictures drawn by Kestrow's drawing code planted
// at offsets aligned to nothing. Everything is decided by a seed.
namespace kestrow::corpus {

using Seeded = std::mt19937_64;

// What firmware holds where it holds no picture.
enum class Background {
    ZeroPadding,  // 0x00
    OnePadding,   // 0xFF
    Random,       // compressed or encrypted data
    Code,         // 16-bit and 32-bit machine instructions
    Strings,      // text in ASCII, ended by NUL
    Counters,     // counting numbers of 8, 16 and 32 bits
    Tables,       // a sine wave, CRC words, pointers
    Font,         // glyphs of 8 rows, one column byte after another
};

struct BackgroundKind {
    Background kind;
    std::string_view name;
};

inline constexpr std::array kBackgrounds = {
    BackgroundKind{Background::ZeroPadding, "zero padding"},
    BackgroundKind{Background::OnePadding, "0xFF padding"},
    BackgroundKind{Background::Random, "random"},
    BackgroundKind{Background::Code, "code"},
    BackgroundKind{Background::Strings, "strings"},
    BackgroundKind{Background::Counters, "counters"},
    BackgroundKind{Background::Tables, "tables"},
    BackgroundKind{Background::Font, "font"},
};

// What a picture shows.
enum class Drawing {
    Strokes,   // lines, some of them thick
    Text,      // lines of small glyphs, some in a frame
    Shapes,    // rectangles and ellipses, outlined, filled or flood-filled
    Dithered,  // grey shading by error diffusion or an ordered matrix
};

struct DrawingKind {
    Drawing kind;
    std::string_view name;
};

inline constexpr std::array kDrawings = {
    DrawingKind{Drawing::Strokes, "strokes"},
    DrawingKind{Drawing::Text, "text"},
    DrawingKind{Drawing::Shapes, "shapes"},
    DrawingKind{Drawing::Dithered, "dithered"},
};

void FillBackground(std::span<std::uint8_t> bytes, Background kind, Seeded& random);

// A picture in black on white.
CellGrid DrawPicture(Drawing kind, Seeded& random);

// The frames of a short animation: one picture whose drawing moves a little from frame to
// frame.
std::vector<CellGrid> DrawFrames(Drawing kind, int count, Seeded& random);

struct PlantedPicture {
    std::int64_t offset;
    Drawing drawing;
    bool inverted;
    PageBytes page;
};

struct CorpusImage {
    std::vector<std::uint8_t> bytes;
    std::vector<PlantedPicture> pictures;  // in increasing offset order
};

// An image of size bytes: stretches of every background kind, with about pictures pictures
// planted at unaligned offsets, some inverted and some as runs of animation frames one page
// after another.
CorpusImage MakeCorpusImage(std::size_t size, int pictures, std::uint64_t seed);

// Writes a page's bytes over the image at offset.
void Plant(std::span<std::uint8_t> image, std::int64_t offset, const PageBytes& page);

}  // namespace kestrow::corpus
