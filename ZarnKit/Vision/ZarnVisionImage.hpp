#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// An 8-bit image in memory: 1 (gray), 3 (RGB) or 4 (RGBA) channels a pixel,
// rows top to bottom, tightly packed.
struct ZarnVisionImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;

    bool isEmpty() const noexcept { return width <= 0 || height <= 0 || channels <= 0 || pixels.empty(); }
    // True when the pixel buffer holds exactly width x height x channels bytes of 1, 3 or 4 channels.
    bool isWellFormed() const noexcept;

    // Reads PNG, JPEG, TIFF, GIF, WebP or BMP through leptonica into RGB (an alpha
    // channel is laid over white). Throws ZarnDomainError (domain
    // "ZarnVisionServices", code 2) when the file cannot be read as an image.
    static ZarnVisionImage load(const std::filesystem::path& path);
};
