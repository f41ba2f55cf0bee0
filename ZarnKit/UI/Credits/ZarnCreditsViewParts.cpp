/*
 * Provides the small widgets from which the credits views are put together, and registers three
 * extra symbols with ZarnSymbols during static initialisation. A setter stores its value in a
 * field and schedules a repaint, and where the preferred size depends on that value it also
 * notifies the layout. The two buttons leave their content to child widgets held in a layout,
 * while the spinner, capsule, dot and elided label draw everything themselves from their fields.
 */
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbolDrawing.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace ZarnCreditsViewParts {
namespace {

using namespace ZarnSymbolDrawing;
using P = QPointF;

// Symbols the credits, AI and suite views use that the built-in set lacks.
const ZarnSymbols::Registration symbols{
    {"scope",
     [] {
         // The cross lines run from 2.5 to 7 and so cut through the ring, whose top lies at 12 -
         // 7.5 = 4.5. Uniting the paths merges such overlaps into one shape.
         QPainterPath scope = ring(P(12, 12), 7.5, 1.8);
         scope = scope.united(line(P(12, 2.5), P(12, 7), 1.8)).united(line(P(12, 17), P(12, 21.5), 1.8));
         scope = scope.united(line(P(2.5, 12), P(7, 12), 1.8)).united(line(P(17, 12), P(21.5, 12), 1.8));
         return scope.united(circle(P(12, 12), 1.6));
     }},
    {"desktopcomputer",
     [] {
         // The stem starts 0.4 below the screen's bottom line at 3.9 + 12.2 = 16.1 and ends 0.5
         // above the base. Both gaps are narrower than half the 1.8 stroke, so the parts join.
         QPainterPath screen = stroke(roundedRect(QRectF(2.9, 3.9, 18.2, 12.2), 1.6), 1.8);
         return screen.united(line(P(12, 16.5), P(12, 19.5), 1.8)).united(line(P(7.5, 20), P(16.5, 20), 1.8));
     }},
    {"circle", [] { return ring(P(12, 12), 9, 1.8); }},
};

} // namespace

Spinner::Spinner(double size, QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(int(std::lround(size)), int(std::lround(size)));
    // Steps of 30 degrees every 60 ms make a full turn in 12 ticks, or 720 ms.
    timer_->setInterval(60);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer_->start(); }
void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the widget's width, but at least 1.4: size 14 gives 1.75, while size 11 would
    // give 1.375 and gets 1.4. The ring is inset by this width because half of the stroke falls
    // outside its line and would be cut off at the edge.
    const double width = std::max(1.4, this->width() / 8.0);
    painter.setPen(QPen(QColor(255, 255, 255, 60), width));
    const QRectF ring = QRectF(rect()).adjusted(width, width, -width, -width);
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(255, 255, 255, 220), width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
    // minus sign makes the arc turn clockwise. At angle_ 30 it starts at -480 and spans 1600,
    // which is 100 degrees.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

PlainRowButton::PlainRowButton(QWidget* parent) : QAbstractButton(parent), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void PlainRowButton::add(QWidget* widget, int stretch, Qt::Alignment alignment) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Children of a button would draw in its ButtonText role; labels carry their colour in WindowText.
    widget->setForegroundRole(QPalette::WindowText);
    // The layout makes the button the widget's parent, and so its owner.
    row_->addWidget(widget, stretch, alignment);
}

void PlainRowButton::addStretch() { row_->addStretch(1); }

QSize PlainRowButton::sizeHint() const { return row_->sizeHint(); }
QSize PlainRowButton::minimumSizeHint() const { return row_->minimumSize(); }

// No chrome: the children draw the label.
void PlainRowButton::paintEvent(QPaintEvent*) {}

PanelButton::PanelButton(double cornerRadius, double padding, QWidget* parent)
    : QAbstractButton(parent), column_(new QVBoxLayout(this)), radius_(cornerRadius) {
    // The casts drop any fraction: a padding of 10.5 becomes 10.
    column_->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PanelButton::add(QWidget* widget, Qt::Alignment alignment) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setForegroundRole(QPalette::WindowText);
    column_->addWidget(widget, 0, alignment);
}

void PanelButton::setColors(QColor fill, QColor border) {
    fill_ = fill;
    border_ = border;
    update();
}

QSize PanelButton::sizeHint() const { return column_->sizeHint(); }
QSize PanelButton::minimumSizeHint() const { return column_->minimumSize(); }

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the surface dims while pressed; the children paint themselves and keep their full
    // opacity.
    if (isDown()) painter.setOpacity(0.85);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), radius_, fill_, border_);
}

CapsuleLabel::CapsuleLabel(QString text, QFont font, QColor textColor, QColor fill, double paddingX,
                           double paddingY, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), textColor_(textColor), fill_(fill),
      paddingX_(paddingX), paddingY_(paddingY) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The text takes part in sizeHint(), so the layout must hear of the change too. setColors() and
// setCornerRadius() leave the size alone and only repaint.
void CapsuleLabel::setText(QString text) {
    text_ = std::move(text);
    updateGeometry();
    update();
}

void CapsuleLabel::setColors(QColor textColor, QColor fill, QColor border) {
    textColor_ = textColor;
    fill_ = fill;
    border_ = border;
    update();
}

void CapsuleLabel::setSymbol(std::string symbol, double points, double spacing) {
    symbol_ = std::move(symbol);
    symbolPoints_ = points;
    symbolSpacing_ = spacing;
    updateGeometry();
    update();
}

void CapsuleLabel::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

// Rounds up so that no fraction of the text is cut off. A text 40.3 wide with paddingX 8, a 10
// point symbol and spacing 5 needs 40.3 + 16 + 10 + 5 = 71.3, so 72. Without text the spacing is
// left out.
QSize CapsuleLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    double width = metrics.horizontalAdvance(text_) + 2 * paddingX_;
    if (!symbol_.empty()) width += symbolPoints_ + (text_.isEmpty() ? 0 : symbolSpacing_);
    const double height = std::max(metrics.height(), symbolPoints_) + 2 * paddingY_;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void CapsuleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    // Taken from the current height, so a capsule stays round when resized: 20 high gives a radius
    // of 10.
    const double radius = radius_ < 0 ? body.height() / 2 : radius_;
    ZarnShapes::paintGlassSurface(painter, body, radius, fill_, border_);
    double x = paddingX_;
    if (!symbol_.empty()) {
        const QRectF box(x, (body.height() - symbolPoints_) / 2, symbolPoints_, symbolPoints_);
        ZarnSymbols::paint(painter, symbol_, box, textColor_);
        x += symbolPoints_ + symbolSpacing_;
    }
    painter.setFont(font_);
    painter.setPen(textColor_);
    painter.drawText(QRectF(x, 0, body.width() - x, body.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

QColor healthColor(ZarnCreditsHealthStatus health) {
    switch (health) {
    case ZarnCreditsHealthStatus::healthy: return zarnQColor(ZarnGlassTokens::success);
    case ZarnCreditsHealthStatus::warning: return zarnQColor(ZarnGlassTokens::warning);
    case ZarnCreditsHealthStatus::critical: return zarnQColor(ZarnGlassTokens::danger);
    // Shares the muted colour after the switch, which also serves a value outside the enumeration.
    case ZarnCreditsHealthStatus::disconnected: break;
    }
    return zarnQColor(ZarnGlassTokens::textMuted);
}

Dot::Dot(double size, QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(int(std::lround(size)), int(std::lround(size)));
}

void Dot::setColor(QColor color) {
    color_ = color;
    update();
}

void Dot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An outline would reach half its width past the widget's edge, which the circle touches.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
}

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(color), mode_(mode) {
    // Kept as the widget's own font, which the measuring and the painting both read back.
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(QString text) {
    text_ = std::move(text);
    updateToolTip();
    updateGeometry();
    update();
}

// Worked out afresh from the current width, so the painted text and the tooltip test agree.
QString ElidedLabel::shownText() const { return QFontMetrics(font()).elidedText(text_, mode_, width()); }

void ElidedLabel::updateToolTip() { setToolTip(shownText() == text_ ? QString() : text_); }

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // The spare pixel keeps rounding in the measured width from shortening a text that has its
    // full preferred width.
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

// The small minimum lets a layout squeeze the label far below its text's width, which is when
// shortening sets in.
QSize ElidedLabel::minimumSizeHint() const { return {20, QFontMetrics(font()).height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Whether the text is shortened depends on the width, so the tooltip is decided again on each
    // resize.
    updateToolTip();
}

// The line has no parent yet; the layout it is added to gives it one. Its colour shows because the
// automatic background fill uses the palette's Window role.
QWidget* divider(const QColor& color) {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

} // namespace ZarnCreditsViewParts
