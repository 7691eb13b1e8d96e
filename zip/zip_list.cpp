// Listing the members of an archive from its central directory.
#include "zip/zip_directory_private.h"
#include "zip/zip_engine.h"
#include "zip/zip_fs_private.h"

// Reads the whole central directory first and only then copies each entry's name and size, so a
// missing archive or a failed read returns its status with the list empty, not holding old
// members.
ZIP_STATUS zip_list_members(const char* archive, std::vector<ZIP_MEMBER_INFO>& members) {
    static const char TOOL[] = "unzip";
    members.clear();
    if (zip_fs_path_kind(archive) == ZIP_PATH_MISSING) return ZIP_ARCHIVE_MISSING;
    ZIP_DIRECTORY dir;
    ZIP_STATUS status = zip_read_directory_of(archive, TOOL, dir);
    if (status != ZIP_OK) return status;
    for (const ZIP_ENTRY& e : dir.entries) {
        ZIP_MEMBER_INFO m;
        m.name.assign(e.name, e.name_length);
        m.size = e.size;
        members.push_back(m);
    }
    return ZIP_OK;
}
