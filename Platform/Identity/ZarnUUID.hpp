#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A 128-bit identifier; its text is upper-case hexadecimal in 8-4-4-4-12 groups.
class ZarnUUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil identifier (all zero).
    ZarnUUID() = default;
    explicit ZarnUUID(const Bytes& bytes) : bytes_(bytes) {}

    // A random version-4 identifier from the system's secure generator.
    static ZarnUUID random();

    // Hyphenated text in either case; anything else answers nothing.
    static std::optional<ZarnUUID> parse(std::string_view text);

    std::string string() const;
    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const ZarnUUID&, const ZarnUUID&) = default;
    friend auto operator<=>(const ZarnUUID&, const ZarnUUID&) = default;

private:
    Bytes bytes_{};
};

template <>
struct std::hash<ZarnUUID> {
    std::size_t operator()(const ZarnUUID& uuid) const noexcept;
};
