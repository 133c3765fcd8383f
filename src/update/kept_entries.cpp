/*
 * Two plain name tests that never ask the file system: the first compares letter case exactly, the
 * second folds ASCII capitals before it compares.
 */
#include "update/kept_entries.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "update/update_paths.h"

bool is_kept_top_level_name(std::u16string_view name) {
    return name == UPDATE_FOLDER_NAME || name.starts_with(u"unins") || name == TOOLS_FOLDER_NAME;
}

bool is_uninstaller_file_name(std::u16string_view name) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    constexpr std::u16string_view kinds[] = {u".dat", u".exe", u".msg"};
    // Five letters, three digits and a four-character ending make 12; this test also keeps the
    // indexes and substr(8) below in range.
    if (name.size() != 12) return false;
    std::u16string folded(name.size(), u' ');
    std::transform(name.begin(), name.end(), folded.begin(), lower);
    std::u16string_view n = folded;
    return n.starts_with(u"unins") && is_digit(n[5]) && is_digit(n[6]) && is_digit(n[7]) &&
           std::find(std::begin(kinds), std::end(kinds), n.substr(8)) != std::end(kinds);
}
