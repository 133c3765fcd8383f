/*
 * Replaces the root's text with its parent's in the path records of a log. The constructor encodes
 * both texts once as UTF-16LE, so that matching and replacing work directly on the record's bytes.
 * For each path record, find() collects the matching entries, from which the new size is computed
 * and emit() produces the new data, either into another record or straight to the block writer.
 */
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

} // namespace

Rebaser::Rebaser(std::u16string_view root) : root_(root), root_bytes_(utf16le(root)) {
    // An unusable root leaves parent_bytes_ empty and raises no error here; find() reports it
    // later.
    if (is_valid_utf16(root))
        if (auto parent = parent_path(root); parent && is_valid_utf16(*parent)) parent_bytes_ = utf16le(*parent);
}

Result<void> Rebaser::find(std::span<const std::uint8_t> data, Found& found) const {
    found.clear();
    // The root must end where a path component ends: with plain prefix
    // matching, a root of C:\App\_ would turn C:\App\_data\x into
    // C:\Appdata\x, a path outside the application folder that the
    // uninstaller would then delete.
    auto matches = [&](std::size_t units_at, std::size_t count) {
        // `count` is in code units and `units_at` in bytes. Testing the length first keeps memcmp
        // inside the text; the comparison is exact, so case matters.
        if (count < root_.size() || std::memcmp(data.data() + units_at, root_bytes_.data(), root_bytes_.size()) != 0)
            return false;
        // A root that itself ends in a separator already stops at a component boundary. Otherwise
        // the next unit decides: for the root C:\App, C:\App\x matches and C:\Apps does not.
        if (count == root_.size() || root_.empty() || is_separator(root_.back())) return true;
        return is_separator(static_cast<char16_t>(load_le16(data.data() + units_at + root_bytes_.size())));
    };
    auto note_match = [&](std::size_t pos, std::size_t units_at, std::size_t count) {
        if (parent_bytes_ && matches(units_at, count)) found.push_back(pos);
    };
    // The scan runs even without a usable parent, so that a decoding error in the data takes
    // precedence over the root's error.
    RETURN_IF_ERROR(scan_rec_strings(data, note_match));
    if (!parent_bytes_) return fail(Error::rebase());
    return {};
}

Result<void> Rebaser::rebase(const FileRec& in, FileRec& out) const {
    out.typ = in.typ;
    out.extra_data = in.extra_data;
    // `in` and `out` must be different records, since this would empty the input too.
    out.data.clear();
    if (!is_path_record(in.typ)) {
        out.data.insert(out.data.end(), in.data.begin(), in.data.end());
        return {};
    }
    Found found;
    RETURN_IF_ERROR(find(in.data, found));
    out.data.reserve(rebased_size(in.data, found));
    emit(in.data, found, [&](std::span<const std::uint8_t> piece) {
        out.data.insert(out.data.end(), piece.begin(), piece.end());
        return true;
    });
    return {};
}

Result<FileRec> rebase(const FileRec& rec, std::u16string_view root) {
    FileRec out;
    RETURN_IF_ERROR(Rebaser(root).rebase(rec, out));
    return out;
}

Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root) {
    const Rebaser rebaser(root);
    std::vector<FileRec> out(recs.size());
    for (std::size_t i = 0; i < recs.size(); ++i)
        RETURN_IF_ERROR(rebaser.rebase(recs[i], out[i]));
    return out;
}

Result<void> write_rebased(BlockWriter& stream, const FileRecView& rec, const Rebaser& rebaser,
                           const Rebaser::Found& found) {
    // This also covers records that find() was not run on. It must come before rebased_size, which
    // dereferences the parent's bytes even for an empty list.
    if (found.empty()) return write_file_rec(stream, rec);
    const std::size_t size = rebaser.rebased_size(rec.data, found);
    RETURN_IF_ERROR(write_file_rec_head(stream, rec.typ, rec.extra_data, size));
    // emit() stops at the first piece that fails, so this keeps that piece's error.
    Result<void> written;
    rebaser.emit(rec.data, found, [&](std::span<const std::uint8_t> piece) {
        written = write_file_rec_data(stream, piece);
        return written.has_value();
    });
    return written;
}
