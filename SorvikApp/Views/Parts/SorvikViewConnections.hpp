#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Platform/Observation/ZarnSignal.hpp"

// The view-model signals a widget listens to, disconnected when the widget goes: a view
// subscribes once, in its constructor, and holds one of these as a member.
class SorvikViewConnections {
public:
    SorvikViewConnections() = default;
    SorvikViewConnections(const SorvikViewConnections&) = delete;
    SorvikViewConnections& operator=(const SorvikViewConnections&) = delete;
    ~SorvikViewConnections() { clear(); }

    template <typename... Args, typename Slot>
    void connect(ZarnSignal<Args...>& signal, Slot&& slot) {
        const auto id = signal.connect(std::forward<Slot>(slot));
        disconnects_.emplace_back([&signal, id] { signal.disconnect(id); });
    }

    void clear() {
        for (auto& disconnect : disconnects_) disconnect();
        disconnects_.clear();
    }

private:
    std::vector<std::function<void()>> disconnects_;
};
