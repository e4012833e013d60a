#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "page_scanner.h"

namespace kestrow {

// The scan of a copy of an image on threads of their own, so that the window stays usable and
// the editor may change the image meanwhile: first the candidates, the very scan that
// kestrow-cli's scan makes with as many threads, then the strip of scores along the image.
// How far it has come and what it found are handed back on the thread that owns this object,
// as signals; the scanning threads touch nothing else.
//
// The copy is made on the owner's thread, a piece at a time between its other events, and is
// released when the scan ends. Bytes that change after the scan began are the owner's to
// account for.
class BackgroundScan : public QObject {
    Q_OBJECT

  public:
    struct Result {
        std::vector<ScanCandidate> candidates;
        // The highest score of every profileBucket offsets.
        std::vector<float> profile;
    };

    // Makes room for the copy, or throws std::bad_alloc.
    using Allocate = std::function<std::unique_ptr<std::uint8_t[]>(std::size_t size)>;

    // Starts the scanning thread running work, or throws std::system_error.
    using StartThread = std::function<std::thread(std::function<void()> work)>;

    explicit BackgroundScan(QObject* parent = nullptr);
    // With the room for the copy made by allocate and the scanning thread started by
    // startThread (a thread of its own when empty), as a test makes them fail.
    BackgroundScan(Allocate allocate, StartThread startThread = {}, QObject* parent = nullptr);
    ~BackgroundScan() override;

    // Scans a copy of bytes, which must stay as they are until the copy is complete, that is
    // until candidatesFound or the scan ends; a scan under way is stopped first and its results
    // that have not arrived yet are dropped. Throws std::bad_alloc where there is no room for
    // the copy, or std::system_error where the thread does not start, and then nothing runs
    // and nothing is kept.
    void start(std::span<const std::uint8_t> bytes, std::size_t top, std::int64_t profileBucket);
    // Stops a scan under way; no more of its results arrive, and cancelled() is told.
    void cancel();
    bool running() const { return running_; }
    // How many bytes the copy holds: none between scans.
    std::size_t copySize() const { return copySize_; }

  signals:
    // How far the scan has come, of total.
    void progressed(std::int64_t done, std::int64_t total);
    // The candidates of the whole image, before the strip's scores follow.
    void candidatesFound(const std::vector<kestrow::ScanCandidate>& candidates);
    void finished(const kestrow::BackgroundScan::Result& result);
    void cancelled();
    void failed(const QString& reason);

  private:
    // Waits for the scanning threads to end and releases the copy; afterwards nothing they
    // sent is handled any more.
    void stop();
    // Copies the next piece of the image, on the owner's thread, and hands it to the scan.
    void copyMore(std::uint64_t generation);
    void scan(std::uint64_t generation, std::size_t top, std::int64_t profileBucket);
    // Joins the scanning thread, which has ended, and releases the copy.
    void ended();
    // Hands the failure of a scan to the owner; where that cannot be done for want of memory,
    // leaves it for failureWatch_ to find.
    void tellFailure(std::uint64_t generation, const char* reason) noexcept;
    // Waits until the copy is complete, or the scan is to stop; false then.
    bool waitForCopy();
    bool stopRequested();
    // Tells how far the scan has come, when the change shows on a bar; false when it is to
    // stop.
    bool tellProgress(std::uint64_t generation, std::int64_t done, std::int64_t total);
    // Hands work to this object's thread, unless a later scan has replaced the one that sent it.
    template <typename Work>
    void post(std::uint64_t generation, Work&& work);

    Allocate allocate_;
    StartThread startThread_;
    // Set by a scanning thread that failed and could not say so; the owner's failureWatch_
    // looks at it while a scan runs.
    std::atomic<bool> untoldFailure_{false};
    QTimer failureWatch_;
    // The image being copied, read on the owner's thread only.
    std::span<const std::uint8_t> source_;
    // The copy that the scanning threads read. Its bytes are all written before the scan
    // reads any of them; copySize_ and the pointer change on the owner's thread only, while
    // no scanning thread runs.
    std::unique_ptr<std::uint8_t[]> copy_;
    std::size_t copySize_ = 0;
    std::int64_t copied_ = 0;
    std::mutex mutex_;
    std::condition_variable copiedMore_;
    bool copyComplete_ = false;   // guarded by mutex_
    bool stopRequested_ = false;  // guarded by mutex_
    // The last progress told, in thousandths, on the scanning thread.
    int toldProgress_ = -1;
    std::thread thread_;
    // Counts the scans started and stopped, so that results of an earlier one are dropped.
    std::uint64_t generation_ = 0;
    bool running_ = false;
};

}  // namespace kestrow
