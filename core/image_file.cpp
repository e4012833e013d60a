#include "image_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#include "errors.h"
#include "file_io.h"
#include "slideshow_locator.h"

namespace kestrow {

void CheckImageSize(const std::string& path, std::int64_t size) {
    if (size > std::numeric_limits<std::int32_t>::max()) {
        throw FileError(FileSide::Input, "open", path,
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
    ReadFullyAt(descriptor(), bytes, offset, path_);
}

namespace {

// The searches that share a stream search between them, the calling thread one of them: the
// copy out of the page cache and the scan of the copy then take turns on two processors.
constexpr unsigned kSearchThreads = 2;

// One search's share of a stream search: it takes chunks in turn from a shared counter, so
// that the chunks go out in file order, and searches each in a buffer of its own.
class ChunkSearch {
  public:
    ChunkSearch(int fd, const std::string& path, std::int64_t size, std::size_t chunkBytes,
                bool firstOnly)
        : fd_(fd), path_(path), size_(size), chunk_(chunkBytes), firstOnly_(firstOnly) {}

    // Searches chunks until none is left, each with the seven bytes after it, which let a
    // signature that starts near its end be matched there; only matches that start inside the
    // chunk itself count for it. Returns the matches found, in no particular order. A failure
    // to read stops the other searches at their next chunk and is thrown. Throws FileError.
    std::vector<std::int64_t> run() {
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
            try {
                ReadFullyAt(fd_, {buffer.data(), want}, start, path_);
            } catch (...) {
                failed_ = true;
                throw;
            }
            const std::span<const std::uint8_t> bytes(buffer.data(), want);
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
    const std::string& path_;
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
    ChunkSearch search(descriptor(), path_, size_, chunk, firstOnly);
    // The helper's failure is kept for this thread to throw; a failure of this thread's own
    // share leaves the scope at once, and the jthread joins the helper on the way out.
    std::exception_ptr helperFailure;
    std::vector<std::int64_t> helperFound;
    std::jthread helper;
    if (size_ > std::int64_t(chunk)) {
        helper = std::jthread([&] {
            try {
                helperFound = search.run();
            } catch (...) {
                helperFailure = std::current_exception();
            }
        });
    }
    std::vector<std::int64_t> matches = search.run();
    if (helper.joinable()) {
        helper.join();
    }
    if (helperFailure) {
        std::rethrow_exception(helperFailure);
    }
    matches.insert(matches.end(), helperFound.begin(), helperFound.end());
    std::sort(matches.begin(), matches.end());
    if (firstOnly && !matches.empty()) {
        matches.erase(matches.begin() + 1, matches.end());
    }
    return matches;
}

}  // namespace kestrow
