/*
 * Draws pages as one white image, two to a row, each in the LCD colours above a two-line caption.
 * ContactSheet first turns away more pages than a PNG has rows for, then sizes the image, and for
 * each page paints the background, the black cells over it and the caption in a built-in pixel
 * face. SheetPageRect, SheetPageLimit and the sheet's size rest on the same margin and tile
 * constants, so a change of layout has to keep the three in step.
 */
#include "contact_sheet.h"

#include <QPainter>

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "lcd_colours.h"

namespace kestrow {

namespace {

constexpr int kMargin = 8;
constexpr int kColumnsOfPages = 2;
constexpr int kPageWidth = kColumns * kSheetScale;
constexpr int kPageHeight = kRows * kSheetScale;

// The captions' own small face, three pixels by five, drawn at kSheetScale: the sheet looks
// the same wherever it is made, with or without fonts.
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kCaptionLine = (kGlyphHeight + 2) * kSheetScale;
// Two lines of 14 pixels and 2 to spare make 30: after the 4-pixel gap that ContactSheet leaves
// under the page, the second line's glyphs end 28 pixels below it.
constexpr int kCaptionHeight = 2 * kCaptionLine + kSheetScale;
constexpr int kTileHeight = kPageHeight + kCaptionHeight + kMargin;

// libpng's limit on the rows of a PNG, which Qt's writer keeps: libpng refuses a taller one.
constexpr int kPngRowLimit = 1000000;

struct Glyph {
    char c;
    std::array<std::string_view, kGlyphHeight> rows;
};

// Digits, the capitals that %llX prints, and the x, # and point of the captions. A new character
// in a caption needs an entry here, or it shows as a gap.
constexpr std::array kGlyphs = {
    Glyph{'0', {"###", "#.#", "#.#", "#.#", "###"}},
    Glyph{'1', {".#.", "##.", ".#.", ".#.", "###"}},
    Glyph{'2', {"###", "..#", "###", "#..", "###"}},
    Glyph{'3', {"###", "..#", ".##", "..#", "###"}},
    Glyph{'4', {"#.#", "#.#", "###", "..#", "..#"}},
    Glyph{'5', {"###", "#..", "###", "..#", "###"}},
    Glyph{'6', {"###", "#..", "###", "#.#", "###"}},
    Glyph{'7', {"###", "..#", ".#.", ".#.", ".#."}},
    Glyph{'8', {"###", "#.#", "###", "#.#", "###"}},
    Glyph{'9', {"###", "#.#", "###", "..#", "###"}},
    Glyph{'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    Glyph{'B', {"##.", "#.#", "##.", "#.#", "##."}},
    Glyph{'C', {".##", "#..", "#..", "#..", ".##"}},
    Glyph{'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    Glyph{'E', {"###", "#..", "##.", "#..", "###"}},
    Glyph{'F', {"###", "#..", "##.", "#..", "#.."}},
    Glyph{'x', {"...", "#.#", ".#.", "#.#", "..."}},
    Glyph{'#', {"#.#", "###", "#.#", "###", "#.#"}},
    Glyph{'.', {"...", "...", "...", "...", ".#."}},
};

void DrawCaption(QPainter& painter, QPoint at, std::string_view text) {
    for (const char c : text) {
        for (const Glyph& glyph : kGlyphs) {
            if (glyph.c != c) {
                continue;
            }
            for (int y = 0; y < kGlyphHeight; ++y) {
                for (int x = 0; x < kGlyphWidth; ++x) {
                    if (glyph.rows[std::size_t(y)][std::size_t(x)] == '#') {
                        painter.fillRect(at.x() + x * kSheetScale, at.y() + y * kSheetScale,
                                         kSheetScale, kSheetScale, QColor::fromRgb(kLcdInk));
                    }
                }
            }
        }
        // Characters without a glyph advance too, which is what gives the space its width: three
        // glyph columns and a blank one, 8 pixels at scale 2.
        at.rx() += (kGlyphWidth + 1) * kSheetScale;
    }
}

}  // namespace

QRect SheetPageRect(int index) {
    return {kMargin + (index % kColumnsOfPages) * (kPageWidth + kMargin),
            kMargin + (index / kColumnsOfPages) * kTileHeight, kPageWidth, kPageHeight};
}

int SheetPageLimit() {
    // Dividing before multiplying counts whole rows only, so the height of a full sheet, kMargin +
    // rows * kTileHeight, stays within kPngRowLimit.
    return (kPngRowLimit - kMargin) / kTileHeight * kColumnsOfPages;
}

QImage ContactSheet(const std::vector<SheetPage>& pages) {
    // Compared as size_t before the narrowing to int below, which cannot lose anything once the
    // count is within an int limit.
    if (pages.size() > std::size_t(SheetPageLimit())) {
        return {};
    }
    const int count = int(pages.size());
    // Rounds up so that an odd last page gets its own row: 3 pages make 2 rows, no pages make 0.
    const int rows = (count + kColumnsOfPages - 1) / kColumnsOfPages;
    QImage sheet(kMargin + kColumnsOfPages * (kPageWidth + kMargin),
                 std::max(kMargin, kMargin + rows * kTileHeight), QImage::Format_RGB32);
    if (sheet.isNull()) {
        return sheet;
    }
    // A new QImage holds uninitialised pixels, and the margins and caption areas get no other
    // background.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < count; ++i) {
        const SheetPage& page = pages[std::size_t(i)];
        const QRect place = SheetPageRect(i);
        painter.fillRect(place, QColor::fromRgb(kLcdBackground));
        for (int cell = 1; cell <= kCellCount; ++cell) {
            if (page.cells.color(cell) == CellColor::Black) {
                const Pixel p = PixelOfCell(cell);
                painter.fillRect(place.x() + p.x * kSheetScale, place.y() + p.y * kSheetScale,
                                 kSheetScale, kSheetScale, QColor::fromRgb(kLcdInk));
            }
        }
        // The score with a point whatever the locale, which Qt's application object sets from
        // the user's: the captions' face has no comma.
        char score[32];
        const auto written =
            std::to_chars(score, score + sizeof score, page.score, std::chars_format::fixed, 2);
        // Appended, not added as temporaries, which GCC 12 at -O3 takes for an overlapping copy.
        std::string rank = "#";
        rank += std::to_string(page.rank);
        rank += ' ';
        // to_chars writes no terminating zero, so written.ptr marks the end of the text: 0.874
        // gives "0.87".
        rank.append(score, written.ptr);
        // Room for any 64-bit offset: 20 characters of decimal, a space, "0x", 16 hexadecimal
        // digits and the terminator make 40.
        char offset[48];
        std::snprintf(offset, sizeof offset, "%lld 0x%llX", static_cast<long long>(page.offset),
                      static_cast<unsigned long long>(page.offset));
        // QRect's bottom() is the last row inside the rectangle, hence the 1 added to reach the
        // first row beneath it.
        const int top = place.bottom() + 1 + 2 * kSheetScale;
        DrawCaption(painter, {place.x(), top}, rank);
        DrawCaption(painter, {place.x(), top + kCaptionLine}, offset);
    }
    return sheet;
}

}  // namespace kestrow
