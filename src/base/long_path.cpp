/*
 * Rebuilds a parsed path as an extended-length prefix plus the names left after a purely textual
 * pass over its components.
 */
#include "base/long_path.h"

#include <vector>

#include "base/win_path.h"

std::u16string extended_length_path(std::u16string_view path) {
    ParsedPath p = parse_path(path);
    std::u16string out;
    switch (p.prefix_kind) {
    case PrefixKind::Disk:
        // "C:notes" depends on the drive's current directory, which the extended form cannot
        // express.
        if (!p.has_root) return std::u16string(path);
        out = u"\\\\?\\";
        out += p.prefix;
        break;
    case PrefixKind::Unc:
        // "\\server\share" -> "\\?\UNC\server\share"; either separator may
        // sit between server and share.
        out = u"\\\\?\\UNC\\";
        for (char16_t c : p.prefix.substr(2)) out += c == u'/' ? u'\\' : c;
        break;
    default:
        return std::u16string(path);
    }
    std::vector<std::u16string_view> names;
    for (const PathComponent& c : p.components) {
        if (c.kind == PathComponent::ParentDir) {
            // In "C:\a\..\..\b" the second ".." finds the list empty and is dropped, giving
            // "\\?\C:\b".
            if (!names.empty()) names.pop_back();
        } else if (c.kind == PathComponent::Normal) {
            names.push_back(c.text);
        }
    }
    // Written even when no names remain: "C:\" must stay the root directory.
    out += u'\\';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += u'\\';
        out += names[i];
    }
    return out;
}
