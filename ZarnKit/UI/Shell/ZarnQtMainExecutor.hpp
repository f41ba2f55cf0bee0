#pragma once

#include <QPointer>

#include "Platform/Executor/ZarnMainExecutor.hpp"

class QObject;

// The main executor of the desktop application: posted work and timers run on the GUI
// thread through the Qt event loop. `post` may be called from any thread; timers are
// created on the GUI thread, so they can be scheduled from workers too.
class ZarnQtMainExecutor : public ZarnMainExecutor {
public:
    // `context` (default: the application object) owns the timers; work stops with it.
    explicit ZarnQtMainExecutor(QObject* context = nullptr);

    void post(Work work) override;
    ZarnTimerHandle postAfter(Duration delay, Work work) override;
    ZarnTimerHandle scheduleRepeating(Duration interval, Work work) override;
    TimePoint now() const override { return Clock::now(); }

    // Sets a Qt executor as the process's shared one; call after QApplication exists.
    static std::shared_ptr<ZarnQtMainExecutor> install();

private:
    QPointer<QObject> context_;
};
