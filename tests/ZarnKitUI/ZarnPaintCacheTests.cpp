#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Drawing/ZarnPaintCache.hpp"

namespace {

// A widget whose picture is a fill and a text, kept by the cache under its label.
class Labelled : public QWidget {
public:
    QString label = QStringLiteral("-16.0 LUFS");
    ZarnPaintCache cache;

protected:
    void paintEvent(QPaintEvent* event) override {
        cache.paint(*this, *event, label, [this](QPainter& painter) {
            painter.fillRect(rect(), QColor(0, 0, 0, 56));
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, label);
        });
    }
};

} // namespace

TEST(ZarnPaintCache, DrawsAgainOnlyWhenTheKeyOrTheSizeChanges) {
    Labelled widget;
    widget.resize(120, 30);
    const QImage first = sorvik::test::renderWidget(widget);
    EXPECT_EQ(widget.cache.drawCount(), 1);
    // A repaint of the whole or of a part copies the kept picture.
    EXPECT_EQ(sorvik::test::renderWidget(widget), first);
    QImage part(120, 30, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    widget.render(&part, QPoint(10, 5), QRegion(10, 5, 40, 12), QWidget::DrawChildren);
    EXPECT_EQ(part.copy(10, 5, 40, 12), first.copy(10, 5, 40, 12));
    EXPECT_EQ(widget.cache.drawCount(), 1);

    widget.label = QStringLiteral("-9.5 LUFS");
    const QImage changed = sorvik::test::renderWidget(widget);
    EXPECT_EQ(widget.cache.drawCount(), 2);
    EXPECT_NE(changed, first);
    widget.resize(140, 30);
    sorvik::test::renderWidget(widget);
    EXPECT_EQ(widget.cache.drawCount(), 3);
}
