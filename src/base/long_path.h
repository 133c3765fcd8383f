// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share\...") in which
// the system takes paths longer than MAX_PATH. Only the system calls see it;
// logs and messages show the path as the user gave it.
#pragma once

#include <string>
#include <string_view>

// The system does not normalise an extended-length path, so this does what it
// would have done: "/" becomes "\", "." components go, ".." removes the name
// before it (never the drive or share), trailing separators go, and names lose
// the dots and spaces the system drops (name_as_system_reads). Paths already
// in the device or verbatim form, and relative paths, are returned unchanged.
std::u16string extended_length_path(std::u16string_view path);
