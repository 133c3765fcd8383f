// The one retry mechanism: attempt n, a pause of 50·n² ms after each failure,
// and a Retry/Cancel prompt once a step has failed as often as its limit allows.
// Files held by scanners and runaway processes usually come free within seconds.
// The steps that use it, with their texts and limits, are declared beside
// their code (process_steps.h, update_steps.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/message_box_answer.h"
#include "base/messages.h"

// The running program's pause and prompt (the tests' are scripted).
struct RetryHooks {
    std::function<void(std::uint32_t milliseconds)> pause;
    // Shows the retry prompt's text and returns the user's answer.
    std::function<MessageBoxAnswer(const std::string& text)> prompt;
};

// A step that is retried.
struct RetryStep {
    // Set into the prompt after "There was an error while "; the step's
    // subject (a path, a quoted name), if it has one, follows it.
    std::string_view action;
    // Failed attempts in a row before the user is asked.
    std::uint32_t attempt_limit;
    // Logged at the start of every attempt, followed by the subject and
    // " (attempt n)"; empty when the step logs nothing per attempt.
    std::string_view attempt_record;
};

// What a step does around its waits, besides the attempts themselves.
struct RetryEvents {
    // The limit is reached, the prompt comes next: the log can name what the
    // prompt does not. Given that attempt's error.
    std::function<void(const Error&)> give_up = {};
    // Before every pause and before the prompt: what must not stay in place
    // while the program sleeps or the user decides is undone here, and the
    // next attempt does it again.
    std::function<void()> before_wait = {};
    // An error that no wait can mend (a limit of the system): returned at
    // once, with no pause and no prompt.
    std::function<bool(const Error&)> is_final = {};
};

inline std::uint32_t retry_pause_ms(std::uint32_t attempt) { return 50 * attempt * attempt; }

// "<attempt record><subject> (attempt n)".
inline std::string attempt_record(const RetryStep& step, std::string_view subject, std::uint32_t attempt) {
    return std::string(step.attempt_record) + std::string(subject) + " (attempt " + std::to_string(attempt) + ")";
}

// `op(attempt)` returns Result<T>; the first success is returned at once, and
// the last failure when the user answers anything but Retry. `subject`
// completes the step's action text in the prompt.
template <class Op>
auto retry_operation(const RetryHooks& hooks, const RetryStep& step, std::string_view subject, Op&& op,
                     const RetryEvents& events = {}) -> decltype(op(std::uint32_t{1})) {
    const std::string action = std::string(step.action) + std::string(subject);
    std::uint32_t attempt = 0;
    for (;;) {
        ++attempt;
        auto result = op(attempt);
        if (result) return result;
        if (events.is_final && events.is_final(result.error())) return result;
        if (attempt >= step.attempt_limit) {
            if (events.give_up) events.give_up(result.error());
            if (events.before_wait) events.before_wait();
            if (hooks.prompt(format_retry_prompt(action, result.error())) != MessageBoxAnswer::Retry)
                return result;
            attempt = 0;
            continue;  // a fresh series, at once
        }
        if (events.before_wait) events.before_wait();
        hooks.pause(retry_pause_ms(attempt));
    }
}
