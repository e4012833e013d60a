/*
 * Holds a whole file in memory, edits it byte by byte and writes it back in one piece. Loading
 * fills local variables first and replaces the members only once reading has succeeded. Each edit
 * keeps a record of the bytes that differ from the disk, which a load or save empties. Both also
 * renew the file stamp by which later changes on disk are noticed.
 */
#include "flash_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "errors.h"
#include "file_io.h"
#include "image_file.h"
#include "regular_file.h"

namespace kestrow {

namespace {

// Drops only spaces at the ends: "  a b.fls " has first 2 and last 8, giving the 7 characters "a
// b.fls".
std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Large enough that the calls cost nothing next to the disk, small enough that a progress bar
// moves smoothly over an image of a few hundred MiB.
constexpr std::size_t kChunkBytes = std::size_t{8} << 20;

}  // namespace

void FlashImage::load(std::string_view rawPath, const ProgressCallback& progress) {
    loadExactly(trimBlanks(rawPath), progress);
}

void FlashImage::loadExactly(const std::string& givenPath, const ProgressCallback& progress) {
    std::string path = givenPath;
    OpenedFile file = OpenRegularFile(path);
    CheckImageSize(path, file.info.st_size);
    const auto size = std::size_t(file.info.st_size);
    // Left uninitialised: the read overwrites every byte, and zeroing 64 MiB first would cost
    // as much again as the read itself.
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    const int fd = file.descriptor.get();
    for (std::size_t done = 0; done < size;) {
        const std::size_t want = std::min(size - done, kChunkBytes);
        ReadFullyAt(fd, {buffer.get() + done, want}, std::int64_t(done), path);
        done += want;
        // Also asked after the last chunk, so a cancel at 100 percent still discards the buffer;
        // an empty file never gets here.
        if (progress && !progress(std::int64_t(done), std::int64_t(size))) {
            throw CancelledError();
        }
    }
    // One byte read past the expected end shows whether the file grew meanwhile.
    std::uint8_t probe = 0;
    if (ReadAt(fd, {&probe, 1}, std::int64_t(size), path) != 0) {
        throw FileError(FileSide::Input, "read", path, "the file became longer while it was read");
    }

    path_ = std::move(path);
    bytes_ = std::move(buffer);
    // The cast cannot overflow, as CheckImageSize has refused anything above the 32-bit maximum.
    length_ = std::int32_t(size);
    loaded_ = true;
    onDisk_.clear();
    stampPath_ = path_;
    stamp_ = FileStamp::Of(file.info);
}

void FlashImage::checkOffset(std::int64_t offset) const {
    if (!loaded_ || offset < 0 || offset >= length_) {
        throw BoundsError(offset, length_);
    }
}

std::uint8_t FlashImage::byteAt(std::int64_t offset) const {
    checkOffset(offset);
    return bytes_[std::size_t(offset)];
}

void FlashImage::storeByte(std::int64_t offset, std::uint8_t value) {
    checkOffset(offset);
    std::uint8_t& byte = bytes_[std::size_t(offset)];
    if (byte == value) {
        return;
    }
    const auto key = std::int32_t(offset);
    const auto known = onDisk_.find(key);
    // Only the first change records the old value. With 10 on disk, storing 20 records 10, storing
    // 30 leaves that record, and storing 10 again erases it.
    if (known == onDisk_.end()) {
        onDisk_.emplace(key, byte);
    } else if (known->second == value) {
        onDisk_.erase(known);
    }
    byte = value;
}

void FlashImage::save(const std::string& target, const ProgressCallback& progress) {
    if (!loaded_) {
        throw NothingLoadedError();
    }
    // If this throws, the stamp and the unsaved bytes stay as they were.
    stamp_ = WriteFileAtomically(target, bytes(), progress);
    stampPath_ = target;
    onDisk_.clear();
}

bool FlashImage::changedOnDisk(const std::string& target) const {
    if (!loaded_ || target != stampPath_) {
        return false;
    }
    const auto now = StampOf(target);
    return now && now != stamp_;
}

}  // namespace kestrow
