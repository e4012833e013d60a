#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>

namespace kestrow {

// Every page of an image that starts at base + k * 504, as a wall of tiles at 2:1 in the
// LCD's colours, each with its offset beneath. Only the tiles in view are drawn, each decoded
// the first time it shows and then kept, so that scrolling back costs no decoding.
class PageWall : public QAbstractScrollArea {
    Q_OBJECT

  public:
    static constexpr int kScale = 2;
    static constexpr int kGap = 8;

    explicit PageWall(QWidget* parent = nullptr);

    // The image the tiles are drawn from; it must outlive the wall or be replaced first.
    void setImage(std::span<const std::uint8_t> image);
    // Bytes of the image changed: the tiles that show them are decoded again.
    void bytesChanged(std::int64_t offset, std::int64_t count);

    // The offset of the first tile, kept between 0 and the last whole page of the image.
    void setBase(std::int64_t base);
    std::int64_t base() const { return base_; }
    std::int64_t tileCount() const;
    std::int64_t offsetOfTile(std::int64_t tile) const;

    // The page that the editor shows; its tile is marked when the wall has it.
    void setMarked(std::optional<std::int64_t> offset);
    std::optional<std::int64_t> markedTile() const;

    // The tile that the keys move and Enter chooses.
    std::int64_t currentTile() const { return current_; }
    // A tile out of view comes in at the nearest edge, or in the middle after a jump.
    enum class Reveal { AtEdge, Centred };
    void setCurrentTile(std::int64_t tile, Reveal reveal = Reveal::AtEdge);
    // Makes the tile whose page holds offset the current one, and scrolls it into view.
    void goToOffset(std::int64_t offset);

    // Where a tile's picture lies in the viewport, and which tile's picture a point is on.
    QRect tileRect(std::int64_t tile) const;
    std::optional<std::int64_t> tileAt(QPoint point) const;
    // The tiles in view, first and last; an empty range when there are none.
    std::pair<std::int64_t, std::int64_t> visibleTiles() const;

    QSize sizeHint() const override;

  signals:
    void tileChosen(std::int64_t offset);
    void baseChanged(std::int64_t base);
    // What the wall shows changed: the scroll, the size or the base.
    void viewChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The current tile's frame shows only while the wall has the focus.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QSize tileSize() const;
    // A tile with its caption and the gap around it.
    QSize cellSize() const;
    int columns() const;
    std::int64_t rows() const;
    int leftMargin() const;
    int firstRowInView() const;
    void layOut();
    void ensureVisible(std::int64_t tile, Reveal reveal);
    const QImage& pictureOf(std::int64_t offset);
    void updateTile(std::int64_t tile);

    std::span<const std::uint8_t> image_;
    std::int64_t base_ = 0;
    std::int64_t current_ = 0;
    std::optional<std::int64_t> marked_;
    // The current tile is to be scrolled into view once the wall has its size.
    bool revealCurrent_ = false;
    // Decoded pages by offset, kept for the tiles that have shown: some forty screens, 16 KiB
    // a page.
    QCache<std::int64_t, QImage> pictures_{1024};
};

}  // namespace kestrow
