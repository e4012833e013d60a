/*
 * Pins the search for the slideshow signature and the reading of the address stored in an image.
 * The search returns the lowest offset that matches; address text is read as eight hexadecimal
 * digits and turned into an offset by subtracting the image base. Buffers are built around a
 * planted signature, so the expected offset is known beforehand.
 */
#include "slideshow_locator.h"

#include <gtest/gtest.h>

#include <random>

#include "errors.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The fourth byte is set after the copy, so the argument decides it. The offset must leave eight
// bytes of room.
std::vector<std::uint8_t> WithSignatureAt(std::vector<std::uint8_t> bytes, std::size_t offset,
                                          std::uint8_t fourth = 0xF0) {
    std::copy(std::begin(kSignature), std::end(kSignature), bytes.begin() + long(offset));
    bytes[offset + 3] = fourth;
    return bytes;
}

TEST(FindSignature, FindsTheLowestMatchAtEveryOffset) {
    // Every offset in a buffer long enough for the wide scan and its scalar tail.
    for (std::size_t size : {8u, 9u, 23u, 24u, 40u, 100u}) {
        // The last start is size - 8, where the signature ends exactly with the buffer.
        for (std::size_t at = 0; at + 8 <= size; ++at) {
            SCOPED_TRACE(::testing::Message() << "size " << size << " at " << at);
            const auto bytes = WithSignatureAt(std::vector<std::uint8_t>(size, 0), at);
            EXPECT_EQ(FindSignature(bytes), std::int64_t(at));
        }
    }
}

TEST(FindSignature, MatchesOnlyTheSignatureAndItsOtherCaseForm) {
    struct Case {
        const char* name;
        std::uint8_t fourth;
        bool matches;
    };
    // F0 and D0 differ only in bit 0x20, which separates the cases of a letter in ASCII. The
    // refused values each differ from F0 in one other bit.
    const Case cases[] = {{"F0", 0xF0, true},  {"D0 is the other case of F0", 0xD0, true},
                          {"F1", 0xF1, false}, {"B0", 0xB0, false},
                          {"E0", 0xE0, false}, {"70", 0x70, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = WithSignatureAt(std::vector<std::uint8_t>(300, 0), 137, c.fourth);
        EXPECT_EQ(FindSignature(bytes).has_value(), c.matches);
    }
}

TEST(FindSignature, PrefersTheLowerOfTwoMatches) {
    auto bytes = WithSignatureAt(std::vector<std::uint8_t>(5000, 0), 4000);
    // The lower match has the D0 form, so position decides and not which form is found.
    bytes = WithSignatureAt(bytes, 1234, 0xD0);
    EXPECT_EQ(FindSignature(bytes), 1234);
}

TEST(FindSignature, SkipsNearMissesAndFindsNothingWithoutTheSignature) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(1 << 16);
    for (auto& b : bytes) {
        b = random() % 3 == 0 ? 0 : std::uint8_t(random());
    }
    // Prefixes of the signature that break off at each of its bytes.
    for (std::size_t broken = 0; broken < 8; ++broken) {
        auto near = WithSignatureAt(bytes, 1000 + 50 * broken);
        // Flipping one bit in a different byte each time makes candidates that agree up to that
        // byte. Only these eight bytes are copied back, and the spacing of 50 keeps them apart.
        near[1000 + 50 * broken + broken] ^= 0x01;
        std::copy(near.begin() + long(1000 + 50 * broken),
                  near.begin() + long(1000 + 50 * broken + 8),
                  bytes.begin() + long(1000 + 50 * broken));
    }
    EXPECT_EQ(FindSignature(bytes), std::nullopt);
    EXPECT_EQ(FindSignature({}), std::nullopt);
    // A signature cut off by the end of the image is no match.
    auto cut = WithSignatureAt(std::vector<std::uint8_t>(64, 0), 56);
    cut.pop_back();
    EXPECT_EQ(FindSignature(cut), std::nullopt);
    bytes = WithSignatureAt(bytes, bytes.size() - 8);
    EXPECT_EQ(FindSignature(bytes), std::int64_t(bytes.size() - 8));
}

// Bytes are written in the order they are stored, highest digits first, from any offset, even or
// odd. In eight bytes, 4 is the last start that leaves room for four.
TEST(AddressText, WritesFourBytesAsEightDigits) {
    TempDir dir;
    WriteFile(dir.file("a.fls"), {0x00, 0x32, 0xA8, 0xF0, 0x00, 0x2A, 0x3B, 0x0C});
    FlashImage image;
    image.load(dir.file("a.fls"));
    EXPECT_EQ(AddressTextAt(image, 0), "0032A8F0");
    EXPECT_EQ(AddressTextAt(image, 4), "002A3B0C");
    EXPECT_EQ(AddressTextAt(image, 2), "A8F0002A");
    EXPECT_THROW(AddressTextAt(image, 5), BoundsError);
    EXPECT_THROW(AddressTextAt(image, -1), BoundsError);
    EXPECT_THROW(AddressTextAt(FlashImage{}, 0), BoundsError);
}

TEST(PageAddress, IsTheFlashAddressLessTheImageBase) {
    struct Case {
        const char* text;
        std::int64_t page;
    };
    // The base is 0x200000: 0x32A8F0 less that is 0x12A8F0, or 1222896. The text counts as
    // unsigned, so 80200000 gives 0x80000000, which needs 64 bits, and an address below the base
    // gives a negative offset rather than an error.
    const Case cases[] = {
        {"0032A8F0", 1222896},
        {"002A3B0C", 670476},
        {"00200000", 0},
        {"009FFFFF", 0x7FFFFF},
        {"00000000", -0x200000},
        {"001FFFFF", -1},
        {"00A00000", 0x800000},
        {"01F00000", 0x1D00000},
        {"80200000", 0x80000000LL},
        {"FFFFFFFF", 0xFFFFFFFFLL - 0x200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PageAddressOf(c.text), c.page);
    }
}

}  // namespace
}  // namespace kestrow
