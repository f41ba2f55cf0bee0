/*
 * Sets a header row's leading margin and a sidebar's top margin from the published metrics, each
 * through a follower that is a child of the widget it serves and is destroyed with it.
 */
#include "ZarnKit/UI/Chrome/ZarnUnifiedHeaderBar.hpp"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

#include "ZarnKit/UI/Chrome/ZarnTitlebarMetricsStore.hpp"

ZarnUnifiedHeaderBar::ZarnUnifiedHeaderBar(double minHeight, double trailingPadding, double verticalPadding,
                                           QColor backgroundColor, QWidget* parent)
    : ZarnWindowDragArea(parent), layout_(new QHBoxLayout(this)), background_(backgroundColor) {
    setMinimumHeight(int(std::ceil(minHeight)));
    const int trailing = int(std::lround(trailingPadding));
    const int vertical = int(std::lround(verticalPadding));
    new ZarnTitlebarMetricsFollower(*this, [this, trailing, vertical](const ZarnUnifiedTitlebarMetrics& metrics) {
        layout_->setContentsMargins(int(std::lround(metrics.leadingClearance)), vertical, trailing, vertical);
        // The follower also runs this at every show, which lifts the bar above siblings created
        // after it.
        raise();
    });
}

void ZarnUnifiedHeaderBar::paintEvent(QPaintEvent*) {
    if (background_.alpha() == 0) return;
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void zarnSidebarTitlebarClearance(QWidget& sidebar, double extraTop) {
    new ZarnTitlebarMetricsFollower(sidebar, [&sidebar, extraTop](const ZarnUnifiedTitlebarMetrics& metrics) {
        QMargins margins = sidebar.contentsMargins();
        // The top is set, not added to, so repeated calls do not pile up: 10 extra and a clearance
        // of 28.6 give 39 each time.
        margins.setTop(int(std::lround(extraTop + metrics.sidebarTopClearance)));
        sidebar.setContentsMargins(margins);
    });
}
