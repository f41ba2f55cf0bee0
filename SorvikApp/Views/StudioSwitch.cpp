/*
 * Draws a checkable button as a capsule with a knob, in a mini or a row size, with an optional
 * title on the left. A click goes through nextCheckState, which flips the state and then calls
 * onToggled; setOn changes the state without passing there. The size hints and the painting share
 * trackSize and titleGap, so the room asked for matches what is drawn.
 */
#include "SorvikApp/Views/StudioSwitch.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/ZarnFonts.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"
#include "ZarnKit/UI/ZarnShapes.hpp"

namespace {
double titleGap(StudioSwitch::Size size) { return size == StudioSwitch::Size::mini ? 6 : 12; }
double knobInset(StudioSwitch::Size size) { return size == StudioSwitch::Size::mini ? 1.5 : 2; }
} // namespace

StudioSwitch::StudioSwitch(QColor tint, Size size, QWidget* parent)
    : QAbstractButton(parent), tint_(tint), size_(size), titleColor_(zarnQColor(ZarnGlassTokens::textPrimary)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    if (size_ == Size::mini) {
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setFont(ZarnFonts::system(13));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSizeF StudioSwitch::trackSize(Size size) { return size == Size::mini ? QSizeF(24, 14) : QSizeF(34, 20); }

// The blocker holds back the button's own toggled signal, and setChecked does not run
// nextCheckState, so onToggled stays silent too.
void StudioSwitch::setOn(bool on) {
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

void StudioSwitch::setTitle(const QString& title, const QFont& font, const QColor& color) {
    setText(title);
    setFont(font);
    titleColor_ = color;
    updateGeometry();
    update();
}

// The base class flips the state first, so the callback receives the new value. An empty callback
// is skipped.
void StudioSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    if (onToggled) onToggled(isChecked());
}

QSize StudioSwitch::sizeHint() const {
    const QSizeF track = trackSize(size_);
    double width = track.width();
    double height = track.height();
    // A row with a title 80 wide asks for 80 + 12 + 34 = 126, and a height of 20 + 4 = 24 if the
    // font is no taller than the track. An untitled mini asks for its bare 24 x 14.
    if (!text().isEmpty() || size_ == Size::row) {
        const QFontMetricsF metrics(font());
        width += metrics.horizontalAdvance(text()) + titleGap(size_);
        height = std::max(height, metrics.height());
    }
    // The row keeps a little air above and below its capsule.
    if (size_ == Size::row) height += 4;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// A row may shrink to 34 + 40 = 74, where paintEvent shortens the title with an ellipsis; a mini
// keeps its full size.
QSize StudioSwitch::minimumSizeHint() const {
    if (size_ == Size::mini) return sizeHint();
    return QSize(int(trackSize(size_).width()) + 40, sizeHint().height());
}

QRectF StudioSwitch::trackRect() const {
    const QSizeF track = trackSize(size_);
    // The row leaves a pixel for the capsule's border; an untitled mini is the capsule alone.
    double x = 0;
    if (size_ == Size::row) x = width() - track.width() - 1;
    else if (!text().isEmpty()) x = width() - track.width();
    return QRectF(QPointF(x, (height() - track.height()) / 2), track);
}

void StudioSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    if (!text().isEmpty()) {
        const QRectF title(0, 0, track.left() - titleGap(size_), height());
        painter.setFont(font());
        painter.setPen(isEnabled() ? titleColor_ : zarnQColor(ZarnGlassTokens::textMuted));
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));
    }
    // Set after the title is drawn, so a disabled title shows in its muted colour at full strength
    // and only the capsule and knob fade.
    if (!isEnabled()) painter.setOpacity(0.45);
    painter.setPen(QPen(zarnQColor(ZarnGlassTokens::borderSubtle), 1));
    painter.setBrush(isChecked() ? tint_ : zarnQColor(ZarnGlassTokens::surface2));
    painter.drawPath(ZarnShapes::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)));
    const double inset = knobInset(size_);
    // In a row 200 wide the track spans 165 to 199 and the knob is 20 - 4 = 16 across, with its
    // left edge at 181 when on and 167 when off.
    const double knob = track.height() - 2 * inset;
    const double knobX = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 210 : 245));
    painter.drawEllipse(QRectF(knobX, track.top() + inset, knob, knob));
}
