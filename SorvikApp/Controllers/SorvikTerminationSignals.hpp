#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGINT end the program like its Quit item: the handler only writes a byte to a
// pipe; the event loop reads it and runs `onSignal` (the orderly termination), never inside
// the handler. One instance per process.
class SorvikTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit SorvikTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~SorvikTerminationSignals() override;
    bool isInstalled() const { return notifier_ != nullptr; }

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};
