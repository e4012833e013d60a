/*
 * Compares a search through a file on disk, read in chunks, with the in-memory search over the
 * same bytes, and pins how reads and failures behave. Each test writes a file into its own
 * temporary directory before it opens an ImageFile on it, since the constructor already fails on a
 * missing path or a directory.
 */
#include "image_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "errors.h"
#include "slideshow_locator.h"
#include "temp_dir.h"

namespace kestrow {
namespace {

using testing::CountingBytes;
using testing::TempDir;
using testing::WriteFile;

// An offset must leave eight bytes of room, as the copy checks no bounds.
std::vector<std::uint8_t> withSignaturesAt(std::size_t size, std::vector<std::size_t> offsets) {
    std::vector<std::uint8_t> bytes(size, 0xB5);  // the signature's rare byte everywhere
    for (std::size_t at : offsets) {
        std::copy(std::begin(kSignature), std::end(kSignature), bytes.begin() + long(at));
    }
    return bytes;
}

TEST(ImageFile, StreamSearchFindsEveryMatchAsTheWholeSearchWould) {
    TempDir dir;
    // Read in chunks of 64 bytes: the borders are at 64, 128, 192 in an image of 200 bytes.
    const std::size_t page = 64;
    const std::size_t size = 3 * page + 8;
    struct Case {
        const char* name;
        std::vector<std::size_t> offsets;
    };
    // With page 64, offset 60 covers bytes 60 to 67 and crosses the border, while 56 ends on byte
    // 63. Offsets stay ascending because they are compared with the results in order.
    const Case cases[] = {
        {"none", {}},
        {"first byte", {0}},
        {"straddling the first border", {page - 4}},
        {"ending at a border", {page - 8}},
        {"starting at a border", {page}},
        {"several, one across a border", {3, page + 9, 2 * page - 2, 2 * page + 9}},
        {"the last eight bytes", {size - 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = withSignaturesAt(size, c.offsets);
        WriteFile(dir.file("image.fls"), bytes);
        const ImageFile image(dir.file("image.fls"));
        std::vector<std::int64_t> whole;
        // Restarting one byte after each match, not eight, lets the reference search see every
        // start position.
        for (auto m = FindSignature(bytes); m; m = FindSignatureFrom(bytes, std::size_t(*m) + 1)) {
            whole.push_back(*m);
        }
        EXPECT_EQ(image.findSignatures(false, 2 * page), whole);
        // Without this check, a match that both searches miss would go unnoticed.
        EXPECT_EQ(whole, std::vector<std::int64_t>(c.offsets.begin(), c.offsets.end()));
        const auto first = image.findSignatures(true, 2 * page);
        EXPECT_EQ(first.size(), std::min<std::size_t>(1, whole.size()));
    }
}

TEST(ImageFile, ReadsOnlyInsideTheImage) {
    TempDir dir;
    WriteFile(dir.file("image.fls"), {1, 2, 3, 4, 5});
    const ImageFile image(dir.file("image.fls"));
    std::array<std::uint8_t, 2> two{};
    // Bytes 3 and 4 are the last two of five; a start at 4 would need a byte 5.
    image.readAt(3, two);
    EXPECT_EQ(two, (std::array<std::uint8_t, 2>{4, 5}));
    EXPECT_THROW(image.readAt(4, two), BoundsError);
    EXPECT_THROW(image.readAt(-1, two), BoundsError);
    EXPECT_THROW(ImageFile(dir.file("missing.fls")), FileError);
    EXPECT_THROW(ImageFile(dir.path().string()), FileError);
}

TEST(ImageFile, SearchOfAFileThatBecameShorterFailsOnBothThreadsAndJoins) {
    // Cut short after it was opened: the calling thread's own share fails to read as well as
    // the helper's, and the failure is thrown once both have stopped.
    TempDir dir;
    WriteFile(dir.file("image.fls"), CountingBytes(std::size_t{4} << 20));
    const ImageFile image(dir.file("image.fls"));
    // The image was opened at 4 MiB and now has 1000 bytes, so both shares run past the end.
    ASSERT_EQ(::truncate(dir.file("image.fls").c_str(), 1000), 0);
    try {
        image.findSignatures(false, 4096);
        ADD_FAILURE() << "the search did not fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.side(), FileSide::Input);
        EXPECT_EQ(e.reason(), "the file became shorter while it was read");
    }
}

}  // namespace
}  // namespace kestrow
