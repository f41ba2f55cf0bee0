#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZarnKit/Localization/CompiledTemplate.hpp"

// One language's catalog as read from disk: exact strings and the template index.
// Immutable once built; shared between threads without a lock.
class LoadedLanguageCatalog {
public:
    LoadedLanguageCatalog() = default;
    // Keeps the exact strings; compiles the templates and files each under the first (else the
    // last) two or three characters of its fixed text, heaviest first.
    LoadedLanguageCatalog(std::map<std::string, std::string> strings,
                          const std::map<std::string, std::string>& templates);

    // By key, then by the English text, then through the templates.
    std::optional<std::string> lookup(std::optional<std::string_view> key, std::string_view english) const;

    bool isEmpty() const noexcept { return strings_.empty() && byPrefix_.empty() && bySuffix_.empty(); }
    const std::map<std::string, std::string, std::less<>>& strings() const noexcept { return strings_; }
    using TemplateIndex = std::unordered_map<std::string, std::vector<CompiledTemplate>>;
    const TemplateIndex& byPrefix() const noexcept { return byPrefix_; }
    const TemplateIndex& bySuffix() const noexcept { return bySuffix_; }

private:
    std::map<std::string, std::string, std::less<>> strings_;
    TemplateIndex byPrefix_;
    TemplateIndex bySuffix_;
};
