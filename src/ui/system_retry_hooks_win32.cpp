/*
 * Builds retry hooks that sleep for the milliseconds as given and prompt without a log, with the
 * attendance found anew at each prompt.
 */
#include "ui/system_retry_hooks.h"

#include <windows.h>

#include "ui/message_box.h"

RetryHooks system_retry_hooks() {
    return {
        .pause = [](std::uint32_t ms) { Sleep(ms); },
        .prompt = [](const std::string& text) { return show_message_box(text, MESSAGE_BOX_CAPTION, true); },
    };
}
