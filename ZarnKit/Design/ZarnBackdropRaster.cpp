#include "ZarnKit/Design/ZarnBackdropRaster.hpp"

#include "ZarnKit/Design/ZarnMicroGrainCache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Both kernels are written once over GCC and Clang vector extensions and built twice on x86-64:
// for the baseline (SSE2) and for AVX2, chosen once at run time. No fused multiply-add is
// enabled, so both builds round alike and draw the same pixels.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZARN_BACKDROP_WIDE 1
#define ZARN_WIDE_TARGET __attribute__((target("avx2")))
#else
#define ZARN_BACKDROP_WIDE 0
#endif
#define ZARN_INLINE inline __attribute__((always_inline))

// 32-byte vectors go in and out of the helpers by reference: by value, their calling convention
// would depend on AVX being enabled.

namespace ZarnBackdropRaster {

namespace {

constexpr int noiseTile = ZarnMicroGrainCache::tileDimension;

bool wideAllowed = true;

bool wideAvailable() {
#if ZARN_BACKDROP_WIDE
    static const bool available = __builtin_cpu_supports("avx2");
    return available && wideAllowed;
#else
    return false;
#endif
}

// ---- The picture -------------------------------------------------------------------------------

// Eight pixels of one channel at once.
using Floats = float __attribute__((vector_size(32)));
using Ints = std::int32_t __attribute__((vector_size(32)));
constexpr int floatLanes = 8;

ZARN_INLINE void clamp01(Floats& value) {
    const Floats zero = {}, one = zero + 1.0f;
    value = value < zero ? zero : value;
    value = value > one ? one : value;
}
ZARN_INLINE void keepWhere(Floats& value, const Ints& mask) {
    Ints bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= mask;
    std::memcpy(&value, &bits, sizeof value);
}

// The square root by the reciprocal square root's bit-level estimate and two Newton steps
// (relative error below 1e-6, far under what a channel byte shows); 0 gives 0.
ZARN_INLINE void squareRoot(const Floats& value, Floats& root) {
    Ints bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = 0x5f3759df - (bits >> 1);
    Floats estimate;
    std::memcpy(&estimate, &bits, sizeof estimate);
    const Floats half = value * 0.5f;
    estimate = estimate * (1.5f - half * estimate * estimate);
    estimate = estimate * (1.5f - half * estimate * estimate);
    root = value * estimate;
}

// The radial falloff for a peak of 1 at a distance 0...1 from the centre: linear between the
// nine stops, written as the first slope plus each later change of slope past its stop.
struct Falloff {
    float start;
    float slope;
    std::array<float, 7> bends;
    std::array<float, 7> changes;
};

const Falloff& falloffShape() {
    static const Falloff shape = [] {
        const auto& at = ZarnAtmosphereComposer::radialLocations;
        const auto& weight = ZarnAtmosphereComposer::falloffWeights;
        Falloff result{};
        const auto slopeOf = [&](std::size_t segment) {
            return (weight[segment + 1] - weight[segment]) / (at[segment + 1] - at[segment]);
        };
        result.start = float(weight[0]);
        result.slope = float(slopeOf(0));
        for (std::size_t stop = 1; stop < 8; ++stop) {
            result.bends[stop - 1] = float(at[stop]);
            result.changes[stop - 1] = float(slopeOf(stop) - slopeOf(stop - 1));
        }
        return result;
    }();
    return shape;
}

ZARN_INLINE void falloffAt(const Floats& distance, const Falloff& shape, Floats& value) {
    value = shape.start + shape.slope * distance;
    const Floats zero = {};
    for (std::size_t bend = 0; bend < shape.bends.size(); ++bend) {
        const Floats past = distance - shape.bends[bend];
        value += shape.changes[bend] * (past > zero ? past : zero);
    }
    value = value > zero ? value : zero;
}

// Random thresholds from the grain tile, 0...1 (an ordered pattern would show as a faint grid
// once enlarged; noise blurs into an even shade); a row is followed by its first eight again.
constexpr std::size_t thresholdRow = noiseTile + floatLanes;
const std::vector<float>& ditherThresholds() {
    static const auto values = [] {
        const auto& bytes = ZarnMicroGrainCache::tileBytes();
        std::vector<float> thresholds(thresholdRow * noiseTile);
        for (int row = 0; row < noiseTile; ++row) {
            for (std::size_t column = 0; column < thresholdRow; ++column)
                thresholds[std::size_t(row) * thresholdRow + column] =
                    (float(bytes[std::size_t(row * noiseTile) + column % noiseTile]) + 0.5f) / 256.0f;
        }
        return thresholds;
    }();
    return values;
}

struct Channels {
    float* red;
    float* green;
    float* blue;
};

ZARN_INLINE void load(const float* at, Floats& value) { std::memcpy(&value, at, sizeof value); }
ZARN_INLINE void store(float* at, const Floats& value) { std::memcpy(at, &value, sizeof value); }

ZARN_INLINE void renderRows(std::uint32_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene,
                            Channels row) {
    const Floats offsets = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
    const int padded = (width + floatLanes - 1) / floatLanes * floatLanes;
    const double canvasWidth = scene.canvasWidth > 0 ? scene.canvasWidth : width;
    const double canvasHeight = scene.canvasHeight > 0 ? scene.canvasHeight : height;
    // The axis runs in unit coordinates of the canvas, as the layer's gradient points do: the
    // position along it grows by a fixed step a pixel.
    const double ax = scene.base.endPoint.x - scene.base.startPoint.x;
    const double ay = scene.base.endPoint.y - scene.base.startPoint.y;
    const double axisLengthSquared = std::max(ax * ax + ay * ay, 1e-12);
    const float stepX = float(ax / canvasWidth / axisLengthSquared);
    const auto& stops = scene.base.locations;
    const float firstSpan = float(std::max(stops[1] - stops[0], 1e-6));
    const float secondSpan = float(std::max(stops[2] - stops[1], 1e-6));
    const ZarnColor* colors = scene.base.colors.data();
    const Floats zero = {}, one = zero + 1.0f;
    const Floats start[3] = {zero + float(colors[0].red), zero + float(colors[0].green), zero + float(colors[0].blue)};
    const float rise[2][3] = {
        {float(colors[1].red - colors[0].red), float(colors[1].green - colors[0].green), float(colors[1].blue - colors[0].blue)},
        {float(colors[2].red - colors[1].red), float(colors[2].green - colors[1].green), float(colors[2].blue - colors[1].blue)}};
    const Falloff& shape = falloffShape();
    const auto& thresholds = ditherThresholds();
    float* planes[3] = {row.red, row.green, row.blue};

    for (int y = 0; y < height; ++y) {
        const double py = y + 0.5;
        const double unitY = py / canvasHeight - scene.base.startPoint.y;
        const float rowStart =
            float((-scene.base.startPoint.x * ax + unitY * ay) / axisLengthSquared);
        for (int x = 0; x < padded; x += floatLanes) {
            // Clamped to the gradient, then linear from stop to stop.
            Floats position = rowStart + (float(x) + offsets) * stepX;
            clamp01(position);
            Floats first = (position - float(stops[0])) / firstSpan;
            Floats second = (position - float(stops[1])) / secondSpan;
            clamp01(first);
            clamp01(second);
            for (int channel = 0; channel < 3; ++channel)
                store(planes[channel] + x, start[channel] + rise[0][channel] * first + rise[1][channel] * second);
        }
        // Each lobe over the row, only across the span its ellipse covers.
        for (const Lobe& lobe : scene.lobes) {
            if (!(lobe.radiusX > 0) || !(lobe.radiusY > 0)) continue;
            const double dy = (py - lobe.centerY) / lobe.radiusY;
            if (dy * dy >= 1.0) continue;
            const double half = lobe.radiusX * std::sqrt(1.0 - dy * dy);
            const int firstX = std::max(0, int(std::ceil(lobe.centerX - half - 0.5)));
            const int lastX = std::min(width - 1, int(std::floor(lobe.centerX + half - 0.5)));
            if (lastX < firstX) continue;
            const float strength = float(std::clamp(lobe.peak, 0.0, 1.0) * lobe.breath);
            const float inverseRadius = float(1.0 / lobe.radiusX);
            const float centre = float(lobe.centerX);
            const float dySquared = float(dy * dy);
            const float tint[3] = {float(lobe.color.red), float(lobe.color.green), float(lobe.color.blue)};
            for (int x = firstX / floatLanes * floatLanes; x <= lastX; x += floatLanes) {
                const Floats dx = ((float(x) + offsets) - centre) * inverseRadius;
                const Floats distanceSquared = dx * dx + dySquared;
                const Ints inside = distanceSquared < one;
                Floats distance, weight;
                squareRoot(distanceSquared < one ? distanceSquared : one, distance);
                falloffAt(distance, shape, weight);
                Floats alpha = weight * strength;
                keepWhere(alpha, inside);
                for (int channel = 0; channel < 3; ++channel) {
                    Floats value;
                    load(planes[channel] + x, value);
                    store(planes[channel] + x, value + (tint[channel] - value) * alpha);
                }
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) + strideBytes * std::size_t(y));
        const float* noise = thresholds.data() + std::size_t(y % noiseTile) * thresholdRow;
        for (int x = 0; x < padded; x += floatLanes) {
            Floats threshold;
            load(noise + (x % noiseTile), threshold);
            const Floats top = zero + 255.0f;
            Ints bytes[3];
            for (int channel = 0; channel < 3; ++channel) {
                Floats value;
                load(planes[channel] + x, value);
                value = value * 255.0f + threshold;
                value = value < zero ? zero : value;
                value = value > top ? top : value;
                bytes[channel] = __builtin_convertvector(value, Ints);
            }
            const Ints packed = bytes[0] << 16 | bytes[1] << 8 | bytes[2] | std::int32_t(0xFF000000u);
            std::memcpy(out + x, &packed, std::size_t(std::min(floatLanes, width - x)) * 4);
        }
    }
}

void renderPlain(std::uint32_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene,
                 Channels row) {
    renderRows(pixels, width, height, strideBytes, scene, row);
}

#if ZARN_BACKDROP_WIDE
ZARN_WIDE_TARGET void renderWide(std::uint32_t* pixels, int width, int height, std::size_t strideBytes,
                                 const Scene& scene, Channels row) {
    renderRows(pixels, width, height, strideBytes, scene, row);
}
#endif

// ---- The enlargement ---------------------------------------------------------------------------

// Pixels are worked on packed, two channels a 32-bit pixel: red and blue (0x00RR00BB) in one
// word, alpha and green (0x00AA00GG) in another, each channel in a 16-bit field, so eight pixels
// go through one 256-bit operation with no unpacking. Eight times eight a channel plus the noise
// stays below 2^16.
using Fields = std::uint16_t __attribute__((vector_size(32)));  // eight pixels' fields
using Words = std::uint32_t __attribute__((vector_size(32)));   // eight pixels
constexpr int wordLanes = 8;

ZARN_INLINE void loadFields(const std::uint32_t* at, Fields& value) { std::memcpy(&value, at, sizeof value); }
ZARN_INLINE void loadWords(const std::uint32_t* at, Words& value) { std::memcpy(&value, at, sizeof value); }
ZARN_INLINE void asFields(const Words& words, Fields& fields) { std::memcpy(&fields, &words, sizeof fields); }
ZARN_INLINE void asWords(const Fields& fields, Words& words) { std::memcpy(&words, &fields, sizeof words); }

// Output k of each four lies 3/8, 1/8 before and 1/8, 3/8 after its source sample: the left
// neighbour's share for k = 0, 1, the right neighbour's for k = 2, 3.
constexpr std::uint16_t shareEighths[4] = {3, 1, 1, 3};

// Dither offsets 0...63 for the final shift, in both fields of a word; a row of the tile is
// followed by its first eight pixels again, so eight pixels load at once from any column.
constexpr std::size_t noiseRowWords = std::size_t(noiseTile + wordLanes);
const std::vector<std::uint32_t>& packedNoise() {
    static const auto words = [] {
        const auto& bytes = ZarnMicroGrainCache::tileBytes();
        std::vector<std::uint32_t> values(noiseRowWords * noiseTile);
        for (int row = 0; row < noiseTile; ++row) {
            for (std::size_t column = 0; column < noiseRowWords; ++column) {
                const std::uint32_t offset = bytes[std::size_t(row * noiseTile) + column % noiseTile] >> 2;
                values[std::size_t(row) * noiseRowWords + column] = offset | offset << 16;
            }
        }
        return values;
    }();
    return words;
}

#if defined(__clang__)
#define ZARN_PERMUTE(words, ...) __builtin_shufflevector(words, words, __VA_ARGS__)
#else
#define ZARN_PERMUTE(words, ...) __builtin_shuffle(words, Words{__VA_ARGS__})
#endif

// One source row enlarged horizontally, eight times each channel, for the output columns
// `first` ... `first + 4 count - 1` (`first` a multiple of eight): the red-blue words, then
// the alpha-green words, `stride` words apart. `padded` takes the source pixels the pairs
// read, edges repeated, so each pair loads its pixels and both neighbours at once.
ZARN_INLINE void enlargeRow(const std::uint32_t* row, int width, int first, int count, std::uint32_t* out,
                            std::size_t stride, std::uint32_t* padded) {
    const Fields keep = {5, 5, 7, 7, 7, 7, 5, 5, 5, 5, 7, 7, 7, 7, 5, 5};
    const Fields share = 8 - keep;
    const int start = first / 4 - 1;
    for (int index = 0; index < count + wordLanes + 2; ++index) padded[index] = row[std::clamp(start + index, 0, width - 1)];
    for (int i = 0; i < count; i += 2) {
        // Two source pixels a, b with their neighbours: {before a, a, b, after b, ...}, eight
        // output pixels.
        Words around;
        loadWords(padded + i, around);
        const Words centre = ZARN_PERMUTE(around, 1, 1, 1, 1, 2, 2, 2, 2);
        const Words neighbours = ZARN_PERMUTE(around, 0, 0, 2, 2, 1, 1, 3, 3);
        Fields centreRedBlue, neighbourRedBlue, centreAlphaGreen, neighbourAlphaGreen;
        asFields(centre & 0x00FF00FFu, centreRedBlue);
        asFields(neighbours & 0x00FF00FFu, neighbourRedBlue);
        asFields((centre >> 8) & 0x00FF00FFu, centreAlphaGreen);
        asFields((neighbours >> 8) & 0x00FF00FFu, neighbourAlphaGreen);
        const Fields redBlue = centreRedBlue * keep + neighbourRedBlue * share;
        const Fields alphaGreen = centreAlphaGreen * keep + neighbourAlphaGreen * share;
        std::memcpy(out + 4 * std::size_t(i), &redBlue, sizeof redBlue);
        std::memcpy(out + stride + 4 * std::size_t(i), &alphaGreen, sizeof alphaGreen);
    }
}

struct Span {
    const std::uint32_t* here;   // red-blue words; the alpha-green ones `stride` later
    const std::uint32_t* other;
    std::size_t stride;
    std::uint16_t keep;
    std::uint16_t share;
    const std::uint32_t* noise;  // the noise row
    int noiseStart;              // the first pixel's column in the tile
    int count;
};

// The layer's premultiplied pixels over eight backdrop pixels (as red-blue and alpha-green
// fields), with the raster painter's source-over: top + bottom (255 - alpha) / 255, rounded as
// it rounds.
ZARN_INLINE void over(const Words& top, const Fields& redBlue, const Fields& alphaGreen, Words& result) {
    const Words remaining = (~top) >> 24;
    Fields scale;
    asFields(remaining | remaining << 16, scale);
    Fields lowProduct = redBlue * scale, highProduct = alphaGreen * scale;
    lowProduct = (lowProduct + (lowProduct >> 8) + 0x80) >> 8;
    highProduct = (highProduct + (highProduct >> 8) + 0x80) >> 8;
    Words bottom;
    asWords(lowProduct | highProduct << 8, bottom);
    result = (top + bottom) | 0xFF000000u;
}

// Eight output pixels: two enlarged rows blended vertically, dithered and rounded, and the
// layer's premultiplied pixels (when given) composed over them with the raster painter's
// source-over: top + bottom (255 - alpha) / 255, rounded as it rounds.
ZARN_INLINE void eightPixels(const Span& span, int at, const std::uint32_t* layer, Words& result) {
    Fields here, other, hereHigh, otherHigh, noise;
    loadFields(span.here + at, here);
    loadFields(span.other + at, other);
    loadFields(span.here + span.stride + at, hereHigh);
    loadFields(span.other + span.stride + at, otherHigh);
    loadFields(span.noise + ((span.noiseStart + at) & (noiseTile - 1)), noise);
    const Fields redBlue = (here * span.keep + other * span.share + noise) >> 6;
    const Fields alphaGreen = (hereHigh * span.keep + otherHigh * span.share + noise) >> 6;
    if (layer) {
        Words top;
        loadWords(layer, top);
        over(top, redBlue, alphaGreen, result);
        return;
    }
    asWords(redBlue | alphaGreen << 8, result);
    result |= 0xFF000000u;
}

ZARN_INLINE void composeSpan(const Span& span, const std::uint32_t* layer, std::uint32_t* out) {
    int column = 0;
    Words pixels;
    for (; column + wordLanes <= span.count; column += wordLanes) {
        eightPixels(span, column, layer ? layer + column : nullptr, pixels);
        std::memcpy(out + column, &pixels, sizeof pixels);
    }
    if (column < span.count) {
        // The last pixels, through a copy (the enlarged rows run on to a group's end).
        const std::size_t rest = std::size_t(span.count - column);
        std::uint32_t top[wordLanes] = {};
        if (layer) std::memcpy(top, layer + column, rest * 4);
        eightPixels(span, column, layer ? top : nullptr, pixels);
        std::memcpy(out + column, &pixels, rest * 4);
    }
}

ZARN_INLINE void scaledOver(const std::uint32_t* bottom, int scale, const std::uint32_t* layer, std::uint32_t* out,
                            int count) {
    int column = 0;
    Words top, under = {}, result;
    Fields redBlue, alphaGreen;
    for (; column + wordLanes <= count; column += wordLanes) {
        if (scale == 2 && column / 2 + wordLanes <= count / 2) {
            // Eight loaded whole (a half-width load would stall the wide one after it).
            Words eight;
            loadWords(bottom + column / 2, eight);
            under = ZARN_PERMUTE(eight, 0, 0, 1, 1, 2, 2, 3, 3);
        } else {
            for (int lane = 0; lane < wordLanes; ++lane) under[lane] = bottom[(column + lane) / scale];
        }
        loadWords(layer + column, top);
        asFields(under & 0x00FF00FFu, redBlue);
        asFields((under >> 8) & 0x00FF00FFu, alphaGreen);
        over(top, redBlue, alphaGreen, result);
        std::memcpy(out + column, &result, sizeof result);
    }
    if (column < count) {
        const std::size_t rest = std::size_t(count - column);
        std::uint32_t tops[wordLanes] = {};
        std::memcpy(tops, layer + column, rest * 4);
        for (std::size_t lane = 0; lane < rest; ++lane) under[lane] = bottom[(column + int(lane)) / scale];
        loadWords(tops, top);
        asFields(under & 0x00FF00FFu, redBlue);
        asFields((under >> 8) & 0x00FF00FFu, alphaGreen);
        over(top, redBlue, alphaGreen, result);
        std::memcpy(out + column, &result, rest * 4);
    }
}

void composePlain(const Span& span, const std::uint32_t* layer, std::uint32_t* out) { composeSpan(span, layer, out); }
void scaledOverPlain(const std::uint32_t* bottom, int scale, const std::uint32_t* layer, std::uint32_t* out, int count) {
    scaledOver(bottom, scale, layer, out, count);
}
void enlargePlain(const std::uint32_t* row, int width, int first, int count, std::uint32_t* out, std::size_t stride,
                  std::uint32_t* padded) {
    enlargeRow(row, width, first, count, out, stride, padded);
}

#if ZARN_BACKDROP_WIDE
ZARN_WIDE_TARGET void composeWide(const Span& span, const std::uint32_t* layer, std::uint32_t* out) {
    composeSpan(span, layer, out);
}
ZARN_WIDE_TARGET void scaledOverWide(const std::uint32_t* bottom, int scale, const std::uint32_t* layer,
                                     std::uint32_t* out, int count) {
    scaledOver(bottom, scale, layer, out, count);
}
ZARN_WIDE_TARGET void enlargeWide(const std::uint32_t* row, int width, int first, int count, std::uint32_t* out,
                                  std::size_t stride, std::uint32_t* padded) {
    enlargeRow(row, width, first, count, out, stride, padded);
}
#endif

} // namespace

void composeEnlarged(const Picture& picture, int x, int y, int width, int height, const std::uint32_t* layer,
                     std::size_t layerStrideBytes, std::uint32_t* target, std::size_t targetStrideBytes,
                     std::vector<std::uint32_t>& scratch) {
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || !target || width <= 0 || height <= 0 || x < 0 ||
        y < 0)
        return;
    auto compose = composePlain;
    auto enlarge = enlargePlain;
#if ZARN_BACKDROP_WIDE
    if (wideAvailable()) {
        compose = composeWide;
        enlarge = enlargeWide;
    }
#endif
    // Enlarged rows for whole pairs of source pixels around the rectangle, three kept: an
    // output row needs its own source row and one neighbour. Each holds its red-blue words,
    // then its alpha-green ones, with room for a last group of eight.
    const int first = x & ~7;
    const int pairs = (x + width - first + 7) / 8;
    const std::size_t stride = std::size_t(pairs) * 8 + wordLanes;
    const std::size_t rowWords = 2 * stride;
    const std::size_t paddedWords = std::size_t(2 * pairs) + wordLanes + 2;
    if (scratch.size() < 3 * rowWords + paddedWords) scratch.resize(3 * rowWords + paddedWords);
    std::uint32_t* padded = scratch.data() + 3 * rowWords;
    int cached[3] = {-1, -1, -1};
    const auto enlarged = [&](int sourceRow) -> const std::uint32_t* {
        const int clamped = std::clamp(sourceRow, 0, picture.height - 1);
        const int slot = clamped % 3;
        std::uint32_t* row = scratch.data() + std::size_t(slot) * rowWords;
        if (cached[slot] != clamped) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.pixels) + picture.strideBytes * std::size_t(clamped);
            enlarge(reinterpret_cast<const std::uint32_t*>(bytes), picture.width, first, 2 * pairs, row, stride, padded);
            cached[slot] = clamped;
        }
        return row;
    };
    const auto& noise = packedNoise();
    const std::size_t skip = std::size_t(x - first);
    for (int row = 0; row < height; ++row) {
        const int outputRow = y + row;
        const int sourceRow = outputRow >> 2;
        const int k = outputRow & 3;
        Span span;
        span.here = enlarged(sourceRow) + skip;
        span.other = enlarged(k < 2 ? sourceRow - 1 : sourceRow + 1) + skip;
        span.stride = stride;
        span.share = shareEighths[k];
        span.keep = std::uint16_t(8 - span.share);
        span.noise = noise.data() + std::size_t(outputRow & (noiseTile - 1)) * noiseRowWords;
        span.noiseStart = x & (noiseTile - 1);
        span.count = width;
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(target) + targetStrideBytes * std::size_t(row));
        const std::uint32_t* over =
            layer ? reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(layer) + layerStrideBytes * std::size_t(row))
                  : nullptr;
        compose(span, over, out);
    }
}

void enlargeFourfold(const std::uint32_t* source, int width, int height, std::size_t sourceStrideBytes,
                     std::uint32_t* target, std::size_t targetStrideBytes, std::vector<std::uint32_t>& scratch) {
    composeEnlarged({source, width, height, sourceStrideBytes}, 0, 0, 4 * width, 4 * height, nullptr, 0, target,
                    targetStrideBytes, scratch);
}

void composeScaledOver(const std::uint32_t* bottom, int scale, const std::uint32_t* layer, std::uint32_t* out, int count) {
    if (!bottom || !layer || !out || scale < 1 || count <= 0) return;
#if ZARN_BACKDROP_WIDE
    if (wideAvailable()) return scaledOverWide(bottom, scale, layer, out, count);
#endif
    scaledOverPlain(bottom, scale, layer, out, count);
}

void setWideKernelsAllowed(bool allowed) { wideAllowed = allowed; }

void render(std::uint32_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene) {
    if (!pixels || width <= 0 || height <= 0) return;
    // One row of each channel, padded to whole groups of eight; grows with the widest picture
    // drawn, then is reused.
    thread_local std::vector<float> planes;
    const std::size_t padded = std::size_t(width + floatLanes - 1) / floatLanes * floatLanes;
    if (planes.size() < 3 * padded) planes.resize(3 * padded);
    const Channels row{planes.data(), planes.data() + padded, planes.data() + 2 * padded};
#if ZARN_BACKDROP_WIDE
    if (wideAvailable()) return renderWide(pixels, width, height, strideBytes, scene, row);
#endif
    renderPlain(pixels, width, height, strideBytes, scene, row);
}

} // namespace ZarnBackdropRaster
