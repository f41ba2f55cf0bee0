#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The stored language preference and what follows a change: the write guard that lets a
// follow-system choice run its reaction without overwriting "system", the catalog preload
// and the change notification. Used by ZarnLanguage only.
namespace ZarnLanguagePreference {

std::optional<std::string> read();
void write(std::string_view code);

// The persistence guard: while at least one SuppressedWrites lives, setCurrent does not write.
bool writesSuppressed();
class SuppressedWrites {
public:
    SuppressedWrites();
    ~SuppressedWrites();
    SuppressedWrites(const SuppressedWrites&) = delete;
    SuppressedWrites& operator=(const SuppressedWrites&) = delete;
};

// Preloads the language's catalog and posts the change notification, on the calling thread.
void announce(ZarnLanguage language);

} // namespace ZarnLanguagePreference
