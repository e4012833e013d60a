#pragma once

#include <QImage>

#include "bitmap_import.h"

namespace kestrow {

// Lets the bitmap import read a decoded QImage. pixel() answers the decoded colour for every
// format, palette-based ones included, so black in a 1-, 8- or 24-bit file reads alike.
class QImagePicture : public Picture {
  public:
    explicit QImagePicture(const QImage& image) : image_(image) {}

    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    std::uint32_t rgbAt(int x, int y) const override { return image_.pixel(x, y) & 0xFFFFFFu; }

  private:
    const QImage& image_;
};

}  // namespace kestrow
