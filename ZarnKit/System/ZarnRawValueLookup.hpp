#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The case of a closed set whose raw value is exactly the text.
template <typename Kind, std::size_t Count>
std::optional<Kind> zarnCaseWithRawValue(const std::array<Kind, Count>& cases, std::string_view rawValue) noexcept {
    for (const auto& kind : cases) {
        if (kind.rawValue() == rawValue) {
            return kind;
        }
    }
    return std::nullopt;
}
