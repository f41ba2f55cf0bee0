#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGINT end the program like its Quit item: the handler only writes a byte to a
// pipe; the event loop reads it and runs `onSignal` (the orderly termination), never inside
// the handler. One instance per process.
//
// Until the studio has launched (`launched()`), a signal ends the program at once instead, the
// held temporary files removed and the same signal raised again: nothing reads the pipe before
// the loop runs, and a start can hang in a read the studio does not own (a FIFO where a library
// reads its configuration), so the signal would wait for ever. The project's lock goes with the
// process, so a later launch is never refused for it.
class SorvikTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit SorvikTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~SorvikTerminationSignals() override;
    bool isInstalled() const { return notifier_ != nullptr; }

    // The studio's launch is done (its window is up): from now on the event loop answers.
    static void launched() noexcept;

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};
