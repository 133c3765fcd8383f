// The system's register of known folders, through its known-folder manager
// (COM, from ole32 and shell32 of the system folder; Windows).
#pragma once

#include <string>
#include <vector>

// The path of every registered folder that has one, per user and common
// (OneDrive, Saved Games, the per-user Program Files and the like). Empty when
// the manager cannot be asked.
std::vector<std::u16string> known_folder_manager_paths();

// Frees a buffer the shell gave (CoTaskMemFree); a null one is passed over.
void free_task_memory(void* memory);
