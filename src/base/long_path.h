// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share\...") in which
// the system takes paths longer than MAX_PATH. Only the system calls see it;
// logs and messages show the path as the user gave it.
#pragma once

#include <string>
#include <string_view>

// The system does not normalise an extended-length path, so this does the part
// of it that a path joined from listed names needs: "/" becomes "\", "."
// components go, ".." removes the name before it (never the drive or share),
// and trailing separators go. Names are kept exactly: a name that a listing
// returned ("notes.", "name ") must reach that very entry. The system's reading
// of trailing dots and spaces belongs to the path the user gave
// (path_as_system_reads), before anything is joined to it. Paths already in
// the device or verbatim form, and relative paths, are returned unchanged.
std::u16string extended_length_path(std::u16string_view path);
