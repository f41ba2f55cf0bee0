/*
 * Passes tray calls straight to the Qt icon and turns its activation signal into onClick calls,
 * for left and middle clicks only.
 */
#include "SorvikApp/Controllers/SorvikQtStatusTray.hpp"

#include <QSystemTrayIcon>

SorvikQtStatusTray::SorvikQtStatusTray() : icon_(std::make_unique<QSystemTrayIcon>()) {
    // With the icon as context the connection ends when the icon does, so the captured pointer is
    // not used after this object is gone.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (!onClick) return;
                         if (reason == QSystemTrayIcon::Trigger) onClick(Click::left);
                         if (reason == QSystemTrayIcon::MiddleClick) onClick(Click::middle);
                     });
}

// Defined here, where QSystemTrayIcon is a complete type, as unique_ptr needs to delete it.
SorvikQtStatusTray::~SorvikQtStatusTray() = default;

bool SorvikQtStatusTray::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
void SorvikQtStatusTray::setVisible(bool visible) { icon_->setVisible(visible); }
bool SorvikQtStatusTray::isVisible() const { return icon_->isVisible(); }
void SorvikQtStatusTray::setIcon(const QIcon& icon) { icon_->setIcon(icon); }
void SorvikQtStatusTray::setToolTip(const QString& toolTip) { icon_->setToolTip(toolTip); }
// The icon does not take ownership: the caller keeps the menu alive.
void SorvikQtStatusTray::setContextMenu(QMenu* menu) { icon_->setContextMenu(menu); }
QRect SorvikQtStatusTray::geometry() const { return icon_->geometry(); }
