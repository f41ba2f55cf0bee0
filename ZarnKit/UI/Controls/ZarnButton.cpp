/*
 * Draws and drives a push button whose look is picked by the variant style_. Qt's pressed and
 * released signals reach pressedChanged, which moves pressAmount_ between 0 and 1 through
 * pressAnimation_ or at once, and paintEvent turns that number into fill, scale or opacity. The
 * size hint, the hit area and the painting draw on the same helpers for font, corner radius and
 * body, so a change to one of those shifts them together. Setters that can alter the size call
 * updateGeometry as well as update, so that a layout asks for the new hint.
 */
#include "ZarnKit/UI/Controls/ZarnButton.hpp"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

constexpr int pressDurationMs = 120;
constexpr double pressedScale = 0.98;
constexpr double primaryFill = 0.96;
constexpr double primaryPressedFill = 0.82;
constexpr double primaryHoverFill = 1.0;
constexpr double glassPressedOpacity = 0.78;
constexpr double disabledOpacity = 0.45;
constexpr double symbolGap = 6.0;

bool isPrimary(const ZarnButtonStyle& style) { return std::holds_alternative<ZarnPrimaryButtonStyle>(style); }

// The platform's ease-out timing curve (0, 0, 0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The last point is where the segment ends; it has to be (1, 1) for the curve to reach its
    // full value.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

ZarnButton::ZarnButton(const QString& title, ZarnButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style), pressAnimation_(new QVariantAnimation(this)) {
    setText(title);
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button but a click does not focus it, so clicking leaves the focus where it
    // was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pressAnimation_->setDuration(pressDurationMs);
    pressAnimation_->setEasingCurve(easeOut());
    // Stores the eased value on each step, so pressAmount_ is what the screen shows and a reversed
    // press can start from it.
    connect(pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressAmount_ = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { pressedChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressedChanged(false); });
}

void ZarnButton::setButtonStyle(ZarnButtonStyle style) {
    if (style == style_) return;
    // Only a switch between the two looks changes font, padding and press behaviour; a glass
    // button that flips isActive just repaints and keeps its press state.
    const bool lookChanged = isPrimary(style) != isPrimary(style_);
    style_ = style;
    if (lookChanged) {
        updateGeometry();
        // Stopped first, as a running animation would write over the amount set next. The new look
        // then starts fully pressed or fully released, with nothing left half way.
        pressAnimation_->stop();
        pressAmount_ = isDown() ? 1.0 : 0.0;
    }
    update();
}

void ZarnButton::setSymbol(std::string name) {
    symbol_ = std::move(name);
    updateGeometry();
    update();
}

void ZarnButton::cancelPress() {
    if (!isDown()) return;
    // Not down at its release, the button does not click.
    setDown(false);
    // setDown does not emit released, so the pressed look has to be told by hand.
    pressedChanged(false);
}

void ZarnButton::pressedChanged(bool pressed) {
    const double target = pressed ? 1.0 : 0.0;
    if (!isPrimary(style_)) {
        pressAmount_ = target;
        update();
        return;
    }
    pressAnimation_->stop();
    // Starts from the amount shown, not from the far end: a release at 0.6 eases from 0.6 to 0
    // without a jump, still over the full duration.
    pressAnimation_->setStartValue(pressAmount_);
    pressAnimation_->setEndValue(target);
    pressAnimation_->start();
}

void ZarnButton::setLabelFont(std::optional<QFont> font) {
    labelFont_ = std::move(font);
    updateGeometry();
    update();
}

QFont ZarnButton::labelFont() const {
    if (labelFont_) return *labelFont_;
    return isPrimary(style_) ? ZarnFonts::system(13.0, QFont::DemiBold) : ZarnFonts::system(12.5, QFont::Medium);
}

double ZarnButton::cornerRadius() const { return isPrimary(style_) ? 9.0 : 8.0; }

QSize ZarnButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // These paddings are repeated in paintEvent and must match there, or a button at its hint size
    // would elide its title or sit loosely around it.
    const double horizontal = isPrimary(style_) ? 14.0 : 11.0;
    const double vertical = isPrimary(style_) ? 7.0 : 6.0;
    double width = metrics.horizontalAdvance(text());
    if (!symbol_.empty()) width += metrics.height() * 0.9 + (text().isEmpty() ? 0 : symbolGap);
    return QSize(int(std::ceil(width + 2 * horizontal)), int(std::ceil(metrics.height() + 2 * vertical)));
}

QSize ZarnButton::minimumSizeHint() const { return sizeHint(); }

QRectF ZarnButton::bodyRect() const { return QRectF(rect()); }

bool ZarnButton::hitButton(const QPoint& position) const {
    // A QPoint names a pixel by its top-left corner; the added half tests the pixel's centre, so
    // (0, 0) is tested at (0.5, 0.5). Presses in the cut-off corners miss the button.
    return ZarnShapes::continuousRoundedRect(bodyRect(), cornerRadius()).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void ZarnButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ZarnButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ZarnButton::focusInEvent(QFocusEvent* event) {
    // Only keyboard focus shows a ring; a click or the window's first focus does not.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ZarnButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
    QAbstractButton::changeEvent(event);
}

void ZarnButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF body = bodyRect();
    const bool primary = isPrimary(style_);
    // hovered_ follows the pointer even while the button is disabled and is masked only here, so a
    // button enabled under the pointer shows its hover look at the repaint changeEvent asks for.
    const bool hovered = hovered_ && isEnabled();

    double opacity = isEnabled() ? 1.0 : disabledOpacity;
    QColor fill, textColor;
    QColor border = Qt::transparent;
    if (primary) {
        const double rest = hovered ? primaryHoverFill : primaryFill;
        // Blends from the resting fill to the pressed one. Half pressed, 0.96 goes to 0.96 - 0.14
        // * 0.5 = 0.89; hovered, the start is 1.0 and the result 0.91.
        fill = zarnQColor(ZarnColor::white(rest + (primaryPressedFill - rest) * pressAmount_));
        textColor = zarnQColor(ZarnColor::black(0.9));
        const double scale = 1.0 - (1.0 - pressedScale) * pressAmount_;
        // Moves the origin to the centre and back, so the body shrinks towards its middle and not
        // to the top-left corner. The transform stays on, so ring, symbol and title shrink with
        // it.
        painter.translate(body.center());
        painter.scale(scale, scale);
        painter.translate(-body.center());
    } else {
        const auto& glass = std::get<ZarnGlassButtonStyle>(style_);
        fill = zarnQColor(glass.isActive ? ZarnGlassTokens::surface3 : ZarnGlassTokens::surface2);
        border = zarnQColor(glass.isActive || hovered ? ZarnGlassTokens::borderStrong : ZarnGlassTokens::borderSubtle);
        textColor = zarnQColor(ZarnGlassTokens::textPrimary);
        // Multiplied onto the enabled or disabled opacity instead of replacing it; half pressed
        // and enabled gives 1 - 0.22 * 0.5 = 0.89.
        opacity *= 1.0 - (1.0 - glassPressedOpacity) * pressAmount_;
    }
    painter.setOpacity(opacity);
    ZarnShapes::paintGlassSurface(painter, body, cornerRadius(), fill, border);
    // keyboardFocus_ keeps its last value after the focus has left, so hasFocus must be asked too.
    if (hasFocus() && keyboardFocus_) {
        QPen ring(zarnQColor(ZarnGlassTokens::accentCyan.withAlpha(0.7)), 1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The radius drops by half the pen's width, 9 to 8.25, so the ring's centre line runs
        // parallel to the body's edge.
        painter.drawPath(ZarnShapes::continuousRoundedRect(ZarnShapes::innerBorderRect(body, 1.5), cornerRadius() - 0.75));
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // The same 0.9 factor and gap as in sizeHint; they have to change together.
    const double symbolSize = symbol_.empty() ? 0.0 : metrics.height() * 0.9;
    const double gap = symbol_.empty() || text().isEmpty() ? 0.0 : symbolGap;
    const double contentWidth = symbolSize + gap + metrics.horizontalAdvance(text());
    const double horizontal = primary ? 14.0 : 11.0;
    // One line only: a title wider than the button is elided.
    const double available = std::max(0.0, body.width() - 2 * horizontal - symbolSize - gap);
    const QString title = metrics.elidedText(text(), Qt::ElideRight, available);
    // Centres symbol and title as one group, but never starts left of the padding. On a glass
    // button 100 wide, content of 60 starts at 50 - 30 = 20; content of 120 is capped at 78 and
    // starts at 50 - 39 = 11.
    double x = body.center().x() - std::min(contentWidth, body.width() - 2 * horizontal) / 2.0;
    if (!symbol_.empty()) {
        const QRectF symbolRect(x, body.center().y() - symbolSize / 2.0, symbolSize, symbolSize);
        ZarnSymbols::paint(painter, symbol_, symbolRect, textColor);
        x += symbolSize + gap;
    }
    painter.setFont(font);
    painter.setPen(textColor);
    // The extra unit of width keeps rounding from clipping the end of a title that fills the
    // available room exactly.
    painter.drawText(QRectF(x, body.top(), available + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}
