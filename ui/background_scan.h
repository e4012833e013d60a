#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "page_scanner.h"

namespace kestrow {

// The page scanner run over a copy of an image on a thread of its own, so that the window
// stays usable and the editor may change the image meanwhile. How far it has come and the
// candidates found so far are handed back on the thread that owns this object, as signals;
// the scanning thread touches nothing else.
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

    // Scans a copy of bytes, taken now; a scan under way is stopped first and its results
    // that have not arrived yet are dropped.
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
    void scan(std::uint64_t generation, std::size_t top, std::int64_t profileBucket);
    // Hands work to this object's thread, unless a later scan has replaced the one that sent it.
    template <typename Work>
    void post(std::uint64_t generation, Work&& work);

    // The copy that the scanning thread reads; it is written only while no scan runs.
    std::vector<std::uint8_t> snapshot_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    // Counts the scans started and stopped, so that results of an earlier one are dropped.
    std::uint64_t generation_ = 0;
    bool running_ = false;
};

}  // namespace kestrow
