/*
 * Converts execution styles to their text names and back, with the reverse direction comparing
 * against the forward one so that the names are spelled only once.
 */
#include "ZarnKit/System/ZarnSuiteCommandExecutionStyle.hpp"

std::string_view rawValue(ZarnSuiteCommandExecutionStyle style) noexcept {
    switch (style) {
    case ZarnSuiteCommandExecutionStyle::headlessFeature: return "headlessFeature";
    case ZarnSuiteCommandExecutionStyle::overlayOrMiniUI: return "overlayOrMiniUI";
    case ZarnSuiteCommandExecutionStyle::openUI: return "openUI";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "headlessFeature";
}

std::optional<ZarnSuiteCommandExecutionStyle> zarnSuiteCommandExecutionStyleFromRawValue(std::string_view text) noexcept {
    for (const auto style : {ZarnSuiteCommandExecutionStyle::headlessFeature, ZarnSuiteCommandExecutionStyle::overlayOrMiniUI,
                             ZarnSuiteCommandExecutionStyle::openUI})
        if (rawValue(style) == text) return style;
    return std::nullopt;
}
