#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Platform/Audio/AudioDevice.hpp"

namespace sorvik::test {

// A sound library stuck in a read (a FIFO where it reads its configuration): the opener it
// hands out returns `device` only once the test lets it go, at the latest when this goes.
class StuckDeviceOpener {
public:
    explicit StuckDeviceOpener(std::shared_ptr<AudioDevice> device = nullptr) : state_(std::make_shared<State>()) {
        state_->device = std::move(device);
    }
    ~StuckDeviceOpener() { release(); }
    StuckDeviceOpener(const StuckDeviceOpener&) = delete;
    StuckDeviceOpener& operator=(const StuckDeviceOpener&) = delete;

    std::function<std::shared_ptr<AudioDevice>()> opener() const {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            state->released.wait(lock, [&] { return state->isReleased; });
            if (!state->device) throw std::runtime_error("let go without a device");
            return state->device;
        };
    }
    void release() {
        {
            std::lock_guard lock(state_->mutex);
            state_->isReleased = true;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool isReleased = false;
        std::shared_ptr<AudioDevice> device;
    };
    std::shared_ptr<State> state_;
};

} // namespace sorvik::test
