#pragma once

#include <optional>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// What a language picker binds to: one explicit language, or following the system.
class ZarnLanguageSelection {
public:
    static ZarnLanguageSelection system() noexcept { return ZarnLanguageSelection(std::nullopt); }
    static ZarnLanguageSelection explicitLanguage(ZarnLanguage language) noexcept { return ZarnLanguageSelection(language); }

    // `system` while the preference follows the system, else the current language.
    static ZarnLanguageSelection current();

    bool isSystem() const noexcept { return !language_; }
    // The explicit language; nothing for `system`.
    std::optional<ZarnLanguage> explicitValue() const noexcept { return language_; }
    // The explicit language, or the system's for `system`.
    ZarnLanguage resolvedLanguage() const;

    friend bool operator==(const ZarnLanguageSelection&, const ZarnLanguageSelection&) = default;

private:
    explicit ZarnLanguageSelection(std::optional<ZarnLanguage> language) noexcept : language_(language) {}
    std::optional<ZarnLanguage> language_;
};
