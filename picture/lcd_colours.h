#pragma once

#include <QRgb>

namespace kestrow {

// The phone's screen: dark pixels on a light LCD background.
inline constexpr QRgb kLcdBackground = 0xFFC8D4A8;
inline constexpr QRgb kLcdInk = 0xFF1E2A1E;

}  // namespace kestrow
