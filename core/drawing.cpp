/*
 * Works out shapes as lists of pixels and puts them into the cell grid. The shape functions take
 * their two points in any position and ignore the screen's bounds; Paint drops what falls outside.
 * FloodFill works on the grid directly, because its region depends on the colours already there.
 */
#include "drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrow {

namespace {

bool inside(Pixel p) {
    return p.x >= 0 && p.x < kColumns && p.y >= 0 && p.y < kRows;
}

// Blank and White both count as not black, so a fill runs across the two alike. The pixel must be
// inside the grid.
bool isBlack(const CellGrid& cells, Pixel p) {
    return cells.color(CellNumberAt(p)) == CellColor::Black;
}

}  // namespace

std::vector<Pixel> LinePixels(Pixel a, Pixel b) {
    std::vector<Pixel> pixels;
    const int dx = std::abs(b.x - a.x);
    const int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    // The error term decides which axis steps next; dy is kept negative. From (0, 0) to (3, 1) it
    // starts at 3 - 1 = 2, and the line is (0, 0), (1, 0), (2, 1), (3, 1).
    int error = dx + dy;
    for (Pixel p = a;;) {
        pixels.push_back(p);
        if (p == b) {
            return pixels;
        }
        // Taken once, before either step, so that both tests judge the same error; when both pass,
        // the step is diagonal.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            p.y += sy;
        }
    }
}

std::vector<Pixel> RectanglePixels(Pixel a, Pixel b) {
    const int left = std::min(a.x, b.x);
    const int right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int bottom = std::max(a.y, b.y);
    std::vector<Pixel> pixels;
    for (int x = left; x <= right; ++x) {
        pixels.push_back({x, top});
        // A box one row high would otherwise list its pixels twice.
        if (bottom != top) {
            pixels.push_back({x, bottom});
        }
    }
    // The corners are already in the top and bottom rows, so the sides start and end one row
    // further in.
    for (int y = top + 1; y < bottom; ++y) {
        pixels.push_back({left, y});
        if (right != left) {
            pixels.push_back({right, y});
        }
    }
    return pixels;
}

std::vector<Pixel> FilledRectanglePixels(Pixel a, Pixel b) {
    std::vector<Pixel> pixels;
    for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            pixels.push_back({x, y});
        }
    }
    return pixels;
}

std::vector<Pixel> EllipsePixels(Pixel a, Pixel b) {
    // Worked in doubled coordinates, so that a box of even width or height has its centre on
    // a pixel border and the curve still mirrors exactly onto the other half.
    const int left = std::min(a.x, b.x);
    const int right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int bottom = std::max(a.y, b.y);
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    std::vector<Pixel> pixels;
    const auto mirrored = [&](double x, double y) {
        // x and y are offsets from the centre, at least 0.
        const int x0 = int(std::lround(cx - x));
        const int x1 = int(std::lround(cx + x));
        const int y0 = int(std::lround(cy - y));
        const int y1 = int(std::lround(cy + y));
        for (const Pixel p : {Pixel{x0, y0}, Pixel{x1, y0}, Pixel{x0, y1}, Pixel{x1, y1}}) {
            pixels.push_back(p);
        }
    };
    // A box at most two pixels wide or high has no room for a curve and is filled. This also keeps
    // a zero radius out of the divisions below.
    if (rx < 1 || ry < 1) {
        return FilledRectanglePixels(a, b);
    }
    // Each half-pixel step along the flatter direction, the other coordinate from the ellipse.
    for (double x = std::fmod(rx, 1.0); x <= rx; x += 1.0) {
        mirrored(x, ry * std::sqrt(std::max(0.0, 1 - (x * x) / (rx * rx))));
    }
    // A second pass by rows closes the gaps that the first leaves where the curve is steep.
    for (double y = std::fmod(ry, 1.0); y <= ry; y += 1.0) {
        mirrored(rx * std::sqrt(std::max(0.0, 1 - (y * y) / (ry * ry))), y);
    }
    // Both passes and the mirroring can give the same pixel again, and unique removes only
    // neighbours that are equal, so the list is sorted first.
    std::sort(pixels.begin(), pixels.end(),
              [](Pixel p, Pixel q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

void Paint(CellGrid& cells, const std::vector<Pixel>& pixels, CellColor color) {
    for (const Pixel p : pixels) {
        // CellNumberAt doesn't check its range: (84, 0) would give 673, which is the cell of (0,
        // 8).
        if (inside(p)) {
            cells.setColor(CellNumberAt(p), color);
        }
    }
}

void FloodFill(CellGrid& cells, Pixel start, CellColor color) {
    if (!inside(start)) {
        return;
    }
    const bool regionBlack = isBlack(cells, start);
    // The colour can't mark what is done: white painted over a blank region still matches it, and
    // without these marks the loop would never end.
    std::vector<bool> seen(std::size_t(kCellCount), false);
    std::vector<Pixel> pending{start};
    while (!pending.empty()) {
        const Pixel p = pending.back();
        pending.pop_back();
        // Neighbours are pushed unchecked and tested here, bounds first because the other two
        // tests need a valid cell number.
        if (!inside(p) || seen[std::size_t(CellNumberAt(p) - 1)] ||
            isBlack(cells, p) != regionBlack) {
            continue;
        }
        seen[std::size_t(CellNumberAt(p) - 1)] = true;
        cells.setColor(CellNumberAt(p), color);
        pending.push_back({p.x + 1, p.y});
        pending.push_back({p.x - 1, p.y});
        pending.push_back({p.x, p.y + 1});
        pending.push_back({p.x, p.y - 1});
    }
}

}  // namespace kestrow
