/*
 * Compares whole user-facing texts character by character: the report of a failed update, the
 * report of one stopped by a running copy, and the retry question. Line breaks and punctuation
 * count as much as the words, so a change of wording has to be made here too.
 */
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

// An update that stopped at a running copy no one could be asked to close
// says why and that nothing was touched, then names the log file.
TEST(InUseReport, SaysWhyTheUpdateStoppedAndNamesTheLogFileLast) {
    // The reason goes in without a full stop; the report adds it.
    EXPECT_EQ(in_use_report_text("Quorvane.exe is running and no one could be asked to close it (unattended run)",
                                 "C:\\Temp\\quorvane-updater-1.log"),
              "Failed to install Quorvane update.\n\n"
              "Quorvane.exe is running and no one could be asked to close it (unattended run).\n\n"
              "The update stopped before anything was touched. Run it again once the application is closed.\n\n"
              "The log file:\n\n"
              "C:\\Temp\\quorvane-updater-1.log");
}

TEST(RetryPrompt, SetsActionAndMultiLineErrorBetweenBlankLines) {
    // The message ends in a line break of its own, which the prompt keeps: "\r\n" followed by the
    // blank line's "\n\n" gives the "\r\n\n\n" expected below.
    Error e = Error::other("Failed to create file handle: Access denied.\r\n");
    EXPECT_EQ(format_retry_prompt("Opening file handle: C:\\a", e),
              "There was an error while Opening file handle: C:\\a:\n\n"
              "Failed to create file handle: Access denied.\r\n\n\n"
              "Please verify there are no Quorvane processes still executing.");
}

} // namespace
