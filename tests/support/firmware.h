#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "slideshow_locator.h"
#include "temp_dir.h"

namespace kestrow::testing {

// A firmware image with the signature at each offset given, and the flash address big-endian
// 46 bytes before it.
struct Firmware {
    std::vector<std::uint8_t> bytes;

    explicit Firmware(std::size_t size) : bytes(CountingBytes(size)) {
        // The counting pattern never forms the signature, but make sure of it.
        for (auto& b : bytes) {
            if (b == 0xB5) {
                b = 0xB4;
            }
        }
    }
    Firmware& signatureAt(std::size_t s, std::uint8_t fourth = 0xF0) {
        std::copy(std::begin(kSignature), std::end(kSignature), bytes.begin() + long(s));
        bytes[s + 3] = fourth;
        return *this;
    }
    Firmware& addressAt(std::size_t offset, std::uint32_t flash) {
        for (int i = 0; i < 4; ++i) {
            bytes[offset + std::size_t(i)] = std::uint8_t(flash >> (24 - 8 * i));
        }
        return *this;
    }
};

}  // namespace kestrow::testing
