#include "ZarnKit/Design/ZarnBackdropRaster.hpp"

#include "ZarnKit/Design/ZarnMicroGrainCache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// Random thresholds from the grain tile: an ordered pattern would show as a faint grid once
// enlarged; noise blurs into an even shade.
constexpr int noiseSize = ZarnMicroGrainCache::tileDimension;

std::uint32_t toByte(double channel, double threshold) {
    const int value = int(channel * 255.0 + threshold);
    return std::uint32_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The falloff for a peak of 1 by squared radial distance, so the pixel loop needs no square root.
constexpr int falloffSteps = 2048;
const std::array<double, falloffSteps + 1>& falloffBySquaredDistance() {
    static const auto table = [] {
        std::array<double, falloffSteps + 1> values{};
        for (int step = 0; step <= falloffSteps; ++step) {
            values[std::size_t(step)] = ZarnAtmosphereComposer::falloffAt(std::sqrt(double(step) / falloffSteps), 1.0);
        }
        return values;
    }();
    return table;
}

// Output k of each four lies 3/8, 1/8 before and 1/8, 3/8 after its source sample: the left
// neighbour's share for k = 0, 1, the right neighbour's for k = 2, 3.
constexpr std::uint32_t shareEighths[4] = {3, 1, 1, 3};

// Four pixels at once (GCC and Clang vector extensions; the compiler picks SSE2 or better).
using Lanes = std::uint32_t __attribute__((vector_size(16)));

// Dither offsets 0...63 for the final shift, one per pixel of a 128 x 128 tile.
const std::vector<std::uint32_t>& ditherTile() {
    static const auto tile = [] {
        const auto& bytes = ZarnMicroGrainCache::tileBytes();
        std::vector<std::uint32_t> offsets(bytes.size());
        for (std::size_t index = 0; index < bytes.size(); ++index) offsets[index] = bytes[index] >> 2;
        return offsets;
    }();
    return tile;
}

// The horizontal pass keeps eight times each channel (11 bits): red and blue packed 16 bits
// apart, green on its own, so the vertical pass adds three more bits and rounds once, dithered.
void enlargeRow(const std::uint32_t* row, int width, std::uint32_t* redBlue, std::uint32_t* green) {
    const Lanes share = {shareEighths[0], shareEighths[1], shareEighths[2], shareEighths[3]};
    const Lanes keep = 8 - share;
    for (int i = 0; i < width; ++i) {
        const std::uint32_t here = row[i];
        const std::uint32_t before = row[i > 0 ? i - 1 : 0];
        const std::uint32_t after = row[i + 1 < width ? i + 1 : width - 1];
        const Lanes centre = {here, here, here, here};
        const Lanes neighbours = {before, before, after, after};
        const Lanes mixedRedBlue = (centre & 0xFF00FFu) * keep + (neighbours & 0xFF00FFu) * share;
        const Lanes mixedGreen = ((centre >> 8) & 0xFFu) * keep + ((neighbours >> 8) & 0xFFu) * share;
        std::memcpy(redBlue + 4 * i, &mixedRedBlue, sizeof mixedRedBlue);
        std::memcpy(green + 4 * i, &mixedGreen, sizeof mixedGreen);
    }
}

void blendRows(const std::uint32_t* redBlueHere, const std::uint32_t* greenHere, const std::uint32_t* redBlueOther,
               const std::uint32_t* greenOther, std::uint32_t share, const std::uint32_t* dither,
               std::uint32_t* out, std::size_t count) {
    const std::uint32_t keep = 8 - share;
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        Lanes rbA, rbB, gA, gB, noise;
        std::memcpy(&rbA, redBlueHere + x, sizeof rbA);
        std::memcpy(&rbB, redBlueOther + x, sizeof rbB);
        std::memcpy(&gA, greenHere + x, sizeof gA);
        std::memcpy(&gB, greenOther + x, sizeof gB);
        std::memcpy(&noise, dither + (x % 128), sizeof noise);
        const Lanes redBlue = rbA * keep + rbB * share;
        const Lanes red = ((redBlue >> 16) + noise) >> 6;
        const Lanes blue = ((redBlue & 0xFFFFu) + noise) >> 6;
        const Lanes greenValue = ((gA * keep + gB * share) + noise) >> 6;
        const Lanes pixel = (red << 16) | (greenValue << 8) | blue | 0xFF000000u;
        std::memcpy(out + x, &pixel, sizeof pixel);
    }
    for (; x < count; ++x) {
        const std::uint32_t noise = dither[x % 128];
        const std::uint32_t redBlue = redBlueHere[x] * keep + redBlueOther[x] * share;
        const std::uint32_t red = ((redBlue >> 16) + noise) >> 6;
        const std::uint32_t blue = ((redBlue & 0xFFFFu) + noise) >> 6;
        const std::uint32_t greenValue = (greenHere[x] * keep + greenOther[x] * share + noise) >> 6;
        out[x] = 0xFF000000u | (red << 16) | (greenValue << 8) | blue;
    }
}

} // namespace

void enlargeFourfold(const std::uint32_t* source, int width, int height, std::size_t sourceStrideBytes,
                     std::uint32_t* target, std::size_t targetStrideBytes, std::vector<std::uint32_t>& scratch) {
    if (!source || !target || width <= 0 || height <= 0) return;
    const std::size_t wide = std::size_t(width) * 4;
    const std::size_t plane = wide * std::size_t(height);
    if (scratch.size() != 2 * plane) scratch.resize(2 * plane);
    std::uint32_t* redBlue = scratch.data();
    std::uint32_t* green = scratch.data() + plane;
    const auto* sourceBytes = reinterpret_cast<const std::uint8_t*>(source);
    for (int y = 0; y < height; ++y) {
        enlargeRow(reinterpret_cast<const std::uint32_t*>(sourceBytes + sourceStrideBytes * std::size_t(y)), width,
                   redBlue + wide * std::size_t(y), green + wide * std::size_t(y));
    }
    const auto& dither = ditherTile();
    auto* targetBytes = reinterpret_cast<std::uint8_t*>(target);
    for (int y = 0; y < height; ++y) {
        const std::size_t here = wide * std::size_t(y);
        const std::size_t before = wide * std::size_t(y > 0 ? y - 1 : 0);
        const std::size_t after = wide * std::size_t(y + 1 < height ? y + 1 : height - 1);
        for (int k = 0; k < 4; ++k) {
            const std::size_t other = k < 2 ? before : after;
            const int outputRow = 4 * y + k;
            // The tile's row, repeated across: 128 offsets, read with x modulo 128.
            const std::uint32_t* noise = dither.data() + std::size_t(outputRow % 128) * 128;
            auto* out = reinterpret_cast<std::uint32_t*>(targetBytes + targetStrideBytes * std::size_t(outputRow));
            blendRows(redBlue + here, green + here, redBlue + other, green + other, shareEighths[k], noise, out, wide);
        }
    }
}

void render(std::uint32_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene) {
    if (!pixels || width <= 0 || height <= 0) return;
    // The axis runs in unit coordinates of the canvas, as the layer's gradient points do.
    const double ax = scene.base.endPoint.x - scene.base.startPoint.x;
    const double ay = scene.base.endPoint.y - scene.base.startPoint.y;
    const double axisLengthSquared = std::max(ax * ax + ay * ay, 1e-12);
    const auto& falloff = falloffBySquaredDistance();
    const double canvasWidth = scene.canvasWidth > 0 ? scene.canvasWidth : width;
    const double canvasHeight = scene.canvasHeight > 0 ? scene.canvasHeight : height;
    // One row of colours; grows with the widest picture drawn, then is reused.
    thread_local std::vector<Rgb> colors;
    if (colors.size() < std::size_t(width)) colors.resize(std::size_t(width));
    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        const double unitY = py / canvasHeight - scene.base.startPoint.y;
        for (int x = 0; x < width; ++x) {
            const double unitX = (x + 0.5) / canvasWidth - scene.base.startPoint.x;
            colors[std::size_t(x)] = baseColorAt(scene.base, (unitX * ax + unitY * ay) / axisLengthSquared);
        }
        // Each lobe over the row, only across the span its ellipse covers.
        for (const Lobe& lobe : scene.lobes) {
            if (!(lobe.radiusX > 0) || !(lobe.radiusY > 0)) continue;
            const double dy = (py - lobe.centerY) / lobe.radiusY;
            if (dy * dy >= 1.0) continue;
            const double half = lobe.radiusX * std::sqrt(1.0 - dy * dy);
            const int first = std::max(0, int(std::ceil(lobe.centerX - half - 0.5)));
            const int last = std::min(width - 1, int(std::floor(lobe.centerX + half - 0.5)));
            const double strength = std::clamp(lobe.peak, 0.0, 1.0) * lobe.breath;
            for (int x = first; x <= last; ++x) {
                const double dx = (x + 0.5 - lobe.centerX) / lobe.radiusX;
                const double distanceSquared = dx * dx + dy * dy;
                if (distanceSquared >= 1.0) continue;
                const double position = distanceSquared * falloffSteps;
                const auto step = std::size_t(position);
                const double weight = falloff[step] + (falloff[step + 1] - falloff[step]) * (position - double(step));
                const double alpha = weight * strength;
                Rgb& color = colors[std::size_t(x)];
                color.r += (lobe.color.red - color.r) * alpha;
                color.g += (lobe.color.green - color.g) * alpha;
                color.b += (lobe.color.blue - color.b) * alpha;
            }
        }
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) + strideBytes * std::size_t(y));
        const std::uint8_t* noise = ZarnMicroGrainCache::tileBytes().data() + std::size_t(y % noiseSize) * noiseSize;
        for (int x = 0; x < width; ++x) {
            const Rgb& color = colors[std::size_t(x)];
            const double dither = (noise[x % noiseSize] + 0.5) / 256.0;
            row[x] = 0xFF000000u | (toByte(color.r, dither) << 16) | (toByte(color.g, dither) << 8) | toByte(color.b, dither);
        }
    }
}

} // namespace ZarnBackdropRaster
