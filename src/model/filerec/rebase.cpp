#include "model/filerec/rebase.h"

#include <cstring>
#include <optional>

#include "base/win_path.h"
#include "model/byte_io.h"
#include "model/filerec/rec_strings.h"

namespace {

std::vector<std::uint8_t> utf16le(std::u16string_view text) {
    std::vector<std::uint8_t> b(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) store_le16(&b[2 * i], text[i]);
    return b;
}

// The root and its parent, checked once per list rather than per record.
struct Rebaser {
    explicit Rebaser(std::u16string_view r) : root(r), root_bytes(utf16le(r)) {}

    std::u16string_view root;
    std::vector<std::uint8_t> root_bytes;
    std::optional<std::vector<std::uint8_t>> parent_bytes;
    bool checked = false;

    // Whether the root has a valid parent, worked out once.
    bool root_ok() {
        if (!checked) {
            checked = true;
            if (is_valid_utf16(root))
                if (auto parent = parent_path(root); parent && is_valid_utf16(*parent)) parent_bytes = utf16le(*parent);
        }
        return parent_bytes.has_value();
    }

    // The root must end where a path component ends: with plain prefix
    // matching, a root of C:\App\_ would turn C:\App\_data\x into
    // C:\Appdata\x, a path outside the application folder that the
    // uninstaller would then delete.
    bool matches(const std::uint8_t* units, std::size_t count) const {
        if (count < root.size() ||
            (!root_bytes.empty() && std::memcmp(units, root_bytes.data(), root_bytes.size()) != 0))
            return false;
        if (count == root.size() || root.empty() || is_separator(root.back())) return true;
        return is_separator(static_cast<char16_t>(load_le16(units + root_bytes.size())));
    }

    static bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

    // Equal to decoding the list, replacing the root at the start of each
    // text and encoding it again, but in one pass over the bytes: entries that
    // do not begin with the root stay as they are (an entry's encoding is
    // fixed by its code units), and no text is allocated. Decoding errors come
    // first, as decode_rec_strings gives them, then the root's; on either the
    // data may be left half rewritten.
    Result<void> rebase_in_place(RecBytes& data) {
        if (root_ok() && parent_bytes->size() > root_bytes.size()) {
            // Cannot happen with a parent, but never overrun: rewrite a copy.
            RecBytes in = data;
            data.clear();
            return rewrite(in, [&](const std::uint8_t* from, std::size_t n) { data.insert(data.end(), from, from + n); });
        }
        // The parent is shorter than the root, so the output never overtakes
        // the entry being scanned.
        std::uint8_t* const bytes = data.data();
        std::size_t to = 0;
        auto put = [&](const std::uint8_t* from, std::size_t n) {
            if (n && bytes + to != from) std::memmove(bytes + to, from, n);
            to += n;
        };
        auto r = rewrite(data, put);
        if (r && to != 0) data.resize(to);
        return r;
    }

    // Calls put(bytes, n) with the pieces of the result, if any entry begins
    // with the root; else not at all.
    template <class Put>
    Result<void> rewrite(std::span<const std::uint8_t> data, Put&& put) {
        const bool can_rewrite = root_ok();
        std::size_t copied = 0;
        bool any = false;
        auto scanned = scan_rec_strings(data, [&](std::size_t pos, std::size_t units_at, std::size_t count) {
            if (!can_rewrite || !matches(&data[units_at], count)) return;
            const std::vector<std::uint8_t>& parent = *parent_bytes;
            put(data.data() + copied, pos - copied);
            std::uint8_t head[5] = {0xFE};
            store_le32(head + 1, static_cast<std::uint32_t>(
                                     -static_cast<std::int64_t>(parent.size() + 2 * count - root_bytes.size())));
            put(head, 5);
            put(parent.data(), parent.size());
            copied = units_at + root_bytes.size();
            any = true;
        });
        if (!scanned) return fail(scanned.error());
        if (!can_rewrite) return fail(Error::rebase());
        if (any) put(data.data() + copied, data.size() - copied);
        return {};
    }
};

} // namespace

Result<FileRec> rebase(const FileRec& rec, std::u16string_view root) {
    FileRec out = rec;
    if (!is_path_record(rec.typ)) return out;
    Rebaser rebaser(root);
    if (auto r = rebaser.rebase_in_place(out.data); !r) return fail(r.error());
    return out;
}

Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root) {
    Rebaser rebaser(root);
    std::vector<FileRec> out;
    out.reserve(recs.size());
    // The copies share an arena of their own, as the records of a log read do.
    const RecAllocator<std::uint8_t> arena = new_rec_arena();
    for (const auto& rec : recs) {
        FileRec& copy = out.emplace_back(rec.typ, rec.extra_data, arena);
        // reserve and insert: assign would copy the allocator on the way.
        copy.data.reserve(rec.data.size());
        copy.data.insert(copy.data.end(), rec.data.begin(), rec.data.end());
        if (!is_path_record(rec.typ)) continue;
        if (auto r = rebaser.rebase_in_place(copy.data); !r) return fail(r.error());
    }
    return out;
}

Result<std::vector<FileRec>> rebase_all(std::vector<FileRec>&& recs, std::u16string_view root) {
    Rebaser rebaser(root);
    std::vector<FileRec> out = std::move(recs);
    for (auto& rec : out) {
        if (!is_path_record(rec.typ)) continue;
        if (auto r = rebaser.rebase_in_place(rec.data); !r) return fail(r.error());
    }
    return out;
}
