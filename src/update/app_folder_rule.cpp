/*
 * Decides by comparing paths name by name whether a folder may be the application's. comparable
 * turns each spelling into an upper-case prefix and a list of names, and holds compares two such
 * values. may_be_application_folder applies this to the protected folders, trees and profile
 * parents. path_of_object_name turns object names into paths, and comparable_path writes the
 * compared form out as text.
 */
#include "update/app_folder_rule.h"

#include <algorithm>

#include "base/long_path.h"
#include "base/win_path.h"

namespace {

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }
bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::u16string upper(std::u16string_view s) { return upper_case_as_system(s); }

// "\\.\C:\x" and "\\.\UNC\server\share\x" name what "C:\x" and
// "\\server\share\x" name, and the system reads them the same way.
std::u16string device_form_as_plain(std::u16string_view path) {
    if (parse_path(path).prefix_kind != PrefixKind::Device) return std::u16string(path);
    // Skips the four characters of "\\.\"; a device path that fits neither form below is returned
    // unchanged.
    std::u16string_view rest = path.substr(4);
    if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == u':') return std::u16string(rest);
    if (rest.size() >= 4 && upper(rest.substr(0, 3)) == u"UNC" && is_sep(rest[3]))
        return u"\\\\" + std::u16string(rest.substr(4));
    return std::u16string(path);
}

struct Comparable {
    std::u16string prefix;
    std::vector<std::u16string> names;
};

Comparable comparable(std::u16string_view path) {
    // Names as the system reads them ("C:\\Windows." is C:\\Windows), then the long form.
    std::u16string full = extended_length_path(path_as_system_reads(device_form_as_plain(path)));
    ParsedPath p = parse_path(full);
    Comparable out{upper(p.prefix), {}};
    for (const PathComponent& c : p.components)
        if (c.kind != PathComponent::CurDir) out.names.push_back(upper(c.text));
    // "\\?\GLOBALROOT\Device\HarddiskVolume3" is a volume's root, as "C:\" is.
    if (out.prefix == u"\\\\?\\GLOBALROOT" && out.names.size() >= 2 && out.names[0] == u"DEVICE") {
        // "\\?\GLOBALROOT\Device\HarddiskVolume3\App" ends with the volume in its prefix and APP
        // as its only name, so the bare volume has no names left.
        out.prefix += u"\\DEVICE\\" + out.names[1];
        out.names.erase(out.names.begin(), out.names.begin() + 2);
    }
    return out;
}

// `folder` is `inner` or one of the folders that hold it.
bool holds(const Comparable& folder, const Comparable& inner) {
    // The size test must come first, as std::equal reads as many names from inner as folder has.
    // Whole names are compared: "C:\App" holds "C:\App\bin" but not "C:\Apple".
    return folder.prefix == inner.prefix && folder.names.size() <= inner.names.size() &&
           std::equal(folder.names.begin(), folder.names.end(), inner.names.begin());
}

bool holds_any(const Comparable& app, const std::vector<std::u16string>& folders) {
    for (const std::u16string& s : folders)
        if (is_absolute_path(s) && holds(app, comparable(s))) return true;
    return false;
}

} // namespace

bool may_be_application_folder(std::u16string_view folder, const ProtectedFolders& protected_folders) {
    Comparable app = comparable(folder);
    // No names means the root of a volume or share, which is refused.
    if (app.names.empty()) return false;
    // Refuses the protected folder itself and whatever lies above it; a folder inside one of the
    // plain folders, such as "C:\Program Files\App", passes here.
    if (holds_any(app, protected_folders.folders) || holds_any(app, protected_folders.protected_trees)) return false;
    // For trees the opposite direction is refused too: with "C:\Windows" as a tree,
    // "C:\Windows\Temp\App" is turned down.
    for (const std::u16string& s : protected_folders.protected_trees)
        if (is_absolute_path(s) && holds(comparable(s), app)) return false;
    for (const std::u16string& s : protected_folders.profile_parents) {
        if (!is_absolute_path(s)) continue;
        Comparable parent = comparable(s);
        if (holds(app, parent)) return false;
        // Only direct children are refused: with the parent "C:\Users" (one name), "C:\Users\x"
        // has two names and is refused, while "C:\Users\x\App" has three and passes.
        if (app.names.size() == parent.names.size() + 1 && holds(parent, app)) return false;
    }
    return true;
}

std::u16string comparable_path(std::u16string_view path) {
    Comparable c = comparable(path);
    std::u16string out = c.prefix;
    for (const std::u16string& name : c.names) out += u'\\' + name;
    // A root keeps its closing backslash, since no name follows the prefix to supply one.
    if (c.names.empty()) out += u'\\';
    return out;
}

std::u16string path_of_object_name(std::u16string_view name) {
    struct Form {
        std::u16string_view object, path;
    };
    // The first match wins, so the lone backslash, which begins the other forms too, must stay
    // last. "\Device\Mup\server\share" becomes "\\?\UNC\server\share";
    // "\Device\HarddiskVolume3\App" falls to the last form and becomes
    // "\\?\GLOBALROOT\Device\HarddiskVolume3\App".
    static constexpr Form FORMS[] = {
        {u"\\??\\", u"\\\\?\\"},
        {u"\\DosDevices\\", u"\\\\?\\"},
        {u"\\Device\\Mup\\", u"\\\\?\\UNC\\"},
        {u"\\", u"\\\\?\\GLOBALROOT\\"},
    };
    for (const Form& f : FORMS)
        if (name.size() >= f.object.size() && upper(name.substr(0, f.object.size())) == upper(f.object))
            return std::u16string(f.path) += name.substr(f.object.size());
    return std::u16string(name);
}
