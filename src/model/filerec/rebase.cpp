#include "model/filerec/rebase.h"

#include "main/win_path.h"
#include "model/filerec/rec_strings.h"

Result<FileRec> rebase(const FileRec& rec, std::u16string_view root) {
    if (!is_path_record(rec.typ)) return rec;
    auto strings = decode_rec_strings(rec.data);
    if (!strings) return fail(strings.error());
    if (!is_valid_utf16(root)) return fail(Error::rebase());
    auto parent = parent_path(root);
    if (!parent || !is_valid_utf16(*parent)) return fail(Error::rebase());
    // A plain, case-sensitive prefix test: no separator is required after it,
    // and / and \ are not made equal.
    for (auto& text : *strings)
        if (text.starts_with(root)) text.replace(0, root.size(), *parent);
    return FileRec{rec.typ, rec.extra_data, encode_rec_strings(*strings)};
}

Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root) {
    std::vector<FileRec> out;
    out.reserve(recs.size());
    for (const auto& rec : recs) {
        auto r = rebase(rec, root);
        if (!r) return fail(r.error());
        out.push_back(std::move(*r));
    }
    return out;
}
