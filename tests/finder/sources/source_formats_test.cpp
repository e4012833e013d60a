// The readers of the sources' file formats, on small files made here byte by byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bzlib.h>
#include <lz4frame.h>

#include <cstring>
#include <string>

#include "elf_sections.h"
#include "font_glyphs.h"
#include "source_files.h"

namespace kestrow::sources {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Writes the low size bytes of value at offset at, zero-filling the buffer up to the end of the
// field when it is too short. Header fields can therefore be overwritten in place, or appended by
// passing the buffer's own size as the offset.
void Put(Bytes& b, std::size_t at, std::uint64_t value, int size, bool big = false) {
    if (b.size() < at + std::size_t(size)) {
        b.resize(at + std::size_t(size));
    }
    for (int i = 0; i < size; ++i) {
        // For 0x0102 in two bytes, big-endian shifts by 8 then 0 and stores 01 02; little-endian
        // shifts by 0 then 8 and stores 02 01.
        b[at + std::size_t(i)] = std::uint8_t(value >> (big ? 8 * (size - 1 - i) : 8 * i));
    }
}

void Append(Bytes& b, std::string_view text) {
    b.insert(b.end(), text.begin(), text.end());
}

// An ELF of three sections: the null one, .text of 4 bytes (executable) and the name table.
Bytes TinyElf(bool wide, bool big) {
    // An ELF header takes 64 bytes in the 64-bit class and 52 in the 32-bit one; fields not set
    // below stay zero.
    Bytes elf(wide ? 64 : 52, 0);
    std::memcpy(elf.data(),
                "\x7F"
                "ELF",
                4);
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order (1 for
    // little-endian, 2 for big-endian).
    elf[4] = wide ? 2 : 1;
    elf[5] = big ? 2 : 1;
    const std::size_t text = elf.size();
    Append(elf, "\x01\x02\x03\x04");
    const std::size_t names = elf.size();
    // The length is given because the text holds null bytes, and a view made from the bare literal
    // would end at the first one. The names start at offsets 1 and 7.
    Append(elf, std::string_view("\0.text\0.shstrtab\0", 17));
    const std::size_t headers = elf.size();
    const int entry = wide ? 64 : 40;
    // The zero fill also serves as the null section's header, so only sections 1 and 2 are
    // written.
    elf.resize(headers + 3 * std::size_t(entry), 0);
    // Name and type sit at the same place in both classes. From the flags on, the 64-bit fields
    // are 8 bytes wide, which moves the offset and the size; the address between flags and offset
    // stays zero.
    const auto section = [&](int i, int name, int type, int flags, std::size_t offset,
                             std::size_t size) {
        const std::size_t h = headers + std::size_t(i * entry);
        Put(elf, h, std::uint64_t(name), 4, big);
        Put(elf, h + 4, std::uint64_t(type), 4, big);
        Put(elf, h + 8, std::uint64_t(flags), wide ? 8 : 4, big);
        Put(elf, h + (wide ? 0x18 : 0x10), offset, wide ? 8 : 4, big);
        Put(elf, h + (wide ? 0x20 : 0x14), size, wide ? 8 : 4, big);
    };
    // Type 1 is program data, and flags 6 are allocate (2) plus execute (4), which the test
    // expects back.
    section(1, 1, 1, 6, text, 4);
    section(2, 7, 3, 0, names, 17);
    // The ELF header's links to the table: its offset, the size of an entry, the count of 3, and
    // index 2 for the section that holds the names.
    Put(elf, wide ? 0x28 : 0x20, headers, wide ? 8 : 4, big);
    Put(elf, wide ? 0x3A : 0x2E, std::uint64_t(entry), 2, big);
    Put(elf, wide ? 0x3C : 0x30, 3, 2, big);
    Put(elf, wide ? 0x3E : 0x32, 2, 2, big);
    return elf;
}

TEST(ElfSectionsTest, ReadsTheSectionsOfEveryWidthAndByteOrder) {
    for (const bool wide : {false, true}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "64" : "32") + "-bit " + (big ? "big" : "little"));
            const Bytes elf = TinyElf(wide, big);
            const auto sections = ElfSections(elf, "tiny");
            ASSERT_EQ(sections.size(), 3u);
            EXPECT_EQ(sections[1].name, ".text");
            EXPECT_EQ(sections[1].flags, kSectionAlloc | kSectionExecute);
            EXPECT_THAT(sections[1].bytes, ElementsAre(1, 2, 3, 4));
            EXPECT_EQ(sections[2].name, ".shstrtab");
        }
    }
}

TEST(ElfSectionsTest, RefusesAHeaderTablePastTheEnd) {
    Bytes elf = TinyElf(true, false);
    // Three 64-byte headers need 192 bytes, but the table now starts 10 bytes before the end. The
    // all-zero input below fails differently, as it lacks the ELF magic.
    Put(elf, 0x28, elf.size() - 10, 8);
    EXPECT_THROW(ElfSections(elf, "cut"), SourceFormatError);
    EXPECT_THROW(ElfSections(Bytes(64, 0), "zeros"), SourceFormatError);
}

Bytes ArMember(std::string_view name, std::string_view data) {
    Bytes b;
    std::string header(60, ' ');
    // Each replacement puts in as many characters as it takes out, so the header stays 60 bytes
    // and unused fields stay blank. The size goes in as decimal text at 48.
    header.replace(0, name.size(), name);
    const std::string size = std::to_string(data.size());
    header.replace(48, size.size(), size);
    header.replace(58, 2, "`\n");
    Append(b, header);
    Append(b, data);
    // Members start at even offsets, so odd data gets a padding byte that the size field does not
    // count.
    if (data.size() % 2) {
        b.push_back('\n');
    }
    return b;
}

TEST(ArchiveMembersTest, SkipsTheSymbolAndNameTablesAndKeepsTheObjects) {
    Bytes ar;
    Append(ar, "!<arch>\n");
    // The first three members have odd sizes (7, 11 and 3), so the reader must step over padding
    // to find the next header. The last has 4 bytes and no padding, so cutting two bytes below
    // removes real data.
    for (const Bytes& m : {ArMember("/", "symbols"), ArMember("//", "long names\n"),
                           ArMember("a.o/", "abc"), ArMember("b.o/", "defg")}) {
        ar.insert(ar.end(), m.begin(), m.end());
    }
    const auto members = ArchiveMembers(ar, "lib.a");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_THAT(members[0], ElementsAre('a', 'b', 'c'));
    EXPECT_THAT(members[1], ElementsAre('d', 'e', 'f', 'g'));

    ar.resize(ar.size() - 2);  // the last member cut short
    EXPECT_THROW(ArchiveMembers(ar, "cut.a"), SourceFormatError);
}

// A PSF 1 font of two 8 x 10 glyphs: the first a vertical bar in column 1 over every row,
// the second a dot at column 6, row 9.
Bytes TinyPsf() {
    // The two magic bytes, a mode of 0 for 256 glyphs without a Unicode table, and 10 bytes a
    // glyph, one for each row.
    Bytes psf = {0x36, 0x04, 0x00, 10};
    for (int row = 0; row < 10; ++row) {
        // The top bit is the leftmost column, so 0x40 is column 1 and 0x02 below is column 6.
        psf.push_back(0x40);
    }
    for (int row = 0; row < 10; ++row) {
        psf.push_back(row == 9 ? 0x02 : 0x00);
    }
    psf.resize(4 + 256 * 10, 0);
    return psf;
}

TEST(FontGlyphsTest, TurnsConsoleGlyphsIntoColumnBytesInBands) {
    const PsfFont font = ReadPsf(TinyPsf(), "tiny.psf");
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 10);
    EXPECT_EQ(font.glyphs, 256);
    const Bytes fixed = ColumnGlyphs(font, false);
    // Ten rows need two bands of eight. Within a band bit 0 is the top row, so the bar gives 0xFF
    // for rows 0 to 7 and 0x03 for rows 8 and 9, and the dot in row 9 gives 0x02 in its second
    // band.
    ASSERT_EQ(fixed.size(), 256u * 2 * 8);  // two bands of eight columns a glyph
    // clang-format off
    EXPECT_THAT(Bytes(fixed.begin(), fixed.begin() + 32), ElementsAreArray({
        0, 0xFF, 0, 0, 0, 0, 0, 0,   0, 0x03, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,      0, 0, 0, 0, 0, 0, 0x02, 0}));
    // clang-format on
    // Proportional: the bar keeps its column and one of space; the blank glyphs keep one.
    const Bytes narrow = ColumnGlyphs(font, true);
    // Each glyph is now two columns wide, its first band before its second: FF 00 then 03 00 for
    // the bar, 00 00 then 02 00 for the dot, whose empty left columns are gone.
    EXPECT_THAT(Bytes(narrow.begin(), narrow.begin() + 8),
                ElementsAre(0xFF, 0, 0x03, 0, 0, 0, 0x02, 0));
}

TEST(FontGlyphsTest, RefusesFontsWithoutTheirGlyphs) {
    Bytes psf = TinyPsf();
    // The header still promises 2560 bytes of glyphs, of which 96 are left.
    psf.resize(100);
    EXPECT_THROW(ReadPsf(psf, "cut.psf"), SourceFormatError);
    EXPECT_THROW(ReadPsf(Bytes(64, 0), "zeros.psf"), SourceFormatError);
}

TEST(FontGlyphsTest, FindsTheBitmapTableOfAPcfFont) {
    // One table in the contents, the bitmaps (type 8) at offset 24: format 0 (little-endian,
    // rows padded to 1 byte), 2 glyphs, their offsets, four data sizes, then 3 bytes of data.
    Bytes pcf;
    // The octal escape ends before the f; a hexadecimal one would take the f and the c as further
    // digits.
    Append(pcf, "\1fcp");
    Put(pcf, 4, 1, 4);
    Put(pcf, 8, 8, 4);
    Put(pcf, 12, 0, 4);
    Put(pcf, 16, 40, 4);
    Put(pcf, 20, 24, 4);
    Put(pcf, 24, 0, 4);
    Put(pcf, 28, 2, 4);
    Put(pcf, 32, 0, 4);
    Put(pcf, 36, 1, 4);
    // One data size for each possible row padding (1, 2, 4 and 8 bytes). Format 0 selects the
    // first, so three bytes must come back.
    for (std::uint32_t size : {3u, 4u, 8u, 16u}) {
        Put(pcf, pcf.size(), size, 4);
    }
    Append(pcf, "\x81\x42\x24");
    EXPECT_THAT(PcfBitmaps(pcf, "tiny.pcf"), ElementsAre(0x81, 0x42, 0x24));
    pcf.pop_back();
    EXPECT_THROW(PcfBitmaps(pcf, "cut.pcf"), SourceFormatError);
}

TEST(SourceFilesTest, GunzipUndoesDeflateWithAGzipHeader) {
    // "hi\n" as gzip -n writes it.
    const Bytes gz = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xcb, 0xc8,
                      0xe4, 0x02, 0x00, 0x7a, 0x7a, 0x6f, 0xed, 0x03, 0x00, 0x00, 0x00};
    EXPECT_THAT(Gunzip(gz, "hi.gz"), ElementsAre('h', 'i', '\n'));
    // A gzip file may hold several members in a row, and their contents join.
    Bytes twice = gz;
    twice.insert(twice.end(), gz.begin(), gz.end());
    EXPECT_THAT(Gunzip(twice, "twice.gz"), ElementsAre('h', 'i', '\n', 'h', 'i', '\n'));
    // The trailer is 8 bytes, a checksum and a length. Dropping 6 leaves the compressed data
    // whole, so the error must come from the incomplete trailer.
    EXPECT_THROW(Gunzip(Bytes(gz.begin(), gz.end() - 6), "cut.gz"), SourceFormatError);
}

// The compressors' streams read back by their own libraries, at the lowest and highest levels.
TEST(SourceFilesTest, Bzip2AndLz4StreamsDecompressToWhatWasGiven) {
    Bytes plain;
    for (int i = 0; i < 50'000; ++i) {
        // The product is taken unsigned because 49,999 squared, 2,499,900,001, is too large for a
        // signed 32-bit int.
        plain.push_back(std::uint8_t(std::uint32_t(i) * std::uint32_t(i) >> 5));
    }
    for (const int level : {1, 9}) {
        SCOPED_TRACE(level);
        const Bytes bz = Bzip2Compress(plain, level);
        ASSERT_GT(bz.size(), 4u);
        EXPECT_EQ(std::string(bz.begin(), bz.begin() + 4), "BZh" + std::to_string(level));
        // The spare byte lets a result one byte too long show up as a wrong size. The call takes
        // the capacity in size and leaves the decompressed length there.
        Bytes back(plain.size() + 1);
        unsigned size = unsigned(back.size());
        ASSERT_EQ(
            BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(back.data()), &size,
                                       const_cast<char*>(reinterpret_cast<const char*>(bz.data())),
                                       unsigned(bz.size()), 0, 0),
            BZ_OK);
        back.resize(size);
        EXPECT_EQ(back, plain);

        const Bytes lz = Lz4Compress(plain, level);
        EXPECT_THAT(Bytes(lz.begin(), lz.begin() + 4), ElementsAre(0x04, 0x22, 0x4D, 0x18));
        LZ4F_dctx* context = nullptr;
        ASSERT_FALSE(LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION)));
        back.assign(plain.size() + 1, 0);
        std::size_t out = back.size();
        std::size_t in = lz.size();
        // The call replaces out and in with the bytes written and consumed, and returns 0 only
        // once the frame is complete.
        const std::size_t left =
            LZ4F_decompress(context, back.data(), &out, lz.data(), &in, nullptr);
        LZ4F_freeDecompressionContext(context);
        EXPECT_EQ(left, 0u);  // the whole frame, to its end mark
        back.resize(out);
        EXPECT_EQ(back, plain);
    }
}

}  // namespace
}  // namespace kestrow::sources
