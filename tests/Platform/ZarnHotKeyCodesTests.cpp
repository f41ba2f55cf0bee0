/*
 * Checks two table-like mappings used for hot keys: key codes to X11 keysyms, and modifier bits to
 * an X11 modifier mask. Each test walks a list of inputs with the expected result, and prints the
 * input on failure. The mask also depends on the keysym.
 */
#include <gtest/gtest.h>
#include <xcb/xproto.h>

#include "Platform/HotKeys/ZarnHotKeyCodes.hpp"

TEST(ZarnHotKeyCodes, MapsVirtualKeyCodesToKeysyms) {
    struct Case { std::uint32_t keyCode; std::optional<std::uint32_t> keysym; };
    // Letters and digits expect their plain character value as keysym; a code without a mapping
    // gives nullopt rather than zero.
    for (auto [keyCode, keysym] : std::vector<Case>{
             {0, 'a'}, {1, 's'}, {40, 'k'}, {18, '1'}, {29, '0'}, {22, '6'}, {49, ' '}, {36, 0xff0d},
             {51, 0xff08}, {117, 0xffff}, {122, 0xffbe}, {111, 0xffc9}, {123, 0xff51}, {126, 0xff52},
             {82, 0xffb0}, {92, 0xffb9}, {10, std::nullopt}, {52, std::nullopt}, {200, std::nullopt}}) {
        EXPECT_EQ(ZarnHotKeyCodes::keysym(keyCode), keysym) << keyCode;
    }
}

TEST(ZarnHotKeyCodes, MapsModifiersCommandToCtrlOptionToAltControlToSuper) {
    constexpr std::uint16_t ctrl = XCB_MOD_MASK_CONTROL, shift = XCB_MOD_MASK_SHIFT, alt = XCB_MOD_MASK_1,
                            super = XCB_MOD_MASK_4;
    struct Case { std::uint32_t carbon; std::uint32_t keysym; std::uint16_t mask; };
    // Bits combine: 256 gives ctrl and 768, which is 256 + 512, adds shift. 1024 adds nothing.
    // 2304 gives ctrl and alt for p, but shift too for t; 256 with t stays plain ctrl.
    for (auto [carbon, keysym, mask] : std::vector<Case>{
             {256, 'k', ctrl}, {768, 'k', ctrl | shift}, {2304, 'p', ctrl | alt}, {4096, 'k', super},
             {256 | 1024, 'k', ctrl}, {8192 | 16384 | 32768, 'k', shift | alt | super},
             // Desktop-wide shortcuts take Shift as well.
             {2304, 't', ctrl | alt | shift}, {2304, 'l', ctrl | alt | shift}, {2304, 0xffff, ctrl | alt | shift},
             {2304 | 512, 't', ctrl | alt | shift}, {256, 't', ctrl}}) {
        EXPECT_EQ(ZarnHotKeyCodes::x11Modifiers(carbon, keysym), mask) << carbon << " " << keysym;
    }
}
