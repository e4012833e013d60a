#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "regular_file.h"

namespace kestrow {

// How much of an image a stream search holds at a time, in a buffer for each of its two
// threads: small enough that a chunk is still in the processor's cache when it is scanned.
inline constexpr std::size_t kStreamBufferBytes = std::size_t{256} << 10;

// A firmware image on disk, read piece by piece rather than held whole: for work over many
// images, where reading all of each would cost memory and time for nothing.
class ImageFile {
  public:
    // Opens the image for reading, refusing what OpenRegularFile refuses and an image longer
    // than the signed 32-bit offsets reach. Throws FileError.
    explicit ImageFile(std::string path);

    const std::string& path() const { return path_; }
    std::int64_t size() const { return size_; }
    int descriptor() const { return file_.descriptor.get(); }

    // Whether length bytes at offset all lie inside the image.
    bool holds(std::int64_t offset, std::int64_t length) const {
        return offset >= 0 && length >= 0 && offset <= size_ - length;
    }

    // Reads bytes.size() bytes at offset. Throws BoundsError when they do not all lie inside
    // the image, FileError when the read fails or the file has become shorter.
    void readAt(std::int64_t offset, std::span<std::uint8_t> bytes) const;

    // Every match of the signature, lowest first, exactly as FindSignature would find them one
    // after another in the whole content, read in chunks of half bufferBytes by two threads;
    // a match that straddles two chunks is found too. With firstOnly the search ends at the
    // first match.
    std::vector<std::int64_t> findSignatures(bool firstOnly = false,
                                             std::size_t bufferBytes = kStreamBufferBytes) const;

  private:
    std::string path_;
    OpenedFile file_;
    std::int64_t size_;
};

// Refuses an image whose size the signed 32-bit offsets cannot address. Throws FileError.
void CheckImageSize(const std::string& path, std::int64_t size);

}  // namespace kestrow
