#pragma once

#include <functional>
#include <string>

#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/Localization/ZarnLanguageSelection.hpp"

// What a language chooser remembers between showings: whether the stored preference follows the
// system. Applying a choice sets the kit's language (preference, catalog, change notice) before
// the host hears of it; a choice equal to the one in force is applied again all the same.
class ZarnLanguagePickerState {
public:
    // From the stored preference; "system" in any letter case (or nothing stored) follows it.
    ZarnLanguagePickerState();

    bool isFollowingSystem() const noexcept { return isFollowingSystem_; }
    // Reads the stored preference again; answers whether the flag changed.
    bool syncFromDefaults();
    // The row to show as chosen for a host whose language is `language`.
    ZarnLanguageSelection selection(ZarnLanguage language) const;

    // The host saving through ZarnLanguage::setCurrent inside `onSelect` keeps "system" stored.
    void applySystem(const std::function<void(ZarnLanguage)>& onSelect);
    void applyLanguage(ZarnLanguage language, const std::function<void(ZarnLanguage)>& onSelect);
    void apply(const ZarnLanguageSelection& selection, const std::function<void(ZarnLanguage)>& onSelect);

    static bool storedPreferenceFollowsSystem();
    // "System Language (Türkçe)" in `language`, the system language resolved afresh.
    static std::string systemEntryTitle(ZarnLanguage language);

private:
    bool isFollowingSystem_;
};
