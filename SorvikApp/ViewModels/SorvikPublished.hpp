#pragma once

#include <functional>
#include <utility>

#include "Platform/Observation/ZarnSignal.hpp"

class SorvikStudioViewModel;

// One published property of the view model: its value and a signal that tells observers the
// new value after each change. Setting an equal value tells nobody. Only the view model writes
// it; the few properties the views may write are SorvikWritable.
template <typename T>
class SorvikPublished {
public:
    explicit SorvikPublished(T initial = T{}) : value_(std::move(initial)) {}
    SorvikPublished(const SorvikPublished&) = delete;
    SorvikPublished& operator=(const SorvikPublished&) = delete;

    const T& get() const noexcept { return value_; }
    const T& operator()() const noexcept { return value_; }

    // Emitted on the main thread after the value changed, with the new value.
    mutable ZarnSignal<T> changed;

protected:
    friend class SorvikStudioViewModel;

    // Answers whether the value changed.
    bool assign(T value) {
        if (value == value_) return false;
        value_ = std::move(value);
        changed.emit(value_);
        return true;
    }
    // Changes the value in place and always tells the observers.
    template <typename Change>
    void modify(Change&& change) {
        std::forward<Change>(change)(value_);
        changed.emit(value_);
    }

private:
    T value_;
};

// A published property the views may also set (loop flag, zoom, selection, inspector tab,
// silence overlay, sheet flags, active effect). A value the property refuses is ignored.
template <typename T>
class SorvikWritable : public SorvikPublished<T> {
public:
    using Accepts = std::function<bool(const T&)>;
    explicit SorvikWritable(T initial = T{}, Accepts accepts = {})
        : SorvikPublished<T>(std::move(initial)), accepts_(std::move(accepts)) {}

    void set(T value) {
        if (accepts_ && !accepts_(value)) return;
        this->assign(std::move(value));
    }

private:
    Accepts accepts_;
};
