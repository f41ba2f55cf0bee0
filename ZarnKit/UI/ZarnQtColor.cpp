/*
 * Converts ZarnColor values to QColor; the hex overload goes through ZarnColor first.
 */
#include "ZarnKit/UI/ZarnQtColor.hpp"

QColor zarnQColor(const ZarnColor& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

QColor zarnQColor(std::uint32_t hex, double opacity) { return zarnQColor(ZarnColor::fromHex(hex, opacity)); }
