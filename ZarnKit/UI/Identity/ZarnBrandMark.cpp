/*
 * Paints the brand mark as a widget: the suite mark alone, an app's emblem alone, or both side by
 * side with a thin divider. The constructor settles the size and the app, and the other choices
 * follow from these two and the optional flag. sizeHint and paintEvent add up the same widths in
 * the same order, so a change to one needs the same change in the other. Emblem bitmaps come from
 * the renderer's cache; the suite mark is drawn as paths on each paint.
 */
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ZarnKit/Design/ZarnBrandMarkGeometry.hpp"
#include "ZarnKit/UI/Emblems/ZarnEmblemRenderer.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

double ZarnBrandMark::suiteMarkSize(double size) { return std::ceil(size * 1.18); }

// A size that is negative or not finite becomes 0. For a style that names no app and is not the
// current-app one, app_ stays empty, which later selects the suite mark alone.
ZarnBrandMark::ZarnBrandMark(double size, ZarnBrandMarkStyle style, std::optional<bool> showSuiteMark, QWidget* parent)
    : QWidget(parent), size_(std::isfinite(size) ? std::max(size, 0.0) : 0.0), style_(style), showSuiteMark_(showSuiteMark) {
    if (const auto* identity = std::get_if<ZarnAppIdentity>(&style_.value)) app_ = *identity;
    else if (std::holds_alternative<ZarnBrandMarkStyle::CurrentApp>(style_.value)) app_ = ZarnAppIdentity::current();
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool ZarnBrandMark::rendersSuiteLockup() const {
    // Without an app there is nothing to pair the suite mark with, so this comes before the
    // explicit flag.
    if (!app_) return false;
    if (showSuiteMark_) return *showSuiteMark_;
    return size_ >= automaticLockupMinSize;
}

double ZarnBrandMark::lockupSpacing() const { return std::max(std::round(size_ * 0.24), 5.0); }

double ZarnBrandMark::dividerHeight() const { return std::max(std::round(size_ * 0.62), 12.0); }

QSize ZarnBrandMark::sizeHint() const {
    if (!rendersSuiteLockup()) return QSize(int(std::ceil(size_)), int(std::ceil(size_)));
    const double suite = suiteMarkSize(size_);
    // Size 30 gives a suite mark of 36, a gap of 7, the 1-wide divider, another 7 and the emblem's
    // 30: 81 wide and 36 high.
    const double width = suite + lockupSpacing() + 1 + lockupSpacing() + size_;
    const double height = std::max({suite, dividerHeight(), size_});
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void ZarnBrandMark::paintSuiteMark(QPainter& painter, const QRectF& rect) {
    if (rect.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    const double w = rect.width(), h = rect.height();
    // Both gradients span the whole mark, not a single piece, so the shading runs on unbroken from
    // piece to piece. The sheen is a soft white band across the middle of the other diagonal.
    QLinearGradient fill(QPointF(0, 0), QPointF(w, h));
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(0.55, zarnQColor(0xEEF1F6));
    fill.setColorAt(1, zarnQColor(0xC3CAD8));
    QLinearGradient sheen(QPointF(0, h), QPointF(w, 0));
    sheen.setColorAt(0.3, zarnQColor(ZarnColor::white(0)));
    sheen.setColorAt(0.5, zarnQColor(ZarnColor::white(0.55)));
    sheen.setColorAt(0.7, zarnQColor(ZarnColor::white(0)));
    const double sx = w / ZarnBrandMarkGeometry::viewBoxSize, sy = h / ZarnBrandMarkGeometry::viewBoxSize;
    painter.setPen(Qt::NoPen);
    for (const auto& piece : ZarnBrandMarkGeometry::allPieces) {
        QPainterPath path(QPointF(piece[0].x * sx, piece[0].y * sy));
        for (std::size_t index = 1; index < piece.size(); ++index) path.lineTo(piece[index].x * sx, piece[index].y * sy);
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, fill);
        painter.fillPath(path, sheen);
    }
    painter.restore();
}

void ZarnBrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF ideal(sizeHint());
    // The mark keeps its ideal width, centred; its height follows the widget.
    const double left = (width() - ideal.width()) / 2;
    const double middle = height() / 2.0;
    const auto drawEmblem = [&](double x) {
        // Asks for twice the size in pixels and lets drawImage scale it into the square. Above the
        // renderer's cap the result is null and nothing is drawn. app_ must be set here, which the
        // early return below ensures.
        const auto emblem = ZarnEmblemRenderer::image(*app_, size_, 2, false);
        if (emblem && !emblem->bitmap.isNull() && size_ > 0) {
            painter.drawImage(QRectF(x, middle - size_ / 2, size_, size_), emblem->bitmap);
        }
    };
    if (!app_) {
        paintSuiteMark(painter, QRectF(left, middle - size_ / 2, size_, size_));
        return;
    }
    if (!rendersSuiteLockup()) {
        drawEmblem(left);
        return;
    }
    const double suite = suiteMarkSize(size_);
    double x = left;
    paintSuiteMark(painter, QRectF(x, middle - suite / 2, suite, suite));
    // With size 30 and left at 0, the suite mark covers 0 to 36, the divider 43 to 44 and the
    // emblem 51 to 81.
    x += suite + lockupSpacing();
    painter.fillRect(QRectF(x, middle - dividerHeight() / 2, 1, dividerHeight()), zarnQColor(ZarnColor::white(0.24)));
    x += 1 + lockupSpacing();
    drawEmblem(x);
}
