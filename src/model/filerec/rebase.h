// Moving the path records of a log from one folder to its parent: a text that
// begins with the root's text, followed by a separator or nothing, gets the
// parent's text in place of that beginning.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/filerec/file_rec.h"

// The rebase of one root, prepared once and applied record by record.
class Rebaser {
public:
    explicit Rebaser(std::u16string_view root);

    // `out` becomes `in` with its path strings rebased (a copy for any other
    // record); its buffer is reused. Decoding errors come first
    // (StringDecodeError); then a root that is not valid UTF-16, has no
    // parent, or whose parent is not valid, is a RebaseError. The root is
    // judged only when a path record is met.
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
