/*
 * Builds a test image from a seed: stretches of imitation firmware data, with small black and
 * white pictures written over them at random byte offsets. MakeCorpusImage fills the whole image
 * first and plants afterwards, so a picture replaces background, and it returns the exact bytes
 * and place of each one. The fill functions write straight into a span, while the drawing
 * functions paint a CellGrid that EncodePageBytes turns into bytes. One generator is passed by
 * reference through all of them, so a draw added, removed or moved changes what follows it for the
 * same seed.
 */
#include "page_corpus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bitmap_import.h"
#include "drawing.h"
#include "grey_conversion.h"
#include "picture_operations.h"

namespace kestrow::corpus {

namespace {

// Both ends can come up, and low must not exceed high. The standard leaves the distribution's
// algorithm to the library, so another standard library may give other numbers for the same seed.
int Between(Seeded& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool Chance(Seeded& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

Pixel AnyPixel(Seeded& random) {
    // Braces fix the order of the two draws, x before y; plain function arguments would leave it
    // open.
    return {Between(random, 0, kColumns - 1), Between(random, 0, kRows - 1)};
}

// Writes the low byte first and moves at past what it wrote: 0x2310 becomes 10 23. At the end of
// the span the rest of the value is dropped, so callers can loop until at reaches the size without
// checking for room.
void PutHalfword(std::span<std::uint8_t> bytes, std::size_t& at, unsigned value) {
    for (int i = 0; i < 2 && at < bytes.size(); ++i) {
        bytes[at++] = std::uint8_t(value >> (8 * i));
    }
}

void PutWord(std::span<std::uint8_t> bytes, std::size_t& at, std::uint32_t value) {
    // Low half first makes the whole word little-endian: 0xE1A00001 becomes 01 00 A0 E1.
    PutHalfword(bytes, at, value & 0xFFFFu);
    PutHalfword(bytes, at, value >> 16);
}

// Thumb and ARM instructions in the proportions of compiled code: loads, stores, moves,
// compares, branches and calls with their register and offset fields.
void FillCode(std::span<std::uint8_t> bytes, Seeded& random) {
    for (std::size_t at = 0; at < bytes.size();) {
        // These four fields are drawn for every instruction, used or not, and before the kind is
        // chosen.
        const unsigned r = unsigned(Between(random, 0, 7));
        const unsigned s = unsigned(Between(random, 0, 7));
        const unsigned small = unsigned(Between(random, 0, 31));
        const unsigned byte = unsigned(Between(random, 0, 255));
        switch (Between(random, 0, 11)) {
            case 0:
                // With r = 3 and byte = 0x10 this is 0x2310, movs r3, #16.
                PutHalfword(bytes, at, 0x2000u | r << 8 | byte);  // movs
                break;
            case 1:
                // The offset field counts words: small = 2, s = 1, r = 0 gives 0x6888, ldr r0,
                // [r1, #8].
                PutHalfword(bytes, at, 0x6800u | small << 6 | s << 3 | r);  // ldr
                break;
            case 2:
                PutHalfword(bytes, at, 0x6000u | small << 6 | s << 3 | r);  // str
                break;
            case 3:
                PutHalfword(bytes, at, 0x4600u | byte);  // mov high registers
                break;
            case 4:
                PutHalfword(bytes, at, 0xB500u | (byte & 0xF0u));  // push
                // The mask leaves only r4 to r7 in the register list; the base value already holds
                // the bit for lr, and the one for pop the bit for pc.
                break;
            case 5:
                PutHalfword(bytes, at, 0xBD00u | (byte & 0xF0u));  // pop
                break;
            case 6:
                // A Thumb call is a pair of halfwords, each with 11 bits of the offset, so the two
                // must stay next to each other.
                PutHalfword(bytes, at, 0xF000u | unsigned(Between(random, 0, 0x7FF)));  // bl
                PutHalfword(bytes, at, 0xF800u | unsigned(Between(random, 0, 0x7FF)));
                break;
            case 7:
                // A conditional branch. Conditions stop at 13 because 14 and 15 encode an
                // undefined instruction and a supervisor call.
                PutHalfword(bytes, at, 0xD000u | unsigned(Between(random, 0, 13)) << 8 | byte);
                break;
            case 8:
                PutHalfword(bytes, at, 0x2800u | r << 8 | byte);  // cmp
                break;
            case 9:
                PutHalfword(bytes, at, 0x1C00u | small << 6 | s << 3 | r);  // adds
                break;
            case 10:
                // An ARM load relative to pc with a 12-bit offset. It takes four bytes and follows
                // the Thumb halfwords directly, so it may start at an offset that is not a
                // multiple of 4.
                PutWord(bytes, at, 0xE59F0000u | r << 12 | unsigned(Between(random, 0, 0xFFF)));
                break;
            default:
                PutWord(bytes, at, 0xE1A00000u | r << 12 | s);  // mov
                break;
        }
    }
}

void FillStrings(std::span<std::uint8_t> bytes, Seeded& random) {
    static constexpr std::array<std::string_view, 24> kWords = {
        "Phone",    "menu",   "Settings", "Call",     "Messages", "Contacts", "error",  "memory",
        "network",  "Ready",  "SIM",      "PIN",      "Enter",    "code",     "Select", "Back",
        "%d items", "0x%08X", "Battery",  "charging", "Alarm",    "Clock",    "Games",  "Profile"};
    for (std::size_t at = 0; at < bytes.size();) {
        const int words = Between(random, 1, 5);
        for (int w = 0; w < words && at < bytes.size(); ++w) {
            const std::string_view word = kWords[std::size_t(Between(random, 0, 23))];
            for (const char c : word) {
                if (at < bytes.size()) {
                    bytes[at++] = std::uint8_t(c);
                }
            }
            if (w + 1 < words && at < bytes.size()) {
                bytes[at++] = ' ';
            }
        }
        // The body runs before the test, so a string with room left gets at least one zero: 5
        // bytes are padded to 8, and 8 bytes to 12. Alignment counts from the start of the span,
        // not of the image.
        do {
            if (at < bytes.size()) {
                bytes[at++] = 0;
            }
        } while (at % 4 != 0 && at < bytes.size());
    }
}

// Width and step are drawn once and hold for the whole span. Only the low bytes of value are
// written, so narrow counters wrap: width 1 with step 16 repeats every 16 bytes.
void FillCounters(std::span<std::uint8_t> bytes, Seeded& random) {
    const int width = std::array{1, 2, 4}[std::size_t(Between(random, 0, 2))];
    const std::uint32_t step = std::uint32_t(Between(random, 1, 16));
    std::uint32_t value = std::uint32_t(random());
    for (std::size_t at = 0; at < bytes.size(); value += step) {
        for (int i = 0; i < width && at < bytes.size(); ++i) {
            bytes[at++] = std::uint8_t(value >> (8 * i));
        }
    }
}

void FillTables(std::span<std::uint8_t> bytes, Seeded& random) {
    // All three parameters are drawn whichever kind is chosen, though each kind uses only some of
    // them.
    const int kind = Between(random, 0, 2);
    const std::uint32_t base = std::uint32_t(random()) & 0x00FFFFF0u;
    const int period = Between(random, 64, 1024);
    for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
        if (kind == 0) {  // a sine wave of bytes
            // The bytes stay within 1 to 255: with period 64, entry 16 is 255 and entry 48 is 1.
            bytes[at++] = std::uint8_t(
                128 + std::lround(127 * std::sin(2 * std::numbers::pi * double(i) / period)));
        } else if (kind == 1) {  // the CRC-32 table
            // Each entry is worked out from its index, one shift for each of its 8 bits; entry 1
            // is 0x77073096. The table starts again after 256 entries, or 1024 bytes.
            std::uint32_t crc = std::uint32_t(i % 256);
            for (int k = 0; k < 8; ++k) {
                crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
            }
            PutWord(bytes, at, crc);
        } else {  // pointers into a block of functions
            // The random part makes neighbours rise unevenly: base 0x1000, entry 2 and a draw of 3
            // give 0x1000 + 8 + 0xC0 = 0x10C8.
            PutWord(bytes, at,
                    base + std::uint32_t(i) * 4 + std::uint32_t(Between(random, 0, 3)) * 0x40);
        }
    }
}

// A glyph of a small font, width columns by height rows: two or three strokes between the
// corners and middles of its box.
std::vector<Pixel> GlyphPixels(Pixel at, int width, int height, Seeded& random) {
    const auto point = [&] {
        // Draws 0, 1 and 2 pick the near edge, the middle and the far edge: a width of 5 gives
        // offsets 0, 2 and 4. Halves round down, so a height of 8 has its middle at 3.
        return Pixel{at.x + (width - 1) * Between(random, 0, 2) / 2,
                     at.y + (height - 1) * Between(random, 0, 2) / 2};
    };
    std::vector<Pixel> pixels;
    for (int stroke = Between(random, 2, 3); stroke > 0; --stroke) {
        const auto line = LinePixels(point(), point());
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    return pixels;
}

// A table of glyphs in column bytes, as firmware keeps its fonts: every glyph eight rows high,
// one byte a column, glyph after glyph.
void FillFont(std::span<std::uint8_t> bytes, Seeded& random) {
    const int width = Between(random, 5, 8);
    const int height = Between(random, 5, 8);
    // One size and one top row serve the whole font, and top + height never exceeds 8, which keeps
    // each glyph within its single byte per column.
    const int top = Between(random, 0, 8 - height);
    for (std::size_t at = 0; at < bytes.size();) {
        CellGrid glyph;
        // Drawing one column narrower than the cell leaves the last column blank as the gap
        // between glyphs.
        Paint(glyph, GlyphPixels({0, top}, width - 1, height, random), CellColor::Black);
        const PageBytes page = EncodePageBytes(glyph);
        for (int x = 0; x < width && at < bytes.size(); ++x) {
            // Takes the first bytes of the encoded page as the leftmost columns of the top eight
            // rows, so the font depends on that byte order in EncodePageBytes.
            bytes[at++] = page[std::size_t(x)];
        }
    }
}

void DrawStrokes(CellGrid& cells, Seeded& random) {
    for (int n = Between(random, 2, 6); n > 0; --n) {
        const Pixel a = AnyPixel(random);
        const Pixel b = AnyPixel(random);
        Paint(cells, LinePixels(a, b), CellColor::Black);
        // Repeating the line one column right and one row down thickens it. The copies can reach
        // column kColumns or row kRows, so Paint has to accept pixels just outside the grid.
        if (Chance(random, 0.3)) {
            Paint(cells, LinePixels({a.x + 1, a.y}, {b.x + 1, b.y}), CellColor::Black);
            Paint(cells, LinePixels({a.x, a.y + 1}, {b.x, b.y + 1}), CellColor::Black);
        }
    }
}

void DrawText(CellGrid& cells, Seeded& random) {
    const int width = Between(random, 3, 5);
    const int height = Between(random, 5, 7);
    const int lines = Between(random, 1, 3);
    // The range leaves room for every line with its two-row gap: three lines of height 7 take 27
    // rows, so y is at most kRows - 27.
    int y = Between(random, 0, kRows - lines * (height + 2));
    for (int line = 0; line < lines; ++line, y += height + 2) {
        int x = Between(random, 0, 20);
        for (int glyphs = Between(random, 3, 12); glyphs > 0 && x + width < kColumns; --glyphs) {
            Paint(cells, GlyphPixels({x, y}, width, height, random), CellColor::Black);
            // A glyph is followed by one blank column, or sometimes by a word space as well: at
            // width 4 the next starts 5 or 9 columns on.
            x += width + 1 + (Chance(random, 0.15) ? width : 0);
        }
    }
    if (Chance(random, 0.3)) {
        Paint(cells, RectanglePixels({0, 0}, {kColumns - 1, kRows - 1}), CellColor::Black);
    }
}

void DrawShapes(CellGrid& cells, Seeded& random) {
    for (int n = Between(random, 1, 4); n > 0; --n) {
        const Pixel a = AnyPixel(random);
        const Pixel b = AnyPixel(random);
        switch (Between(random, 0, 3)) {
            case 0:
                Paint(cells, RectanglePixels(a, b), CellColor::Black);
                break;
            case 1:
                Paint(cells, FilledRectanglePixels(a, b), CellColor::Black);
                break;
            case 2:
                Paint(cells, EllipsePixels(a, b), CellColor::Black);
                break;
            default:
                Paint(cells, EllipsePixels(a, b), CellColor::Black);
                // Fills from the middle of the box, which is the same whichever way round the
                // corners were drawn: (30, 8) and (10, 20) give (20, 14).
                FloodFill(cells, {(a.x + b.x) / 2, (a.y + b.y) / 2}, CellColor::Black);
                break;
        }
    }
}

// Grey shading: a few soft round blobs over a slope of grey.
class Shading : public Picture {
  public:
    // Members are initialized in the order of their declaration, so reordering slopeX_, slopeY_
    // and base_ would change which draw each one gets.
    explicit Shading(Seeded& random)
        : slopeX_(std::uniform_real_distribution<double>(-3, 3)(random)),
          slopeY_(std::uniform_real_distribution<double>(-3, 3)(random)),
          base_(Between(random, 60, 200)) {
        for (int n = Between(random, 0, 3); n > 0; --n) {
            blobs_.push_back({double(Between(random, 0, kColumns)),
                              double(Between(random, 0, kRows)), double(Between(random, 6, 24)),
                              double(Between(random, -160, 160))});
        }
    }

    int width() const override { return kColumns; }
    int height() const override { return kRows; }
    std::uint32_t rgbAt(int x, int y) const override {
        // The slope is measured from the centre, where base_ is the grey: base 100 with slopeX_ 2
        // is 120 ten columns to the right.
        double grey = base_ + slopeX_ * (x - kColumns / 2) + slopeY_ * (y - kRows / 2);
        for (const Blob& b : blobs_) {
            const double d2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
            // A blob has its full depth at its centre and about 37% of it at distance radius; a
            // negative depth darkens.
            grey += b.depth * std::exp(-d2 / (b.radius * b.radius));
        }
        // Slope and blobs can leave the range of a byte, so 100 + 160 is held at 255. The bounds
        // are long because lround returns long and clamp takes one type.
        const auto level = std::uint32_t(std::clamp(std::lround(grey), 0L, 255L));
        // Copies the level into all three colour bytes: 0x80 becomes 0x808080.
        return level * 0x010101u;
    }

  private:
    struct Blob {
        double x, y, radius, depth;
    };
    double slopeX_, slopeY_;
    int base_;
    std::vector<Blob> blobs_;
};

void DrawDithered(CellGrid& cells, Seeded& random) {
    constexpr std::array kMethods = {Conversion::FloydSteinberg, Conversion::Atkinson,
                                     Conversion::OrderedBayer8};
    ConversionOptions options;
    options.method = kMethods[std::size_t(Between(random, 0, 2))];
    // The temporary Shading lives until the call returns, and draws its own parameters after the
    // method was drawn.
    ConvertPicture(cells, Shading(random), options);
}

}  // namespace

// Overwrites the whole span, which may have any length. The two paddings take nothing from the
// generator, the other kinds do.
void FillBackground(std::span<std::uint8_t> bytes, Background kind, Seeded& random) {
    switch (kind) {
        case Background::ZeroPadding:
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0x00});
            break;
        case Background::OnePadding:
            std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
            break;
        case Background::Random:
            std::generate(bytes.begin(), bytes.end(), [&] { return std::uint8_t(random()); });
            break;
        case Background::Code:
            FillCode(bytes, random);
            break;
        case Background::Strings:
            FillStrings(bytes, random);
            break;
        case Background::Counters:
            FillCounters(bytes, random);
            break;
        case Background::Tables:
            FillTables(bytes, random);
            break;
        case Background::Font:
            FillFont(bytes, random);
            break;
    }
}

CellGrid DrawPicture(Drawing kind, Seeded& random) {
    CellGrid cells;
    // The drawings mostly just add black, so the white ground is laid first and the result does
    // not rest on what a new CellGrid holds.
    Paint(cells, FilledRectanglePixels({0, 0}, {kColumns - 1, kRows - 1}), CellColor::White);
    switch (kind) {
        case Drawing::Strokes:
            DrawStrokes(cells, random);
            break;
        case Drawing::Text:
            DrawText(cells, random);
            break;
        case Drawing::Shapes:
            DrawShapes(cells, random);
            break;
        case Drawing::Dithered:
            DrawDithered(cells, random);
            break;
    }
    return cells;
}

// Every frame is moved from the first one, not from the one before: a step of (2, -1) puts frame 3
// at (6, -3). A step of (0, 0) can come up and gives equal frames. Both steps are drawn even for a
// single frame.
std::vector<CellGrid> DrawFrames(Drawing kind, int count, Seeded& random) {
    const CellGrid first = DrawPicture(kind, random);
    const int dx = Between(random, -3, 3);
    const int dy = Between(random, -2, 2);
    std::vector<CellGrid> frames;
    for (int i = 0; i < count; ++i) {
        CellGrid frame = first;
        Shift(frame, dx * i, dy * i);
        frames.push_back(frame);
    }
    return frames;
}

// Does not check bounds: offset must be at least 0 and leave a whole page before the end of the
// image.
void Plant(std::span<std::uint8_t> image, std::int64_t offset, const PageBytes& page) {
    std::copy(page.begin(), page.end(), image.begin() + std::ptrdiff_t(offset));
}

// The count pictures is of runs, so the result can list more pages than that. It can also hold
// fewer runs, when the tries give out or a run does not fit.
CorpusImage MakeCorpusImage(std::size_t size, int pictures, std::uint64_t seed) {
    Seeded random(seed);
    CorpusImage image;
    image.bytes.resize(size);
    // Stretches of 2 to 64 KiB of one kind each.
    for (std::size_t at = 0; at < size;) {
        // The last stretch is cut to what is left, so it may be shorter than 2 KiB.
        const std::size_t length =
            std::min(size - at, std::size_t(Between(random, 2 << 10, 64 << 10)));
        const Background kind =
            kBackgrounds[std::size_t(Between(random, 0, kBackgrounds.size() - 1))].kind;
        FillBackground(std::span(image.bytes).subspan(at, length), kind, random);
        at += length;
    }
    // Each picture, or run of frames, keeps at least a page clear of every other.
    std::vector<std::pair<std::int64_t, std::int64_t>> taken;
    for (int planted = 0, tries = 0; planted < pictures && tries < 100 * pictures; ++tries) {
        const Drawing drawing =
            kDrawings[std::size_t(Between(random, 0, kDrawings.size() - 1))].kind;
        const int frames = Chance(random, 0.2) ? Between(random, 2, 4) : 1;
        const std::int64_t length = std::int64_t(frames) * kPageBytes;
        // Keeps the upper bound of the offset's distribution from going below 0.
        if (std::int64_t(size) < length) {
            break;
        }
        const std::int64_t offset =
            std::uniform_int_distribution<std::int64_t>(0, std::int64_t(size) - length)(random);
        // For a page of 500 bytes, a run at 1000 to 1500 bars a single page from offsets 1 to
        // 1999, while 0 and 2000 pass.
        const bool clear = std::none_of(taken.begin(), taken.end(), [&](const auto& t) {
            return offset < t.second + kPageBytes && t.first < offset + length + kPageBytes;
        });
        if (!clear) {
            continue;
        }
        taken.emplace_back(offset, offset + length);
        // Drawn once for the run, so that its frames are all inverted or all plain.
        const bool inverted = Chance(random, 0.25);
        auto cells = DrawFrames(drawing, frames, random);
        for (int i = 0; i < frames; ++i) {
            if (inverted) {
                Invert(cells[std::size_t(i)]);
            }
            // Encoded after the inversion, so the recorded page is byte for byte what Plant
            // writes.
            const PageBytes page = EncodePageBytes(cells[std::size_t(i)]);
            image.pictures.push_back({offset + i * kPageBytes, drawing, inverted, page});
            Plant(image.bytes, offset + i * kPageBytes, page);
        }
        planted += 1;
    }
    // Runs were planted in random order. No two pages share an offset, so the sort has only one
    // possible result.
    std::sort(image.pictures.begin(), image.pictures.end(),
              [](const PlantedPicture& a, const PlantedPicture& b) { return a.offset < b.offset; });
    return image;
}

}  // namespace kestrow::corpus
