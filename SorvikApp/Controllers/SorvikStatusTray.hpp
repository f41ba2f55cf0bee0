#pragma once

#include <QIcon>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;

// The panel's status-area item as the status-item controller needs it: an icon, a tooltip, a
// menu the host shows on a right click, and the left and middle clicks. The application uses
// the Qt tray icon (a StatusNotifierItem on current desktops); tests use a fake.
class SorvikStatusTray {
public:
    enum class Click { left, middle };

    virtual ~SorvikStatusTray() = default;
    // Whether the desktop has a status area to show the item in.
    virtual bool isAvailable() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    // Shown by the host on a right click; the controller keeps it.
    virtual void setContextMenu(QMenu* menu) = 0;
    // Where the item sits on screen; empty when the host does not say.
    virtual QRect geometry() const = 0;

    std::function<void(Click)> onClick;
};
