/*
 * Splits a source pattern into the fixed text around its numbered placeholders, then matches whole
 * texts against those pieces and puts what lay between them into the translated pattern. compile
 * does the splitting once and refuses patterns with too little fixed text; apply checks the outer
 * pieces, walks the inner ones left to right and hands the captures to substitute. Offsets are
 * byte positions, whereas the weight counts user-perceived characters.
 */
#include "ZarnKit/Localization/CompiledTemplate.hpp"

#include <charconv>

std::string CompiledTemplate::token(std::size_t number) { return "{" + std::to_string(number) + "}"; }

std::optional<CompiledTemplate> CompiledTemplate::compile(std::string_view source, std::string_view target) {
    std::vector<std::string> literals;
    std::size_t position = 0;
    // Placeholders must appear in rising order, since each search begins after the previous hit.
    // "Copy {0} to {1}" gives the pieces "Copy ", " to " and an empty tail.
    for (std::size_t number = 0;; ++number) {
        const std::string placeholder = token(number);
        const std::size_t found = source.find(placeholder, position);
        if (found == std::string_view::npos) break;
        literals.emplace_back(source.substr(position, found - position));
        position = found + placeholder.size();
    }
    if (literals.empty()) return std::nullopt;
    literals.emplace_back(source.substr(position));

    std::size_t weight = 0;
    for (const auto& literal : literals) weight += ZarnGraphemeText::countOf(literal);
    if (weight < 2) return std::nullopt;
    return CompiledTemplate(std::move(literals), std::string(target), weight);
}

std::optional<std::string> CompiledTemplate::apply(const ZarnGraphemeText& text) const {
    if (text.count() < literalWeight_) return std::nullopt;
    const std::string& first = sourceLiterals_.front();
    const std::string& last = sourceLiterals_.back();
    if (!first.empty() && !text.hasPrefix(first)) return std::nullopt;
    if (!last.empty() && !text.hasSuffix(last)) return std::nullopt;

    const std::size_t bodyStart = first.size();
    if (text.text().size() < first.size() + last.size()) return std::nullopt; // the outer literals overlap
    const std::size_t bodyEnd = text.text().size() - last.size();

    std::vector<std::string_view> captures;
    std::size_t position = bodyStart;
    for (std::size_t index = 1; index + 1 < sourceLiterals_.size(); ++index) {
        const std::string& middle = sourceLiterals_[index];
        if (middle.empty()) return std::nullopt; // adjacent placeholders cannot be told apart
        // Takes the earliest match, so inner captures stay as short as possible. For "Copy a.txt
        // to b.txt" the search starts at 5, finds " to " at 10, captures "a.txt" and leaves
        // "b.txt" for the last capture. An empty capture means no match.
        const std::size_t found = text.find(middle, position, bodyEnd);
        if (found == std::string_view::npos || found == position) return std::nullopt;
        captures.push_back(text.text().substr(position, found - position));
        position = found + middle.size();
    }
    if (position >= bodyEnd) return std::nullopt;
    captures.push_back(text.text().substr(position, bodyEnd - position));
    return substitute(captures);
}

// One left-to-right pass: a capture is inserted verbatim and never scanned again, so a text
// that itself contains "{1}" cannot multiply the result.
std::string CompiledTemplate::substitute(const std::vector<std::string_view>& captures) const {
    const std::string_view target = targetTemplate_;
    std::string result;
    result.reserve(target.size());
    std::size_t position = 0;
    while (position < target.size()) {
        const std::size_t open = target.find('{', position);
        if (open == std::string_view::npos) break;
        result.append(target.substr(position, open - position));
        const std::size_t close = target.find('}', open + 1);
        std::size_t number = 0;
        const char* digitsBegin = target.data() + open + 1;
        const char* digitsEnd = close == std::string_view::npos ? digitsBegin : target.data() + close;
        const auto parsed = std::from_chars(digitsBegin, digitsEnd, number);
        // Comparing with token rejects other spellings: "{01}" parses as 1 but is not "{1}", so it
        // is copied as it stands. A number without a capture is kept too.
        const bool isToken = close != std::string_view::npos && close > open + 1 && parsed.ec == std::errc() &&
                             parsed.ptr == digitsEnd && number < captures.size() &&
                             target.substr(open, close - open + 1) == token(number);
        if (isToken) {
            result.append(captures[number]);
            position = close + 1;
        } else {
            // Only the brace is consumed, so in "{{0}" the second brace still opens a token.
            result.push_back('{');
            position = open + 1;
        }
    }
    result.append(target.substr(position));
    return result;
}
