// The answer table: every system result to the answer the callers act on.
#include <gtest/gtest.h>

#include "base/message_box_answer.h"

namespace {

TEST(MessageBoxAnswer, EverySystemResultMapsByTheTable) {
    using A = MessageBoxAnswer;
    struct Case {
        int result;
        A answer;
    };
    const Case cases[] = {
        {1, A::Ok},      {2, A::Cancel}, {3, A::Abort},     {4, A::Retry},     {5, A::Ignore},  {6, A::Yes},
        {7, A::No},      {8, A::None},   {9, A::None},      {10, A::TryAgain}, {11, A::Continue},
        // A failed call (0), Wine without a display (-1) and unknown results give up.
        {0, A::None},    {-1, A::None},  {12, A::None},     {32000, A::None},  {-2147483647 - 1, A::None},
    };
    for (const Case& c : cases) EXPECT_EQ(message_box_answer_from_result(c.result), c.answer) << c.result;
}

} // namespace
