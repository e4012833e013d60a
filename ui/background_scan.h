#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "page_scanner.h"

namespace kestrow {

// The page scanner run over a copy of an image on a thread of its own, so that the window
// stays usable and the editor may change the image meanwhile. How far it has come and the
// candidates found so far are handed back on the thread that owns this object, as signals;
// the scanning thread touches nothing else.
//
// The copy is made on the owner's thread, a piece at a time between its other events, and the
// scan follows it: the first candidates show without waiting for the whole image to be
// copied. Bytes that change meanwhile are the owner's to report, by starting again.
class BackgroundScan : public QObject {
    Q_OBJECT

  public:
    struct Result {
        std::vector<ScanCandidate> candidates;
        // The highest score of every profileBucket offsets.
        std::vector<float> profile;
        std::int64_t done = 0;
        std::int64_t total = 0;
    };

    explicit BackgroundScan(QObject* parent = nullptr);
    ~BackgroundScan() override;

    // Scans a copy of bytes, which must stay as they are until the scan ends or is stopped; a
    // scan under way is stopped first and its results that have not arrived yet are dropped.
    void start(std::span<const std::uint8_t> bytes, std::size_t top, std::int64_t profileBucket);
    // Stops a scan under way; no more of its results arrive, and cancelled() is told.
    void cancel();
    bool running() const { return running_; }

  signals:
    // The candidates so far, while the scan goes on.
    void progressed(const kestrow::BackgroundScan::Result& result);
    void finished(const kestrow::BackgroundScan::Result& result);
    void cancelled();
    void failed(const QString& reason);

  private:
    // Waits for the scanning thread to end; afterwards nothing it sent is handled any more.
    void stop();
    // Copies the next piece of the image, on the owner's thread, and hands it to the scan.
    void copyMore(std::uint64_t generation);
    void scan(std::uint64_t generation, std::size_t top, std::int64_t profileBucket);
    // Waits until the copy holds the bytes up to end, or the scan is to stop; false then.
    bool waitForCopy(std::int64_t end);
    // Hands work to this object's thread, unless a later scan has replaced the one that sent it.
    template <typename Work>
    void post(std::uint64_t generation, Work&& work);

    // The image being copied, read on the owner's thread only.
    std::span<const std::uint8_t> source_;
    // The copy that the scanning thread reads, kept for the next scan of an image of its size.
    // Bytes below copied_ are written before copied_ grows past them, and not again while the
    // scan runs.
    std::unique_ptr<std::uint8_t[]> snapshot_;
    std::size_t snapshotSize_ = 0;
    std::int64_t copied_ = 0;
    std::mutex mutex_;
    std::condition_variable copiedMore_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::thread thread_;
    // Counts the scans started and stopped, so that results of an earlier one are dropped.
    std::uint64_t generation_ = 0;
    bool running_ = false;
};

}  // namespace kestrow
