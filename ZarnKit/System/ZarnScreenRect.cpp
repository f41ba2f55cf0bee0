/*
 * Builds window frames, raising negative sizes to 0, and converts them to and from JSON.
 */
#include "ZarnKit/System/ZarnScreenRect.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

ZarnScreenRect::ZarnScreenRect(double x, double y, double width, double height)
    : x(x), y(y), width(ZarnSuiteValueLimits::atLeast(width, 0.0)), height(ZarnSuiteValueLimits::atLeast(height, 0.0)) {}

nlohmann::json ZarnScreenRect::toJSON() const { return {{"x", x}, {"y", y}, {"width", width}, {"height", height}}; }

ZarnScreenRect ZarnScreenRect::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A screen frame is a JSON object.");
    // The sizes start at 0 and are assigned afterwards, because the constructor would change them:
    // a stored width of -5 must stay -5.
    ZarnScreenRect rect(ZarnJSON::requireNumber(object, "x"), ZarnJSON::requireNumber(object, "y"), 0, 0);
    rect.width = ZarnJSON::requireNumber(object, "width");
    rect.height = ZarnJSON::requireNumber(object, "height");
    return rect;
}
