// The one retry mechanism: attempt n, a pause of 50·n² ms after each failure,
// and a Retry/Cancel prompt once a step has failed as often as its limit allows.
// Files held by scanners and runaway processes usually come free within seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/message_box_answer.h"
#include "base/messages.h"

struct RetryHooks {
    std::function<void(std::uint32_t milliseconds)> pause;
    // Shows the retry prompt's text and returns the user's answer.
    std::function<MessageBoxAnswer(const std::string& text)> prompt;
};

inline std::uint32_t retry_pause_ms(std::uint32_t attempt) { return 50 * attempt * attempt; }

// `op(attempt)` returns Result<T>; the first success is returned at once, and
// the last failure when the user answers anything but Retry.
template <class Op>
auto retry_operation(const RetryHooks& hooks, std::string_view action, std::uint32_t limit, Op&& op)
    -> decltype(op(std::uint32_t{1})) {
    std::uint32_t attempt = 0;
    for (;;) {
        ++attempt;
        auto result = op(attempt);
        if (result) return result;
        if (attempt >= limit) {
            if (hooks.prompt(format_retry_prompt(action, result.error())) != MessageBoxAnswer::Retry)
                return result;
            attempt = 0;
        }
        if (attempt > 0) hooks.pause(retry_pause_ms(attempt));
    }
}
