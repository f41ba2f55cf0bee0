/*
 * Tracks whether the language choice follows the system and applies new choices through
 * ZarnLanguage. The flag is a copy of the stored preference, so a change made elsewhere shows only
 * after syncFromDefaults.
 */
#include "ZarnKit/Design/ZarnLanguagePickerState.hpp"

#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

bool ZarnLanguagePickerState::storedPreferenceFollowsSystem() {
    return ZarnUnicodeText::lowercased(ZarnLanguage::storedPreferenceCode()) ==
           std::string(ZarnLanguage::systemPreferenceCode);
}

ZarnLanguagePickerState::ZarnLanguagePickerState() : isFollowingSystem_(storedPreferenceFollowsSystem()) {}

bool ZarnLanguagePickerState::syncFromDefaults() {
    const bool following = storedPreferenceFollowsSystem();
    // False tells the caller that the shown row need not change.
    if (following == isFollowingSystem_) return false;
    isFollowingSystem_ = following;
    return true;
}

ZarnLanguageSelection ZarnLanguagePickerState::selection(ZarnLanguage language) const {
    return isFollowingSystem_ ? ZarnLanguageSelection::system() : ZarnLanguageSelection::explicitLanguage(language);
}

void ZarnLanguagePickerState::applySystem(const std::function<void(ZarnLanguage)>& onSelect) {
    // Set before the language is applied, so a host calling selection() inside onSelect already
    // gets the system row.
    isFollowingSystem_ = true;
    // The lambda refers to the caller's onSelect and must not be kept beyond this call.
    ZarnLanguage::applyFollowSystem([&onSelect] {
        if (onSelect) onSelect(ZarnLanguage::systemResolved());
    });
}

void ZarnLanguagePickerState::applyLanguage(ZarnLanguage language, const std::function<void(ZarnLanguage)>& onSelect) {
    ZarnLanguage::setCurrent(language);
    // Both the language and the flag are settled before the host is called.
    isFollowingSystem_ = false;
    if (onSelect) onSelect(language);
}

void ZarnLanguagePickerState::apply(const ZarnLanguageSelection& selection,
                                    const std::function<void(ZarnLanguage)>& onSelect) {
    // A selection that is not system must carry a language, as it is dereferenced unchecked.
    if (selection.isSystem()) applySystem(onSelect);
    else applyLanguage(*selection.explicitValue(), onSelect);
}

std::string ZarnLanguagePickerState::systemEntryTitle(ZarnLanguage language) {
    return zarnText("System Language", "Sistem Dili", language) + " (" +
           std::string(ZarnLanguage::systemResolved().nativeName()) + ")";
}
