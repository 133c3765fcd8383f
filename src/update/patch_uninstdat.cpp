#include "update/patch_uninstdat.h"

#include "base/text.h"
#include "base/win_path.h"
#include "model/filerec/rebase.h"
#include "model/header.h"
#include "model/uninstall_log.h"
#include "update/long_path.h"
#include "update/update_env.h"

namespace {

Result<void> patch(const Log& log, const std::u16string& uninstdat_path) {
    // The file calls get the extended-length form, like every other system
    // call of the update: a deep application folder would otherwise put the
    // log (or its temporary file) past MAX_PATH. Records keep the plain form.
    const std::u16string file = extended_length_path(uninstdat_path);
    auto read = read_uninstall_log(file);
    if (!read) return fail(read.error());
    log.info("header: " + header_text(read->header));
    log.info("num_recs: " + std::to_string(read->recs.size()));

    auto app_folder = parent_path(uninstdat_path);
    if (!app_folder) return fail(Error::other("Could not get parent path of uninstdat"));
    std::u16string root = join_path(*app_folder, UPDATE_FOLDER_NAME);

    auto rebased = rebase_all(std::move(read->recs), root);
    log.info("Updating uninstall file " + shown(uninstdat_path));
    if (!rebased) return fail(rebased.error());
    return write_uninstall_log(file, read->header, *rebased);
}

} // namespace

void patch_uninstdat(const Log& log, const std::u16string& uninstdat_path) {
    if (auto patched = patch(log, uninstdat_path); !patched) {
        log.warn("Failed to patch uninst.dat file");
        log.warn(patched.error().text());
    }
}
