#pragma once

#include <optional>
#include <string_view>

// How a suite command may be carried out; the raw value is the case name. Never stored.
enum class ZarnSuiteCommandExecutionStyle {
    // Works without the target's interface, so its command-line tool may run it.
    headlessFeature,
    // Shows an overlay, heads-up display or small window of the running target.
    overlayOrMiniUI,
    // Opens or brings forward a window of the target.
    openUI,
};

std::string_view rawValue(ZarnSuiteCommandExecutionStyle style) noexcept;
std::optional<ZarnSuiteCommandExecutionStyle> zarnSuiteCommandExecutionStyleFromRawValue(std::string_view rawValue) noexcept;
