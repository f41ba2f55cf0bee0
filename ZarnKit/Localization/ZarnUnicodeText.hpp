#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode text helpers on UTF-8, with ICU. Case mapping is in the root locale so that a Turkish
// (or any other) user locale never turns an English "I" into a dotless one.
namespace ZarnUnicodeText {

// Trims white space and line breaks (the Unicode White_Space property) at both ends.
std::string trimmed(std::string_view text);
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Equal under full case folding.
bool equalsIgnoringCase(std::string_view left, std::string_view right);
bool isValidUTF8(std::string_view text);
// Full case folding, locale-independent.
std::string caseFolded(std::string_view text);
// Normalization Form C; text that is not UTF-8 is returned unchanged.
std::string canonicalComposition(std::string_view text);
// Canonically equivalent: equal once both are in the same normal form.
bool canonicallyEqual(std::string_view left, std::string_view right);
// Canonical caseless match: equal after decomposing, folding and composing again.
bool canonicallyEqualIgnoringCase(std::string_view left, std::string_view right);

} // namespace ZarnUnicodeText

// A text split into user-perceived characters (grapheme clusters); offsets are UTF-8 bytes.
class ZarnGraphemeText {
public:
    explicit ZarnGraphemeText(std::string_view text);

    std::string_view text() const noexcept { return text_; }
    std::size_t count() const noexcept { return boundaries_.size() - 1; }
    // The first or last `characters` user-perceived characters (the whole text when shorter).
    std::string_view prefix(std::size_t characters) const noexcept;
    std::string_view suffix(std::size_t characters) const noexcept;
    bool isBoundary(std::size_t byteOffset) const noexcept;
    bool hasPrefix(std::string_view literal) const noexcept;
    bool hasSuffix(std::string_view literal) const noexcept;
    // The first occurrence of `literal` in [from, to) that starts and ends on character
    // boundaries, as a byte offset; npos when there is none.
    std::size_t find(std::string_view literal, std::size_t from, std::size_t to) const noexcept;

    // The number of user-perceived characters of a text on its own.
    static std::size_t countOf(std::string_view text);

private:
    std::string_view text_;
    std::vector<std::size_t> boundaries_; // always holds 0 and text_.size()
};
