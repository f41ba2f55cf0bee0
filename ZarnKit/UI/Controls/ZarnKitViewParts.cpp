/*
 * Builds small widgets, layouts and style sheets for use in larger panels. The widget factories
 * return new widgets without a parent, so the caller must put them in a layout or give them one.
 * They build on each other: scrollingColumn uses clearScrollArea, which takes its bars from
 * scrollBarStyleSheet, and symbolLabel joins symbolImage and label. No state is shared between
 * calls.
 */
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"

#include <QBackingStore>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace ZarnKitViewParts {

// The length is passed along because a string_view need not end in a zero byte.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QColor withOpacity(QColor color, double opacity) {
    // Scales the colour's own alpha: 0.8 at opacity 0.5 becomes 0.4.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Empties the layout but keeps the layout object itself, so it can be filled again.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Later: the widget may be the button whose click is being handled.
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop; until then the old widget would stay visible
            // among its replacements.
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* child = item->layout()) {
            // A nested layout is its own item, so it is emptied here first and then deleted as the
            // item below.
            clearLayout(child);
        }
        delete item;
    }
}

QToolButton* glyphButton(std::string_view symbol, const QColor& color, int points) {
    auto* button = new QToolButton;
    button->setIcon(ZarnSymbols::icon(symbol, color));
    button->setIconSize(QSize(points, points));
    button->setAutoRaise(true);
    button->setStyleSheet("QToolButton { border: none; background: transparent; }");
    return button;
}

// The image belongs to the backing store, so use it only during the paint event and do not delete
// it.
QImage* storeImageBeneath(QWidget& widget, QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QBackingStore* store = widget.backingStore();
    const QTransform toDevice = painter.deviceTransform();
    // The null tests come first because the later ones dereference both pointers. Transform types
    // are ordered, so anything above TxScale means rotation, shear or perspective. A scale of 2 by
    // 2 passes, 2 by 1.5 does not.
    if (!engine || !store || engine->paintDevice() != store->paintDevice() ||
        store->paintDevice()->devType() != QInternal::Image || toDevice.type() > QTransform::TxScale ||
        toDevice.m11() != toDevice.m22())
        return nullptr;
    // Sound only because devType was found to be Image above.
    return static_cast<QImage*>(store->paintDevice());
}

// A vertical bar is 8 px wide with 1 px margins at each side, which leaves a 6 px handle; the 3 px
// radius then rounds its ends fully.
QString scrollBarStyleSheet() {
    return QStringLiteral(
        "QScrollBar { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 8px; margin: 2px 1px 2px 1px; }"
        "QScrollBar:horizontal { height: 8px; margin: 1px 2px 1px 2px; }"
        "QScrollBar::handle { background: rgba(255,255,255,60); border-radius: 3px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: rgba(255,255,255,96); }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

QScrollArea* clearScrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, so with the horizontal bar off it must be able to
    // shrink to that width or it is cut at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Only the scroll area and the bars: a background rule on what it holds would reach the
    // pickers' popups, and a transparent popup has nothing beneath it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + scrollBarStyleSheet());
    // The scroll area becomes the content's parent and owner.
    scroll->setWidget(content);
    // setWidget turns auto-fill on; a translucent content that Qt takes for opaque is scrolled by
    // blitting, and the uncovered strip then keeps the old content under the new.
    content->setAutoFillBackground(false);
    return scroll;
}

// The owner must not have a layout yet, as Qt does not replace an existing one. The column may
// still be empty when handed to the scroll area; rows added later through the returned layout
// resize it.
QVBoxLayout* scrollingColumn(QWidget* owner, int margin, int spacing) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    outer->addWidget(clearScrollArea(column));
    return layout;
}

int accentOverhang(const QFont& font) {
    const QFontMetricsF metrics(font);
    // Glyph tops are negative above the baseline, so the sign is turned to compare with the
    // ascent. A top of 12.3 over an ascent of 11 gives 2; a top of 10.2 gives 0.
    const double top = -metrics.tightBoundingRect(QStringLiteral("ÖÜÇŞĞİÂ")).top();
    return std::max(0, int(std::ceil(top - metrics.ascent())));
}

QLabel* label(const std::string& text, const QFont& font, const QColor& color, bool wrap) {
    auto* result = new QLabel(qt(text));
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    result->setWordWrap(wrap);
    // Without this Qt guesses the format, and text that looks like markup would be rendered as
    // rich text.
    result->setTextFormat(Qt::PlainText);
    // A wrapped label gets exactly the height of its lines.
    if (wrap) result->setContentsMargins(0, accentOverhang(font), 0, 0);
    return result;
}

QLabel* label(const std::string& text, const QFont& font, const ZarnColor& color, bool wrap) {
    return label(text, font, zarnQColor(color), wrap);
}

QLabel* symbolImage(std::string_view symbol, double points, const QColor& color) {
    auto* image = new QLabel;
    image->setPixmap(QPixmap::fromImage(ZarnSymbols::image(symbol, points, color)));
    // Adding 0.5 before the cut rounds to the nearest pixel: 12.4 gives 12, 12.5 gives 13.
    image->setFixedSize(int(points + 0.5), int(points + 0.5));
    return image;
}

QWidget* symbolLabel(std::string_view symbol, const std::string& text, const QFont& font, const QColor& color) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // QFontInfo reports the size of the font actually in use, in pixels even where the font was
    // set in points.
    layout->addWidget(symbolImage(symbol, QFontInfo(font).pixelSize(), color));
    layout->addWidget(label(text, font, color));
    return row;
}

QFont headline() { return ZarnFonts::system(14, QFont::DemiBold); }
QFont subheadline(QFont::Weight weight) { return ZarnFonts::system(12, weight); }
QFont caption(QFont::Weight weight) { return ZarnFonts::system(11, weight); }
QFont caption2(QFont::Weight weight) { return ZarnFonts::system(10, weight); }

QString pickerPopupStyleSheet() {
    // The leading space separates the rule from the sheet it is appended to. %1 appears twice, and
    // the one first argument fills both places.
    return QStringLiteral(
               " QComboBox QAbstractItemView { background: rgb(30, 23, 33); color: %1; border: 1px solid %2;"
               " selection-background-color: %3; selection-color: %1; outline: 0; padding: 4px; }")
        .arg(zarnCssColor(ZarnGlassTokens::textPrimary), zarnCssColor(ZarnGlassTokens::borderStrong),
             zarnCssColor(ZarnGlassTokens::surface3));
}

FilledPanel::FilledPanel(QColor fill, double cornerRadius, QColor border, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(cornerRadius), border_(border) {}

void FilledPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), radius_, fill_, border_);
}

} // namespace ZarnKitViewParts
