// A scan of an image made of the fuzzer's bytes, split into shares at fuzzed borders, finds
// what one stream of the same bytes finds: the same candidates and the same strip of scores.
//
// The input: a byte of settings (bits 0 to 2 how many borders, bit 3 whether to keep a strip
// of scores, bits 4 to 7 how many times the rest repeats, so that short inputs make long runs
// of alike pages), two bytes a border (the border's place as a fraction of the image, in
// 1/65536), and the image's bytes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "page_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const unsigned settings = data[0];
    const std::size_t borderCount = settings & 7u;
    const bool strip = (settings & 8u) != 0;
    const std::size_t repeats = 1 + (settings >> 4);
    if (size < 1 + 2 * borderCount) {
        return 0;
    }
    const std::uint8_t* pattern = data + 1 + 2 * borderCount;
    const std::size_t patternSize = size - 1 - 2 * borderCount;
    std::vector<std::uint8_t> image;
    image.reserve(patternSize * repeats);
    for (std::size_t i = 0; i < repeats; ++i) {
        image.insert(image.end(), pattern, pattern + patternSize);
    }
    const auto imageSize = std::int64_t(image.size());
    std::vector<std::int64_t> borders;
    for (std::size_t i = 0; i < borderCount; ++i) {
        const unsigned fraction = unsigned(data[1 + 2 * i]) << 8 | data[2 + 2 * i];
        borders.push_back(imageSize * std::int64_t(fraction) / 65536);
    }
    std::sort(borders.begin(), borders.end());

    kestrow::ScanOptions options;
    options.top = 20;
    options.profileBucket = strip ? 512 : 0;
    kestrow::PageScanner oneStream(options.top, options.profileBucket);
    oneStream.feed(image);
    const kestrow::ScanResult expected{oneStream.candidates(), oneStream.profile()};
    const kestrow::ScanResult split = kestrow::ScanImageInShares(image, borders, options);
    if (!(split == expected)) {
        std::fprintf(stderr, "a scan split at %zu borders differs from one stream\n",
                     borders.size());
        std::abort();
    }
    return 0;
}
