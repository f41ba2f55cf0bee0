/*
 * Makes, reads, writes and hashes 128-bit identifiers held as 16 bytes. Text has the 8-4-4-4-12
 * hexadecimal form; parse() takes either letter case and string() writes upper case, so lower-case
 * input does not come back unchanged.
 */
#include "Platform/Identity/ZarnUUID.hpp"

#include <cstring>
#include <stdexcept>

#include <openssl/rand.h>

namespace {

// 32 hexadecimal digits and 4 hyphens.
constexpr std::size_t textLength = 36;

bool isHyphenPosition(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

} // namespace

ZarnUUID ZarnUUID::random() {
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("The secure random generator failed.");
    // Only the top bits are fixed and the rest stay random: 0xAB becomes 0x4B here, and 0xFF
    // becomes 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return ZarnUUID(bytes);
}

std::optional<ZarnUUID> ZarnUUID::parse(std::string_view text) {
    if (text.size() != textLength) return std::nullopt;
    Bytes bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t index = 0; index < textLength;) {
        if (isHyphenPosition(index)) {
            if (text[index] != '-') return std::nullopt;
            ++index;
            continue;
        }
        const int high = hexValue(text[index]);
        // Stays in range: the groups have even lengths, so a pair never spans a hyphen and the
        // last one is at 34 and 35.
        const int low = hexValue(text[index + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byteIndex++] = static_cast<std::uint8_t>(high << 4 | low);
        index += 2;
    }
    return ZarnUUID(bytes);
}

std::string ZarnUUID::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(textLength);
    for (std::size_t index = 0; index < bytes_.size(); ++index) {
        // Byte positions, not text positions: 4 bytes make 8 digits, so the first hyphen lands at
        // index 8, as isHyphenPosition() expects.
        if (index == 4 || index == 6 || index == 8 || index == 10) text += '-';
        text += digits[bytes_[index] >> 4];
        text += digits[bytes_[index] & 0x0F];
    }
    return text;
}

std::size_t std::hash<ZarnUUID>::operator()(const ZarnUUID& uuid) const noexcept {
    std::uint64_t high;
    std::uint64_t low;
    std::memcpy(&high, uuid.bytes().data(), sizeof high);
    std::memcpy(&low, uuid.bytes().data() + sizeof high, sizeof low);
    // Multiplying one half first keeps equal halves from cancelling out to 0 in the XOR.
    return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
