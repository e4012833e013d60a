#include "qimage_picture.h"

namespace kestrow {

bool AnyPixelShows(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

}  // namespace

QImagePicture::QImagePicture(const QImage& image)
    : image_(image),
      indexed_(image.colorCount() > 0),
      honourAlpha_(image.hasAlphaChannel() && AnyPixelShows(image)) {}

std::uint32_t QImagePicture::rgbAt(int x, int y) const {
    // pixel() answers black for an index without a colour, and says so on the console.
    if (indexed_ && image_.pixelIndex(x, y) >= image_.colorCount()) {
        return kWhite;
    }
    return image_.pixel(x, y) & 0xFFFFFFu;
}

bool QImagePicture::transparentAt(int x, int y) const {
    return honourAlpha_ && qAlpha(image_.pixel(x, y)) == 0;
}

}  // namespace kestrow
