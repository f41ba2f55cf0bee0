/*
 * Converts design colours to Qt's colour type and to style sheet text, with both other conversions
 * passing through the float overload.
 */
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

QColor zarnQColor(const ZarnColor& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

QColor zarnQColor(std::uint32_t hex, double opacity) { return zarnQColor(ZarnColor::fromHex(hex, opacity)); }

QString zarnCssColor(const ZarnColor& color) {
    // Plain RGB again, so each channel reads as 0 to 255.
    const QColor value = zarnQColor(color).toRgb();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(value.red()).arg(value.green()).arg(value.blue()).arg(value.alpha());
}
