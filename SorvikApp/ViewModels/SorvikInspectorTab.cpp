/*
 * Converts inspector tabs to their raw-value text and back; the table is indexed by the enum's
 * value, so both must keep one order.
 */
#include "SorvikApp/ViewModels/SorvikInspectorTab.hpp"

#include "SorvikCore/Models/SorvikRawValue.hpp"

namespace {
constexpr std::array<std::string_view, 4> names{"mastering", "silenceStems", "effects", "chapters"};
}

std::string_view rawValue(SorvikInspectorTab tab) noexcept { return names[static_cast<std::size_t>(tab)]; }

std::optional<SorvikInspectorTab> sorvikInspectorTabFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allSorvikInspectorTabs, text);
}
