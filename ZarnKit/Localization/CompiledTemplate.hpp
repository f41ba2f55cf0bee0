#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

// One catalog template: an English source pattern with numbered placeholders {0}, {1}, ...
// and its translated pattern. Immutable once compiled.
class CompiledTemplate {
public:
    // No template when the source has no {0}, or fewer than two fixed characters.
    static std::optional<CompiledTemplate> compile(std::string_view source, std::string_view target);

    // The translation of an English text that the source pattern matches.
    std::optional<std::string> apply(const ZarnGraphemeText& text) const;
    std::optional<std::string> apply(std::string_view text) const { return apply(ZarnGraphemeText(text)); }

    // The fixed pieces around the placeholders: one more than the placeholders.
    const std::vector<std::string>& sourceLiterals() const noexcept { return sourceLiterals_; }
    std::size_t placeholderCount() const noexcept { return sourceLiterals_.size() - 1; }
    const std::string& targetTemplate() const noexcept { return targetTemplate_; }
    // User-perceived characters in all literals.
    std::size_t literalWeight() const noexcept { return literalWeight_; }

    // "{n}".
    static std::string token(std::size_t number);

private:
    CompiledTemplate(std::vector<std::string> literals, std::string target, std::size_t weight)
        : sourceLiterals_(std::move(literals)), targetTemplate_(std::move(target)), literalWeight_(weight) {}

    std::string substitute(const std::vector<std::string_view>& captures) const;

    std::vector<std::string> sourceLiterals_;
    std::string targetTemplate_;
    std::size_t literalWeight_;
};
