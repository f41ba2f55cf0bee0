#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

// The text fragments of a streamed chat reply, in arrival order, with unbounded buffering. The
// request runs on a thread of its own from the start; stopping (cancel() or dropping the
// stream) cancels it at once.
class ZarnAIStream {
public:
    // What the request's thread does: hands fragments to `yield` until the reply ends; throws
    // the failure that ends it. It sees a stop through `stop`.
    using Producer = std::function<void(std::stop_token stop, const std::function<void(std::string)>& yield)>;

    explicit ZarnAIStream(Producer producer);
    ZarnAIStream(ZarnAIStream&&) noexcept = default;
    ZarnAIStream& operator=(ZarnAIStream&&) noexcept = default;
    // Cancels the request and waits for its thread.
    ~ZarnAIStream() = default;

    // Waits for the next fragment; nothing once the reply has ended normally or the consumer
    // cancelled; throws the failure that ended it.
    std::optional<std::string> next();
    // The consumer stops: nothing is yielded afterwards.
    void cancel();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> fragments;
        bool finished = false;
        bool cancelled = false;
        std::exception_ptr failure;
    };

    std::shared_ptr<State> state_;
    std::jthread worker_;  // declared last: joined before the state goes
};
