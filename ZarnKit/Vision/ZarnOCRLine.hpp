#pragma once

#include <string>

// One recognised line of text.
struct ZarnOCRLine {
    // Normalised to the image (0 to 1), origin at the top left corner, y downwards,
    // as Tesseract reports its boxes.
    struct BoundingBox {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const BoundingBox&) const = default;
    };

    std::string text;
    BoundingBox boundingBox;
    float confidence = 0;  // 0 to 1

    bool operator==(const ZarnOCRLine&) const = default;
};
