#pragma once

#include <cstdint>
#include <optional>

// The hot-key settings' virtual key codes and modifier bits in X11 terms.
namespace ZarnHotKeyCodes {

inline constexpr std::uint32_t commandBit = 256;
inline constexpr std::uint32_t shiftBit = 512;
inline constexpr std::uint32_t capsLockBit = 1024;
inline constexpr std::uint32_t optionBit = 2048;
inline constexpr std::uint32_t controlBit = 4096;
inline constexpr std::uint32_t rightShiftBit = 8192;
inline constexpr std::uint32_t rightOptionBit = 16384;
inline constexpr std::uint32_t rightControlBit = 32768;

// The X keysym of a key code (US layout names); none for a code without a key here.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);

// Command is Ctrl, Option is Alt, Control is Super (Meta); a combination that
// would land on a desktop-wide shortcut (Ctrl+Alt+T, Ctrl+Alt+L,
// Ctrl+Alt+Delete) also takes Shift. Caps Lock is not part of a combination.
std::uint16_t x11Modifiers(std::uint32_t carbonModifiers, std::uint32_t keysym);

} // namespace ZarnHotKeyCodes
