// The progress window: a modal dialog running on a thread of its own (Windows).
#pragma once

#include <cstdint>

#include "base/error.h"

// Starts the window thread (window hidden when `hidden`), releases its handle
// and blocks until the window exists. Returns the thread's identifier, or the
// error "Could not receive GUI window handle" when the thread ended first.
Result<std::uint32_t> start_progress_window(bool hidden);

// Posts WM_QUIT to the window thread; does not wait for it.
void close_progress_window(std::uint32_t thread_id);
