/*
 * Sizes and paints a tab button whose lit look depends on a flag set by its owner through
 * setSelected; a click alone does not change it. sizeHint and paintEvent use the same constants
 * and titleFont, so a change to the arrangement has to suit both.
 */
#include "SorvikApp/Views/Inspector/InspectorTabPill.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

constexpr double symbolPoints = 11;
constexpr double lineGap = 2;
constexpr double verticalPadding = 6;

QFont titleFont(bool selected) { return ZarnFonts::system(9.5, selected ? QFont::Bold : QFont::Medium); }

} // namespace

InspectorTabPill::InspectorTabPill(std::string symbol, QColor accent, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), accent_(accent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorTabPill::setSelected(bool selected) {
    // Setting the same state again costs no repaint. A real change needs only a repaint, since the
    // size hint does not depend on selection.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QSize InspectorTabPill::sizeHint() const {
    // Measured in bold even while unselected, so the hint stays the same when selection changes
    // the weight.
    const QFontMetricsF metrics(titleFont(true));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 8)),
                 int(std::ceil(verticalPadding * 2 + symbolPoints + lineGap + metrics.height())));
}

// Lets a narrow strip squeeze the pill to 24 pixels, below its title's width; paintEvent then
// elides the title.
QSize InspectorTabPill::minimumSizeHint() const { return QSize(24, sizeHint().height()); }

void InspectorTabPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF body(rect());
    QColor fill = zarnQColor(ZarnGlassTokens::surface1);
    QColor border = zarnQColor(ZarnGlassTokens::borderSubtle);
    if (selected_) {
        // The alpha is set on copies, so accent_ keeps its own for the next paint.
        fill = accent_;
        fill.setAlphaF(0.28f);
        border = accent_;
        border.setAlphaF(0.75f);
    }
    ZarnShapes::paintGlassSurface(painter, body, 8, fill, border);

    const QColor ink = selected_ ? QColor(Qt::white) : zarnQColor(ZarnGlassTokens::textSecondary);
    const QFont font = titleFont(selected_);
    const QFontMetricsF metrics(font);
    const double contentHeight = symbolPoints + lineGap + metrics.height();
    // Centres symbol and title as one block. With a line height of 12 the block is 11 + 2 + 12 =
    // 25, so in a pill 45 high the symbol starts at 10 and the title at 23.
    const double top = (body.height() - contentHeight) / 2;
    ZarnSymbols::paint(painter, symbol_, QRectF(body.center().x() - symbolPoints / 2, top, symbolPoints, symbolPoints), ink);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF titleRect(2, top + symbolPoints + lineGap, body.width() - 4, metrics.height());
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, titleRect.width()));
}
