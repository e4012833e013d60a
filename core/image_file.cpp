#include "image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "errors.h"
#include "slideshow_locator.h"

namespace kestrow {

void CheckImageSize(const std::string& path, std::int64_t size) {
    if (size > std::numeric_limits<std::int32_t>::max()) {
        throw FileError("open", path,
                        "it has " + std::to_string(size) +
                            " bytes, more than the 2147483647 that offsets can address");
    }
}

ImageFile::ImageFile(std::string path)
    : path_(std::move(path)), file_(OpenRegularFile(path_)), size_(file_.info.st_size) {
    CheckImageSize(path_, size_);
}

void ImageFile::readAt(std::int64_t offset, std::span<std::uint8_t> bytes) const {
    if (!holds(offset, std::int64_t(bytes.size()))) {
        throw BoundsError(offset < 0 ? offset : std::max(offset, size_), size_);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(descriptor(), bytes.data() + done, bytes.size() - done,
                                  off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("read", path_, std::strerror(errno));
        }
        if (n == 0) {
            throw FileError("read", path_, "the file became shorter while it was read");
        }
        done += std::size_t(n);
    }
}

namespace {

// The searches that share a stream search between them, the calling thread one of them: the
// copy out of the page cache and the scan of the copy then take turns on two processors.
constexpr unsigned kSearchThreads = 2;

// The error of a read that found the file shorter than it was when it was opened.
constexpr int kShorter = -1;

// One search's share of a stream search: it takes chunks in turn from a shared counter, so
// that the chunks go out in file order, and searches each in a buffer of its own.
class ChunkSearch {
  public:
    ChunkSearch(int fd, std::int64_t size, std::size_t chunkBytes, bool firstOnly)
        : fd_(fd), size_(size), chunk_(chunkBytes), firstOnly_(firstOnly) {}

    // Searches chunks until none is left, each with the seven bytes after it, which let a
    // signature that starts near its end be matched there; only matches that start inside the
    // chunk itself count for it. Returns the matches found, in no particular order; the first
    // failure to read, as an errno value or kShorter, goes to error.
    std::vector<std::int64_t> run(int& error) {
        constexpr std::size_t kReach = sizeof kSignature - 1;
        std::vector<std::uint8_t> buffer(chunk_ + kReach);
        std::vector<std::int64_t> found;
        for (;;) {
            const std::int64_t index = next_.fetch_add(1);
            const std::int64_t start = index * std::int64_t(chunk_);
            if (start >= size_ || index > firstChunk_.load() || failed_.load()) {
                return found;
            }
            const auto want =
                std::size_t(std::min<std::int64_t>(size_ - start, std::int64_t(buffer.size())));
            std::size_t filled = 0;
            while (filled < want) {
                const ssize_t n = ::pread(fd_, buffer.data() + filled, want - filled,
                                          off_t(start) + off_t(filled));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    error = n < 0 ? errno : kShorter;
                    failed_ = true;
                    return found;
                }
                filled += std::size_t(n);
            }
            const std::span<const std::uint8_t> bytes(buffer.data(), filled);
            for (std::size_t from = 0;;) {
                const auto match = FindSignatureFrom(bytes, from);
                if (!match || std::size_t(*match) >= chunk_) {
                    break;
                }
                found.push_back(start + *match);
                if (firstOnly_) {
                    // Chunks after this one can hold no lower match.
                    for (auto known = firstChunk_.load();
                         index < known && !firstChunk_.compare_exchange_weak(known, index);) {
                    }
                    break;
                }
                from = std::size_t(*match) + 1;
            }
        }
    }

  private:
    int fd_;
    std::int64_t size_;
    std::size_t chunk_;
    bool firstOnly_;
    std::atomic<std::int64_t> next_{0};
    std::atomic<std::int64_t> firstChunk_{std::numeric_limits<std::int64_t>::max()};
    std::atomic<bool> failed_{false};
};

}  // namespace

std::vector<std::int64_t> ImageFile::findSignatures(bool firstOnly, std::size_t bufferBytes) const {
    ::posix_fadvise(descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::size_t chunk = std::max(bufferBytes / kSearchThreads, 2 * sizeof kSignature);
    ChunkSearch search(descriptor(), size_, chunk, firstOnly);
    int helperError = 0;
    std::vector<std::int64_t> helperFound;
    std::thread helper;
    if (size_ > std::int64_t(chunk)) {
        helper = std::thread([&] { helperFound = search.run(helperError); });
    }
    int error = 0;
    std::vector<std::int64_t> matches = search.run(error);
    if (helper.joinable()) {
        helper.join();
    }
    if (error == 0) {
        error = helperError;
    }
    if (error != 0) {
        throw FileError(
            "read", path_,
            error == kShorter ? "the file became shorter while it was read" : std::strerror(error));
    }
    matches.insert(matches.end(), helperFound.begin(), helperFound.end());
    std::sort(matches.begin(), matches.end());
    if (firstOnly && !matches.empty()) {
        matches.erase(matches.begin() + 1, matches.end());
    }
    return matches;
}

}  // namespace kestrow
