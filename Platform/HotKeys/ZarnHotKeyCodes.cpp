/*
 * Translates the settings' key codes and modifier bits into X11 keysyms and modifier masks. A
 * caller needs keysym first, since x11Modifiers takes its result: a few keys change the mask. Both
 * depend on their arguments and constants alone, so they can be called from several threads.
 */
#include "Platform/HotKeys/ZarnHotKeyCodes.hpp"

#include <array>
#include <utility>

#include <xcb/xproto.h>

namespace {

// Virtual key code, X keysym.
constexpr std::pair<std::uint32_t, std::uint32_t> keyTable[] = {
    {0, 'a'}, {1, 's'}, {2, 'd'}, {3, 'f'}, {4, 'h'}, {5, 'g'}, {6, 'z'}, {7, 'x'}, {8, 'c'}, {9, 'v'},
    {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'},
    {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'},
    {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['}, {34, 'i'}, {35, 'p'},
    {36, 0xff0d /* Return */}, {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'}, {42, '\\'},
    {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'}, {47, '.'}, {48, 0xff09 /* Tab */}, {49, ' '}, {50, '`'},
    {51, 0xff08 /* BackSpace */}, {53, 0xff1b /* Escape */},
    {64, 0xffce /* F17 */}, {65, 0xffae /* KP_Decimal */}, {67, 0xffaa /* KP_Multiply */},
    {69, 0xffab /* KP_Add */}, {71, 0xff0b /* Clear */}, {75, 0xffaf /* KP_Divide */},
    {76, 0xff8d /* KP_Enter */}, {78, 0xffad /* KP_Subtract */}, {79, 0xffcf /* F18 */},
    {80, 0xffd0 /* F19 */}, {81, 0xffbd /* KP_Equal */},
    {82, 0xffb0}, {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5}, {88, 0xffb6},
    {89, 0xffb7}, {90, 0xffd1 /* F20 */}, {91, 0xffb8}, {92, 0xffb9},
    {96, 0xffc2 /* F5 */}, {97, 0xffc3 /* F6 */}, {98, 0xffc4 /* F7 */}, {99, 0xffc0 /* F3 */},
    {100, 0xffc5 /* F8 */}, {101, 0xffc6 /* F9 */}, {103, 0xffc8 /* F11 */}, {105, 0xffca /* F13 */},
    {106, 0xffcd /* F16 */}, {107, 0xffcb /* F14 */}, {109, 0xffc7 /* F10 */}, {111, 0xffc9 /* F12 */},
    {113, 0xffcc /* F15 */}, {114, 0xff6a /* Help */}, {115, 0xff50 /* Home */}, {116, 0xff55 /* Prior */},
    {117, 0xffff /* Delete */}, {118, 0xffc1 /* F4 */}, {119, 0xff57 /* End */}, {120, 0xffbf /* F2 */},
    {121, 0xff56 /* Next */}, {122, 0xffbe /* F1 */}, {123, 0xff51 /* Left */}, {124, 0xff53 /* Right */},
    {125, 0xff54 /* Down */}, {126, 0xff52 /* Up */},
};

// The value keyTable gives for code 117.
constexpr std::uint32_t deleteKeysym = 0xffff;

} // namespace

namespace ZarnHotKeyCodes {

// Goes through the table in order and stops at the first match. A code that is not listed, such as
// 10, gives nothing.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode) {
    for (const auto& [code, symbol] : keyTable) {
        if (code == keyCode) {
            return symbol;
        }
    }
    return std::nullopt;
}

std::uint16_t x11Modifiers(std::uint32_t carbonModifiers, std::uint32_t keysym) {
    std::uint16_t mask = 0;
    if (carbonModifiers & commandBit) mask |= XCB_MOD_MASK_CONTROL;
    // The mask has a single Shift bit, so left and right keys fall together here, as they do for
    // Option and Control below. Bits not tested, capsLockBit among them, are dropped.
    if (carbonModifiers & (shiftBit | rightShiftBit)) mask |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & (optionBit | rightOptionBit)) mask |= XCB_MOD_MASK_1;
    if (carbonModifiers & (controlBit | rightControlBit)) mask |= XCB_MOD_MASK_4;
    // Lowercase, as keyTable lists its letters; an uppercase keysym would not match.
    bool desktopWide = keysym == 't' || keysym == 'l' || keysym == deleteKeysym;
    // Compares the whole mask, so a combination that already holds Shift or Super stays as it is.
    // Command+Option+T arrives as 256 + 2048 = 2304 with keysym 't': the mask becomes 4 + 8 = 12,
    // and Shift makes it 13.
    if (mask == (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1) && desktopWide) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    return mask;
}

} // namespace ZarnHotKeyCodes
