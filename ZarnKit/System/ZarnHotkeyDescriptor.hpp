#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

// A key and its modifier keys as the hot-key settings store them: a virtual key
// code and modifier bits (command 256, shift 512, option 2048, control 4096),
// the same on every machine; ZarnHotKeyCodes turns them into X11 keys.
struct ZarnHotkeyDescriptor {
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;

    static constexpr std::uint32_t cmdShiftFlag = 768;
    static constexpr std::uint32_t cmdOptionFlag = 2304;

    bool operator==(const ZarnHotkeyDescriptor&) const = default;

    // {"carbonModifiers" : m, "keyCode" : k}
    nlohmann::json toJSON() const;
    // Both keys required, each a whole number that fits 32 unsigned bits;
    // other keys are ignored. Throws ZarnJSONError naming the key.
    static ZarnHotkeyDescriptor fromJSON(const nlohmann::json& json);
};

template <>
struct std::hash<ZarnHotkeyDescriptor> {
    std::size_t operator()(const ZarnHotkeyDescriptor& descriptor) const noexcept {
        std::size_t seed = std::hash<std::uint32_t>{}(descriptor.keyCode);
        return seed ^ (std::hash<std::uint32_t>{}(descriptor.carbonModifiers) + 0x9e3779b9 + (seed << 6) + (seed >> 2));
    }
};
