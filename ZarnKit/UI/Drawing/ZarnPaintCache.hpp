#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QPainter;
class QPaintEvent;
class QWidget;

// A widget's own drawing kept as an image until what it shows changes. A translucent widget is
// painted again whenever something beneath it or a child of it changes (a meter, the backdrop's
// frame); with the cache that repaint copies pixels instead of laying out text and filling
// shapes again. The key names everything the drawing shows; the size and the pixel ratio are
// checked as well.
class ZarnPaintCache {
public:
    // Draws the widget's picture with `draw` (in the widget's coordinates, onto a clear image)
    // when the key, the size or the pixel ratio changed, then copies the event's region of it.
    void paint(QWidget& widget, const QPaintEvent& event, const QString& key, const std::function<void(QPainter&)>& draw);
    // How often the picture was drawn (for tests).
    int drawCount() const { return draws_; }

private:
    QImage image_;
    QString key_;
    int draws_ = 0;
};
