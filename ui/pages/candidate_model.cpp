/*
 * Keeps a list of scored page offsets with a picture of each, and serves them to Qt item views as
 * text, tooltip and icon. setImage comes first, since the pictures are decoded from its bytes;
 * setCandidates then brings the rows in line with a new list, and bytesChanged redraws pictures
 * after an edit. candidates_ and thumbnails_ are parallel, one entry per row, so both have to
 * change together.
 */
#include "candidate_model.h"

#include <QIcon>
#include <QPixmap>

#include "left_to_right.h"
#include "panel/lcd_preview.h"

namespace kestrow {

CandidateModel::CandidateModel(QObject* parent) : QAbstractListModel(parent) {}

void CandidateModel::setImage(std::span<const std::uint8_t> image) {
    image_ = image;
    // The old rows' pictures show the former image, so all rows go.
    setCandidates({});
}

QImage CandidateModel::thumbnailOf(const ScanCandidate& candidate) const {
    const QImage page = LcdPageAt(image_, candidate.offset);
    return page.scaled(page.size() * kThumbnailScale);
}

void CandidateModel::setCandidates(const std::vector<ScanCandidate>& candidates) {
    const int had = int(candidates_.size());
    const int has = int(candidates.size());
    // Rows go from the end only, so those before keep their index: from 5 to 3, rows 3 and 4 are
    // removed.
    if (has < had) {
        beginRemoveRows({}, has, had - 1);
        candidates_.resize(std::size_t(has));
        thumbnails_.resize(std::size_t(has));
        endRemoveRows();
    }
    int firstChanged = -1;
    int lastChanged = -1;
    for (int row = 0; row < std::min(had, has); ++row) {
        const auto r = std::size_t(row);
        if (candidates_[r] == candidates[r]) {
            continue;
        }
        // The picture depends on the offset alone, so a change of score keeps it.
        if (candidates_[r].offset != candidates[r].offset) {
            thumbnails_[r] = thumbnailOf(candidates[r]);
        }
        candidates_[r] = candidates[r];
        firstChanged = firstChanged < 0 ? row : firstChanged;
        lastChanged = row;
    }
    if (firstChanged >= 0) {
        // One signal spans the first to the last changed row, and may take in unchanged rows
        // between them.
        emit dataChanged(index(firstChanged), index(lastChanged));
    }
    if (has > had) {
        beginInsertRows({}, had, has - 1);
        for (int row = had; row < has; ++row) {
            candidates_.push_back(candidates[std::size_t(row)]);
            thumbnails_.push_back(thumbnailOf(candidates_.back()));
        }
        endInsertRows();
    }
}

void CandidateModel::bytesChanged(std::int64_t offset, std::int64_t count) {
    for (std::size_t row = 0; row < candidates_.size(); ++row) {
        const std::int64_t start = candidates_[row].offset;
        // Two half-open ranges overlap: with pages of 504 bytes, one at 1000 is redrawn for a
        // change at 1503 but not at 1504.
        if (start < offset + count && offset < start + kPageBytes) {
            thumbnails_[row] = thumbnailOf(candidates_[row]);
            emit dataChanged(index(int(row)), index(int(row)), {Qt::DecorationRole});
        }
    }
}

int CandidateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(candidates_.size());
}

QString CandidateModel::TextOf(int rank, const ScanCandidate& candidate) {
    // Only the hexadecimal digits are put in capitals, so 1008 reads 0x3F0.
    return LeftToRight(QStringLiteral("%1.  score %2\noffset %3\n0x%4")
                           .arg(rank)
                           .arg(candidate.score, 0, 'f', 2)
                           .arg(candidate.offset)
                           .arg(QString::number(candidate.offset, 16).toUpper()));
}

QString CandidateModel::AccessibleTextOf(int rank, const ScanCandidate& candidate) {
    return QStringLiteral("Candidate %1: offset %2, score %3")
        .arg(rank)
        .arg(candidate.offset)
        .arg(candidate.score, 0, 'f', 2);
}

QVariant CandidateModel::data(const QModelIndex& index, int role) const {
    // An index kept from before rows were removed may point past the end.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = std::size_t(index.row());
    const ScanCandidate& candidate = candidates_[row];
    switch (role) {
        case Qt::DisplayRole:
            return TextOf(index.row() + 1, candidate);
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return AccessibleTextOf(index.row() + 1, candidate);
        case Qt::DecorationRole: {
            // Also when selected, in the LCD's own colours rather than tinted.
            const QPixmap thumbnail = QPixmap::fromImage(thumbnails_[row]);
            QIcon icon(thumbnail);
            icon.addPixmap(thumbnail, QIcon::Selected);
            return icon;
        }
        case kOffsetRole:
            return QVariant::fromValue<qint64>(candidate.offset);
        default:
            return {};
    }
}

}  // namespace kestrow
