#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The text of an interface string in a language. Every call site writes the English and the
// Turkish text; other languages come from the override pack and the language catalogs, and
// everything missing ends in the English text. Never fails; callable from any thread.
std::string zarnText(std::string_view en, std::string_view tr,
                     std::optional<std::string_view> key = std::nullopt,
                     ZarnLanguage language = ZarnLanguage::current());

// The same without a key.
inline std::string zarnText(std::string_view en, std::string_view tr, ZarnLanguage language) {
    return zarnText(en, tr, std::nullopt, language);
}
