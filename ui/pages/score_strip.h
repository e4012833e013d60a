#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace kestrow {

// The scores along the whole image, left to right, darker where a page looks more like a
// picture, with a frame around the part that the wall shows. A click tells the offset under it.
class ScoreStrip : public QWidget {
    Q_OBJECT

  public:
    explicit ScoreStrip(QWidget* parent = nullptr);

    // The highest score of every bucket bytes of an image of length bytes.
    void setProfile(std::vector<float> profile, std::int64_t bucket, std::int64_t length);
    void setShown(std::int64_t first, std::int64_t last);

    // The offset that a point across the strip stands for, and back.
    std::int64_t offsetAt(int x) const;
    int xOf(std::int64_t offset) const;

    QSize sizeHint() const override;

  signals:
    void offsetClicked(std::int64_t offset);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void drawShades();

    std::vector<float> profile_;
    std::int64_t bucket_ = 1;
    std::int64_t length_ = 0;
    std::int64_t shownFirst_ = 0;
    std::int64_t shownLast_ = -1;
    // One line of the strip's shades, stretched to its height when painted.
    QImage shades_;
    bool shadesValid_ = false;
};

}  // namespace kestrow
