#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include <map>
#include "ZarnKit/Design/ZarnUnifiedTitlebarMetrics.hpp"

class QWidget;

// The titlebar metrics a window root publishes to every widget below it. Widgets find the
// nearest store among their ancestors; without one they read the default.
class ZarnTitlebarMetricsStore : public QObject {
public:
    explicit ZarnTitlebarMetricsStore(QWidget& root);

    const ZarnUnifiedTitlebarMetrics& metrics() const noexcept { return metrics_; }
    // Publishes only a value that differs from the stored one.
    void setMetrics(const ZarnUnifiedTitlebarMetrics& metrics);

    // (Qt's `emit` keyword rules out the kit's signal type in widget code.)
    using Observer = std::function<void(const ZarnUnifiedTitlebarMetrics&)>;
    int addObserver(Observer observer);
    void removeObserver(int token);

    static ZarnTitlebarMetricsStore* find(const QWidget& widget);

private:
    ZarnUnifiedTitlebarMetrics metrics_ = ZarnUnifiedTitlebarMetrics::environmentDefault();
    std::map<int, Observer> observers_;
    int nextToken_ = 1;
};

// Keeps a widget's geometry in step with the nearest store: calls `apply` now, whenever the
// metrics change and whenever the widget moves to another parent.
class ZarnTitlebarMetricsFollower : public QObject {
public:
    ZarnTitlebarMetricsFollower(QWidget& widget, std::function<void(const ZarnUnifiedTitlebarMetrics&)> apply);
    ~ZarnTitlebarMetricsFollower() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reconnect();
    QWidget& widget_;
    std::function<void(const ZarnUnifiedTitlebarMetrics&)> apply_;
    QPointer<ZarnTitlebarMetricsStore> store_;
    int connection_ = 0;
};
