/*
 * Puts one content widget in a padded box layout and paints the glass surface behind it. The
 * constructor taking a layout wraps it in a plain widget and passes that to the other, so both end
 * in the same state.
 */
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

ZarnGlassCard::ZarnGlassCard(double padding, double cornerRadius, QWidget* content, QWidget* parent)
    : QWidget(parent), padding_(padding), cornerRadius_(cornerRadius), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    // Layout margins are whole numbers: a padding of 12.5 becomes 13, while padding() still
    // returns 12.5.
    const int margin = int(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (content_) layout->addWidget(content_);
}

namespace {

// The new widget has no parent until the card's layout adopts it. A null layout still gives an
// empty widget, so content() is not null on this path.
QWidget* widgetWith(QLayout* layout) {
    auto* content = new QWidget;
    if (layout) {
        layout->setContentsMargins(0, 0, 0, 0);
        content->setLayout(layout);
    }
    return content;
}

} // namespace

ZarnGlassCard::ZarnGlassCard(double padding, double cornerRadius, QLayout* contentLayout, QWidget* parent)
    : ZarnGlassCard(padding, cornerRadius, widgetWith(contentLayout), parent) {}

void ZarnGlassCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), cornerRadius_, zarnQColor(ZarnGlassTokens::surface1),
                                  zarnQColor(ZarnGlassTokens::borderSubtle));
}
