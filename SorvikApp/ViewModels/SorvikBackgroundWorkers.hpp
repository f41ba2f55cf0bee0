#pragma once

#include <functional>

// Where the studio's heavy work runs: decoding, waveform pyramids, silence scans, renders and
// exports. Work of user-initiated priority starts before queued utility work (the loudness
// analysis). Work never touches the view model; its results go back through the main executor.
// The application uses SorvikWorkerPool; tests run the queued work by hand.
class SorvikBackgroundWorkers {
public:
    enum class Priority { userInitiated, utility };
    using Work = std::function<void()>;

    virtual ~SorvikBackgroundWorkers() = default;
    // Callable from any thread.
    virtual void submit(Priority priority, Work work) = 0;
};
