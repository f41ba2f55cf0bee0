/*
 * Converts between UTF-8 and ICU strings for case mapping, folding and normalization, and walks
 * the raw bytes code point by code point for trimming and validation. The canonical comparisons
 * build on these steps and skip normalization for ASCII. The grapheme class computes its boundary
 * table once, in the constructor, and answers later queries from it. It keeps only a view, so the
 * caller's bytes must outlive the object and stay unchanged.
 */
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// One grapheme iterator per thread: creating one loads ICU's break rules.
icu::BreakIterator* characterIterator() {
    // The lambda runs on a thread's first call. A failed creation is kept as null, so that thread
    // gets null on later calls too and callers need a fallback.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

} // namespace

namespace ZarnUnicodeText {

std::string trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 character;
        U8_NEXT(bytes, next, length, character);
        // A negative code point means malformed UTF-8. It ends the trimming on this side, so such
        // bytes are kept.
        if (character < 0 || !u_isUWhiteSpace(character)) break;
        start = next;
    }
    int32_t end = length;
    // Stops at the start found above. For a text of two spaces start is already 2, so this loop
    // does not run and the result is empty.
    while (end > start) {
        int32_t previous = end;
        UChar32 character;
        U8_PREV(bytes, start, previous, character);
        if (character < 0 || !u_isUWhiteSpace(character)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string lowercased(std::string_view text) {
    auto unicode = fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

// Full mapping can change the length, as when "ß" becomes "SS", so offsets into the input do not
// carry over to the result.
std::string uppercased(std::string_view text) {
    auto unicode = fromUTF8(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUTF8(unicode);
}

// Folds without normalizing: "Straße" equals "STRASSE", but a precomposed "é" differs from "e"
// plus a combining accent. Use canonicallyEqualIgnoringCase where those must match.
bool equalsIgnoringCase(std::string_view left, std::string_view right) {
    return fromUTF8(left).caseCompare(fromUTF8(right), U_FOLD_CASE_DEFAULT) == 0;
}

std::string caseFolded(std::string_view text) {
    auto unicode = fromUTF8(text);
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    return toUTF8(unicode);
}

namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

bool isUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        // The macro moves past bad bytes and reports them as a negative code point. Empty text
        // never enters the loop and counts as valid.
        if (character < 0) return false;
    }
    return true;
}

} // namespace

bool isValidUTF8(std::string_view text) { return isUTF8(text); }

namespace {

std::string normalized(std::string_view text, bool compose) {
    // ASCII is already in both normal forms. Malformed text must leave here, because the
    // conversion to an ICU string would replace bad bytes with U+FFFD and make different inputs
    // look alike.
    if (isASCII(text) || !isUTF8(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer =
        compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    auto result = normalizer->normalize(fromUTF8(text), status);
    return U_FAILURE(status) ? std::string(text) : toUTF8(result);
}

} // namespace

std::string canonicalComposition(std::string_view text) { return normalized(text, true); }

bool canonicallyEqual(std::string_view left, std::string_view right) {
    if (left == right) return true;
    // Differing ASCII texts cannot be equivalent. Both sides have to be ASCII for this shortcut,
    // since the Kelvin sign U+212A composes to a plain "K".
    if (isASCII(left) && isASCII(right)) return false;
    return canonicalComposition(left) == canonicalComposition(right);
}

bool canonicallyEqualIgnoringCase(std::string_view left, std::string_view right) {
    if (isASCII(left) && isASCII(right)) return caseFolded(left) == caseFolded(right);
    // Decomposing first makes "É" and "E" plus U+0301 the same sequence before folding. Folding
    // may leave text out of normal form, so canonicallyEqual composes both sides again.
    return canonicallyEqual(caseFolded(normalized(left, false)), caseFolded(normalized(right, false)));
}

} // namespace ZarnUnicodeText

ZarnGraphemeText::ZarnGraphemeText(std::string_view text) : text_(text) {
    // An empty text keeps just this entry, which makes count() 0.
    boundaries_.push_back(0);
    icu::BreakIterator* iterator = text.empty() ? nullptr : characterIterator();
    if (iterator) {
        UErrorCode status = U_ZERO_ERROR;
        // Opened over UTF-8, the text has byte offsets as its native indexes, so the iterator's
        // positions go into the table unconverted.
        UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_SUCCESS(status)) {
            iterator->setText(utext, status);
            if (U_SUCCESS(status)) {
                for (int32_t position = iterator->next(); position != icu::BreakIterator::DONE;
                     position = iterator->next()) {
                    boundaries_.push_back(static_cast<std::size_t>(position));
                }
            }
            // The iterator keeps a shallow clone of the UText; point it away before closing.
            static const icu::UnicodeString nothing;
            // The iterator lives as long as the thread and refers to the string it was given, so
            // that string must be static.
            iterator->setText(nothing);
        }
        utext_close(utext);
    } else if (!text.empty()) {
        // Without ICU's break rules, fall back to code points rather than one lump.
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        for (int32_t offset = 0; offset < length;) {
            UChar32 character;
            // Moves on by at least one byte even over malformed input, so the loop ends.
            U8_NEXT(bytes, offset, length, character);
            (void)character;
            boundaries_.push_back(static_cast<std::size_t>(offset));
        }
    }
    // Closes the table if ICU gave no boundaries; the whole text then counts as one character.
    if (boundaries_.back() != text.size()) boundaries_.push_back(text.size());
}

// For "e", U+0301 and "x" the boundaries are 0, 3 and 4: prefix(1) is the first three bytes and
// suffix(1) is "x".
std::string_view ZarnGraphemeText::prefix(std::size_t characters) const noexcept {
    return text_.substr(0, boundaries_[std::min(characters, count())]);
}

std::string_view ZarnGraphemeText::suffix(std::size_t characters) const noexcept {
    const std::size_t total = count();
    // Clamping to the total keeps the unsigned subtraction from wrapping.
    return text_.substr(boundaries_[total - std::min(characters, total)]);
}

bool ZarnGraphemeText::isBoundary(std::size_t byteOffset) const noexcept {
    // Relies on the table being in ascending order. An offset past the end is not found and gives
    // false.
    return std::binary_search(boundaries_.begin(), boundaries_.end(), byteOffset);
}

bool ZarnGraphemeText::hasPrefix(std::string_view literal) const noexcept {
    // Offset 0 is a boundary already, so only the literal's end is checked: "e" is no prefix of
    // "e" plus U+0301.
    return text_.starts_with(literal) && isBoundary(literal.size());
}

bool ZarnGraphemeText::hasSuffix(std::string_view literal) const noexcept {
    // The ends_with test must come first: it ensures the literal is no longer than the text before
    // the sizes are subtracted.
    return text_.ends_with(literal) && isBoundary(text_.size() - literal.size());
}

std::size_t ZarnGraphemeText::find(std::string_view literal, std::size_t from, std::size_t to) const noexcept {
    if (to > text_.size() || from > to) return std::string_view::npos;
    // Cut only at the end, so that positions found in the window are also offsets into the whole
    // text.
    const std::string_view window = text_.substr(0, to);
    // After a hit inside a character the search resumes one byte later, which also tries
    // overlapping occurrences.
    for (std::size_t position = window.find(literal, from); position != std::string_view::npos;
         position = window.find(literal, position + 1)) {
        if (isBoundary(position) && isBoundary(position + literal.size())) return position;
    }
    return std::string_view::npos;
}

std::size_t ZarnGraphemeText::countOf(std::string_view text) {
    return ZarnGraphemeText(text).count();
}
