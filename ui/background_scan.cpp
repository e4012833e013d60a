/*
 * Scans a snapshot of an image for pictures on a second thread while the owner's thread goes on.
 * The owner's event loop copies the bytes in steps, and the scanning thread waits until the piece
 * it needs has arrived. Results return as queued calls, so the signals are emitted on the owner's
 * thread. Each call carries the generation it was made for, and stopping raises that number, which
 * silences calls still in the queue. The source bytes must stay valid until they are all copied or
 * the scan is stopped.
 */
#include "background_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace kestrow {

namespace {

// The first bytes go in a small piece, so that a picture near the start shows at once; the
// rest in pieces large enough that handing back the candidates costs little beside them.
constexpr std::int64_t kFirstPiece = 64 * 1024;
constexpr std::int64_t kPiece = 1024 * 1024;
// How much of the image is copied before the scan begins, and then at each turn of the
// owner's event loop: a millisecond or two of copying at a time.
constexpr std::int64_t kFirstCopy = 2 * kPiece;
constexpr std::int64_t kCopyStep = 8 * kPiece;

}  // namespace

BackgroundScan::BackgroundScan(QObject* parent) : QObject(parent) {}

BackgroundScan::~BackgroundScan() {
    stop();
}

void BackgroundScan::stop() {
    ++generation_;
    {
        // Set under the lock, so that the scanning thread cannot miss it between testing its
        // condition and falling asleep.
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    copiedMore_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    stopRequested_ = false;
    running_ = false;
}

void BackgroundScan::start(std::span<const std::uint8_t> bytes, std::size_t top,
                           std::int64_t profileBucket) {
    // The old thread reads the snapshot, so it must have ended before the buffer is replaced or
    // overwritten.
    stop();
    if (snapshotSize_ != bytes.size()) {
        // Freed before the new one is allocated, so that two snapshots never exist at once.
        snapshot_.reset();
        snapshot_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
        snapshotSize_ = bytes.size();
    }
    source_ = bytes;
    copied_ = 0;
    running_ = true;
    const std::uint64_t generation = generation_;
    copyMore(generation);
    thread_ = std::thread(
        [this, generation, top, profileBucket] { scan(generation, top, profileBucket); });
}

void BackgroundScan::copyMore(std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    const auto total = std::int64_t(source_.size());
    // Only this thread writes copied_; the scanning thread reads it under the lock.
    const std::int64_t from = copied_;
    // An image of 20 MiB is copied up to 2, 10, 18 and then 20 MiB.
    const std::int64_t to = std::min(total, from + (from == 0 ? kFirstCopy : kCopyStep));
    // No lock is needed for the bytes: the scanning thread reads only below copied_, which moves
    // on after the copy.
    std::memcpy(snapshot_.get() + from, source_.data() + from, std::size_t(to - from));
    {
        const std::lock_guard lock(mutex_);
        copied_ = to;
    }
    copiedMore_.notify_all();
    if (to < total) {
        QMetaObject::invokeMethod(
            this, [this, generation] { copyMore(generation); }, Qt::QueuedConnection);
    }
}

void BackgroundScan::cancel() {
    if (running_) {
        stop();
        emit cancelled();
    }
}

bool BackgroundScan::waitForCopy(std::int64_t end) {
    std::unique_lock lock(mutex_);
    copiedMore_.wait(lock, [&] { return stopRequested_ || copied_ >= end; });
    return !stopRequested_;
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
    const auto total = std::int64_t(snapshotSize_);
    const std::span<const std::uint8_t> snapshot(snapshot_.get(), snapshotSize_);
    const auto resultOf = [&](const PageScanner& scanner) {
        return Result{scanner.candidates(), scanner.profile(), scanner.fed(), total};
    };
    // Runs on the owner's thread through post, as the scanning thread cannot join itself. It comes
    // before the signal, so that a slot can start the next scan.
    const auto ended = [this] {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    };
    try {
        PageScanner scanner(top, profileBucket);
        std::int64_t done = 0;
        std::int64_t piece = kFirstPiece;
        while (done < total) {
            const std::int64_t n = std::min(piece, total - done);
            // Stopped: nothing is posted, since the generation has already moved on.
            if (!waitForCopy(done + n)) {
                return;
            }
            scanner.feed(snapshot.subspan(std::size_t(done), std::size_t(n)));
            done += n;
            piece = kPiece;
            if (done < total) {
                post(generation, [this, result = resultOf(scanner)] { emit progressed(result); });
            }
        }
        post(generation, [this, ended, result = resultOf(scanner)] {
            ended();
            emit finished(result);
        });
    } catch (const std::exception& e) {
        post(generation, [this, ended, reason = QString::fromLocal8Bit(e.what())] {
            ended();
            emit failed(reason);
        });
    }
}

}  // namespace kestrow
