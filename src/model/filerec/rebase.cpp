#include "model/filerec/rebase.h"

#include <cstring>
#include <optional>

#include "main/win_path.h"
#include "model/byte_io.h"
#include "model/filerec/rec_strings.h"

namespace {

// The root and its parent, checked once per list rather than per record.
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

    Result<void> check_root() {
        if (!checked) {
            checked = true;
            if (is_valid_utf16(root))
                if (auto parent = parent_path(root); parent && is_valid_utf16(*parent)) parent_bytes = utf16le(*parent);
        }
        if (!parent_bytes) return fail(Error::rebase());
        return {};
    }

    // Equal to decoding the list, replacing the root at the start of each text
    // and encoding it again, but over the bytes: entries that do not begin
    // with the root are copied as they are (an entry's encoding is fixed by
    // its code units), and nothing is allocated per text. nullopt: no text
    // begins with the root, the data stays as it is.
    Result<std::optional<std::vector<std::uint8_t>>> rewrite(std::span<const std::uint8_t> data) {
        auto matches = [&](std::size_t units_at, std::size_t count) {
            return count >= root.size() &&
                   (root_bytes.empty() || std::memcmp(&data[units_at], root_bytes.data(), root_bytes.size()) == 0);
        };
        // Decoding errors come before any look at the root.
        std::size_t found = 0;
        if (auto r = scan_rec_strings(data, [&](std::size_t, std::size_t units_at, std::size_t count) {
                found += matches(units_at, count);
            });
            !r)
            return fail(r.error());
        if (auto r = check_root(); !r) return fail(r.error());
        if (found == 0) return std::optional<std::vector<std::uint8_t>>();

        const std::vector<std::uint8_t>& parent = *parent_bytes;
        // Exactly sized: a rebased log holds every record's data in memory.
        std::vector<std::uint8_t> out(data.size() - found * (root_bytes.size() - parent.size()));
        std::uint8_t* to = out.data();
        auto copy = [&](const std::uint8_t* from, std::size_t n) {
            if (n) std::memcpy(to, from, n);
            to += n;
        };
        // The data is known to be valid now: walk its entries without checks.
        std::size_t pos = 0, copied = 0;
        while (data[pos] == 0xFE) {
            std::size_t bytes = std::size_t(0) - static_cast<std::size_t>(static_cast<std::int32_t>(load_le32(&data[pos + 1])));
            std::size_t units_at = pos + 5;
            if (matches(units_at, bytes / 2)) {
                copy(&data[copied], pos - copied);
                std::uint8_t head[5] = {0xFE};
                store_le32(head + 1, static_cast<std::uint32_t>(
                                         -static_cast<std::int64_t>(parent.size() + bytes - root_bytes.size())));
                copy(head, 5);
                copy(parent.data(), parent.size());
                copied = units_at + root_bytes.size();
            }
            pos = units_at + bytes;
        }
        copy(&data[copied], data.size() - copied);
        return std::optional(std::move(out));
    }
};

} // namespace

Result<FileRec> rebase(const FileRec& rec, std::u16string_view root) {
    if (!is_path_record(rec.typ)) return rec;
    Rebaser rebaser(root);
    auto data = rebaser.rewrite(rec.data);
    if (!data) return fail(data.error());
    return FileRec{rec.typ, rec.extra_data, *data ? std::move(**data) : rec.data};
}

Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root) {
    Rebaser rebaser(root);
    std::vector<FileRec> out;
    out.reserve(recs.size());
    for (const auto& rec : recs) {
        if (!is_path_record(rec.typ)) {
            out.push_back(rec);
            continue;
        }
        auto data = rebaser.rewrite(rec.data);
        if (!data) return fail(data.error());
        out.push_back(FileRec{rec.typ, rec.extra_data, *data ? std::move(**data) : rec.data});
    }
    return out;
}

Result<std::vector<FileRec>> rebase_all(std::vector<FileRec>&& recs, std::u16string_view root) {
    Rebaser rebaser(root);
    std::vector<FileRec> out = std::move(recs);
    for (auto& rec : out) {
        if (!is_path_record(rec.typ)) continue;
        auto data = rebaser.rewrite(rec.data);
        if (!data) return fail(data.error());
        if (*data) rec.data = std::move(**data);
    }
    return out;
}
