#pragma once

#include <QAbstractListModel>
#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

#include "page_scanner.h"

namespace kestrow {

// The best candidates of a scan as rows of a list: a thumbnail of the page at 2:1 in the LCD's
// colours, the rank, the offset in decimal and hexadecimal, and the score. New candidates
// change only the rows they touch.
class CandidateModel : public QAbstractListModel {
    Q_OBJECT

  public:
    static constexpr int kOffsetRole = Qt::UserRole;
    static constexpr int kThumbnailScale = 2;

    explicit CandidateModel(QObject* parent = nullptr);

    // The image the thumbnails are drawn from; it must outlive the rows or be replaced first.
    void setImage(std::span<const std::uint8_t> image);
    void setCandidates(const std::vector<ScanCandidate>& candidates);
    // Bytes of the image changed: the thumbnails that show them are drawn again.
    void bytesChanged(std::int64_t offset, std::int64_t count);

    const std::vector<ScanCandidate>& candidates() const { return candidates_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    static QString TextOf(int rank, const ScanCandidate& candidate);
    static QString AccessibleTextOf(int rank, const ScanCandidate& candidate);

  private:
    QImage thumbnailOf(const ScanCandidate& candidate) const;

    std::span<const std::uint8_t> image_;
    std::vector<ScanCandidate> candidates_;
    std::vector<QImage> thumbnails_;
};

}  // namespace kestrow
