#pragma once

#include <QImage>

#include "bitmap_import.h"

namespace kestrow {

// Whether any pixel of the picture has some opacity.
bool AnyPixelShows(const QImage& image);

// Lets the bitmap import read a decoded QImage. pixel() answers the decoded colour for every
// format, palette-based ones included, so black in a 1-, 8- or 24-bit file reads alike.
//
// Two kinds of pixel have no colour of their own, and neither counts as black: a fully
// transparent one (whose colour the decoder leaves at 0), and one whose palette index lies
// past the end of the palette. A picture in which every pixel has alpha 0 is read as opaque:
// some writers of 32-bit BMPs leave the alpha byte 0 throughout.
class QImagePicture : public Picture {
  public:
    explicit QImagePicture(const QImage& image);

    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    std::uint32_t rgbAt(int x, int y) const override;
    bool transparentAt(int x, int y) const override;

  private:
    const QImage& image_;
    bool indexed_;
    bool honourAlpha_;
};

}  // namespace kestrow
