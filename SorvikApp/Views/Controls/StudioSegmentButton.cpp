/*
 * Draws one segment of a segmented switch from a single flag. setSelected stores the flag and asks
 * for a repaint, and paintEvent takes both the fill and the text colour from it. A click changes
 * nothing here, so the owner has to listen for it and call setSelected on its segments.
 */
#include "SorvikApp/Views/Controls/StudioSegmentButton.hpp"

#include <QPainter>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

StudioSegmentButton::StudioSegmentButton(QWidget* parent) : QAbstractButton(parent) {
    setFont(ZarnFonts::system(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StudioSegmentButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QSize StudioSegmentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 16, metrics.height() + 10);
}

void StudioSegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        painter.setPen(QPen(zarnQColor(ZarnGlassTokens::borderSubtle), 1));
        painter.setBrush(zarnQColor(ZarnGlassTokens::surface2));
        // The half-pixel inset keeps the 1-pixel border whole inside the widget instead of
        // clipping its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    painter.setFont(font());
    painter.setPen(zarnQColor(selected_ ? ZarnGlassTokens::textPrimary : ZarnGlassTokens::textSecondary));
    painter.drawText(rect(), Qt::AlignCenter, painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 6));
}
