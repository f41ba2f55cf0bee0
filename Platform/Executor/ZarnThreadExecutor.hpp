#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Executor/ZarnWorkQueue.hpp"

// A real-time executor on a thread of its own (the command-line tool's main
// queue). Work runs on that thread in due order; the destructor stops the
// thread after the item running, dropping what is still queued. It must not be destroyed by its own work.
class ZarnThreadExecutor : public ZarnMainExecutor {
public:
    ZarnThreadExecutor();
    ~ZarnThreadExecutor() override;
    ZarnThreadExecutor(const ZarnThreadExecutor&) = delete;
    ZarnThreadExecutor& operator=(const ZarnThreadExecutor&) = delete;

    void post(Work work) override;
    ZarnTimerHandle postAfter(Duration delay, Work work) override;
    ZarnTimerHandle scheduleRepeating(Duration interval, Work work) override;
    TimePoint now() const override { return Clock::now(); }

    bool isExecutorThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    ZarnWorkQueue queue_;
    bool stopping_ = false;
    std::thread thread_;
};
