#pragma once

#include <QRect>

namespace kestrow {

// The window's design is measured in twips, 1/1440 inch: 15 twips to a pixel at 96 dots per
// inch.
inline constexpr int kTwipsPerPixel = 15;

constexpr int FromTwips(int twips) {
    return twips / kTwipsPerPixel;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return {FromTwips(left), FromTwips(top), FromTwips(width), FromTwips(height)};
}

}  // namespace kestrow
