#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kestrow {

// The opened firmware image: its path and its whole content, held once in memory. Every edit
// is made to these bytes; nothing reaches the disk except through save().
class FlashImage {
  public:
    // Reads the whole file at path (blanks around the name are dropped). On any failure the
    // image keeps the path and bytes it had. Throws FileError.
    void load(std::string_view path);

    // Whether a load has succeeded. An empty file loads too, and then has no bytes.
    bool loaded() const { return loaded_; }
    std::int32_t length() const { return length_; }
    const std::string& path() const { return path_; }

    // Throw BoundsError for an offset outside 0 .. length - 1, or while nothing is loaded.
    std::uint8_t byteAt(std::int64_t offset) const;
    void storeByte(std::int64_t offset, std::uint8_t value);

    // The content for the signature search, which reads the bytes directly instead of a text
    // copy; it only ever runs straight after a load, when both would hold the same.
    std::span<const std::uint8_t> bytes() const { return {bytes_.get(), std::size_t(length_)}; }

    // Writes every byte to target atomically: into a new file in the target's folder that then
    // replaces the target, which keeps its permission bits. On failure the target is left as
    // it was and no temporary file remains. Throws NothingLoadedError or FileError.
    void save(const std::string& target) const;

  private:
    void checkOffset(std::int64_t offset) const;

    std::string path_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int32_t length_ = 0;
    bool loaded_ = false;
};

}  // namespace kestrow
