/*
 * Looks into a slot for what a run left: it follows logical names to physical files, finds the
 * output archive's name in the job file, lists an archive and reads the end of a log. The name
 * from the job file is still logical and has to go through the path function before the archive is
 * listed.
 */
#include "client/slot_outputs.h"

#include <cstdio>
#include <filesystem>

#include "common/files.h"
#include "job/job_file.h"
#include "records/resolve_name.h"

namespace {

std::string joined(const std::string& dir, const std::string& name) {
    std::filesystem::path p(name);
    // On Windows a name such as "\data" has a root but no drive, so it is not absolute; it must
    // not be put under dir either.
    if (p.is_absolute() || p.has_root_directory()) return name;
    return (std::filesystem::path(dir) / p).string();
}

}  // namespace

std::string slot_physical_path(const std::string& slot, const std::string& name, bool* through_link) {
    std::string logical = joined(slot, name);
    std::string target;
    noxta_resolve_name(logical.c_str(), target);
    // A name that resolves to itself is no link; a relative target is taken from the slot, not
    // from slotctl's current directory.
    bool link = target != logical;
    if (through_link) *through_link = link;
    return link ? joined(slot, target) : logical;
}

std::string job_output_archive(const std::string& slot) {
    FILE* f = noxta_open_file(slot_physical_path(slot, "job.xml").c_str(), "rb");
    if (!f) return "";
    JOB_DESC job;
    JOB_FILE_PROBLEMS quiet;
    read_job_stream(f, job, JOB_MACROS(), &quiet);
    fclose(f);
    return job.zip_output.zipfilename;
}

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
            // Trimming only beyond four times count keeps memory bounded without an erase at each
            // line: for count 10, the 41st line cuts the list back to 10.
            if (lines.size() > 4 * count) lines.erase(lines.begin(), lines.end() - (long)count);
        } else if (c != '\r' && line.size() < 300) {
            // Bytes after the 300th are dropped, but reading goes on to the line's end.
            line.push_back((char)c);
        }
    }
    fclose(f);
    // A last line without a line end still counts.
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - (long)count);
    return lines;
}
