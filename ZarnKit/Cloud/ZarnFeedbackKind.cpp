/*
 * Maps a feedback kind to its raw value, symbol name and translated title, and finds a kind from
 * its raw value. A new case needs an entry in every switch here and in allCases(), which the
 * lookup searches.
 */
#include "ZarnKit/Cloud/ZarnFeedbackKind.hpp"

#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnRawValueLookup.hpp"

// ZarnFeedbackService sends these words as the "type" value, so changing one changes what the
// service receives.
std::string_view ZarnFeedbackKind::rawValue() const noexcept {
    switch (value_) {
    case Case::bug: return "bug";
    case Case::feature: return "feature";
    case Case::newApp: return "new_app";
    case Case::general: return "general";
    }
    return "general";
}

std::string_view ZarnFeedbackKind::symbolName() const noexcept {
    switch (value_) {
    case Case::bug: return "ladybug.fill";
    case Case::feature: return "sparkles";
    case Case::newApp: return "lightbulb.fill";
    case Case::general: return "bubble.left.and.bubble.right.fill";
    }
    return "bubble.left.and.bubble.right.fill";
}

// Also used in the subject that submit() makes up when the user's own is too short.
std::string ZarnFeedbackKind::title(ZarnLanguage language) const {
    switch (value_) {
    case Case::bug: return zarnText("Bug Report", "Hata Bildirimi", language);
    case Case::feature: return zarnText("Feature & Improvement", "Özellik & İyileştirme", language);
    case Case::newApp: return zarnText("New App Idea", "Yeni Program Fikri", language);
    case Case::general: return zarnText("General Feedback", "Genel Görüş", language);
    }
    return {};
}

std::optional<ZarnFeedbackKind> ZarnFeedbackKind::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

const std::array<ZarnFeedbackKind, 4>& ZarnFeedbackKind::allCases() noexcept {
    // Static storage keeps the returned reference valid for the whole run.
    static constexpr std::array<ZarnFeedbackKind, 4> cases = {bug, feature, newApp, general};
    return cases;
}
