#pragma once

#include <QFont>
#include <QString>

// The platform's system and monospaced fonts, sized in points. A point is one device-independent
// pixel (Qt's logical pixel; high-DPI screens scale it by their device pixel ratio). Under the
// offscreen platform the families are fixed (DejaVu Sans, DejaVu Sans Mono), so renders and
// tests come out the same on every machine.
namespace ZarnFonts {

QString systemFamily();
QString monospacedFamily();

QFont system(double points, QFont::Weight weight = QFont::Normal);
QFont monospaced(double points, QFont::Weight weight = QFont::Normal);

// The callout text style (12 points).
QFont callout(QFont::Weight weight = QFont::Normal);

} // namespace ZarnFonts
