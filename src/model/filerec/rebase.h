// Moving the path records of a log from one folder to its parent: a text that
// begins with the root's text gets the parent's text in place of that beginning.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/filerec/file_rec.h"

// A new record; for a path record with its strings rebased, for any other a
// copy. Decoding errors come first (StringDecodeError); then a root that is not
// valid UTF-16, has no parent, or whose parent is not valid, is a RebaseError.
Result<FileRec> rebase(const FileRec& rec, std::u16string_view root);

// Every record in order, or the first error.
Result<std::vector<FileRec>> rebase_all(const std::vector<FileRec>& recs, std::u16string_view root);

// The same over a list the caller gives up: records are rebased in place and
// the others are not copied, so a large log is held in memory only once.
Result<std::vector<FileRec>> rebase_all(std::vector<FileRec>&& recs, std::u16string_view root);
