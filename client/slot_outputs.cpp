#include "client/slot_outputs.h"

#include <cstdio>

#include "common/files.h"

bool list_archive_members(const std::string& path, std::vector<ZIP_MEMBER_INFO>& members, std::string& error) {
    ZIP_STATUS status = zip_list_members(path.c_str(), members);
    if (status != ZIP_OK) {
        error = status == ZIP_ARCHIVE_MISSING   ? "missing"
                : status == ZIP_ARCHIVE_DAMAGED ? "not a whole ZIP archive"
                                                : "cannot be read as a ZIP archive";
        return false;
    }
    return true;
}

std::vector<std::string> last_lines(const std::string& path, size_t count) {
    std::vector<std::string> lines;
    FILE* f = noxta_open_file(path.c_str(), "rb");
    if (!f || count == 0) {
        if (f) fclose(f);
        return lines;
    }
    // Only the end of a long log matters: start at most 64 KB before it.
    const long window = 64 * 1024;
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size > window) fseek(f, size - window, SEEK_SET);
        else fseek(f, 0, SEEK_SET);
    }
    std::string line;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            if (lines.size() > 4 * count) lines.erase(lines.begin(), lines.end() - (long)count);
        } else if (c != '\r' && line.size() < 300) {
            line.push_back((char)c);
        }
    }
    fclose(f);
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - (long)count);
    return lines;
}
