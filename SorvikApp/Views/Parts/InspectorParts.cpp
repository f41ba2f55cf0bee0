/*
 * Builds the shared cards, labels and dividers, and paints the inspector's small text widgets. The
 * factory functions hand back ready-made widgets for the caller to place and fill. The title and
 * the elided text draw themselves: a new text invalidates both the size hint and the picture, and
 * the paint shortens the text to the width the layout granted. The text field instead paints only
 * its surface and leaves the text to a child line edit.
 */
#include "SorvikApp/Views/Parts/InspectorParts.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace InspectorParts {

Card makeCard(QWidget* parent) {
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // When the card is taller than its rows need, they gather at the top instead of spreading over
    // the spare height.
    column->setAlignment(Qt::AlignTop);
    auto* card = new ZarnGlassCard(12, 12, content, parent);
    return {card, column};
}

Card fillWithCard(QWidget* host) {
    // This installs the host's layout, so the host must not have one yet; Qt refuses a second.
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto card = makeCard(host);
    outer->addWidget(card.card);
    return card;
}

QLabel* label(const QFont& font, const QColor& color, QWidget* parent) {
    auto* result = StudioWidgets::label(parent, font, color);
    // Markup in a text is shown literally; the label's default would try to detect rich text.
    result->setTextFormat(Qt::PlainText);
    return result;
}

// The line has no parent until the caller places it in a layout or sets one. Only its thickness is
// fixed, so the layout decides its length.
QWidget* divider(Qt::Orientation orientation) {
    auto* line = new QWidget;
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    // A plain child widget does not fill its background by itself; without this the Window colour
    // set below would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, zarnQColor(ZarnGlassTokens::borderSubtle));
    line->setPalette(palette);
    return line;
}

void setColor(QLabel* label, const QColor& color) {
    // Starting from the label's own palette keeps its other colour roles unchanged.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont font(double points, QFont::Weight weight) { return ZarnFonts::system(points, weight); }
QFont mono(double points, QFont::Weight weight) { return ZarnFonts::monospaced(points, weight); }
QFont caption() { return ZarnKitViewParts::caption(); }
QFont caption2() { return ZarnKitViewParts::caption2(); }

} // namespace InspectorParts

namespace {
constexpr double symbolGap = 5;
}

InspectorSymbolTitle::InspectorSymbolTitle(std::string symbol, QColor color, QFont font, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(color), font_(std::move(font)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InspectorSymbolTitle::setText(const QString& text) {
    // An equal text returns early, which spares a new layout pass and a repaint.
    if (text == text_) return;
    text_ = text;
    // The width hint depends on the text, so the layout has to ask for it again; update alone
    // would only repaint at the old size.
    updateGeometry();
    update();
}

QString InspectorSymbolTitle::text() const { return text_; }

QSize InspectorSymbolTitle::sizeHint() const {
    const QFontMetricsF metrics(font_);
    // The symbol is allowed the full line height here but painted only as wide as the ascent. With
    // ascent 12, descent 3 and a text 100 wide, the hint is 120 and the text gets 103, so it fits
    // whole.
    return QSize(int(std::ceil(metrics.height() + symbolGap + metrics.horizontalAdvance(text_))),
                 int(std::ceil(metrics.height())));
}

QSize InspectorSymbolTitle::minimumSizeHint() const {
    const QFontMetricsF metrics(font_);
    // The minimum ignores the text, so a long title can be squeezed and is then elided instead of
    // forcing the card wider.
    return QSize(int(std::ceil(metrics.height() * 3)), int(std::ceil(metrics.height())));
}

void InspectorSymbolTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(font_);
    const double side = metrics.ascent();
    // The square is centred vertically in the widget and starts at its left edge.
    ZarnSymbols::paint(painter, symbol_, QRectF(0, (height() - side) / 2, side, side), color_);
    painter.setFont(font_);
    painter.setPen(color_);
    const QRectF textRect(side + symbolGap, 0, width() - side - symbolGap, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text_, Qt::ElideRight, textRect.width()));
}

InspectorTextField::InspectorTextField(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    // The margins keep the edit inside the painted surface and give the field its padding.
    layout->setContentsMargins(9, 6, 9, 6);
    layout->addWidget(edit_);
    edit_->setFrame(false);
    edit_->setFont(ZarnFonts::system(11.5));
    // The child is painted over its parent, so an opaque background here would hide the glass
    // surface.
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Text, zarnQColor(ZarnGlassTokens::textPrimary));
    palette.setColor(QPalette::PlaceholderText, zarnQColor(ZarnGlassTokens::textMuted));
    palette.setColor(QPalette::Highlight, zarnQColor(ZarnColor::white(0.3)));
    edit_->setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), 7, zarnQColor(ZarnColor::black(0.28)),
                                  zarnQColor(ZarnGlassTokens::borderSubtle));
}

InspectorElidedText::InspectorElidedText(QFont font, QColor color, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void InspectorElidedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void InspectorElidedText::setColor(const QColor& color) {
    color_ = color;
    // Colour and alignment do not affect the size hint, so a repaint is enough.
    update();
}

void InspectorElidedText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QString InspectorElidedText::shownText() const {
    // The result depends on the current width, so it can change on a resize without a new text.
    return QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width());
}

QSize InspectorElidedText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    // The extra pixel leaves slack over the measured advance: 60.2 gives 62, so a widget at its
    // hinted width shows its text uncut.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height())));
}

QSize InspectorElidedText::minimumSizeHint() const {
    const QFontMetricsF metrics(font_);
    // The smallest width still has room for the ellipsis itself.
    return QSize(int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))) + 1, int(std::ceil(metrics.height())));
}

void InspectorElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(QRectF(rect()), alignment_, shownText());
}
