// A flash image made of the fuzzer's bytes: the signature search, the address text, the page
// address and the page codec at fuzzed addresses. Never an access outside the image (the
// address sanitizer watches), encode changes bytes inside its page only, and decode then encode
// at a whole address inside the image leaves the image unchanged.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "errors.h"
#include "flash_image.h"
#include "number_text.h"
#include "page_codec.h"
#include "slideshow_locator.h"

namespace {

bool MatchesAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint8_t b = bytes[at + i];
        const std::uint8_t s = kestrow::kSignature[i];
        if (b != s && !(s == 0xF0 && b == 0xD0)) {
            return false;
        }
    }
    return true;
}

// The image goes through the real load, from a file in memory, so nothing is left on disk.
const std::string& ImagePath() {
    static const std::string path =
        "/proc/self/fd/" + std::to_string(::memfd_create("kestrow-image-fuzz", 0));
    return path;
}

void WriteImage(const std::vector<std::uint8_t>& content) {
    std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

double ReadDouble(const std::uint8_t* data) {
    double value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 24 bytes choose an offset and two page addresses; the rest is the image.
    constexpr std::size_t kHeader = 24;
    if (size < kHeader) {
        return 0;
    }
    std::int32_t offset;
    std::memcpy(&offset, data, sizeof offset);
    const double decodeAt = ReadDouble(data + 8);
    const double encodeAt = ReadDouble(data + 16);
    const std::vector<std::uint8_t> content(data + kHeader, data + size);
    WriteImage(content);
    kestrow::FlashImage image;
    image.load(ImagePath());

    // The lowest match, and no match before it.
    const auto found = kestrow::FindSignature(image.bytes());
    const std::size_t end = found                ? std::size_t(*found)
                            : content.size() < 8 ? 0
                                                 : content.size() - 7;
    for (std::size_t at = 0; at < end; ++at) {
        if (MatchesAt(content, at)) {
            std::abort();
        }
    }
    if (found && !MatchesAt(content, std::size_t(*found))) {
        std::abort();
    }

    try {
        const std::string text = kestrow::AddressTextAt(image, offset);
        std::uint32_t flash = 0;
        for (int i = 0; i < 4; ++i) {
            flash = flash << 8 | content.at(std::size_t(offset + i));
        }
        if (text.size() != 8 || kestrow::PageAddressOf(text) != std::int64_t(flash) - 0x200000) {
            std::abort();
        }
    } catch (const kestrow::BoundsError&) {
        if (offset >= 0 && std::int64_t(offset) + 4 <= std::int64_t(content.size())) {
            std::abort();
        }
    }

    kestrow::CellGrid cells;
    try {
        kestrow::DecodePage(image, decodeAt, cells);
    } catch (const kestrow::OutOfRangeError&) {
    }
    try {
        kestrow::EncodePage(image, encodeAt, cells);
        const std::int64_t start = *kestrow::WholeNumber(encodeAt);
        for (std::size_t i = 0; i < content.size(); ++i) {
            const bool inPage = std::int64_t(i) >= start && std::int64_t(i) < start + 504;
            if (!inPage && image.byteAt(std::int64_t(i)) != content[i]) {
                std::abort();
            }
        }
    } catch (const kestrow::OutOfRangeError&) {
        if (kestrow::WholeNumber(encodeAt)) {
            std::abort();
        }
    }

    // Decode then encode at a whole address whose page lies inside: the image stays as it is.
    if (content.size() >= 504) {
        const auto at = std::int64_t(std::uint32_t(offset) % (content.size() - 503));
        kestrow::FlashImage fresh;
        fresh.load(ImagePath());
        kestrow::DecodePage(fresh, double(at), cells);
        kestrow::EncodePage(fresh, double(at), cells);
        if (std::memcmp(fresh.bytes().data(), content.data(), content.size()) != 0) {
            std::abort();
        }
    }
    return 0;
}
