/*
 * Paints a kit button itself while taking title, symbol, style, font and press progress from
 * ZarnButton. labelSize() measures symbol, gap and title, and sizeHint() adds the style's padding.
 * paintEvent() picks colours and opacity by style, draws the surface, then centres the symbol and
 * the elided title on it. The setters store a value and request a repaint; only the label frame
 * also affects the size hint.
 */
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <variant>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

// The kit's looks (ZarnButtonStyle.hpp).
constexpr double symbolGap = 5.0;
constexpr double kitDisabledOpacity = 0.45;
constexpr double glassPressedOpacity = 0.78;
constexpr double pressedScale = 0.98;

// Anything not primary is handled as glass: paintEvent() then calls std::get for the glass style,
// which throws if the variant holds another alternative. A new style needs its own branch there,
// and its own padding and radius here.
bool isPrimary(const ZarnButtonStyle& style) { return std::holds_alternative<ZarnPrimaryButtonStyle>(style); }
QSizeF padding(const ZarnButtonStyle& style) { return isPrimary(style) ? QSizeF(14, 7) : QSizeF(11, 6); }
double radius(const ZarnButtonStyle& style) { return isPrimary(style) ? 9.0 : 8.0; }

} // namespace

StudioLabelButton::StudioLabelButton(const QString& title, ZarnButtonStyle style, QWidget* parent)
    : ZarnButton(title, style, parent) {
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent() needs because it
    // reads underMouse().
    setAttribute(Qt::WA_Hover);
}

void StudioLabelButton::setLabelColor(std::optional<QColor> color) {
    labelColor_ = color;
    update();
}

void StudioLabelButton::setLabelFrame(std::optional<QSizeF> frame) {
    labelFrame_ = frame;
    // The frame feeds sizeHint(), so the layout has to be told to ask again; a repaint alone would
    // keep the old size.
    updateGeometry();
    update();
}

void StudioLabelButton::setDisabledOpacity(double opacity) {
    disabledOpacity_ = opacity;
    update();
}

double StudioLabelButton::symbolSize() const {
    if (symbol().empty()) return 0;
    // The symbol's side follows the font: a line height of 16 gives 14.4.
    return QFontMetricsF(labelFont()).height() * 0.9;
}

QSizeF StudioLabelButton::labelSize() const {
    // A set frame replaces the measurement entirely, title included.
    if (labelFrame_) return *labelFrame_;
    const QFontMetricsF metrics(labelFont());
    // The gap counts only between a symbol and a title, so a label with just one of them carries
    // no stray space. paintEvent() repeats this rule and must stay in step.
    const double gap = symbol().empty() || text().isEmpty() ? 0 : symbolGap;
    return QSizeF(symbolSize() + gap + metrics.horizontalAdvance(text()), metrics.height());
}

QSize StudioLabelButton::sizeHint() const {
    const QSizeF label = labelSize();
    const QSizeF pad = padding(buttonStyle());
    // For a glass button with a 69.4 by 16 label this is 69.4 + 22 = 91.4 by 16 + 12 = 28, rounded
    // up to 92 by 28.
    return QSize(int(std::ceil(label.width() + 2 * pad.width())), int(std::ceil(label.height() + 2 * pad.height())));
}

QSize StudioLabelButton::minimumSizeHint() const { return sizeHint(); }

void StudioLabelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF body(rect());
    const ZarnButtonStyle& style = buttonStyle();
    const bool hovered = underMouse() && isEnabled();
    // The two disabled factors multiply: a disabledOpacity_ of 0.5 gives 0.45 * 0.5 = 0.225.
    double opacity = isEnabled() ? 1.0 : kitDisabledOpacity * disabledOpacity_;
    QColor fill, textColor, border(Qt::transparent);
    if (isPrimary(style)) {
        const double rest = hovered ? 1.0 : 0.96;
        // Blends from the resting white towards 0.82 as the press grows; hovered and half pressed
        // gives 1.0 - 0.18 * 0.5 = 0.91.
        fill = zarnQColor(ZarnColor::white(rest + (0.82 - rest) * pressAmount()));
        textColor = zarnQColor(ZarnColor::black(0.9));
        const double scale = 1.0 - (1.0 - pressedScale) * pressAmount();
        // Moving the origin to the centre and back makes the button shrink around its middle. The
        // transform stays in force, so the label drawn later shrinks with the surface.
        painter.translate(body.center());
        painter.scale(scale, scale);
        painter.translate(-body.center());
    } else {
        const bool active = std::get<ZarnGlassButtonStyle>(style).isActive;
        fill = zarnQColor(active ? ZarnGlassTokens::surface3 : ZarnGlassTokens::surface2);
        border = zarnQColor(active || hovered ? ZarnGlassTokens::borderStrong : ZarnGlassTokens::borderSubtle);
        textColor = zarnQColor(ZarnGlassTokens::textPrimary);
        // Multiplied rather than assigned, so the disabled factor is kept; a full press leaves
        // 0.78 of it.
        opacity *= 1.0 - (1.0 - glassPressedOpacity) * pressAmount();
    }
    // Overrides either style's colour, for the symbol as well as the title.
    if (labelColor_) textColor = *labelColor_;
    painter.setOpacity(opacity);
    ZarnShapes::paintGlassSurface(painter, body, radius(style), fill, border);

    // The label is centred; a title wider than the button is elided.
    const QFontMetricsF metrics(labelFont());
    const double symbolSide = symbolSize();
    const double gap = symbol().empty() || text().isEmpty() ? 0 : symbolGap;
    // Room left for the title, never negative. A glass button 80 wide with a 14.4 symbol leaves 80
    // - 22 - 14.4 - 5 = 38.6. labelFrame_ plays no part here.
    const double available = std::max(0.0, body.width() - 2 * padding(style).width() - symbolSide - gap);
    const QString title = metrics.elidedText(text(), Qt::ElideRight, available);
    // Measured from the elided title, so what is actually drawn gets centred.
    const double contentWidth = symbolSide + gap + metrics.horizontalAdvance(title);
    double x = body.center().x() - contentWidth / 2.0;
    if (!symbol().empty()) {
        ZarnSymbols::paint(painter, symbol(), QRectF(x, body.center().y() - symbolSide / 2.0, symbolSide, symbolSide),
                           textColor);
        x += symbolSide + gap;
    }
    if (title.isEmpty()) return;
    painter.setFont(labelFont());
    painter.setPen(textColor);
    painter.drawText(QRectF(x, body.top(), available + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}
