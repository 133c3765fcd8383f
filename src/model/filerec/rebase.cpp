#include "model/filerec/rebase.h"

#include <cstring>
#include <optional>

#include "main/win_path.h"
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

    Result<void> check_root() {
        if (!checked) {
            checked = true;
            if (is_valid_utf16(root))
                if (auto parent = parent_path(root); parent && is_valid_utf16(*parent)) parent_bytes = utf16le(*parent);
        }
        if (!parent_bytes) return fail(Error::rebase());
        return {};
    }

    // Checks the data as decoding does (its errors come before any look at
    // the root), then the root; the number of texts that begin with the root.
    Result<std::size_t> count_matches(std::span<const std::uint8_t> data) {
        std::size_t found = 0;
        if (auto r = scan_rec_strings(data, [&](std::size_t, std::size_t units_at, std::size_t count) {
                found += matches(data.data() + units_at, count);
            });
            !r)
            return fail(r.error());
        if (auto r = check_root(); !r) return fail(r.error());
        return found;
    }

    bool matches(const std::uint8_t* units, std::size_t count) const {
        return count >= root.size() &&
               (root_bytes.empty() || std::memcmp(units, root_bytes.data(), root_bytes.size()) == 0);
    }

    // Equal to decoding the list, replacing the root at the start of each text
    // and encoding it again, but over the bytes: entries that do not begin
    // with the root are copied as they are (an entry's encoding is fixed by
    // its code units), and no text is allocated. `from` holds valid data of
    // `size` bytes; `to` receives the result and may be `from` itself, since
    // the parent is shorter than the root and the output never overtakes the
    // input. Returns the size of the result.
    std::size_t rewrite(const std::uint8_t* from, std::size_t size, std::uint8_t* to) const {
        const std::vector<std::uint8_t>& parent = *parent_bytes;
        std::uint8_t* start = to;
        auto put = [&](const std::uint8_t* bytes, std::size_t n) {
            if (n) std::memmove(to, bytes, n);
            to += n;
        };
        std::size_t pos = 0, copied = 0;
        while (from[pos] == 0xFE) {
            std::size_t bytes = std::size_t(0) - static_cast<std::size_t>(static_cast<std::int32_t>(load_le32(from + pos + 1)));
            std::size_t units_at = pos + 5;
            if (matches(from + units_at, bytes / 2)) {
                put(from + copied, pos - copied);
                std::uint8_t head[5] = {0xFE};
                store_le32(head + 1, static_cast<std::uint32_t>(
                                         -static_cast<std::int64_t>(parent.size() + bytes - root_bytes.size())));
                put(head, 5);
                put(parent.data(), parent.size());
                copied = units_at + root_bytes.size();
            }
            pos = units_at + bytes;
        }
        put(from + copied, size - copied);
        return static_cast<std::size_t>(to - start);
    }

    // A new data buffer, or nullopt when no text begins with the root.
    Result<std::optional<std::vector<std::uint8_t>>> rebased_copy(std::span<const std::uint8_t> data) {
        auto found = count_matches(data);
        if (!found) return fail(found.error());
        if (*found == 0) return std::optional<std::vector<std::uint8_t>>();
        // Exactly sized: a rebased log holds every record's data in memory.
        std::vector<std::uint8_t> out(data.size() - *found * (root_bytes.size() - parent_bytes->size()));
        rewrite(data.data(), data.size(), out.data());
        return std::optional(std::move(out));
    }

    Result<void> rebase_in_place(std::vector<std::uint8_t>& data) {
        auto found = count_matches(data);
        if (!found) return fail(found.error());
        if (*found == 0) return {};
        if (parent_bytes->size() > root_bytes.size()) {  // cannot happen with a parent, but never overrun
            auto copy = rebased_copy(data);
            if (copy && *copy) data = std::move(**copy);
            return {};
        }
        data.resize(rewrite(data.data(), data.size(), data.data()));
        return {};
    }
};

} // namespace

Result<FileRec> rebase(const FileRec& rec, std::u16string_view root) {
    if (!is_path_record(rec.typ)) return rec;
    Rebaser rebaser(root);
    auto data = rebaser.rebased_copy(rec.data);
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
        auto data = rebaser.rebased_copy(rec.data);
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
        if (auto r = rebaser.rebase_in_place(rec.data); !r) return fail(r.error());
    }
    return out;
}
