/*
 * Draws a row of scores as a strip of greys and turns a click or drag on it into an offset in the
 * image. setProfile() stores the scores and marks the cached row stale; the next paint has
 * drawShades() rebuild it, one pixel a column, and then lays the frame from setShown() over it.
 * Drawing and mouse share offsetAt(), so a click gives the offset where the column under it
 * starts.
 */
#include "score_strip.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kestrow {

ScoreStrip::ScoreStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Scores"));
    setAccessibleName(QStringLiteral("Scores"));
    setToolTip(
        QStringLiteral("Scores along the image: darker where a page looks more like a "
                       "picture. Click to show that part in the wall."));
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ScoreStrip::sizeHint() const {
    return {400, 20};
}

void ScoreStrip::setProfile(std::vector<float> profile, std::int64_t bucket, std::int64_t length) {
    profile_ = std::move(profile);
    // drawShades() divides by bucket_, so zero or less becomes 1.
    bucket_ = std::max<std::int64_t>(1, bucket);
    length_ = length;
    shadesValid_ = false;
    update();
}

void ScoreStrip::setShown(std::int64_t first, std::int64_t last) {
    if (first != shownFirst_ || last != shownLast_) {
        shownFirst_ = first;
        shownLast_ = last;
        update();
    }
}

std::int64_t ScoreStrip::offsetAt(int x) const {
    if (width() <= 0 || length_ <= 0) {
        return 0;
    }
    // A drag can leave the widget and bring an x outside it. With width 400 and length 4000, x 10
    // gives 100, and x 500 counts as 399 and gives 3990.
    x = std::clamp(x, 0, width() - 1);
    return std::int64_t(double(x) * double(length_) / double(width()));
}

int ScoreStrip::xOf(std::int64_t offset) const {
    if (length_ <= 0) {
        return 0;
    }
    return int(double(offset) * double(width()) / double(length_));
}

void ScoreStrip::drawShades() {
    shades_ = QImage(std::max(1, width()), 1, QImage::Format_RGB32);
    shades_.fill(QColor(0xFF, 0xFF, 0xFF));
    // A score is a probability, never above 1: every strip is drawn against that same scale,
    // so that an image whose best page is weak stays pale. The maximum only guards the scale.
    const float highest = std::max(
        1.0f, profile_.empty() ? 1.0f : *std::max_element(profile_.begin(), profile_.end()));
    auto* line = reinterpret_cast<QRgb*>(shades_.scanLine(0));
    for (int x = 0; x < width() && length_ > 0; ++x) {
        const auto first = std::size_t(offsetAt(x) / bucket_);
        // With width 40, length 4000 and bucket 30, column 1 covers offsets 100 to 199, which are
        // buckets 3 to 6. Where the image has fewer bytes than the strip has columns, neighbours
        // can share an offset, and the max keeps last from falling before first.
        const auto last = std::size_t(std::max(offsetAt(x + 1) - 1, offsetAt(x)) / bucket_);
        if (first >= profile_.size()) {
            break;
        }
        const float score = *std::max_element(
            profile_.begin() + std::ptrdiff_t(first),
            profile_.begin() + std::ptrdiff_t(std::min(last + 1, profile_.size())));
        const int shade = 255 - int(255.0f * std::clamp(score / highest, 0.0f, 1.0f));
        line[x] = qRgb(shade, shade, shade);
    }
    shadesValid_ = true;
}

void ScoreStrip::resizeEvent(QResizeEvent* /*event*/) {
    shadesValid_ = false;
}

void ScoreStrip::paintEvent(QPaintEvent* /*event*/) {
    // The shades are worked out once for each profile and width: the frame moves with every
    // scroll of the wall.
    if (!shadesValid_) {
        drawShades();
    }
    QPainter painter(this);
    painter.drawImage(rect(), shades_);
    // The starting values 0 and -1 mean that no part is shown yet.
    if (length_ > 0 && shownLast_ >= shownFirst_) {
        const int left = xOf(shownFirst_);
        const int right = std::max(left + 1, xOf(shownLast_));
        painter.setPen(QPen(QColor(0xB0, 0x20, 0x20), 2));
        painter.drawRect(QRect(left, 1, right - left, height() - 2));
    }
}

void ScoreStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit offsetClicked(offsetAt(event->position().toPoint().x()));
    }
}

// A move names no single button, so the held ones are asked.
void ScoreStrip::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        emit offsetClicked(offsetAt(event->position().toPoint().x()));
    }
}

}  // namespace kestrow
