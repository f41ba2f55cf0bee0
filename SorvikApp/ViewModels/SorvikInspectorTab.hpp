#pragma once

#include <array>
#include <optional>
#include <string_view>

// The mastering inspector's four tabs, in their order; the raw value is the case name.
enum class SorvikInspectorTab { mastering, silenceStems, effects, chapters };

inline constexpr std::array<SorvikInspectorTab, 4> allSorvikInspectorTabs{
    SorvikInspectorTab::mastering, SorvikInspectorTab::silenceStems, SorvikInspectorTab::effects,
    SorvikInspectorTab::chapters};

std::string_view rawValue(SorvikInspectorTab tab) noexcept;
std::optional<SorvikInspectorTab> sorvikInspectorTabFromRawValue(std::string_view text) noexcept;
