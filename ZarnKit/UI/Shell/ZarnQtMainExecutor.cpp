/*
 * Runs work on the event loop of a context object, by default the application. Timers are set up
 * through post(), so they are created on the context's thread whichever thread asks. The caller's
 * handle also travels with the work and is checked both before the timer starts and when it fires.
 */
#include "ZarnKit/UI/Shell/ZarnQtMainExecutor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace {

// Rounded up: a timer may be late, never early (debounces rely on it).
std::chrono::milliseconds timerInterval(ZarnMainExecutor::Duration duration) {
    // 1.2 ms becomes 2 ms, and a negative duration becomes 0.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration);
    return milliseconds.count() < 0 ? std::chrono::milliseconds(0) : milliseconds;
}

} // namespace

// The default is looked up once, here: with no application object yet, the context stays null and
// post() drops its work.
ZarnQtMainExecutor::ZarnQtMainExecutor(QObject* context)
    : context_(context ? context : QCoreApplication::instance()) {}

// Queued even when called on the context's own thread, so the work never runs before post()
// returns.
void ZarnQtMainExecutor::post(Work work) {
    QObject* context = context_.data();
    if (!context || !work) return;
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

ZarnTimerHandle ZarnQtMainExecutor::postAfter(Duration delay, Work work) {
    auto handle = ZarnTimerHandle::make();
    QPointer<QObject> context = context_;
    const auto interval = timerInterval(delay);
    // The delay starts counting when the context's loop reaches this step, not at the call.
    post([context, handle, interval, work = std::move(work)]() mutable {
        if (!context || handle.isCancelled()) return;
        QTimer::singleShot(interval, Qt::PreciseTimer, context.data(), [handle, work = std::move(work)] {
            if (!handle.isCancelled()) work();
        });
    });
    return handle;
}

ZarnTimerHandle ZarnQtMainExecutor::scheduleRepeating(Duration interval, Work work) {
    auto handle = ZarnTimerHandle::make();
    QPointer<QObject> context = context_;
    // At least 1 ms, since a zero-interval QTimer fires on every pass of the event loop.
    const auto period = std::max(timerInterval(interval), std::chrono::milliseconds(1));
    post([context, handle, period, work = std::move(work)]() mutable {
        if (!context || handle.isCancelled()) return;
        auto* timer = new QTimer(context.data());
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(period);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, handle, work = std::move(work)] {
            if (handle.isCancelled()) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            work();
            // The work may have cancelled its own handle; checking now retires the timer without
            // waiting for another tick. deleteLater is needed because the timer is still emitting
            // the signal that runs this lambda.
            if (handle.isCancelled()) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    });
    return handle;
}

std::shared_ptr<ZarnQtMainExecutor> ZarnQtMainExecutor::install() {
    auto executor = std::make_shared<ZarnQtMainExecutor>();
    ZarnMainExecutor::setShared(executor);
    return executor;
}
