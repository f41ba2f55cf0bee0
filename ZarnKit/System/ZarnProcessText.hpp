#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 handling of a child's output, which may be cut anywhere and need not be UTF-8.
namespace ZarnProcessText {

bool isValidUTF8(std::string_view bytes) noexcept;

// The bytes as text: strict UTF-8 when valid, else with every invalid sequence
// replaced by U+FFFD (one per maximal invalid subpart).
std::string decodedLossy(std::string_view bytes);

// The length of the longest prefix that does not end inside a UTF-8 sequence
// that the next bytes could still complete; what follows is held back.
std::size_t completePrefixLength(std::string_view bytes) noexcept;

} // namespace ZarnProcessText
