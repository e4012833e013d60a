#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrow {

// The last bytes fed to a scan, in a ring of fixed size, so that a candidate's page can be read
// again once the cluster it belongs to is decided, some way behind the bytes being scored.
class RecentBytes {
  public:
    // The first byte appended is the image's byte at origin. A capacity of 0 holds nothing.
    RecentBytes(std::int64_t origin, std::size_t capacity)
        : ring_(capacity), origin_(origin), end_(origin) {}

    void append(std::span<const std::uint8_t> bytes) {
        if (ring_.empty()) {
            end_ += std::int64_t(bytes.size());
            return;
        }
        // Only the last ring_.size() bytes stay; they are copied in at most two pieces.
        const std::size_t size = ring_.size();
        if (bytes.size() > size) {
            end_ += std::int64_t(bytes.size() - size);
            bytes = bytes.last(size);
        }
        while (!bytes.empty()) {
            const auto at = std::size_t(end_ % std::int64_t(size));
            const std::size_t piece = std::min(bytes.size(), size - at);
            std::copy_n(bytes.begin(), piece, ring_.begin() + std::ptrdiff_t(at));
            bytes = bytes.subspan(piece);
            end_ += std::int64_t(piece);
        }
    }

    // The bytes from offset of the image on: 0 for those not held, before the origin, not yet
    // appended, or appended so long ago that the ring no longer holds them.
    void read(std::int64_t offset, std::span<std::uint8_t> out) const {
        const std::int64_t held = std::max(origin_, end_ - std::int64_t(ring_.size()));
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        // The bytes held among those asked for, copied in at most two pieces of the ring.
        std::int64_t at = std::max(offset, held);
        const std::int64_t to = std::min(offset + std::int64_t(out.size()), end_);
        while (at < to) {
            const auto from = std::size_t(at % std::int64_t(ring_.size()));
            const std::int64_t piece = std::min(to - at, std::int64_t(ring_.size() - from));
            std::copy_n(ring_.begin() + std::ptrdiff_t(from), piece,
                        out.begin() + std::ptrdiff_t(at - offset));
            at += piece;
        }
    }

    // The image offset after the last byte appended.
    std::int64_t end() const { return end_; }

  private:
    std::vector<std::uint8_t> ring_;
    std::int64_t origin_;
    std::int64_t end_;  // the image offset after the last byte appended
};

}  // namespace kestrow
