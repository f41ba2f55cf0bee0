/*
 * Carries titlebar metrics from a root widget to the widgets below it. The store is a child object
 * of the root; a follower climbs from its widget through the parents until it finds one,
 * subscribes, and applies the stored value. Later changes arrive through the subscription, and a
 * change of parent or a show makes the follower search again.
 */
#include "ZarnKit/UI/Chrome/ZarnTitlebarMetricsStore.hpp"

#include <QEvent>
#include <QWidget>

namespace {
constexpr const char* storeName = "zarnTitlebarMetricsStore";
}

ZarnTitlebarMetricsStore::ZarnTitlebarMetricsStore(QWidget& root) : QObject(&root) { setObjectName(storeName); }

void ZarnTitlebarMetricsStore::setMetrics(const ZarnUnifiedTitlebarMetrics& metrics) {
    if (metrics == metrics_) return;
    metrics_ = metrics;
    // Observers may add or remove observers while they run, so the loop walks a copy and skips
    // those removed meanwhile.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) {
        if (observers_.count(token)) observer(metrics_);
    }
}

int ZarnTitlebarMetricsStore::addObserver(Observer observer) {
    // Tokens start at 1, which leaves 0 free to mean no subscription in the follower.
    const int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void ZarnTitlebarMetricsStore::removeObserver(int token) { observers_.erase(token); }

ZarnTitlebarMetricsStore* ZarnTitlebarMetricsStore::find(const QWidget& widget) {
    for (const QWidget* current = &widget; current; current = current->parentWidget()) {
        for (QObject* child : current->children()) {
            if (child->objectName() == QLatin1String(storeName)) {
                if (auto* store = dynamic_cast<ZarnTitlebarMetricsStore*>(child)) return store;
            }
        }
    }
    return nullptr;
}

ZarnTitlebarMetricsFollower::ZarnTitlebarMetricsFollower(QWidget& widget,
                                                         std::function<void(const ZarnUnifiedTitlebarMetrics&)> apply)
    : QObject(&widget), widget_(widget), apply_(std::move(apply)) {
    widget.installEventFilter(this);
    reconnect();
}

ZarnTitlebarMetricsFollower::~ZarnTitlebarMetricsFollower() {
    if (store_ && connection_) store_->removeObserver(connection_);
}

bool ZarnTitlebarMetricsFollower::eventFilter(QObject* watched, QEvent* event) {
    // Show is a cue too: a store added later, or an ancestor moved elsewhere, sends this widget no
    // ParentChange.
    if (watched == &widget_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) reconnect();
    return false;
}

void ZarnTitlebarMetricsFollower::reconnect() {
    ZarnTitlebarMetricsStore* store = ZarnTitlebarMetricsStore::find(widget_);
    if (store != store_.data()) {
        // A destroyed store reads as null in the QPointer, so it is not asked to remove an
        // observer.
        if (store_ && connection_) store_->removeObserver(connection_);
        connection_ = 0;
        store_ = store;
        if (store_) {
            connection_ = store_->addObserver([this](const ZarnUnifiedTitlebarMetrics& metrics) { apply_(metrics); });
        }
    }
    apply_(store_ ? store_->metrics() : ZarnUnifiedTitlebarMetrics::environmentDefault());
}
