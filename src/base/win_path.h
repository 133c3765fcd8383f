// Windows path rules on plain UTF-16 text: prefixes, roots and components,
// as the system reads them, without asking the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class PrefixKind {
    None,
    Disk,          // C:
    Unc,           // \\server\share
    Device,        // \\.\name
    Verbatim,      // \\?\name
    VerbatimUnc,   // \\?\UNC\server\share
    VerbatimDisk,  // \\?\C:
};

struct PathComponent {
    enum Kind { Normal, ParentDir, CurDir } kind;
    std::u16string_view text;
    std::size_t end;  // offset just past the component in the path's text
};

struct ParsedPath {
    PrefixKind prefix_kind = PrefixKind::None;
    std::u16string_view prefix;
    bool has_root = false;    // a separator right after the prefix (or at the start)
    std::size_t root_end = 0; // offset just past the prefix and root
    std::vector<PathComponent> components;
};

ParsedPath parse_path(std::u16string_view path);

// A prefix and a root: "C:\x", "\\server\share\x", "\\?\..." and "\\.\...";
// not "C:x", "\x" or "x".
bool is_absolute_path(std::u16string_view path);

// The path without its last component, as a beginning of its text; nullopt for
// a bare prefix or root and for an empty path. The parent of "C:\Upd" is "C:\".
std::optional<std::u16string> parent_path(std::u16string_view path);

// The last component when it is an ordinary name.
std::optional<std::u16string> file_name(std::u16string_view path);

// A name of a path as the system reads it outside the verbatim form: a name
// that ends in a dot loses that one dot ("App." is "App"), and the last name
// of a path that does not end in a separator loses every trailing dot and
// space ("Quorvane.exe. " is "Quorvane.exe"). Names made only of dots are
// kept as they are, and so is a space at the end of a folder's name.
std::u16string_view name_as_system_reads(std::u16string_view name, bool last);

// The path with every name as the system reads it (name_as_system_reads);
// separators and prefix as they are. A verbatim path is returned unchanged.
std::u16string path_as_system_reads(std::u16string_view path);

// Equal when prefix (drive letter case ignored), root and every name match,
// each name as the system reads it.
bool same_path(std::u16string_view a, std::u16string_view b);

// `folder` + "\" + `name`, without doubling a separator the folder ends with.
std::u16string join_path(std::u16string_view folder, std::u16string_view name);

// The text in upper case as the system compares names: its upper-case
// table's part for the Latin, Greek and Cyrillic letters and the full-width
// Latin ones; a letter of another script stays as it is.
std::u16string upper_case_as_system(std::u16string_view s);

// Whether two names are one to the system, in any letter case.
bool same_name_in_any_case(std::u16string_view a, std::u16string_view b);
