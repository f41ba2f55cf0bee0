#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"

// Paints the backdrop's picture pixel by pixel: the base gradient, then each lobe composed over
// it with its radial falloff, computed in doubles and written as 8-bit pixels with noise
// dithering, so the smooth enlargement that follows averages the dither into finer shades than
// 8 bits hold and shows no steps on the deep gradients. Allocates only when a picture is wider
// than any before (one row of colours per thread).
namespace ZarnBackdropRaster {

struct Lobe {
    double centerX;  // pixels
    double centerY;
    double radiusX;  // half the ellipse's width, pixels
    double radiusY;
    ZarnColor color;
    double peak;     // the opacity at the centre, before the breath
    double breath;   // 0...1, multiplies every stop
};

struct Scene {
    ZarnAtmosphereComposer::BaseGradient base;
    std::array<Lobe, 4> lobes;
    // The canvas the gradient's unit points refer to, in pixels (0: the whole picture); the
    // picture may run a little past it.
    double canvasWidth = 0;
    double canvasHeight = 0;
};

// 0xFFRRGGBB pixels, rows `strideBytes` apart, `width` x `height` pixels.
void render(std::uint32_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene);

// A picture of 0xFFRRGGBB pixels, rows `strideBytes` apart.
struct Picture {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t strideBytes = 0;
};

// The picture enlarged four times on each side, bilinear (sample centres kept in place, edges
// clamped), with the grain tile's noise added before the final rounding so the enlargement
// shows finer shades than 8 bits hold. Writes the output rectangle `x`, `y`, `width` x `height`
// of the enlarged picture (any part of it; the result does not depend on the rectangle) to
// `target`, which points at the rectangle's top-left pixel. With a `layer` of premultiplied
// pixels (pointing at the same top-left), that layer is composed over the enlargement, so
// whatever is drawn above the backdrop reaches the screen in the same pass. `scratch` holds
// the enlarged rows the pass reuses; it grows only with the widest rectangle.
void composeEnlarged(const Picture& picture, int x, int y, int width, int height, const std::uint32_t* layer,
                     std::size_t layerStrideBytes, std::uint32_t* target, std::size_t targetStrideBytes,
                     std::vector<std::uint32_t>& scratch);

// The whole picture enlarged into 4 w x 4 h pixels (`composeEnlarged` without a layer).
void enlargeFourfold(const std::uint32_t* source, int width, int height, std::size_t sourceStrideBytes,
                     std::uint32_t* target, std::size_t targetStrideBytes, std::vector<std::uint32_t>& scratch);

// `count` pixels of a window drawn at `scale` pixels a point: each the backdrop pixel under it
// (`bottom` holds one for every `scale` pixels, from the first) with the layer's premultiplied
// pixel composed over it, as `composeEnlarged` composes.
void composeScaledOver(const std::uint32_t* bottom, int scale, const std::uint32_t* layer, std::uint32_t* out, int count);

// Whether the AVX2 build of the kernels runs where the processor has it (the default); tests
// turn it off to check that the baseline build draws the same pixels.
void setWideKernelsAllowed(bool allowed);

} // namespace ZarnBackdropRaster
