// diff: the byte ranges in which two images differ, printed as they are found.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "cell_grid.h"
#include "cli_failure.h"
#include "command.h"
#include "file_io.h"
#include "page_reading.h"

namespace kestrow::cli {

namespace {

// Each file is read through its own buffer of this size, so a comparison holds 2 MiB of data
// whatever the images measure.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

struct DiffOptions {
    WhereOptions where;
    std::string a;
    std::string b;
    bool json = false;
};

struct Range {
    std::int64_t offset;
    std::int64_t length;
};

// Compares the common part of both files chunk by chunk and hands each range to found as soon
// as it has ended, so that memory stays the same however many there are; runs of differing
// bytes that touch are one range, also across chunks. The bytes that only the longer file has
// are the last range.
void forEachDifference(const ImageFile& a, const ImageFile& b,
                       const std::function<void(const Range&)>& found) {
    const std::int64_t common = std::min(a.size(), b.size());
    std::vector<std::uint8_t> left(kChunkBytes);
    std::vector<std::uint8_t> right(kChunkBytes);
    // Declared outside the chunk loop so that a run survives a chunk's end: if bytes 1048575 and
    // 1048576 both differ, they come out as one range, 1048575 2.
    std::optional<Range> open;
    for (std::int64_t at = 0; at < common;) {
        const auto want = std::size_t(std::min<std::int64_t>(common - at, kChunkBytes));
        ReadFullyAt(a.descriptor(), {left.data(), want}, at, a.path());
        ReadFullyAt(b.descriptor(), {right.data(), want}, at, b.path());
        // Equal chunks skip the byte loop, except while a run is still open: the first equal byte
        // of this chunk is what closes and reports it.
        if (std::memcmp(left.data(), right.data(), want) != 0 || open) {
            for (std::size_t i = 0; i < want; ++i) {
                const std::int64_t offset = at + std::int64_t(i);
                if (left[i] != right[i]) {
                    if (open) {
                        ++open->length;
                    } else {
                        open = Range{offset, 1};
                    }
                } else if (open) {
                    found(*open);
                    open.reset();
                }
            }
        }
        at += std::int64_t(want);
    }
    // A run that reaches the end of the common part meets no equal byte to close it, so it is
    // reported here.
    if (open) {
        found(*open);
    }
    // The tail is a range of its own even when the last common byte differs too: sizes 10 and 14
    // with byte 9 differing give 9 1 and then 10 4.
    if (a.size() != b.size()) {
        found({common, std::max(a.size(), b.size()) - common});
    }
}

int diff(const DiffOptions& options, std::ostream& out) {
    const std::optional<Where> where = options.where.optional();
    const ImageFile a(options.a);
    const ImageFile b(options.b);
    std::optional<std::int64_t> page;
    if (where) {
        // Only the address is kept, found in the first image; the offsets of both files are then
        // measured against it.
        page = ReadNamedPage(a, *where).address;
    }
    bool any = false;
    bool allInside = true;
    if (options.json) {
        out << "{\"size_a\":" << a.size() << ",\"size_b\":" << b.size() << ",\"ranges\":[";
    }
    forEachDifference(a, b, [&](const Range& r) {
        if (options.json) {
            out << (any ? "," : "") << "[" << r.offset << "," << r.length << "]";
        } else {
            out << r.offset << " " << r.length << "\n";
        }
        // Set after the comma is chosen, so the first range gets none.
        any = true;
        // A range must lie wholly within the page, whose end is exclusive. Without a page this
        // turns false at the first difference, which doesn't show, as both outputs test page
        // first. With no differences it stays true.
        allInside =
            allInside && page && r.offset >= *page && r.offset + r.length <= *page + kPageBytes;
    });
    if (options.json) {
        out << "],\"inside_page\":" << (page ? (allInside ? "true" : "false") : "null") << "}\n";
    } else if (page) {
        out << (allInside ? "every difference lies inside the page at "
                          : "not every difference lies inside the page at ")
            << *page << "\n";
    }
    // Differing files give exit code 1 and equal ones 0, whatever the page check said.
    return any ? kNothingFound : kSuccess;
}

CommandRun defineDiff(CLI::App& command) {
    // The parser stores values into these fields after this function has returned, so the lambda's
    // copy of the pointer keeps them alive until the run.
    auto options = std::make_shared<DiffOptions>();
    command.add_flag("--json", options->json, "one JSON object");
    options->where.addTo(command);
    command.add_option("A", options->a, "the first image; the page is found in it")->required();
    command.add_option("B", options->b, "the second image")->required();
    command.footer(
        "Each range is a line 'OFFSET LENGTH', printed as it is found; with a page, a last "
        "line says whether every difference lies inside it.\n"
        "Example: kestrow-cli diff --auto original.fls patched.fls");
    return [=](std::ostream& out) { return diff(*options, out); };
}

}  // namespace

// A namespace-scope const is local to its file by default; extern lets the command table link to
// this row.
extern const Command kDiffCommand{
    "diff", "the byte ranges where two images differ (offset and length)", QtNever, defineDiff};

}  // namespace kestrow::cli
