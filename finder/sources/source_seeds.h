#pragma once

#include <cstdint>
#include <random>
#include <string_view>

namespace kestrow::sources {

using Seeded = std::mt19937_64;

// A seed of its own for each family and purpose, so that the same seed number given to two
// families draws unrelated sources: splitmix64 of the seed and an FNV-1a hash of the name.
inline std::uint64_t SeedFor(std::string_view name, std::uint64_t seed) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (const char c : name) {
        h = (h ^ std::uint8_t(c)) * 0x100000001B3u;
    }
    std::uint64_t z = seed + h + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace kestrow::sources
