#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "ZarnKit/Design/ZarnTearOffTracker.hpp"

// A region the user drags out of its window to tear it off: it reports when the pointer leaves
// the window (and comes back), and where it was let go outside.
class ZarnTearOffDragRegion : public QWidget {
public:
    ZarnTearOffDragRegion(std::function<void(bool)> onTearOffStateChanged,
                          std::function<void(QPoint)> onTearOffDropped, QWidget* parent = nullptr);
    ~ZarnTearOffDragRegion() override;

    std::function<void(bool)> onTearOffStateChanged;
    std::function<void(QPoint)> onTearOffDropped;
    // Where the pointer is, in screen coordinates.
    std::function<QPoint()> screenMouseLocationProvider;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ZarnTearOffTracker::Point pointer() const;
    void setClosedHandCursor(bool pushed);
    ZarnTearOffTracker tracker_;
    bool pushedCursor_ = false;
};
