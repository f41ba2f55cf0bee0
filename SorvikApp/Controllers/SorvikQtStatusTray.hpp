/*
 * Declares the tray over one owned Qt icon, keeping Qt's tray header out of the files that include
 * this.
 */
#pragma once

#include <memory>

#include "SorvikApp/Controllers/SorvikStatusTray.hpp"

class QSystemTrayIcon;

// The status-area item on QSystemTrayIcon.
class SorvikQtStatusTray final : public SorvikStatusTray {
public:
    SorvikQtStatusTray();
    // Must stay out of line: the icon's type is only forward-declared here.
    ~SorvikQtStatusTray() override;
    bool isAvailable() const override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& toolTip) override;
    void setContextMenu(QMenu* menu) override;
    QRect geometry() const override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};
