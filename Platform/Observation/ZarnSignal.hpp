#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A change signal of one observable property. Slots run on the emitting
// thread in connection order, never under the signal's lock, so a slot may
// connect, disconnect or emit again.
template <typename... Args>
class ZarnSignal {
public:
    using Slot = std::function<void(const Args&...)>;
    using ConnectionId = std::uint64_t;

    ZarnSignal() = default;
    // Connections belong to one signal object; a copy starts with none.
    ZarnSignal(const ZarnSignal&) : ZarnSignal() {}
    ZarnSignal& operator=(const ZarnSignal&) { return *this; }

    // Ids are never 0.
    ConnectionId connect(Slot slot) {
        std::lock_guard lock(mutex_);
        const ConnectionId id = nextId_++;
        connections_.push_back(std::make_shared<Connection>(Connection{id, std::move(slot), true}));
        return id;
    }

    // The slot is not called by any emit that starts afterwards, nor by the
    // rest of an emit on this thread that is running now.
    void disconnect(ConnectionId id) {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(connections_.begin(), connections_.end(),
                                        [id](const auto& connection) { return connection->id == id; });
        if (found == connections_.end()) return;
        (*found)->connected = false;
        connections_.erase(found);
    }

    void disconnectAll() {
        std::lock_guard lock(mutex_);
        for (const auto& connection : connections_) connection->connected = false;
        connections_.clear();
    }

    void emit(const Args&... args) const {
        std::vector<std::shared_ptr<Connection>> current;
        {
            std::lock_guard lock(mutex_);
            current = connections_;
        }
        for (const auto& connection : current) {
            {
                std::lock_guard lock(mutex_);
                if (!connection->connected) continue;
            }
            connection->slot(args...);
        }
    }

    std::size_t connectionCount() const {
        std::lock_guard lock(mutex_);
        return connections_.size();
    }

private:
    struct Connection {
        ConnectionId id;
        Slot slot;
        bool connected; // guarded by mutex_
    };

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
    ConnectionId nextId_ = 1;
};
