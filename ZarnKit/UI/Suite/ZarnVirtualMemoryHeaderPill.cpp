/*
 * Paints a compact header button from a fixed memory summary. The constructor stores the title as
 * the button text, sizeHint() measures that text and paintEvent() draws it, both with titleFont(),
 * so the reserved width fits what is painted. Colour and symbol are derived from the summary at
 * each paint.
 */
#include "ZarnKit/UI/Suite/ZarnVirtualMemoryHeaderPill.hpp"

#include <QPainter>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {
// Shared by sizeHint() and paintEvent(), so both work from the same row: padding, dot, gap,
// symbol, gap, title, padding.
constexpr double dotSize = 6, symbolSize = 10, spacing = 5, paddingX = 9, paddingY = 4;
}

ZarnVirtualMemoryHeaderPill::ZarnVirtualMemoryHeaderPill(ZarnVirtualMemorySummary summary, ZarnLanguage language,
                                                         std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), summary_(std::move(summary)), language_(language), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(ZarnCreditsViewParts::qt(pillTitle(summary_, language_)));
    // The same help in every state.
    setToolTip(ZarnCreditsViewParts::qt(zarnText("Virtual Memory active — click to open Memrook",
                                                 "Sanal Bellek aktif — Memrook ile yönetmek için tıklayın", language_)));
    // An empty onTap_ would throw when called, so it is tested at each click and the launch takes
    // its place.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
        else (void)ZarnSuiteApp::memrook.launch();
    });
}

// The first match wins. Active expansion comes before the "warning" level, so a pill under warning
// pressure with pools active is violet, while critical pressure overrides both.
ZarnColor ZarnVirtualMemoryHeaderPill::pillColor(const ZarnVirtualMemorySummary& summary) {
    if (summary.pressureLevel == "critical") return ZarnGlassTokens::danger;
    if (summary.isMemrookVirtualExpansionActive()) return ZarnGlassTokens::accentViolet;
    if (summary.pressureLevel == "warning") return ZarnGlassTokens::warning;
    return ZarnGlassTokens::accentCyan;
}

// An empty badge text gives "VM ON"; a badge of "4 GB" gives "VM: 4 GB".
std::string ZarnVirtualMemoryHeaderPill::pillTitle(const ZarnVirtualMemorySummary& summary, ZarnLanguage language) {
    const std::string badge = summary.compactBadgeText();
    return zarnText("VM", "Sanal Bellek", language) + (badge.empty() ? " ON" : ": " + badge);
}

// Depends on expansion alone, so the disk symbol stays even when critical pressure changes the
// colour.
std::string ZarnVirtualMemoryHeaderPill::symbolName(const ZarnVirtualMemorySummary& summary) {
    return summary.isMemrookVirtualExpansionActive() ? "externaldrive.badge.timemachine" : "memorychip";
}

QFont ZarnVirtualMemoryHeaderPill::titleFont() const { return ZarnFonts::monospaced(11, QFont::DemiBold); }

// The fixed parts add up to 18 + 6 + 10 + 10 = 44, so a title 60.2 wide needs 104.2 and gets 105.
// Rounding down could cut off the last character.
QSize ZarnVirtualMemoryHeaderPill::sizeHint() const {
    const QFontMetricsF metrics(titleFont());
    const double width = 2 * paddingX + dotSize + symbolSize + 2 * spacing + metrics.horizontalAdvance(text());
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * paddingY)));
}

void ZarnVirtualMemoryHeaderPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = zarnQColor(pillColor(summary_));
    const QRectF body(rect());
    ZarnShapes::paintGlassSurface(painter, body, body.height() / 2, ZarnCreditsViewParts::withOpacity(color, 0.2),
                                  ZarnCreditsViewParts::withOpacity(color, 0.45));
    const double middle = body.height() / 2;
    // x moves along the row from 9 for the dot to 20 for the symbol and 35 for the title, which
    // leaves the right padding of 9 within the hinted width.
    double x = paddingX;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, middle - dotSize / 2, dotSize, dotSize));
    x += dotSize + spacing;
    ZarnSymbols::paint(painter, symbolName(summary_), QRectF(x, middle - symbolSize / 2, symbolSize, symbolSize), color);
    x += symbolSize + spacing;
    painter.setFont(titleFont());
    // The pen was switched off to draw the dot without an outline; text is drawn with the pen, so
    // it has to be set again.
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, body.width() - x, body.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
