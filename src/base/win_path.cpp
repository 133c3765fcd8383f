/*
 * Splits a path into prefix, root and names, and answers the other path questions from that split.
 * parse_path lets parse_prefix claim the drive, share or device part, then cuts the rest at
 * separators and records where each name ends; the parent, the rewritten path and the comparison
 * work from those offsets. The parsed views point into the caller's text, which must outlive them.
 * A ".." stays a component and is not resolved against the name before it. Upper-casing is a
 * separate table that same_path does not use for names.
 */
#include "base/win_path.h"

namespace {

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }
bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

// Length of the next name: up to a separator (verbatim paths split on "\" only).
std::size_t name_end(std::u16string_view p, std::size_t from, bool verbatim) {
    while (from < p.size() && !(verbatim ? p[from] == u'\\' : is_sep(p[from]))) ++from;
    return from;
}

void parse_prefix(std::u16string_view p, ParsedPath& out) {
    auto set = [&](PrefixKind kind, std::size_t len) {
        out.prefix_kind = kind;
        out.prefix = p.substr(0, len);
        out.root_end = len;
    };
    if (p.size() >= 2 && is_letter(p[0]) && p[1] == u':') return set(PrefixKind::Disk, 2);
    // Everything below needs two leading separators; a single one is left for parse_path to take
    // as the root.
    if (p.size() < 2 || !is_sep(p[0]) || !is_sep(p[1])) return;

    // Tested before the share form, which would otherwise take "?" for a server name. Only
    // backslashes count here, as in the rest of a verbatim path.
    if (p.size() >= 4 && p[0] == u'\\' && p[1] == u'\\' && p[2] == u'?' && p[3] == u'\\') {
        std::u16string_view rest = p.substr(4);
        if (rest.size() >= 4 && rest.substr(0, 3) == u"UNC" && rest[3] == u'\\') {
            // The server starts at 8, just past "\\?\UNC\". If the text ends with the server, the
            // prefix ends there too.
            std::size_t server_end = name_end(p, 8, true);
            std::size_t share_end = server_end < p.size() ? name_end(p, server_end + 1, true) : server_end;
            return set(PrefixKind::VerbatimUnc, share_end);
        }
        if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == u':') return set(PrefixKind::VerbatimDisk, 6);
        return set(PrefixKind::Verbatim, name_end(p, 4, true));
    }
    if (p.size() >= 4 && p[2] == u'.' && is_sep(p[3])) return set(PrefixKind::Device, name_end(p, 4, false));

    // \\server\share with both names non-empty; otherwise a plain rooted path.
    std::size_t server_end = name_end(p, 2, false);
    // "\\srv" and "\\srv\" leave here or two lines down with no prefix, so parse_path takes the
    // first separator as the root and skips the empty name after it.
    if (server_end == 2 || server_end >= p.size()) return;
    std::size_t share_end = name_end(p, server_end + 1, false);
    if (share_end == server_end + 1) return;
    set(PrefixKind::Unc, share_end);
}

bool is_verbatim(PrefixKind k) {
    return k == PrefixKind::Verbatim || k == PrefixKind::VerbatimUnc || k == PrefixKind::VerbatimDisk;
}

} // namespace

ParsedPath parse_path(std::u16string_view p) {
    ParsedPath out;
    parse_prefix(p, out);
    bool verbatim = is_verbatim(out.prefix_kind);
    std::size_t i = out.root_end;
    if (i < p.size() && (verbatim ? p[i] == u'\\' : is_sep(p[i]))) {
        out.has_root = true;
        // For "C:\a\b" the prefix ends at 2 and the root at 3; for "C:a" both stay at 2 and
        // has_root stays false.
        out.root_end = ++i;
    }
    // UNC, device and verbatim prefixes are rooted by themselves.
    if (out.prefix_kind != PrefixKind::None && out.prefix_kind != PrefixKind::Disk) out.has_root = true;
    bool first = true;
    while (i < p.size()) {
        std::size_t end = name_end(p, i, verbatim);
        std::u16string_view name = p.substr(i, end - i);
        if (name == u"..") {
            out.components.push_back({PathComponent::ParentDir, name, end});
        } else if (name == u".") {
            // Only a leading "." of a relative path means anything.
            if (first && out.prefix_kind == PrefixKind::None && !out.has_root)
                out.components.push_back({PathComponent::CurDir, name, end});
        } else if (!name.empty()) {
            out.components.push_back({PathComponent::Normal, name, end});
        }
        // A doubled separator gives an empty name and leaves this flag alone; a "." clears it even
        // when it was dropped, so ".\.\a" keeps just one CurDir.
        if (!name.empty()) first = false;
        i = end < p.size() ? end + 1 : end;
    }
    return out;
}

bool is_absolute_path(std::u16string_view path) {
    ParsedPath p = parse_path(path);
    switch (p.prefix_kind) {
    case PrefixKind::None: return false;
    case PrefixKind::Disk: return p.has_root;
    default: return true;
    }
}

std::optional<std::u16string> parent_path(std::u16string_view path) {
    ParsedPath p = parse_path(path);
    if (p.components.empty()) return std::nullopt;
    // "C:\Upd\x" is cut at 6, the end of "Upd", which leaves out the separator. With a single
    // component the cut is at root_end, so a lone "x" has an empty parent, not nullopt.
    std::size_t end = p.components.size() >= 2 ? p.components[p.components.size() - 2].end : p.root_end;
    return std::u16string(path.substr(0, end));
}

std::optional<std::u16string> file_name(std::u16string_view path) {
    ParsedPath p = parse_path(path);
    if (p.components.empty() || p.components.back().kind != PathComponent::Normal) return std::nullopt;
    return std::u16string(p.components.back().text);
}

namespace {

bool same_prefix(const ParsedPath& a, const ParsedPath& b) {
    if (a.prefix_kind != b.prefix_kind || a.prefix.size() != b.prefix.size()) return false;
    // Index of the drive letter, the one unit compared without case: 0 in "C:", 4 in "\\?\C:".
    // With npos no index matches, so server and share names must agree in case.
    std::size_t letter = a.prefix_kind == PrefixKind::Disk ? 0
                         : a.prefix_kind == PrefixKind::VerbatimDisk ? 4
                                                                     : std::u16string_view::npos;
    for (std::size_t i = 0; i < a.prefix.size(); ++i) {
        char16_t x = a.prefix[i], y = b.prefix[i];
        if (i == letter) {
            x = upper(x);
            y = upper(y);
        } else if (is_sep(x) && is_sep(y)) {
            continue;
        }
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::u16string_view name_as_system_reads(std::u16string_view name, bool last) {
    // Keeps "." and ".." whole, and an empty name too, before the trimming below could eat them.
    if (name.find_first_not_of(u'.') == std::u16string_view::npos) return name;
    if (last) {
        std::size_t end = name.find_last_not_of(u". ");
        // A last name of nothing but spaces, or of spaces and dots, comes out empty.
        return name.substr(0, end == std::u16string_view::npos ? 0 : end + 1);
    }
    if (name.ends_with(u'.')) name.remove_suffix(1);
    return name;
}

namespace {

std::u16string_view component_as_read(std::u16string_view path, const ParsedPath& p, std::size_t i) {
    const PathComponent& c = p.components[i];
    if (c.kind != PathComponent::Normal || is_verbatim(p.prefix_kind)) return c.text;
    // A name counts as last only if it reaches the end of the text: in "C:\App. \" the separator
    // follows, so the space stays.
    return name_as_system_reads(c.text, c.end == path.size());
}

} // namespace

std::u16string path_as_system_reads(std::u16string_view path) {
    ParsedPath p = parse_path(path);
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < p.components.size(); ++i) {
        const PathComponent& c = p.components[i];
        std::size_t start = c.end - c.text.size();
        // Copies the gap before the name from the original, so doubled separators and dropped "."
        // parts survive. "C:\App.\x." gives "C:\" and "App", then "\" and "x".
        out += path.substr(copied, start - copied);
        out += component_as_read(path, p, i);
        copied = c.end;
    }
    out += path.substr(copied);
    return out;
}

bool same_path(std::u16string_view a, std::u16string_view b) {
    ParsedPath pa = parse_path(a), pb = parse_path(b);
    // Separators are not compared, so "C:\a\\b", "c:/a/b" and "C:\a\b\" are all the same path,
    // while "C:\A" and "C:\a" differ.
    if (!same_prefix(pa, pb) || pa.has_root != pb.has_root || pa.components.size() != pb.components.size())
        return false;
    for (std::size_t i = 0; i < pa.components.size(); ++i)
        if (pa.components[i].kind != pb.components[i].kind ||
            component_as_read(a, pa, i) != component_as_read(b, pb, i))
            return false;
    return true;
}

std::u16string join_path(std::u16string_view folder, std::u16string_view name) {
    std::u16string out(folder);
    // An empty folder gives the bare name. "C:" gets a separator as well, so joining "x" gives the
    // rooted "C:\x", not "C:x".
    if (!out.empty() && !is_sep(out.back())) out += u'\\';
    out += name;
    return out;
}

namespace {

// The system compares names through its upper-case table. This is that
// table's part for the Latin, Greek and Cyrillic letters and the full-width
// Latin ones; a letter of another script compares as it is.
char16_t upper_unit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
    // U+00F7 is the division sign, not a letter, and U+00FF has its capital outside this block.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // Capitals are even here and the small letter follows, so clearing the low bit maps U+0101 to
    // U+0100. In the next ranges capitals are odd: U+013A becomes U+0139.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~char16_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 0x20;
    // The final sigma shares its capital with U+03C3, so both forms compare equal.
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
        // Must come before the low bit is cleared: in this stretch capitals are odd, and U+04C1
        // would turn into U+04C0, a different letter.
        if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
        if (c == 0x4CF) return 0x4C0;
        return c & ~char16_t{1};
    }
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

} // namespace

std::u16string upper_case_as_system(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = upper_unit(c);
    return out;
}

bool same_name_in_any_case(std::u16string_view a, std::u16string_view b) {
    // Upper-casing replaces unit by unit and never changes the length, so names of different sizes
    // can be turned down first.
    return a.size() == b.size() && upper_case_as_system(a) == upper_case_as_system(b);
}
