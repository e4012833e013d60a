#pragma once

// Bytes of one of the corpus's backgrounds, for the finder's tests to plant pictures in.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "page_corpus.h"

namespace kestrow::testing {

inline std::vector<std::uint8_t> Filled(std::size_t size, corpus::Background kind,
                                        std::uint64_t seed = 7) {
    std::vector<std::uint8_t> bytes(size);
    corpus::Seeded random(seed);
    corpus::FillBackground(bytes, kind, random);
    return bytes;
}

}  // namespace kestrow::testing
