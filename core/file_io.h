#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrow {

// Reads and writes that go on through interrupted and partial calls until every byte has
// moved. path names the file in failures; each throws FileError, as an input's failure for the
// reads and an output's for the writes.

// Reads into bytes at offset until they are full or the file ends; returns the count read.
std::size_t ReadAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                   const std::string& path);

// Reads exactly bytes.size() bytes at offset; a file that ends first has become shorter since
// its size was taken.
void ReadFullyAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                 const std::string& path);

// Writes every byte, at offset where one is given and at the file's position otherwise.
void WriteFully(int fd, std::span<const std::uint8_t> bytes, const std::string& path,
                std::optional<std::int64_t> offset = std::nullopt);

// The reason of a read that found a file shorter than its size said.
inline constexpr const char* kBecameShorter = "the file became shorter while it was read";

}  // namespace kestrow
