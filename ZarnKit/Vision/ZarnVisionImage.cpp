/*
 * Checks pixel buffers against their stated size and loads image files as packed RGB. A file
 * passes through a leptonica picture and its 32-bit form before its pixels are copied out, and
 * both pictures are released by hand.
 */
#include "ZarnKit/Vision/ZarnVisionImage.hpp"

#include <leptonica/allheaders.h>

#include "ZarnKit/Utilities/ZarnDomainError.hpp"

bool ZarnVisionImage::isWellFormed() const noexcept {
    // Signs are checked before the casts below, where a negative size would turn into a huge
    // unsigned one.
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3 && channels != 4)) return false;
    return pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                static_cast<std::size_t>(channels);
}

ZarnVisionImage ZarnVisionImage::load(const std::filesystem::path& path) {
    const auto failure = [&] {
        return ZarnDomainError("ZarnVisionServices", 2, "Could not read the image file " + path.filename().string() + ".");
    };
    // The error code overload does not throw for a path it cannot query, so a missing file or a
    // folder ends in the same domain error.
    if (std::error_code error; !std::filesystem::is_regular_file(path, error)) throw failure();
    PIX* read = pixRead(path.c_str());
    if (!read) throw failure();
    PIX* rgba = pixConvertTo32(read);
    const bool hasAlpha = pixGetSpp(read) == 4;
    pixDestroy(&read);
    // Tested after the source picture is released, so this throw does not leak it.
    if (!rgba) throw failure();

    ZarnVisionImage image;
    image.width = static_cast<int>(pixGetWidth(rgba));
    image.height = static_cast<int>(pixGetHeight(rgba));
    image.channels = 3;
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    const l_uint32* data = pixGetData(rgba);
    const auto wordsPerLine = static_cast<std::size_t>(pixGetWpl(rgba));
    std::size_t out = 0;
    for (int y = 0; y < image.height; ++y) {
        // Rows are found by leptonica's words per line, one 32-bit word holding one pixel.
        const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
        for (int x = 0; x < image.width; ++x) {
            l_int32 red = 0, green = 0, blue = 0;
            extractRGBValues(line[x], &red, &green, &blue);
            if (hasAlpha) {
                const l_int32 alpha = static_cast<l_int32>(line[x] & 0xff);
                // Blends with white: red 100 at alpha 128 gives (12800 + 32385) / 255 = 177, alpha
                // 0 gives 255 and alpha 255 keeps the colour.
                red = (red * alpha + 255 * (255 - alpha)) / 255;
                green = (green * alpha + 255 * (255 - alpha)) / 255;
                blue = (blue * alpha + 255 * (255 - alpha)) / 255;
            }
            image.pixels[out++] = static_cast<std::uint8_t>(red);
            image.pixels[out++] = static_cast<std::uint8_t>(green);
            image.pixels[out++] = static_cast<std::uint8_t>(blue);
        }
    }
    pixDestroy(&rgba);
    return image;
}
