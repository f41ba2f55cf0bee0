#pragma once

#include <QScrollBar>

#include "ZarnKit/UI/Drawing/ZarnPaintCache.hpp"

// A scroll bar laid over content that repaints often (a timeline under a moving playhead): each
// repaint beneath it repaints the bar too, so its style's drawing is kept and drawn again only
// when the bar itself changes. Under the pointer or while dragged it paints as Qt's own, whose
// hover and pressed parts it cannot see.
class ZarnOverlayScrollBar : public QScrollBar {
public:
    explicit ZarnOverlayScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // How often the bar's picture was drawn (for tests).
    int drawCount() const { return cache_.drawCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ZarnPaintCache cache_;
    int styleGeneration_ = 0;
};
