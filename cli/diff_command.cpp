// diff: the byte ranges in which two images differ.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cell_grid.h"
#include "cli_failure.h"
#include "commands.h"
#include "errors.h"
#include "page_reading.h"

namespace kestrow::cli {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

struct Range {
    std::int64_t offset;
    std::int64_t length;
};

std::size_t readChunk(const ImageFile& file, std::int64_t offset, std::vector<char>& buffer,
                      std::size_t want) {
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n =
            ::pread(file.descriptor(), buffer.data() + done, want - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw CliFailure(kBadInput, file.path(), "cannot read", std::strerror(errno));
        }
        if (n == 0) {
            throw CliFailure(kBadInput, file.path(), "cannot read",
                             "the file became shorter while it was read");
        }
        done += std::size_t(n);
    }
    return done;
}

// Compares the common part of both files chunk by chunk; runs of differing bytes that touch
// are one range.
std::vector<Range> differences(const ImageFile& a, const ImageFile& b) {
    std::vector<Range> ranges;
    const std::int64_t common = std::min(a.size(), b.size());
    std::vector<char> left(kChunkBytes);
    std::vector<char> right(kChunkBytes);
    for (std::int64_t at = 0; at < common;) {
        const auto want = std::size_t(std::min<std::int64_t>(common - at, kChunkBytes));
        readChunk(a, at, left, want);
        readChunk(b, at, right, want);
        if (std::memcmp(left.data(), right.data(), want) != 0) {
            for (std::size_t i = 0; i < want; ++i) {
                if (left[i] == right[i]) {
                    continue;
                }
                const std::int64_t offset = at + std::int64_t(i);
                if (!ranges.empty() && ranges.back().offset + ranges.back().length == offset) {
                    ++ranges.back().length;
                } else {
                    ranges.push_back({offset, 1});
                }
            }
        }
        at += std::int64_t(want);
    }
    if (a.size() != b.size()) {
        ranges.push_back({common, std::max(a.size(), b.size()) - common});
    }
    return ranges;
}

}  // namespace

int Diff(const DiffOptions& options, std::ostream& out) {
    const ImageFile a = OpenInput(options.a);
    const ImageFile b = OpenInput(options.b);
    std::optional<bool> inside;
    std::int64_t page = 0;
    if (options.where) {
        page = ReadNamedPage(a, *options.where).address;
    }
    const std::vector<Range> ranges = differences(a, b);
    if (options.where) {
        inside = std::all_of(ranges.begin(), ranges.end(), [&](const Range& r) {
            return r.offset >= page && r.offset + r.length <= page + kPageBytes;
        });
    }
    if (options.json) {
        out << "{\"size_a\":" << a.size() << ",\"size_b\":" << b.size() << ",\"ranges\":[";
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            out << (i ? "," : "") << "[" << ranges[i].offset << "," << ranges[i].length << "]";
        }
        out << "],\"inside_page\":" << (inside ? (*inside ? "true" : "false") : "null") << "}\n";
    } else {
        for (const Range& r : ranges) {
            out << r.offset << " " << r.length << "\n";
        }
        if (inside) {
            out << (*inside ? "every difference lies inside the page at "
                            : "not every difference lies inside the page at ")
                << page << "\n";
        }
    }
    return ranges.empty() ? kSuccess : kNothingFound;
}

}  // namespace kestrow::cli
