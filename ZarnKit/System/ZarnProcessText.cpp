/*
 * Walks bytes one UTF-8 sequence at a time through scanSequence(), which tells how far to advance
 * and whether the sequence was valid, broken or cut off by the end of the bytes. Validation stops
 * at the first sequence that is not valid, decoding replaces it, and the prefix search looks for a
 * cut one near the end. The scan's length is at least 1, so the loops that advance by it end.
 */
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

struct SequenceScan {
    std::size_t length;  // bytes of the sequence, or of its maximal invalid subpart
    bool valid;
    bool truncated;      // valid so far, but the bytes ended before it did
};

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// One sequence at `offset` under the Unicode well-formedness table.
SequenceScan scanSequence(std::string_view bytes, std::size_t offset) {
    auto lead = static_cast<unsigned char>(bytes[offset]);
    if (lead < 0x80) {
        return {1, true, false};
    }
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        // The narrowed second-byte ranges keep out overlong forms (after E0 and F0), surrogates
        // (after ED) and values above U+10FFFF (after F4). E0 80 80, for example, already fails at
        // its second byte.
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 upwards cannot start a sequence, so the single byte is
        // the whole error.
        return {1, false, false};
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (offset + index >= bytes.size()) {
            // Reached only if the bytes so far all fitted: E2 82 at the end gives length 2 and
            // truncated.
            return {index, false, true};
        }
        auto byte = static_cast<unsigned char>(bytes[offset + index]);
        bool fits = index == 1 ? inRange(byte, secondLow, secondHigh) : inRange(byte, 0x80, 0xBF);
        if (!fits) {
            // The byte that does not fit is left out of the length, so the caller resumes on it:
            // E2 82 41 yields one replacement character and then "A".
            return {index, false, false};
        }
    }
    return {length, true, false};
}

} // namespace

namespace ZarnProcessText {

bool isValidUTF8(std::string_view bytes) noexcept {
    for (std::size_t offset = 0; offset < bytes.size();) {
        auto scan = scanSequence(bytes, offset);
        if (!scan.valid) {
            return false;
        }
        offset += scan.length;
    }
    return true;
}

std::string decodedLossy(std::string_view bytes) {
    if (isValidUTF8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() + 8);
    for (std::size_t offset = 0; offset < bytes.size();) {
        auto scan = scanSequence(bytes, offset);
        if (scan.valid) {
            text.append(bytes.substr(offset, scan.length));
        } else {
            text.append(replacementCharacter);
        }
        offset += scan.length;
    }
    return text;
}

std::size_t completePrefixLength(std::string_view bytes) noexcept {
    // A sequence is at most four bytes: only the last three can be an unfinished one.
    std::size_t start = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t offset = start; offset < bytes.size(); ++offset) {
        auto lead = static_cast<unsigned char>(bytes[offset]);
        // A continuation byte cannot begin an unfinished sequence, so the search moves on to a
        // lead byte. For 41 E2 82 it stops at E2 and returns 1.
        if ((lead & 0xC0) == 0x80) {
            continue;
        }
        auto scan = scanSequence(bytes, offset);
        // Only a cut sequence is held back; a broken one stays in the prefix, since no later byte
        // could mend it.
        if (scan.truncated) {
            return offset;
        }
    }
    return bytes.size();
}

} // namespace ZarnProcessText
