/*
 * Runs retry_operation with hooks that neither sleep nor show a box but append to a Trace. The
 * test operations mostly write to the same event list, so a single comparison checks the order of
 * attempts, pauses and prompts together. Answers queued before the run decide whether a prompt
 * starts another series or ends the operation. The value or error that comes back then tells which
 * call ended it.
 */
#include "base/retry.h"
#include "base/scheduled_wait.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Pauses, prompts and attempts in the order they happened.
struct Trace {
    std::vector<std::string> events;
    // Kept apart from events, so that a sequence can be compared without spelling out each
    // message.
    std::vector<std::string> prompt_texts;
    std::deque<MessageBoxAnswer> answers;  // Cancel once they run out

    // Both hooks hold this Trace by address, so it must stay alive and in place for as long as
    // they are used.
    RetryHooks hooks() {
        return {
            .pause = [this](std::uint32_t ms) { events.push_back("pause " + std::to_string(ms)); },
            .prompt =
                [this](const std::string& text) {
                    events.push_back("prompt");
                    prompt_texts.push_back(text);
                    // Calling front() on an empty deque is undefined, and the Cancel given instead
                    // ends a run that would otherwise keep asking.
                    if (answers.empty()) return MessageBoxAnswer::Cancel;
                    MessageBoxAnswer a = answers.front();
                    answers.pop_front();
                    return a;
                },
        };
    }
};

// Fails with "failure N" on its Nth call until call `succeed_at`, which returns N.
auto failing_until(Trace& trace, int succeed_at) {
    // The count lives in the closure and runs on across series, while attempt restarts at 1. With
    // a limit of 2 and succeed_at 4, success comes at attempt 2 of the second series. The trace is
    // held by reference and must outlive the operation.
    return [&trace, succeed_at, calls = 0](std::uint32_t attempt) mutable -> Result<int> {
        ++calls;
        trace.events.push_back("attempt " + std::to_string(attempt));
        if (calls == succeed_at) return calls;
        return fail(Error::other("failure " + std::to_string(calls)));
    };
}

// The count of calls starts at 1 and rises, so it does not meet -1 and each call fails.
constexpr int NEVER = -1;

RetryStep step(std::uint32_t limit) { return {"doing it", limit, ""}; }

// The events of one series that fails throughout, without its prompt. A pause follows each attempt
// but the last: limit 3 gives attempt 1, pause 50, attempt 2, pause 200, attempt 3.
std::vector<std::string> series(std::uint32_t limit) {
    std::vector<std::string> out;
    for (std::uint32_t n = 1; n <= limit; ++n) {
        out.push_back("attempt " + std::to_string(n));
        if (n < limit) out.push_back("pause " + std::to_string(50 * n * n));
    }
    return out;
}

TEST(RetryOperation, SuccessAtOnceIsReturnedWithoutPauseOrPrompt) {
    Trace t;
    auto r = retry_operation(t.hooks(), step(11), "", failing_until(t, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1);
    EXPECT_EQ(t.events, (std::vector<std::string>{"attempt 1"}));
}

TEST(RetryOperation, SuccessAtAttemptFourFollowsThreeGrowingPauses) {
    Trace t;
    auto r = retry_operation(t.hooks(), step(11), "", failing_until(t, 4));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, 4);
    EXPECT_EQ(t.events, (std::vector<std::string>{"attempt 1", "pause 50", "attempt 2", "pause 200", "attempt 3",
                                                  "pause 450", "attempt 4"}));
}

TEST(RetryOperation, AlwaysFailingAsksOnceAtTheLimitAndReturnsTheLastError) {
    struct Case {
        // The totals are 50 times the sum of the squares below the limit: for 5, 50 * (1 + 4 + 9 +
        // 16) = 1500; for 11, 50 * 385 = 19250.
        std::uint32_t limit;
        std::uint32_t total_pause_ms;
    } cases[] = {{5, 1500}, {11, 19250}, {16, 62000}};
    for (const auto& c : cases) {
        Trace t;
        auto r = retry_operation(t.hooks(), step(c.limit), "", failing_until(t, NEVER));
        auto expected = series(c.limit);
        expected.push_back("prompt");
        EXPECT_EQ(t.events, expected) << "limit " << c.limit;
        // As long as the shipped program waits them.
        std::uint32_t total = 0;
        for (std::uint32_t n = 1; n < c.limit; ++n) total += scheduled_wait_ms(retry_pause_ms(n));
        EXPECT_EQ(total, c.total_pause_ms);
        // With a single series the call count equals the attempt number, so the last error carries
        // the limit itself.
        const Error last = Error::other("failure " + std::to_string(c.limit));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), last);
        EXPECT_EQ(t.prompt_texts, std::vector<std::string>{format_retry_prompt("doing it", last)});
    }
}

TEST(RetryOperation, RetryStartsAFreshSeriesAtOnceAndCancelReturnsThatAttemptsError) {
    Trace t;
    // The first answer buys calls 6 to 10, numbered as attempts 1 to 5 again, hence "failure 10"
    // at the end. No pause stands between the prompt and the new attempt 1.
    t.answers = {MessageBoxAnswer::Retry, MessageBoxAnswer::Cancel};
    auto r = retry_operation(t.hooks(), step(5), "", failing_until(t, NEVER));
    auto expected = series(5);
    expected.push_back("prompt");
    auto second = series(5);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back("prompt");
    EXPECT_EQ(t.events, expected);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::other("failure 10"));
    ASSERT_EQ(t.prompt_texts.size(), 2u);
    EXPECT_EQ(t.prompt_texts[0], format_retry_prompt("doing it", Error::other("failure 5")));
    EXPECT_EQ(t.prompt_texts[1], format_retry_prompt("doing it", Error::other("failure 10")));
}

TEST(RetryOperation, SuccessAfterRetryReturnsTheValue) {
    Trace t;
    t.answers = {MessageBoxAnswer::Retry};
    auto r = retry_operation(t.hooks(), step(2), "", failing_until(t, 4));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 4);
    EXPECT_EQ(t.events, (std::vector<std::string>{"attempt 1", "pause 50", "attempt 2", "prompt", "attempt 1",
                                                  "pause 50", "attempt 2"}));
}

TEST(RetryOperation, AnyAnswerButRetryEndsIt) {
    for (MessageBoxAnswer a : {MessageBoxAnswer::None, MessageBoxAnswer::Ok, MessageBoxAnswer::Abort,
                               MessageBoxAnswer::TryAgain, MessageBoxAnswer::Cancel}) {
        Trace t;
        // The queued Retry would be used only by a second prompt, so a loop that wrongly went on
        // would show up as extra events.
        t.answers = {a, MessageBoxAnswer::Retry};
        auto r = retry_operation(t.hooks(), step(1), "", failing_until(t, NEVER));
        EXPECT_EQ(t.events, (std::vector<std::string>{"attempt 1", "prompt"})) << static_cast<int>(a);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::other("failure 1"));
    }
}

TEST(RetryOperation, VoidOperationsWork) {
    Trace t;
    int calls = 0;
    // This operation logs no attempts, so the one pause between its two calls is the whole trace.
    auto r = retry_operation(t.hooks(), step(11), "", [&](std::uint32_t) -> Result<void> {
        if (++calls < 2) return fail(Error::other("no"));
        return {};
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(t.events, (std::vector<std::string>{"pause 50"}));
}

// The give-up hook speaks just before the prompt, with that attempt's error;
// the before-wait hook runs before every pause and before the prompt, and
// never after a success.
TEST(RetryOperation, EventsComeBeforeEveryWaitAndTheGiveUpBeforeThePrompt) {
    Trace t;
    // Calls 1 to 3 fill the first series and call 5 is attempt 2 of the second. The give-up hook
    // therefore speaks once, with "failure 3", and nothing follows the success.
    t.answers = {MessageBoxAnswer::Retry};
    RetryEvents events{
        .give_up = [&](const Error& e) { t.events.push_back("give up: " + e.text()); },
        .before_wait = [&] { t.events.push_back("before wait"); },
    };
    auto r = retry_operation(t.hooks(), step(3), "", failing_until(t, 5), events);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 5);
    EXPECT_EQ(t.events, (std::vector<std::string>{
                            "attempt 1", "before wait", "pause 50", "attempt 2", "before wait", "pause 200",
                            "attempt 3", "give up: failure 3", "before wait", "prompt",
                            "attempt 1", "before wait", "pause 50", "attempt 2",
                        }));
}

TEST(RetryOperation, TheSubjectCompletesTheActionText) {
    Trace t;
    // The first string plus the subject makes the prompt's action, the third plus the subject
    // makes the attempt record. A limit of 1 brings the prompt after a single failure.
    const RetryStep renaming{"Renaming: ", 1, "Rename: "};
    auto r = retry_operation(t.hooks(), renaming, "\"a b\"", failing_until(t, NEVER));
    ASSERT_FALSE(r);
    EXPECT_EQ(t.prompt_texts,
              std::vector<std::string>{format_retry_prompt("Renaming: \"a b\"", Error::other("failure 1"))});
    EXPECT_EQ(attempt_record(renaming, "\"a b\"", 12), "Rename: \"a b\" (attempt 12)");
}

} // namespace
