#include "records/resolve_name.h"

#include <cstdio>

#include "common/error_codes.h"
#include "common/files.h"
#include "common/strings.h"
#include "common/xml.h"

namespace {

// The first line of a soft-link file (at most 511 characters), or false
// when logical cannot be opened or is empty.
bool read_first_line(const char* logical, char line[512]) {
    FILE* file = noxta_open_file(logical, "r");
    if (!file) return false;
    bool got = fgets(line, 512, file) != nullptr;
    fclose(file);
    return got;
}

}  // namespace

int noxta_resolve_name(const char* logical, char* out, int size) {
    if (!logical || !out) return ERR_NULL_POINTER;
    if (size <= 0) return ERR_INVALID_PARAM;
    copy_truncated(out, logical, (size_t)size);
    char line[512];
    if (!read_first_line(logical, line)) return 0;
    // The whole text is unescaped first and cut to out afterwards, so that a
    // path that fits out is never cut for the length of its escaped form.
    char path[512];
    if (line_text(line, "<soft_link>", path, sizeof(path))) copy_truncated(out, path, (size_t)size);
    return 0;
}

int noxta_resolve_name(const char* logical, std::string& out) {
    if (!logical) return ERR_NULL_POINTER;
    out = logical;
    char line[512];
    if (!read_first_line(logical, line)) return 0;
    std::string path;
    if (line_string(line, "<soft_link>", path)) out = path;
    return 0;
}
