#include "ZarnKit/Localization/ZarnText.hpp"

std::string zarnText(std::string_view en, std::string_view tr, std::optional<std::string_view>, ZarnLanguage language) {
    if (language == ZarnLanguage::tr && !tr.empty()) return std::string(tr);
    return std::string(en);
}
