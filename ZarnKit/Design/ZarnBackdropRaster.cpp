#include "ZarnKit/Design/ZarnBackdropRaster.hpp"

#include <algorithm>
#include <cmath>

namespace ZarnBackdropRaster {

namespace {

struct Rgb {
    double r, g, b;
};

Rgb baseColorAt(const ZarnAtmosphereComposer::BaseGradient& base, double position) {
    const double t = std::clamp(position, 0.0, 1.0);
    std::size_t stop = 1;
    while (stop < 2 && base.locations[stop] < t) ++stop;
    const double from = base.locations[stop - 1], to = base.locations[stop];
    const double f = to > from ? std::clamp((t - from) / (to - from), 0.0, 1.0) : 0.0;
    const ZarnColor& a = base.colors[stop - 1];
    const ZarnColor& b = base.colors[stop];
    return {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f};
}

} // namespace

void render(std::uint16_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene) {
    if (!pixels || width <= 0 || height <= 0) return;
    // The axis runs in unit coordinates of the canvas, as the layer's gradient points do.
    const double ax = scene.base.endPoint.x - scene.base.startPoint.x;
    const double ay = scene.base.endPoint.y - scene.base.startPoint.y;
    const double axisLengthSquared = std::max(ax * ax + ay * ay, 1e-12);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(pixels) + strideBytes * std::size_t(y));
        const double py = y + 0.5;
        const double unitY = py / height - scene.base.startPoint.y;
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            const double unitX = px / width - scene.base.startPoint.x;
            Rgb color = baseColorAt(scene.base, (unitX * ax + unitY * ay) / axisLengthSquared);
            for (const Lobe& lobe : scene.lobes) {
                if (lobe.radiusX <= 0 || lobe.radiusY <= 0) continue;
                const double dx = (px - lobe.centerX) / lobe.radiusX;
                const double dy = (py - lobe.centerY) / lobe.radiusY;
                const double distanceSquared = dx * dx + dy * dy;
                if (distanceSquared >= 1.0) continue;
                const double alpha =
                    ZarnAtmosphereComposer::falloffAt(std::sqrt(distanceSquared), lobe.peak) * lobe.breath;
                color.r += (lobe.color.red - color.r) * alpha;
                color.g += (lobe.color.green - color.g) * alpha;
                color.b += (lobe.color.blue - color.b) * alpha;
            }
            std::uint16_t* pixel = row + 4 * x;
            pixel[0] = std::uint16_t(std::lround(std::clamp(color.r, 0.0, 1.0) * 65535.0));
            pixel[1] = std::uint16_t(std::lround(std::clamp(color.g, 0.0, 1.0) * 65535.0));
            pixel[2] = std::uint16_t(std::lround(std::clamp(color.b, 0.0, 1.0) * 65535.0));
            pixel[3] = 0xFFFF;
        }
    }
}

} // namespace ZarnBackdropRaster
