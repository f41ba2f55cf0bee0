/*
 * Maps the three interface tiers to their stored strings, titles and symbols, and picks a tier
 * from the list a program offers. Parsing runs through rawValue, so the strings written to JSON
 * and those accepted back come from one switch. Stepping and clamping search the caller's list,
 * whose order decides the result.
 */
#include "ZarnKit/Design/ZarnExperienceMode.hpp"

#include <algorithm>

#include "ZarnKit/Localization/ZarnText.hpp"

std::string_view ZarnExperienceMode::rawValue() const noexcept {
    switch (value_) {
    case Case::easy: return "easy";
    case Case::pro: return "pro";
    case Case::ultra: return "ultra";
    }
    // Reached only by a value outside the enum, which then reads as easy; the title and symbol
    // switches fall back the same way.
    return "easy";
}

std::optional<ZarnExperienceMode> ZarnExperienceMode::fromRawValue(std::string_view raw) noexcept {
    // Compares against rawValue of each listed case, so a tier missing from allCases could not be
    // parsed.
    for (const ZarnExperienceMode mode : allCases()) {
        if (mode.rawValue() == raw) return mode;
    }
    return std::nullopt;
}

const std::vector<ZarnExperienceMode>& ZarnExperienceMode::allCases() {
    static const std::vector<ZarnExperienceMode> cases{easy, pro, ultra};
    return cases;
}

const std::vector<ZarnExperienceMode>& ZarnExperienceMode::twoTier() {
    static const std::vector<ZarnExperienceMode> cases{easy, pro};
    return cases;
}

const std::vector<ZarnExperienceMode>& ZarnExperienceMode::threeTier() { return allCases(); }

std::string_view ZarnExperienceMode::titleEN() const noexcept {
    switch (value_) {
    case Case::easy: return "Easy";
    case Case::pro: return "Pro";
    case Case::ultra: return "Ultra";
    }
    return "Easy";
}

std::string_view ZarnExperienceMode::titleTR() const noexcept {
    switch (value_) {
    case Case::easy: return "Kolay";
    case Case::pro: return "Pro";
    case Case::ultra: return "Ultra";
    }
    return "Kolay";
}

std::string_view ZarnExperienceMode::symbolName() const noexcept {
    switch (value_) {
    case Case::easy: return "leaf.fill";
    case Case::pro: return "sparkles";
    case Case::ultra: return "flame.fill";
    }
    return "leaf.fill";
}

std::string ZarnExperienceMode::title(ZarnLanguage language) const { return zarnText(titleEN(), titleTR(), language); }

ZarnExperienceMode ZarnExperienceMode::next(const std::vector<ZarnExperienceMode>& modes) const {
    const std::vector<ZarnExperienceMode>& list = modes.empty() ? twoTier() : modes;
    const auto position = std::find(list.begin(), list.end(), *this);
    // With an empty list, ultra is not among easy and pro and so becomes easy.
    if (position == list.end()) return list.front();
    const auto index = std::size_t(position - list.begin());
    // From pro in {easy, pro} the index is 1, and (1 + 1) % 2 = 0 gives easy.
    return list[(index + 1) % list.size()];
}

ZarnExperienceMode ZarnExperienceMode::clamped(const std::vector<ZarnExperienceMode>& modes) const {
    const auto offered = [&modes](ZarnExperienceMode mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    if (offered(*this)) return *this;
    if (isUltra() && offered(pro)) return pro;
    // Pro against {easy, ultra} lands on easy, the front. The empty check must come first, since
    // front() on an empty vector is undefined.
    return modes.empty() ? easy : modes.front();
}

ZarnExperienceMode nlohmann::adl_serializer<ZarnExperienceMode>::from_json(const json& value) {
    if (value.is_string()) {
        if (auto mode = ZarnExperienceMode::fromRawValue(value.get_ref<const std::string&>())) return *mode;
    }
    // Non-strings and unknown strings share this error.
    throw json::type_error::create(302, "not an experience mode: " + value.dump(), &value);
}
