#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"

#include <QFontDatabase>
#include <QGuiApplication>

namespace {

bool deterministicPlatform() {
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

QFont sized(QFont font, double points, QFont::Weight weight) {
    // Qt 6 keeps logical DPI at 96 and scales through the device pixel ratio, so 3/4 of a
    // logical pixel per typographic point makes one point one logical pixel.
    font.setPointSizeF(points * 72.0 / 96.0);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

namespace ZarnFonts {

QString systemFamily() {
    if (deterministicPlatform()) return QStringLiteral("DejaVu Sans");
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString monospacedFamily() {
    if (deterministicPlatform()) return QStringLiteral("DejaVu Sans Mono");
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QFont system(double points, QFont::Weight weight) {
    QFont font(systemFamily());
    font.setStyleHint(QFont::SansSerif);
    return sized(font, points, weight);
}

QFont monospaced(double points, QFont::Weight weight) {
    QFont font(monospacedFamily());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return sized(font, points, weight);
}

QFont callout(QFont::Weight weight) { return system(12.0, weight); }

} // namespace ZarnFonts
