#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// What a piece of feedback is about; its identifier is its raw value.
class ZarnFeedbackKind {
public:
    enum class Case : std::uint8_t { bug, feature, newApp, general };

    constexpr explicit ZarnFeedbackKind(Case value) noexcept : value_(value) {}
    static const ZarnFeedbackKind bug, feature, newApp, general;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnFeedbackKind, ZarnFeedbackKind) noexcept = default;

    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }
    // The name of the symbol image shown for the kind.
    std::string_view symbolName() const noexcept;
    std::string title(ZarnLanguage language) const;

    // Exactly one of the four raw values.
    static std::optional<ZarnFeedbackKind> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnFeedbackKind, 4>& allCases() noexcept;

private:
    Case value_;
};

inline constexpr ZarnFeedbackKind ZarnFeedbackKind::bug{Case::bug}, ZarnFeedbackKind::feature{Case::feature},
    ZarnFeedbackKind::newApp{Case::newApp}, ZarnFeedbackKind::general{Case::general};
