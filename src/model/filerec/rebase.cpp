#include "model/filerec/rebase.h"

#include <cstring>

#include "base/text.h"
#include "base/win_path.h"
#include "model/byte_io.h"
#include "model/filerec/rec_strings.h"

namespace {

std::vector<std::uint8_t> utf16le(std::u16string_view text) {
    std::vector<std::uint8_t> b(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) store_le16(&b[2 * i], text[i]);
    return b;
}

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

void append(std::vector<std::uint8_t>& out, const std::uint8_t* from, std::size_t n) {
    out.insert(out.end(), from, from + n);
}

} // namespace

Rebaser::Rebaser(std::u16string_view root) : root_(root), root_bytes_(utf16le(root)) {
    if (is_valid_utf16(root))
        if (auto parent = parent_path(root); parent && is_valid_utf16(*parent)) parent_bytes_ = utf16le(*parent);
}

Result<void> Rebaser::rebase(const FileRec& in, FileRec& out) const {
    out.typ = in.typ;
    out.extra_data = in.extra_data;
    out.data.clear();
    if (!is_path_record(in.typ)) {
        out.data.insert(out.data.end(), in.data.begin(), in.data.end());
        return {};
    }
    // The root must end where a path component ends: with plain prefix
    // matching, a root of C:\App\_ would turn C:\App\_data\x into
    // C:\Appdata\x, a path outside the application folder that the
    // uninstaller would then delete.
    const std::span<const std::uint8_t> data = in.data;
    auto matches = [&](std::size_t units_at, std::size_t count) {
        if (count < root_.size() || std::memcmp(data.data() + units_at, root_bytes_.data(), root_bytes_.size()) != 0)
            return false;
        if (count == root_.size() || root_.empty() || is_separator(root_.back())) return true;
        return is_separator(static_cast<char16_t>(load_le16(data.data() + units_at + root_bytes_.size())));
    };
    // Entries that do not begin with the root are copied as they are: an
    // entry's encoding is fixed by its code units, so this equals decoding,
    // replacing and encoding again.
    std::size_t copied = 0;
    auto scanned = scan_rec_strings(data, [&](std::size_t pos, std::size_t units_at, std::size_t count) {
        if (!parent_bytes_ || !matches(units_at, count)) return;
        const std::vector<std::uint8_t>& parent = *parent_bytes_;
        append(out.data, data.data() + copied, pos - copied);
        std::uint8_t head[5] = {0xFE};
        store_le32(head + 1,
                   static_cast<std::uint32_t>(-static_cast<std::int64_t>(parent.size() + 2 * count - root_bytes_.size())));
        append(out.data, head, sizeof head);
        append(out.data, parent.data(), parent.size());
        copied = units_at + root_bytes_.size();
    });
    if (!scanned) return fail(scanned.error());
    if (!parent_bytes_) return fail(Error::rebase());
    append(out.data, data.data() + copied, data.size() - copied);
    return {};
}

Result<FileRec> rebase(const FileRec& rec, std::u16string_view root) {
    FileRec out;
    if (auto r = Rebaser(root).rebase(rec, out); !r) return fail(r.error());
    return out;
}

Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root) {
    const Rebaser rebaser(root);
    std::vector<FileRec> out(recs.size());
    for (std::size_t i = 0; i < recs.size(); ++i)
        if (auto r = rebaser.rebase(recs[i], out[i]); !r) return fail(r.error());
    return out;
}
