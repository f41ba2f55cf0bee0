#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The case of an enumeration whose raw value (its case name) equals the text
// exactly; each enumeration supplies rawValue() beside its list of cases.
template <class Enum, std::size_t Count>
std::optional<Enum> caseWithRawValue(const std::array<Enum, Count>& allCases, std::string_view text) noexcept {
    for (Enum candidate : allCases) {
        if (rawValue(candidate) == text) {
            return candidate;
        }
    }
    return std::nullopt;
}
