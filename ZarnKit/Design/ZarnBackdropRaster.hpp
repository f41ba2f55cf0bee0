#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"

// Paints the backdrop's picture pixel by pixel: the base gradient, then each lobe composed over
// it with its radial falloff. 16 bits a channel, so the picture can be enlarged smoothly without
// the steps an 8-bit low-resolution image shows. Allocates nothing.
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
};

// RGBX, 4 x 16-bit channels a pixel, `strideBytes` apart per row, `width` x `height` pixels.
void render(std::uint16_t* pixels, int width, int height, std::size_t strideBytes, const Scene& scene);

} // namespace ZarnBackdropRaster
