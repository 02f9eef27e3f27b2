#include "engine/render/icon.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {

// How much of the art's pixel [i, i + 1) lies inside [from, to).
double overlap(int i, double from, double to) {
    return std::max(0.0, std::min(to, i + 1.0) - std::max(from, static_cast<double>(i)));
}

// The mean of the art over the rectangle [x0, x1) x [y0, y1) of art pixels.
Rgba meanOver(const Bitmap& art, double x0, double x1, double y0, double y1) {
    double r = 0, g = 0, b = 0, a = 0, area = 0;
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
            const double w = overlap(x, x0, x1) * overlap(y, y0, y1);
            const Rgba c = art.at(x, y);
            const double alpha = w * c.a;
            r += alpha * c.r;
            g += alpha * c.g;
            b += alpha * c.b;
            a += alpha;
            area += w;
        }
    if (a <= 0 || area <= 0) return kTransparent;
    auto channel = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {channel(r / a), channel(g / a), channel(b / a), channel(a / area)};
}

}  // namespace

Bitmap fitIcon(const Bitmap& art, int size) {
    Bitmap icon(size, size);
    if (art.empty() || size <= 0) return icon;
    const double scale = static_cast<double>(size) / std::max(art.width(), art.height());
    // The fitted art's top-left in icon pixels, on a whole pixel so that blocks stay exact.
    const int left = static_cast<int>(std::lround((size - art.width() * scale) / 2));
    const int top = static_cast<int>(std::lround((size - art.height() * scale) / 2));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon.set(x, y, meanOver(art, (x - left) / scale, (x + 1 - left) / scale, (y - top) / scale,
                                    (y + 1 - top) / scale));
    return icon;
}

}  // namespace eng
