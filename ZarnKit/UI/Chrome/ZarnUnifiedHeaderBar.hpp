#pragma once

#include <QColor>

#include "ZarnKit/UI/Chrome/ZarnWindowDragArea.hpp"

class QHBoxLayout;

// A window's header row: its controls start after the leading clearance the window publishes,
// its empty parts drag the window, and it draws above siblings that overlap it.
class ZarnUnifiedHeaderBar : public ZarnWindowDragArea {
public:
    ZarnUnifiedHeaderBar(double minHeight, double trailingPadding, double verticalPadding, QColor backgroundColor,
                         QWidget* parent = nullptr);

    // The row the header's controls go into.
    QHBoxLayout* contentLayout() const noexcept { return layout_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* layout_;
    QColor background_;
};

// Pads a full-height sidebar's top below the window's buttons, following the published metrics.
void zarnSidebarTitlebarClearance(QWidget& sidebar, double extraTop);
