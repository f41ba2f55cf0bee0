/*
 * Turns SIGTERM and SIGINT into a call of `onSignal` from the Qt event loop. The signal handler
 * writes a byte to a pipe, and a notifier on its read end wakes the loop. Until `launched()` is
 * called, a signal goes straight to ZarnAtomicFile instead.
 */
#include "SorvikApp/Controllers/SorvikTerminationSignals.hpp"

#include <QSocketNotifier>

#include <atomic>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "Platform/Files/ZarnAtomicFile.hpp"

namespace {

int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};
std::atomic<bool> loopAnswers{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

void onTerminationSignal(int signalNumber) {
    if (!loopAnswers.load(std::memory_order_relaxed)) {
        ZarnAtomicFile::removeHeldTemporaryFilesAndEndBy(signalNumber);
        return;
    }
    const char byte = 1;
    // `write` is async-signal-safe. A full pipe loses the byte harmlessly, since those waiting
    // already wake the loop.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

SorvikTerminationSignals::SorvikTerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // With a pipe already open, or none to be had, `notifier_` stays null and the destructor
    // leaves handlers and pipe alone.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Empties the pipe, so three signals waiting together give one call.
        while (::read(signalPipe[0], buffer, sizeof(buffer)) > 0) {
        }
        if (onSignal_) onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
}

void SorvikTerminationSignals::launched() noexcept { loopAnswers.store(true, std::memory_order_relaxed); }

SorvikTerminationSignals::~SorvikTerminationSignals() {
    if (!notifier_) return;
    // Handlers go back before the pipe closes, or a late signal could write to a reused
    // descriptor.
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
