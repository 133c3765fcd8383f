// Moving the path records of a log from one folder to its parent: a text that
// begins with the root's text, followed by a separator or nothing, gets the
// parent's text in place of that beginning.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/block_stream.h"
#include "model/filerec/file_rec.h"
#include "model/filerec/rec_strings.h"

// The rebase of one root, prepared once and applied record by record: first
// find() checks a path record's data and finds the entries to rebase, then
// the rebased data goes where it is wanted (a record, the block writer)
// without an intermediate copy.
class Rebaser {
public:
    explicit Rebaser(std::u16string_view root);

    // The offsets of the entries of a path record's data that begin with the
    // root. Decoding errors come first (StringDecodeError); then a root that
    // is not valid UTF-16, has no parent, or whose parent is not valid, is a
    // RebaseError. The root is judged only when a path record is met.
    using Found = std::vector<std::size_t>;
    Result<void> find(std::span<const std::uint8_t> data, Found& found) const;

    // The size of `data` rebased at the `found` entries.
    std::size_t rebased_size(std::span<const std::uint8_t> data, const Found& found) const {
        return data.size() - found.size() * (root_bytes_.size() - parent_bytes_->size());
    }
    // Hands the rebased data to put(span) piece by piece, in order, until a
    // put returns false; says whether every put succeeded.
    template <class Put>
    bool emit(std::span<const std::uint8_t> data, const Found& found, Put put) const;

    // `out` becomes `in` with its path strings rebased (a copy for any other
    // record); its buffer is reused. Errors as find().
    Result<void> rebase(const FileRec& in, FileRec& out) const;

private:
    std::u16string root_;
    std::vector<std::uint8_t> root_bytes_;
    std::optional<std::vector<std::uint8_t>> parent_bytes_;  // none: the root is unusable
};

// A new record, as Rebaser::rebase gives it.
Result<FileRec> rebase(const FileRec& rec, std::u16string_view root);

// Every record in order, or the first error.
Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root);

// `rec` written to `stream`, its path strings rebased at the `found` entries;
// a FileRecWriteError.
Result<void> write_rebased(BlockWriter& stream, const FileRecView& rec, const Rebaser& rebaser,
                           const Rebaser::Found& found);

template <class Put>
bool Rebaser::emit(std::span<const std::uint8_t> data, const Found& found, Put put) const {
    // Between the found entries the data goes as it is: an entry's encoding
    // is fixed by its code units, so this equals decoding, replacing and
    // encoding again.
    std::size_t copied = 0;
    for (std::size_t at : found) {
        const std::size_t units = (std::size_t{0} - load_le32(&data[at + 1])) / 2;
        std::uint8_t head[ENTRY_HEAD_SIZE];
        store_entry_head(head, units - root_.size() + parent_bytes_->size() / 2);
        if (!put(data.subspan(copied, at - copied)) || !put(std::span<const std::uint8_t>(head)) ||
            !put(std::span<const std::uint8_t>(*parent_bytes_)))
            return false;
        copied = at + ENTRY_HEAD_SIZE + root_bytes_.size();
    }
    return put(data.subspan(copied));
}
