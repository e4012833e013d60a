#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "errors.h"

// The installed files that the evaluation's sources are cut from, found and read the same way
// on every machine: folders are listed in sorted order, so that a seed picks the same file
// wherever the same packages are installed.
namespace kestrow::sources {

using Bytes = std::vector<std::uint8_t>;

// A family's files are not on this machine: scripts/finder_sources.sh installs them.
class SourcesMissingError : public Error {
  public:
    SourcesMissingError(const std::string& family, const std::string& where);
};

// A file that does not have the layout its family reads (an ELF, an archive, a font), with
// what was wrong and where.
class SourceFormatError : public Error {
  public:
    SourceFormatError(const std::string& path, const std::string& what);
};

// The regular files under folder (recursively when deep) whose path the filter accepts,
// sorted by path; symbolic links are skipped, so that a file is listed once. A folder that
// does not exist gives none.
std::vector<std::filesystem::path> FilesUnder(
    const std::filesystem::path& folder, bool deep,
    const std::function<bool(const std::filesystem::path&)>& filter);

// The regular files that the Debian packages installed (as dpkg lists them), whose path the
// filter accepts, sorted by path. A family drawn from its packages' files is the same on
// every machine that has those packages, whatever else it has installed. A package that is
// not installed adds none.
std::vector<std::filesystem::path> PackageFiles(
    const std::vector<std::string>& packages,
    const std::function<bool(const std::filesystem::path&)>& filter);

// The whole file. Throws FileError.
Bytes ReadWholeFile(const std::filesystem::path& path);

// A file mapped read-only into memory, for sources that read a few stretches of large files
// (libraries of tens of MiB) and keep many of them at hand; the page cache holds the bytes.
class MappedFile {
  public:
    // Throws FileError.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The content of a gzip file (several members one after another are joined). Throws
// SourceFormatError.
Bytes Gunzip(const Bytes& compressed, const std::string& path);

// bytes compressed by zlib at level (1 to 9), as a zlib stream.
Bytes Deflate(const Bytes& bytes, int level);

// bytes compressed as an .xz file at preset (0 to 9), with a CRC-64 check, as xz writes it.
Bytes XzCompress(const Bytes& bytes, int preset);

// bytes compressed as a .bz2 file with blocks of level x 100 KB (level 1 to 9), as bzip2
// writes it.
Bytes Bzip2Compress(const Bytes& bytes, int level);

// bytes compressed as an LZ4 frame at level (1 to 12; from 3 on, the high-compression
// search), as lz4 writes it.
Bytes Lz4Compress(const Bytes& bytes, int level);

// ReadWholeFile, through Gunzip when the name ends in ".gz".
Bytes ReadMaybeGzipped(const std::filesystem::path& path);

}  // namespace kestrow::sources
