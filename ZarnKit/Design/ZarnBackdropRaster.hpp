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

// The picture enlarged four times on each side, bilinear (sample centres kept in place, edges
// clamped), into 4 w x 4 h pixels. `scratch` holds the horizontally enlarged rows; it is resized
// only when the size changes. Single-threaded, two packed-pixel blends an output pixel.
void enlargeFourfold(const std::uint32_t* source, int width, int height, std::size_t sourceStrideBytes,
                     std::uint32_t* target, std::size_t targetStrideBytes, std::vector<std::uint32_t>& scratch);

} // namespace ZarnBackdropRaster
