#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "progress.h"

namespace kestrow {

// The opened firmware image: its path and its whole content, held once in memory. Every edit
// is made to these bytes; nothing reaches the disk except through save().
class FlashImage {
  public:
    // Reads the whole file at path (blanks around the name are dropped), telling progress how
    // far it has come. On any failure, and when progress cancels, the image keeps the path and
    // bytes it had. Throws FileError or CancelledError.
    void load(std::string_view path, const ProgressCallback& progress = {});
    // load with the name exactly as given, blanks included: a name that came from the command
    // line or a drop names one file, and " twin.fls" is not "twin.fls".
    void loadExactly(const std::string& path, const ProgressCallback& progress = {});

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

    // The bytes that differ from the file as it was loaded or last saved, by offset, each with
    // the value it has on disk. A byte stored back to its value on disk no longer counts.
    const std::map<std::int32_t, std::uint8_t>& unsavedBytes() const { return onDisk_; }
    bool hasUnsavedBytes() const { return !onDisk_.empty(); }

    // Writes every byte to target atomically, as WriteFileAtomically does, telling progress
    // how far it has come; afterwards no byte counts as unsaved. On failure, and when progress
    // cancels, the target is left as it was and no temporary file remains.
    // Throws NothingLoadedError, FileError or CancelledError.
    void save(const std::string& target, const ProgressCallback& progress = {});

    // Whether target is the file that this image was last loaded from or saved to, and that
    // file has been changed, replaced or truncated on disk since. A file that has gone counts
    // as unchanged: saving recreates it and replaces nobody's work.
    bool changedOnDisk(const std::string& target) const;

  private:
    void checkOffset(std::int64_t offset) const;

    std::string path_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int32_t length_ = 0;
    bool loaded_ = false;
    std::map<std::int32_t, std::uint8_t> onDisk_;
    // The file as this image last saw it on disk, and the name it was seen under.
    std::string stampPath_;
    std::optional<FileStamp> stamp_;
};

}  // namespace kestrow
