#include "base/messages.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureReport, NamesTheLogFileLastWithoutLineBreak) {
    EXPECT_EQ(failure_report_text("C:\\Temp\\quorvane-updater-1555406814.log"),
              "Failed to install Quorvane update.\n\n"
              "Updates may fail due to anti-virus software and/or runaway processes. Please try restarting "
              "your machine before attempting to update again.\n\n"
              "If update fails repeatedly, please attach the following log file to a new issue on GitHub:\n\n"
              "C:\\Temp\\quorvane-updater-1555406814.log");
}

TEST(RetryPrompt, SetsActionAndMultiLineErrorBetweenBlankLines) {
    Error e = Error::other("Failed to create file handle: Access denied.\r\n");
    EXPECT_EQ(format_retry_prompt("Opening file handle: C:\\a", e),
              "There was an error while Opening file handle: C:\\a:\n\n"
              "Failed to create file handle: Access denied.\r\n\n\n"
              "Please verify there are no Quorvane processes still executing.");
}

} // namespace
