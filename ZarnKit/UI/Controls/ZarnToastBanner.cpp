/*
 * Paints a toast as a dark capsule inset in its widget, with room left around it for a soft
 * shadow. shadowMargins() fixes that room, and both sizeHint() and capsuleRect() use it, so the
 * hint, the painting and the shadow agree on where the capsule lies. The rendered shadow is kept
 * in shadow_ between paints until the size or the pixel ratio changes.
 */
#include "ZarnKit/UI/Controls/ZarnToastBanner.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShadow.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

constexpr double horizontalPadding = 16.0;
constexpr double verticalPadding = 10.0;
constexpr double itemSpacing = 8.0;
constexpr double shadowRadius = 12.0;
constexpr double shadowOffsetY = 4.0;

QFont messageFont() { return ZarnFonts::callout(QFont::Medium); }

double symbolSize() { return QFontMetricsF(messageFont()).height() * 1.05; }

} // namespace

ZarnToastBanner::ZarnToastBanner(const QString& message, bool isError, QWidget* parent)
    : QWidget(parent), message_(message), isError_(isError) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The shadow is allowed 12 on each side and is moved down by 4, so the top needs 12 - 4 = 8 and
// the bottom 12 + 4 = 16, while left and right stay at 12.
QMargins ZarnToastBanner::shadowMargins() {
    const int blur = int(std::ceil(shadowRadius));
    return QMargins(blur, blur - int(shadowOffsetY), blur, blur + int(shadowOffsetY));
}

QRect ZarnToastBanner::capsuleRect() const { return rect().marginsRemoved(shadowMargins()); }

QSize ZarnToastBanner::sizeHint() const {
    const QFontMetricsF metrics(messageFont());
    const double width = symbolSize() + itemSpacing + metrics.horizontalAdvance(message_) + 2 * horizontalPadding;
    const double height = std::max(symbolSize(), metrics.height()) + 2 * verticalPadding;
    const QMargins margins = shadowMargins();
    return QSize(int(std::ceil(width)) + margins.left() + margins.right(),
                 int(std::ceil(height)) + margins.top() + margins.bottom());
}

// Dropping the image is enough: the next paint finds it null and renders one for the new size.
void ZarnToastBanner::resizeEvent(QResizeEvent*) { shadow_ = QImage(); }

void ZarnToastBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF capsule(capsuleRect());
    const double ratio = devicePixelRatioF();
    if (shadow_.isNull() || !qFuzzyCompare(shadow_.devicePixelRatio(), ratio)) {
        // The shape is in widget coordinates and the image covers the whole widget, so it can be
        // drawn at the origin.
        const QPainterPath shape = ZarnShapes::capsule(capsule.translated(0, shadowOffsetY));
        shadow_ = ZarnShadow::render(size(), shape, zarnQColor(ZarnColor::black(0.35)), shadowRadius, ratio);
    }
    painter.drawImage(QPointF(0, 0), shadow_);
    const double radius = capsule.height() / 2.0;
    ZarnShapes::paintGlassSurface(painter, capsule, radius, zarnQColor(ZarnColor::black(0.84)),
                                  zarnQColor(ZarnGlassTokens::borderSubtle));

    const QFont font = messageFont();
    const QFontMetricsF metrics(font);
    const double symbol = symbolSize();
    const double x = capsule.left() + horizontalPadding;
    const QRectF symbolRect(x, capsule.center().y() - symbol / 2.0, symbol, symbol);
    if (isError_) {
        ZarnSymbols::paint(painter, "exclamationmark.triangle.fill", symbolRect, zarnQColor(ZarnGlassTokens::warning));
    } else {
        ZarnSymbols::paint(painter, "checkmark.circle.fill", symbolRect, zarnQColor(ZarnGlassTokens::success));
    }
    const double textLeft = x + symbol + itemSpacing;
    // At the hinted size the message gets its full advance, because the hint adds up the same
    // paddings, symbol and spacing and rounds up; the extra 1 keeps rounding from eliding a
    // message that fits. A narrower widget shortens it at the right.
    const QRectF textRect(textLeft, capsule.top(), capsule.right() - horizontalPadding - textLeft + 1,
                          capsule.height());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(message_, Qt::ElideRight, textRect.width()));
}
