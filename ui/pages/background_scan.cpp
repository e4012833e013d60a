#include "background_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "errors.h"

namespace kestrow {

namespace {

// How much of the image is copied at each turn of the owner's event loop: a millisecond or
// two of copying at a time.
constexpr std::int64_t kCopyStep = std::int64_t{8} << 20;

std::unique_ptr<std::uint8_t[]> AllocateCopy(std::size_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

// How often the owner looks for a failure that the scanning thread could not tell.
constexpr int kFailureWatchMs = 100;

std::thread StartOwnThread(std::function<void()> work) {
    return std::thread(std::move(work));
}

}  // namespace

BackgroundScan::BackgroundScan(QObject* parent) : BackgroundScan(AllocateCopy, {}, parent) {}

BackgroundScan::BackgroundScan(Allocate allocate, StartThread startThread, QObject* parent)
    : QObject(parent),
      allocate_(std::move(allocate)),
      startThread_(startThread ? std::move(startThread) : StartOwnThread) {
    // A failure that could not be told for want of memory is found here instead.
    failureWatch_.setInterval(kFailureWatchMs);
    connect(&failureWatch_, &QTimer::timeout, this, [this] {
        if (untoldFailure_.exchange(false)) {
            stop();
            emit failed(QStringLiteral("there was not enough memory"));
        }
    });
}

BackgroundScan::~BackgroundScan() {
    stop();
}

void BackgroundScan::stop() {
    ++generation_;
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    copiedMore_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    failureWatch_.stop();
    untoldFailure_ = false;
    stopRequested_ = false;
    copyComplete_ = false;
    running_ = false;
    // A copy of a large image is as large: it is not kept for a scan that may never come.
    copy_.reset();
    copySize_ = 0;
    source_ = {};
}

void BackgroundScan::start(std::span<const std::uint8_t> bytes, std::size_t top,
                           std::int64_t profileBucket) {
    stop();
    // The room is made before anything records it, so that a failure leaves no copy and no
    // size that promises one.
    std::unique_ptr<std::uint8_t[]> room = allocate_(bytes.size());
    if (room == nullptr && !bytes.empty()) {
        throw std::bad_alloc();
    }
    copy_ = std::move(room);
    copySize_ = bytes.size();
    source_ = bytes;
    copied_ = 0;
    toldProgress_ = -1;
    running_ = true;
    const std::uint64_t generation = generation_;
    try {
        copyMore(generation);
        thread_ = startThread_(
            [this, generation, top, profileBucket] { scan(generation, top, profileBucket); });
    } catch (...) {
        // No scan runs: nothing is kept for one, and the owner is told why by the throw.
        stop();
        throw;
    }
    failureWatch_.start();
}

void BackgroundScan::copyMore(std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    const auto total = std::int64_t(copySize_);
    const std::int64_t from = copied_;
    const std::int64_t to = std::min(total, from + kCopyStep);
    if (to > from) {
        std::memcpy(copy_.get() + from, source_.data() + from, std::size_t(to - from));
    }
    copied_ = to;
    if (to < total) {
        QMetaObject::invokeMethod(
            this, [this, generation] { copyMore(generation); }, Qt::QueuedConnection);
        return;
    }
    source_ = {};
    {
        const std::lock_guard lock(mutex_);
        copyComplete_ = true;
    }
    copiedMore_.notify_all();
}

void BackgroundScan::cancel() {
    if (running_) {
        stop();
        emit cancelled();
    }
}

bool BackgroundScan::waitForCopy() {
    std::unique_lock lock(mutex_);
    copiedMore_.wait(lock, [&] { return stopRequested_ || copyComplete_; });
    return !stopRequested_;
}

bool BackgroundScan::stopRequested() {
    const std::lock_guard lock(mutex_);
    return stopRequested_;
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

bool BackgroundScan::tellProgress(std::uint64_t generation, std::int64_t done, std::int64_t total) {
    const int thousandths = total > 0 ? int(std::min(done, total) * 1000 / total) : 1000;
    if (thousandths != toldProgress_) {
        toldProgress_ = thousandths;
        post(generation, [this, done, total] { emit progressed(done, total); });
    }
    return !stopRequested();
}

void BackgroundScan::ended() {
    failureWatch_.stop();
    untoldFailure_ = false;
    running_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
    copy_.reset();
    copySize_ = 0;
    copyComplete_ = false;
}

void BackgroundScan::scan(std::uint64_t generation, std::size_t top, std::int64_t profileBucket) {
    try {
        if (!waitForCopy()) {
            return;
        }
        const std::span<const std::uint8_t> copy(copy_.get(), copySize_);
        const auto size = std::int64_t(copySize_);
        // The candidates first, as they are what the user waits for. The strip's pass scores
        // every page, where the candidates' rules out rough stretches at once: on a 512 MiB
        // image of the corpus it took 2.7 s after the candidates' 0.9 s, so it has three
        // quarters of the bar.
        Result result;
        result.candidates = ScanImage(copy, top, [&](std::int64_t done, std::int64_t) {
            return tellProgress(generation, done, 4 * size);
        });
        post(generation,
             [this, candidates = result.candidates] { emit candidatesFound(candidates); });
        ScanOptions strip;
        strip.top = 1;
        strip.profileBucket = profileBucket;
        strip.progress = [&](std::int64_t done, std::int64_t) {
            return tellProgress(generation, size + 3 * done, 4 * size);
        };
        result.profile = ScanImage(copy, strip).profile;
        post(generation, [this, result = std::move(result)] {
            ended();
            emit finished(result);
        });
    } catch (const CancelledError&) {
        // Stopped by the owner, who has dropped everything this scan would send.
    } catch (const std::exception& e) {
        tellFailure(generation, e.what());
    } catch (...) {
        tellFailure(generation, "an unknown failure");
    }
}

void BackgroundScan::tellFailure(std::uint64_t generation, const char* reason) noexcept {
    try {
        post(generation, [this, reason = QString::fromLocal8Bit(reason)] {
            ended();
            emit failed(reason);
        });
    } catch (...) {
        // Telling it takes memory that there is not: the owner's watch finds the failure.
        untoldFailure_ = true;
    }
}

}  // namespace kestrow
