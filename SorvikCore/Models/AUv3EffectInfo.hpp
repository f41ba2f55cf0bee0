#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One installed effect plug-in, identified by its three component codes.
struct AUv3EffectInfo {
    std::string id; // "<type>-<subtype>-<manufacturer>" in unsigned decimal
    std::string name;
    std::string manufacturerName;
    std::string versionString;
    std::uint32_t typeCode; // 'aufx' (1635083896) for effects
    std::uint32_t subTypeCode;
    std::uint32_t manufacturerCode;
    bool isSandboxSafe;

    bool operator==(const AUv3EffectInfo&) const = default;

    // The id of an effect with these codes: 1635083896, 1 and 2 give "1635083896-1-2".
    static std::string identifier(std::uint32_t typeCode, std::uint32_t subTypeCode, std::uint32_t manufacturerCode);

    // Packs four characters, the first in the highest byte.
    static constexpr std::uint32_t fourCharacterCode(const char (&characters)[5]) noexcept {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(characters[0])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(characters[1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(characters[2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(characters[3]));
    }
};

template <>
struct std::hash<AUv3EffectInfo> {
    std::size_t operator()(const AUv3EffectInfo& info) const noexcept;
};
