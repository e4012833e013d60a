/*
 * Finds installed files, reads them whole or maps them, and unpacks or packs bytes in memory.
 * FilesUnder walks a folder and PackageFiles reads dpkg's file lists; both return sorted paths of
 * regular files and leave symlinks out. ReadWholeFile and MappedFile throw FileError when a file
 * cannot be read, and Gunzip throws SourceFormatError, while the xz, bzip2 and LZ4 packers answer
 * a failure with no bytes.
 */
#include "source_files.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lz4frame.h>
#include <lzma.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kestrow::sources {

SourcesMissingError::SourcesMissingError(const std::string& family, const std::string& where)
    : Error("no source files of the family \"" + family + "\" in " + where +
            ": scripts/finder_sources.sh installs them") {}

SourceFormatError::SourceFormatError(const std::string& path, const std::string& what)
    : Error(path + ": " + what) {}

std::vector<std::filesystem::path> FilesUnder(
    const std::filesystem::path& folder, bool deep,
    const std::function<bool(const std::filesystem::path&)>& filter) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    // A missing folder gives an empty list, not an exception.
    if (!fs::is_directory(folder, error)) {
        return files;
    }
    const auto consider = [&](const fs::directory_entry& entry) {
        // The symlink test is needed because is_regular_file follows links and would accept a link
        // to a file.
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) {
            return;
        }
        if (filter(entry.path())) {
            files.push_back(entry.path());
        }
    };
    if (deep) {
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            consider(entry);
        }
    } else {
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            consider(entry);
        }
    }
    // Directory iterators give entries in no set order; sorting makes the list the same on each
    // run over the same files.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> PackageFiles(
    const std::vector<std::string>& packages,
    const std::function<bool(const std::filesystem::path&)>& filter) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const std::string& package : packages) {
        // A package of one architecture is listed under its name and architecture.
        std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
        if (!list) {
            list.open("/var/lib/dpkg/info/" + package + ":amd64.list");
        }
        // When neither list opens, the first getline fails and the package adds nothing. The lists
        // name directories too, so filter sees those paths before the regular-file test drops
        // them.
        for (std::string line; std::getline(list, line);) {
            const fs::path path(line);
            std::error_code error;
            if (filter(path) && !fs::is_symlink(path, error) && fs::is_regular_file(path, error)) {
                files.push_back(path);
            }
        }
    }
    std::sort(files.begin(), files.end());
    // unique drops only neighbours, so the sort must come first. A path comes twice when a package
    // is named twice or two packages list it.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

Bytes ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw FileError(FileSide::Input, "open", path.string(), std::strerror(errno));
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw FileError(FileSide::Input, "read", path.string(), std::strerror(errno));
    }
    return bytes;
}

// A constructor that throws never reaches the destructor, so fd is closed by hand on each way out.
// The mapping stays valid after that close.
MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw FileError(FileSide::Input, "open", path.string(), std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        // close may overwrite errno, so it is kept for the message.
        const int error = errno;
        ::close(fd);
        throw FileError(FileSide::Input, "read", path.string(), std::strerror(error));
    }
    size_ = std::size_t(status.st_size);
    // mmap refuses a length of 0, so an empty file gets no mapping and a size_ of 0.
    if (size_ > 0) {
        void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            throw FileError(FileSide::Input, "read", path.string(), std::strerror(error));
        }
        data_ = static_cast<const std::uint8_t*>(map);
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) {
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
}

// Inflates through a 64 KiB buffer and joins the output of all members of the file. Input that is
// empty, cut short or followed by bytes that are no gzip member throws, and the output so far is
// lost.
Bytes Gunzip(const Bytes& compressed, const std::string& path) {
    Bytes out;
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        throw SourceFormatError(path, "zlib could not start");
    }
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    std::uint8_t buffer[1 << 16];
    int status = Z_OK;
    while (true) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the room left over: with 60000 of 65536 bytes unused, 5536 are appended.
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (status == Z_STREAM_END && stream.avail_in > 0) {
            inflateReset(&stream);  // the next member
            continue;
        }
        // Z_OK asks for another round. A cut file ends the loop with Z_BUF_ERROR once inflate can
        // make no progress.
        if (status != Z_OK) {
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw SourceFormatError(
            path, "not a whole gzip file (zlib status " + std::to_string(status) + ")");
    }
    return out;
}

Bytes Deflate(const Bytes& bytes, int level) {
    uLongf size = compressBound(uLong(bytes.size()));
    Bytes out(size);
    // size goes in as the room in out and comes back as the compressed length. The clamp turns
    // level 0 (stored) and -1 (zlib's default) into 1.
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), std::clamp(level, 1, 9));
    out.resize(size);
    return out;
}

Bytes XzCompress(const Bytes& bytes, int preset) {
    Bytes out(lzma_stream_buffer_bound(bytes.size()));
    std::size_t size = 0;
    // The clamp must come before the cast: -1 becomes preset 0, where the cast alone would make it
    // a huge unsigned number.
    if (lzma_easy_buffer_encode(std::uint32_t(std::clamp(preset, 0, 9)), LZMA_CHECK_CRC64, nullptr,
                                bytes.data(), bytes.size(), out.data(), &size,
                                out.size()) != LZMA_OK) {
        size = 0;  // liblzma refuses only for want of memory; no bytes is then the answer
    }
    out.resize(size);
    return out;
}

Bytes Bzip2Compress(const Bytes& bytes, int level) {
    // bzip2's own bound: 1% more than the input and 600 bytes.
    Bytes out(bytes.size() + bytes.size() / 100 + 600);
    // The room going in, the compressed length coming out: 1,000,000 input bytes get 1,010,600
    // bytes of room.
    unsigned size = unsigned(out.size());
    // The level is the block size in steps of 100,000 bytes; the two zeros mean no messages and
    // the default work factor.
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                                 unsigned(bytes.size()), std::clamp(level, 1, 9), 0, 0) != BZ_OK) {
        size = 0;  // libbz2 refuses only for want of memory; no bytes is then the answer
    }
    out.resize(size);
    return out;
}

Bytes Lz4Compress(const Bytes& bytes, int level) {
    LZ4F_preferences_t preferences{};
    preferences.compressionLevel = std::clamp(level, 1, 12);
    // Goes into the frame header, so that a reader knows the unpacked size beforehand; 0 stands
    // for unknown.
    preferences.frameInfo.contentSize = bytes.size();
    Bytes out(LZ4F_compressFrameBound(bytes.size(), &preferences));
    const std::size_t size =
        LZ4F_compressFrame(out.data(), out.size(), bytes.data(), bytes.size(), &preferences);
    // Length and error code come back in the same size_t, so it must be tested before it is used
    // as a length.
    out.resize(LZ4F_isError(size) ? 0 : size);
    return out;
}

Bytes ReadMaybeGzipped(const std::filesystem::path& path) {
    Bytes bytes = ReadWholeFile(path);
    // The last extension alone decides, case included: "a.pcf.gz" is inflated, while gzip data
    // under another name comes back still packed.
    if (path.extension() == ".gz") {
        return Gunzip(bytes, path.string());
    }
    return bytes;
}

}  // namespace kestrow::sources
