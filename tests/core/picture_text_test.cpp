/*
 * Pins the text forms in which a picture is exported, as a C array of page bytes and as an XBM
 * image, and the identifier made from a file's base name. The two exports order their bits
 * differently: page bytes run down a column, XBM bytes run along a row.
 */
#include "picture_text.h"

#include <gtest/gtest.h>

#include "page_codec.h"

namespace kestrow {
namespace {

TEST(CIdentifier, KeepsOnlyWhatAnIdentifierMayHold) {
    struct Case {
        const char* name;
        const char* baseName;
        const char* identifier;
    };
    // A run of characters that do not fit becomes one underscore, and keywords are looked up after
    // that: "for!" is already "for_" and gets no suffix. The first non-ASCII literal is split
    // because \xbc followed by "be" would be read as one longer escape.
    const Case cases[] = {
        {"plain", "logo", "logo"},
        {"blank and dash", "my logo-2", "my_logo_2"},
        {"leading digit", "3310", "_3310"},
        {"letters outside ASCII, one underscore a run",
         "\xc3\xbc"
         "ber-\xc3\x9f",
         "_ber_"},
        {"a run between letters", "\xc3\xa9t\xc3\xa9", "_t_"},
        {"an underscore of the name's own stays", "a_-b", "a__b"},
        {"empty", "", "picture"},
        {"C keyword", "int", "int_picture"},
        {"C keyword static", "static", "static_picture"},
        {"C++ keyword", "class", "class_picture"},
        {"C keyword with an underscore", "_Bool", "_Bool_picture"},
        {"keyword made by the rule", "for!", "for_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CIdentifier(c.baseName), c.identifier);
    }
}

TEST(CSourceText, ListsThePageBytesTwelveToALine) {
    CellGrid cells;
    cells.setColor(1, CellColor::Black);     // byte 0, bit 0
    cells.setColor(4032, CellColor::Black);  // byte 503, bit 7
    const std::string text = CSourceText(EncodePageBytes(cells), "logo");
    EXPECT_NE(text.find("84 x 48"), std::string::npos);
    EXPECT_NE(text.find("Bit 0 of each byte is the top pixel"), std::string::npos);
    EXPECT_NE(text.find("const unsigned char logo[504] = {\n    0x01, 0x00,"), std::string::npos);
    EXPECT_NE(text.find(" 0x00, 0x80\n};\n"), std::string::npos);
    // 504 / 12 gives 42 rows of bytes; the declaration, the closing line and four further lines
    // make 48.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 1 + 504 / 12 + 1);
}

TEST(XbmText, PutsTheLeftmostPixelInTheLowestBit) {
    CellGrid cells;
    cells.setColor(CellNumberAt({0, 0}), CellColor::Black);
    // x 9 is bit 1 of the row's second byte, hence 0x02. A row of 84 pixels takes 11 bytes.
    cells.setColor(CellNumberAt({9, 0}), CellColor::Black);
    cells.setColor(CellNumberAt({83, 47}), CellColor::Black);
    const std::string text = XbmText(cells, "logo");
    EXPECT_EQ(text.substr(0, 50), "#define logo_width 84\n#define logo_height 48\nstati");
    EXPECT_NE(text.find("logo_bits[] = {\n    0x01, 0x02, 0x00,"), std::string::npos);
    EXPECT_NE(text.find(" 0x08\n};\n"), std::string::npos);  // x 83 is bit 3 of byte 10
}

}  // namespace
}  // namespace kestrow
