#include "background_scan.h"

#include <algorithm>
#include <exception>

namespace kestrow {

namespace {

// The first bytes go in a small piece, so that a picture near the start shows at once; the
// rest in pieces large enough that handing back the candidates costs little beside them.
constexpr std::int64_t kFirstPiece = 64 * 1024;
constexpr std::int64_t kPiece = 1024 * 1024;

}  // namespace

BackgroundScan::BackgroundScan(QObject* parent) : QObject(parent) {}

BackgroundScan::~BackgroundScan() {
    stop();
}

void BackgroundScan::stop() {
    ++generation_;
    stopRequested_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    stopRequested_ = false;
    running_ = false;
}

void BackgroundScan::start(std::span<const std::uint8_t> bytes, std::size_t top,
                           std::int64_t profileBucket) {
    stop();
    snapshot_.assign(bytes.begin(), bytes.end());
    running_ = true;
    const std::uint64_t generation = generation_;
    thread_ = std::thread(
        [this, generation, top, profileBucket] { scan(generation, top, profileBucket); });
}

void BackgroundScan::cancel() {
    if (running_) {
        stop();
        emit cancelled();
    }
}

template <typename Work>
void BackgroundScan::post(std::uint64_t generation, Work&& work) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, work = std::forward<Work>(work)]() mutable {
            if (generation == generation_) {
                work();
            }
        },
        Qt::QueuedConnection);
}

void BackgroundScan::scan(std::uint64_t generation, std::size_t top, std::int64_t profileBucket) {
    const auto total = std::int64_t(snapshot_.size());
    const auto resultOf = [&](const PageScanner& scanner) {
        return Result{scanner.candidates(), scanner.profile(), scanner.fed(), total};
    };
    try {
        PageScanner scanner(top, profileBucket);
        std::int64_t done = 0;
        std::int64_t piece = kFirstPiece;
        while (done < total) {
            if (stopRequested_) {
                return;
            }
            const std::int64_t n = std::min(piece, total - done);
            scanner.feed(std::span(snapshot_).subspan(std::size_t(done), std::size_t(n)));
            done += n;
            piece = kPiece;
            if (done < total) {
                post(generation, [this, result = resultOf(scanner)] { emit progressed(result); });
            }
        }
        post(generation, [this, result = resultOf(scanner)] {
            running_ = false;
            if (thread_.joinable()) {
                thread_.join();
            }
            emit finished(result);
        });
    } catch (const std::exception& e) {
        post(generation, [this, reason = QString::fromLocal8Bit(e.what())] {
            running_ = false;
            if (thread_.joinable()) {
                thread_.join();
            }
            emit failed(reason);
        });
    }
}

}  // namespace kestrow
