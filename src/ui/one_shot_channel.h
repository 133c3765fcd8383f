// A channel that carries at most one value from one thread to another.
// The receiver learns when the sender is gone without sending, so a thread
// that dies early cannot leave its starter waiting for ever.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;

namespace one_shot_detail {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};

} // namespace one_shot_detail

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel() {
    auto state = std::make_shared<one_shot_detail::State<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

template <class T>
class OneShotSender {
public:
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&& o) noexcept {
        close();
        state_ = std::move(o.state_);
        return *this;
    }
    ~OneShotSender() { close(); }

    // False when the value cannot arrive: sent before, or nobody receives any more.
    bool send(T value) {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone || state_->value) return false;
        state_->value = std::move(value);
        state_->changed.notify_all();
        return true;
    }

    // Tells the receiver that no value will come (unless one came already).
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
            state_->changed.notify_all();
        }
        state_.reset();
    }

private:
    friend std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel<T>();
    explicit OneShotSender(std::shared_ptr<one_shot_detail::State<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<one_shot_detail::State<T>> state_;
};

template <class T>
class OneShotReceiver {
public:
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&& o) noexcept {
        close();
        state_ = std::move(o.state_);
        return *this;
    }
    ~OneShotReceiver() { close(); }

    // Blocks until the value arrives or the sender is gone without one.
    std::optional<T> receive() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->value || state_->sender_gone; });
        std::optional<T> out = std::move(state_->value);
        state_->value.reset();
        state_->receiver_gone = true;
        return out;
    }

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
        }
        state_.reset();
    }

private:
    friend std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel<T>();
    explicit OneShotReceiver(std::shared_ptr<one_shot_detail::State<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<one_shot_detail::State<T>> state_;
};
