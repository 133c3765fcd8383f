// A generated application folder as the installer leaves it when it starts
// the updater: the old installation (nested folders, many files, a path
// deeper than MAX_PATH, non-ASCII names, names that only look like the kept
// ones), the kept "tools" folder and uninstaller files, the new version in
// the update folder "_", and a unins000.dat whose path records point into "_".
// Every file holds "old:", "new:" or "kept:" and its path below the folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/filerec/file_rec.h"

struct SampleAppShape {
    int locale_files = 40;           // files of one folder of both versions
    int extra_old_files = 0;         // spread over nested folders of the old version
    int extra_new_files = 0;         // the same in the new version
    int extra_uninstall_records = 0; // more path records under "_" in unins000.dat

    friend bool operator==(const SampleAppShape&, const SampleAppShape&) = default;
};

// Relative path of the deep file (over 260 characters on its own).
std::u16string deep_relative_path();

// Creates the folder and everything in it. Paths go to the system in the
// extended-length form, so deep paths work.
Result<void> make_sample_app(const std::u16string& folder, const SampleAppShape& shape = {});

// The records written to unins000.dat: paths under `folder`\_, one outside,
// and records of other types.
std::vector<FileRec> sample_uninstall_records(const std::u16string& folder, int extra = 0);

// The records of the default sample's unins000.dat after a successful update,
// written out: every path that pointed into `folder`\_ points into `folder`.
std::vector<FileRec> sample_rebased_records(const std::u16string& folder);

// Every entry below `folder`: relative path -> content ("" for a folder, whose
// key ends with "\"). Read with extended-length paths.
std::map<std::u16string, std::string> read_tree(const std::u16string& folder);

// What the folder holds after a successful update of the sample.
std::map<std::u16string, std::string> expected_updated_tree(const SampleAppShape& shape = {});

bool put_file(const std::u16string& path, const std::string& content);
bool put_folder(const std::u16string& path);
