// Deleting the old installation that the collection holds, its second phase:
// every file marked, then every handle closed (which deletes the files), then
// the emptied top-level folders removed.
#pragma once

#include "update/old_installation.h"
#include "update/update_context.h"

// Marks every handle, closes every handle, then removes the top-level folders.
// No file is marked while the marking waits (a pause, the prompt): the marks
// set so far are cleared before it waits and set again by its next attempt,
// so a program ended meanwhile (Task Manager, logging off), whose handles the
// system then closes, deletes nothing; a mark that fails for good leaves the
// old installation whole.
Result<void> delete_old_installation(const UpdateContext& context, OldInstallation old);
