/*
 * Keeps a window's titlebar metrics published and its first keyboard focus off the buttons.
 * zarnUnifiedTitlebarWindow puts a store and an observer on the root, reusing those already there,
 * and the observer attaches to the root's window. Window events then lead to a fresh measurement,
 * which goes to the store and on to its followers, or to a delayed focus check, which may move the
 * focus to the sink. The functions for the sink, the measurement and the minimum size also work by
 * themselves.
 */
#include "ZarnKit/UI/Chrome/ZarnUnifiedTitlebar.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <cmath>

#include "ZarnKit/Design/ZarnDesktopWindowSizing.hpp"
#include "ZarnKit/UI/Chrome/ZarnInitialFocusSink.hpp"
#include "ZarnKit/UI/Chrome/ZarnTitlebarMetricsStore.hpp"

namespace {

constexpr const char* modeProperty = "zarnUnifiedTitlebarMode";

QWidget& contentView(QWidget& window) {
    if (auto* main = qobject_cast<QMainWindow*>(&window)) {
        if (QWidget* central = main->centralWidget()) return *central;
    }
    return window;
}

// A null widget fails every cast, so a window without a focus widget counts as not being in a text
// field.
bool isTextWidget(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Watches the root's window: reports changed metrics to the store and clears a spurious first
// focus once per showing.
class TitlebarObserver : public QObject {
public:
    TitlebarObserver(QWidget& root, ZarnTitlebarMetricsStore& store) : QObject(&root), root_(root), store_(store) {
        root.installEventFilter(this);
    }

    // Can be called again: the new values are stored first, because attach ends in a report that
    // measures with them.
    void configure(ZarnUnifiedTitlebarMode mode, double fullscreenLeading, double gap) {
        mode_ = mode;
        fullscreenLeading_ = fullscreenLeading;
        gap_ = gap;
        attach(root_.window());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &root_ && event->type() == QEvent::ParentChange) {
            attach(root_.window());
        } else if (watched == window_.data()) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::LayoutRequest:
                // Reporting this often does not disturb the followers, as the store drops a value
                // equal to its own.
                report();
                break;
            case QEvent::Show:
                report();
                // The window may not be active yet at this point; the check then does nothing, and
                // WindowActivate asks for another.
                scheduleFocusCheck();
                break;
            case QEvent::WindowActivate:
                scheduleFocusCheck();
                break;
            case QEvent::Hide:
            case QEvent::Close:
                // A window shown again gets its check again.
                hasClearedInitialFocus_ = false;
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void attach(QWidget* window) {
        if (window != window_.data()) {
            if (window_) window_->removeEventFilter(this);
            window_ = window;
            hasClearedInitialFocus_ = false;
            if (window_) {
                zarnConfigureUnifiedTitlebar(*window_, mode_);
                if (window_ != &root_) window_->installEventFilter(this);
                scheduleFocusCheck();
            }
        }
        // Runs for an unchanged window too, so a new margin or gap from configure reaches the
        // store.
        report();
    }

    void report() {
        if (!window_) return;
        store_.setMetrics(zarnMeasureTitlebarMetrics(*window_, fullscreenLeading_, gap_));
    }

    void scheduleFocusCheck() {
        QPointer<TitlebarObserver> self(this);
        // A zero timer fires once control is back in the event loop, so the check sees the focus
        // that was given while the current event was handled. With the observer as its context,
        // the timer is dropped when the observer goes.
        QTimer::singleShot(0, this, [self] {
            if (self) self->clearSpuriousInitialFocus();
        });
    }

    void clearSpuriousInitialFocus() {
        if (hasClearedInitialFocus_ || !window_ || !window_->isActiveWindow()) return;
        // Set only once the window is active, and kept while it stays shown: a button the user
        // focuses later keeps its focus when the window is activated again.
        hasClearedInitialFocus_ = true;
        // Asked for again because a main window may have got its central widget since attach, and
        // the sink belongs in there.
        ZarnInitialFocusSink* sink = zarnInstallInitialFocusSinkIfNeeded(*window_);
        if (!sink) return;
        QWidget* focus = window_->focusWidget();
        if (focus == sink || isTextWidget(focus)) return;
        sink->setFocus(Qt::OtherFocusReason);
    }

    QWidget& root_;
    ZarnTitlebarMetricsStore& store_;
    QPointer<QWidget> window_;
    ZarnUnifiedTitlebarMode mode_ = ZarnUnifiedTitlebarMode::unifiedHeader;
    double fullscreenLeading_ = ZarnUnifiedTitlebarMetrics::fullscreenLeadingMargin;
    double gap_ = ZarnUnifiedTitlebarMetrics::trafficLightGap;
    bool hasClearedInitialFocus_ = false;
};

} // namespace

void zarnConfigureUnifiedTitlebar(QWidget& window, ZarnUnifiedTitlebarMode mode) {
    window.setProperty(modeProperty, int(mode));
    zarnInstallInitialFocusSinkIfNeeded(window);
}

ZarnInitialFocusSink* zarnInstallInitialFocusSinkIfNeeded(QWidget& window) {
    QWidget& content = contentView(window);
    ZarnInitialFocusSink* sink = nullptr;
    for (QObject* child : content.children()) {
        // The sink class has no Q_OBJECT macro, so qobject_cast cannot single it out.
        if ((sink = dynamic_cast<ZarnInitialFocusSink*>(child))) break;
    }
    if (!sink) {
        sink = new ZarnInitialFocusSink(&content);
        // A child made after its parent was shown stays hidden until told to show, and a hidden
        // widget cannot hold the focus.
        sink->show();
    }
    // A hidden window remembers this as the focus to give when it becomes active.
    if (!window.focusWidget()) sink->setFocus(Qt::OtherFocusReason);
    return sink;
}

ZarnUnifiedTitlebarMetrics zarnMeasureTitlebarMetrics(const QWidget& window, double fullscreenLeading, double gap) {
    // The window manager draws the buttons outside the content: the branch without buttons.
    ZarnUnifiedTitlebarMetrics metrics = ZarnUnifiedTitlebarMetrics::calculate(
        0, 0, 0, true, fullscreenLeading, gap, ZarnUnifiedTitlebarMetrics::sidebarTrafficLightVerticalGap);
    // The arguments above say nothing of the window, so its real state is filled in here.
    metrics.isFullScreen = window.isFullScreen();
    return metrics;
}

QSize zarnApplyDesktopMinimumSize(QWidget& window, double preferredMinWidth, double preferredMinHeight,
                                  bool expandCurrentFrameIfSmaller) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const auto size = ZarnDesktopWindowSizing::resolveMinimumSize(preferredMinWidth, preferredMinHeight,
                                                                  visible.width(), visible.height());
    const QSize minimum(int(std::lround(size.width)), int(std::lround(size.height)));
    window.setMinimumSize(minimum);
    if (expandCurrentFrameIfSmaller && (window.width() < minimum.width() || window.height() < minimum.height())) {
        window.resize(window.size().expandedTo(minimum));
    }
    return minimum;
}

void zarnUnifiedTitlebarWindow(QWidget& root, ZarnUnifiedTitlebarMode mode, double fullscreenLeading,
                               double trafficLightGap) {
    ZarnTitlebarMetricsStore* store = nullptr;
    for (QObject* child : root.children()) {
        if ((store = dynamic_cast<ZarnTitlebarMetricsStore*>(child))) break;
    }
    // The store comes first, since the observer keeps a reference to it.
    if (!store) store = new ZarnTitlebarMetricsStore(root);
    TitlebarObserver* observer = nullptr;
    for (QObject* child : root.children()) {
        if ((observer = dynamic_cast<TitlebarObserver*>(child))) break;
    }
    if (!observer) observer = new TitlebarObserver(root, *store);
    // configure measures at once, so the metrics are published before this returns.
    observer->configure(mode, fullscreenLeading, trafficLightGap);
}

ZarnUnifiedTitlebarMetrics zarnTitlebarMetrics(const QWidget& widget) {
    // The search begins at the widget itself, so a root reads its own store.
    const ZarnTitlebarMetricsStore* store = ZarnTitlebarMetricsStore::find(widget);
    return store ? store->metrics() : ZarnUnifiedTitlebarMetrics::environmentDefault();
}
