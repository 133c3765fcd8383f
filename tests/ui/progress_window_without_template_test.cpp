// A program whose resources lack the dialog template: the window thread
// ends without a window, and the starter must hear of it instead of waiting.
#include <gtest/gtest.h>

#include "ui/progress_window.h"

namespace {

TEST(ProgressWindowWithoutTemplate, StartReportsThatNoWindowHandleCame) {
    for (bool hidden : {false, true}) {
        auto id = start_progress_window(hidden);
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error(), Error::other("Could not receive GUI window handle"));
    }
}

} // namespace
