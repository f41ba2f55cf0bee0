#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// How much of a program's interface is shown: three tiers, with the rules for cycling through
// and clamping to the tiers a program offers. A plain value, usable from any thread.
class ZarnExperienceMode {
public:
    enum class Case { easy, pro, ultra };

    constexpr ZarnExperienceMode(Case value) noexcept : value_(value) {}
    static const ZarnExperienceMode easy, pro, ultra;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnExperienceMode, ZarnExperienceMode) noexcept = default;

    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }
    // Exact, case-sensitive.
    static std::optional<ZarnExperienceMode> fromRawValue(std::string_view raw) noexcept;

    static const std::vector<ZarnExperienceMode>& allCases();
    static const std::vector<ZarnExperienceMode>& twoTier();
    static const std::vector<ZarnExperienceMode>& threeTier();

    bool isEasy() const noexcept { return value_ == Case::easy; }
    bool isAtLeastPro() const noexcept { return value_ != Case::easy; }
    bool isUltra() const noexcept { return value_ == Case::ultra; }

    std::string_view titleEN() const noexcept;
    std::string_view titleTR() const noexcept;
    std::string_view symbolName() const noexcept;
    std::string title(ZarnLanguage language) const;

    // The offered mode after this one, wrapping; an empty list means easy and pro, and a mode
    // not offered moves to the first.
    ZarnExperienceMode next(const std::vector<ZarnExperienceMode>& modes) const;
    // This mode when offered; else pro for ultra when pro is offered; else the first offered.
    ZarnExperienceMode clamped(const std::vector<ZarnExperienceMode>& modes) const;

private:
    Case value_;
};

inline constexpr ZarnExperienceMode ZarnExperienceMode::easy{Case::easy}, ZarnExperienceMode::pro{Case::pro},
    ZarnExperienceMode::ultra{Case::ultra};

// JSON: the raw value; another string fails with nlohmann's type error.
namespace nlohmann {
template <>
struct adl_serializer<ZarnExperienceMode> {
    static ZarnExperienceMode from_json(const json& value);
    static void to_json(json& value, const ZarnExperienceMode& mode) { value = std::string(mode.rawValue()); }
};
} // namespace nlohmann
