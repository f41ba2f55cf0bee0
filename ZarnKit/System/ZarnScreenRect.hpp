#pragma once

#include <nlohmann/json.hpp>

#include "ZarnKit/System/ZarnRect.hpp"

// A window's frame in screen coordinates, as a sibling writes it.
struct ZarnScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Takes width and height to at least 0.
    ZarnScreenRect(double x, double y, double width, double height);
    explicit ZarnScreenRect(const ZarnRect& rect) : ZarnScreenRect(rect.x, rect.y, rect.width, rect.height) {}

    ZarnRect rect() const { return {x, y, width, height}; }

    nlohmann::json toJSON() const;
    // All four keys required, values as stored. Throws ZarnJSONError.
    static ZarnScreenRect fromJSON(const nlohmann::json& object);

    friend bool operator==(const ZarnScreenRect&, const ZarnScreenRect&) = default;
};
