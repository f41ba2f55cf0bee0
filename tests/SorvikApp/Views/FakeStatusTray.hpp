/*
 * Stands in for the system tray and writes what it is told into a shared log, so a test can still
 * read the log after the controller has destroyed the tray.
 */
#pragma once

#include <QMenu>
#include <QString>

#include <memory>

#include "SorvikApp/Controllers/SorvikStatusTray.hpp"

namespace sorvik::views {

// What the fake status area was told; outlives the fake, which the controller owns.
struct TrayLog {
    bool available = true;
    bool visible = false;
    bool destroyed = false;
    int iconChanges = 0;
    QString toolTip;
    // Kept as a plain pointer and not owned here.
    QMenu* menu = nullptr;
    SorvikStatusTray* tray = nullptr;
};

class FakeStatusTray final : public SorvikStatusTray {
public:
    // The body goes through the member because the parameter has already been moved from and is
    // null.
    explicit FakeStatusTray(std::shared_ptr<TrayLog> log) : log_(std::move(log)) { log_->tray = this; }
    ~FakeStatusTray() override {
        log_->destroyed = true;
        // Cleared so the log never points at a destroyed tray.
        log_->tray = nullptr;
    }
    bool isAvailable() const override { return log_->available; }
    void setVisible(bool visible) override { log_->visible = visible; }
    bool isVisible() const override { return log_->visible; }
    void setIcon(const QIcon&) override { ++log_->iconChanges; }
    void setToolTip(const QString& toolTip) override { log_->toolTip = toolTip; }
    void setContextMenu(QMenu* menu) override { log_->menu = menu; }
    QRect geometry() const override { return QRect(600, 0, 22, 22); }

private:
    std::shared_ptr<TrayLog> log_;
};

} // namespace sorvik::views
