/*
 * Passes text from a producer thread to a consumer through a shared queue guarded by one mutex.
 * The worker appends fragments and finally marks the end; next() drains the queue before it
 * reports that end or failure.
 */
#include "ZarnKit/Cloud/ZarnAIStream.hpp"

ZarnAIStream::ZarnAIStream(Producer producer) : state_(std::make_shared<State>()) {
    // The thread captures the shared state, not this, so the stream can be moved while it runs.
    worker_ = std::jthread([state = state_, producer = std::move(producer)](std::stop_token stop) {
        std::exception_ptr failure;
        try {
            producer(stop, [&state](std::string fragment) {
                std::lock_guard lock(state->mutex);
                if (state->cancelled) return;
                state->fragments.push_back(std::move(fragment));
                state->changed.notify_all();
            });
        } catch (...) {
            // A failure the consumer's own stop caused ends the reply normally.
            if (!stop.stop_requested()) failure = std::current_exception();
        }
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->failure = failure;
        state->changed.notify_all();
    });
}

std::optional<std::string> ZarnAIStream::next() {
    // A moved-from stream has no state.
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->cancelled || !state_->fragments.empty() || state_->finished; });
    if (state_->cancelled) return std::nullopt;
    if (!state_->fragments.empty()) {
        std::string fragment = std::move(state_->fragments.front());
        state_->fragments.pop_front();
        return fragment;
    }
    // The failure stays stored, so a further call throws it again.
    if (state_->failure) std::rethrow_exception(state_->failure);
    return std::nullopt;
}

void ZarnAIStream::cancel() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        state_->fragments.clear();
        state_->changed.notify_all();
    }
    // Called after the mutex is released: stop callbacks run on this thread, and one that took the
    // mutex would deadlock.
    worker_.request_stop();
}
