/*
 * Hands each lookup to the process-wide store, with the key moved ahead of the two texts.
 */
#include "ZarnKit/Localization/ZarnText.hpp"

#include "ZarnKit/Localization/ZarnLocalizationStore.hpp"

std::string zarnText(std::string_view en, std::string_view tr, std::optional<std::string_view> key,
                     ZarnLanguage language) {
    return ZarnLocalizationStore::shared().resolve(key, en, tr, language);
}
