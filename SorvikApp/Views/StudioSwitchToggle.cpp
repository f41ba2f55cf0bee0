/*
 * Paints a checkable row: the title fills the left, shortened when it does not fit, and the
 * capsule keeps to the right edge. The state is the base button's own checked state, so nothing
 * here handles clicks or stores a value; painting reads isChecked, isDown and isEnabled afresh.
 */
#include "SorvikApp/Views/StudioSwitchToggle.hpp"

#include <QPainter>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/ZarnFonts.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"

StudioSwitchToggle::StudioSwitchToggle(const QString& title, QColor accent, QWidget* parent)
    : QAbstractButton(parent), accent_(accent) {
    setText(title);
    setCheckable(true);
    setFont(ZarnFonts::system(13));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StudioSwitchToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    // A title 100 wide gives 100 + 12 + 34 = 146. The 12 is the same gap that paintEvent leaves
    // before the track.
    return QSize(metrics.horizontalAdvance(text()) + 12 + trackWidth, std::max(trackHeight, metrics.height()) + 4);
}

QSize StudioSwitchToggle::minimumSizeHint() const { return QSize(trackWidth + 40, sizeHint().height()); }

void StudioSwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel stays free at the right edge. Dividing by 2.0 keeps the half: a height of 25 puts
    // the track at 2.5.
    const QRectF track(width() - trackWidth - 1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const QRectF textRect(0, 0, track.left() - 12, height());
    painter.setFont(font());
    painter.setPen(zarnQColor(isEnabled() ? ZarnGlassTokens::textPrimary : ZarnGlassTokens::textMuted));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
    painter.setPen(QPen(zarnQColor(ZarnGlassTokens::borderSubtle), 1));
    painter.setBrush(isChecked() ? accent_ : zarnQColor(ZarnGlassTokens::surface2));
    // Half a pixel inwards on each side, so the one pixel border stays inside the track.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackHeight / 2.0, trackHeight / 2.0);
    const double knob = trackHeight - 4;
    const double knobX = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 210 : 245));
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
}
