/*
 * Paints a scroll bar through a picture cache whose key spells out what the drawing depends on,
 * and leaves painting to Qt while the pointer is over the bar or drags it. changeEvent() bumps a
 * counter in that key, so pictures of an old look stop matching.
 */
#include "ZarnKit/UI/Controls/ZarnOverlayScrollBar.hpp"

#include <QEvent>
#include <QStyleOptionSlider>

ZarnOverlayScrollBar::ZarnOverlayScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void ZarnOverlayScrollBar::paintEvent(QPaintEvent* event) {
    if (underMouse() || isSliderDown()) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    // initStyleOption() leaves the sub-controls at none, so without this line the style would have
    // no parts to draw.
    option.subControls = QStyle::SC_All;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(option.minimum)
                            .arg(option.maximum)
                            .arg(option.sliderPosition)
                            .arg(option.pageStep)
                            .arg(int(option.state))
                            .arg(int(option.orientation))
                            .arg(styleGeneration_);
    cache_.paint(*this, *event, key, [this, &option](QPainter& painter) {
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    });
}

void ZarnOverlayScrollBar::changeEvent(QEvent* event) {
    // A new style sheet, palette or font draws the bar differently under the same key.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::FontChange)
        ++styleGeneration_;
    QScrollBar::changeEvent(event);
}
