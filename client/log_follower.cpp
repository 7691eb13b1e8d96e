/*
 * Turns the bytes appended to a file into whole lines. Two things carry over between calls:
 * offset, the bytes consumed so far, and partial, the unfinished line, so a line split across
 * reads or buffers is joined again.
 */
#include "client/log_follower.h"

#include <cstdio>

#include "common/files.h"

namespace {

const long READ_LIMIT = 64 * 1024;
// A line longer than this is cut; a log line of the wrapper is far shorter.
const size_t LINE_LIMIT = 8192;

long file_end(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    return ftell(f);
}

}  // namespace

void LOG_FOLLOWER::begin_at_end(const std::string& file) {
    path = file;
    partial.clear();
    offset = 0;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        long end = file_end(f);
        if (end > 0) offset = end;
        fclose(f);
    }
}

void LOG_FOLLOWER::read_new_lines(std::vector<std::string>& lines) {
    // Mostly nothing is new: one look at the size, no open.
    double size = 0;
    if (get_file_size(path.c_str(), size) != 0 || size == (double)offset) return;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return;
    long end = file_end(f);
    if (end >= 0 && end < offset) {
        offset = 0;
        // The held fragment belongs to the old content and would otherwise be joined to the first
        // new line.
        partial.clear();
    }
    if (end > offset && fseek(f, offset, SEEK_SET) == 0) {
        char buf[4096];
        // With 100000 new bytes this call takes 65536 and leaves 34464 for the next.
        long left = end - offset < READ_LIMIT ? end - offset : READ_LIMIT;
        while (left > 0) {
            size_t n = fread(buf, 1, left < (long)sizeof(buf) ? (size_t)left : sizeof(buf), f);
            if (n == 0) break;
            offset += (long)n;
            left -= (long)n;
            for (size_t i = 0; i < n; i++) {
                if (buf[i] == '\n') {
                    if (!partial.empty() && partial.back() == '\r') partial.pop_back();
                    lines.push_back(partial);
                    partial.clear();
                } else if (partial.size() < LINE_LIMIT) {
                    // Bytes beyond the limit are dropped but still counted in offset, and the next
                    // line starts normally after the '\n'.
                    partial.push_back(buf[i]);
                }
            }
        }
    }
    fclose(f);
}

void LOG_FOLLOWER::flush(std::vector<std::string>& lines) {
    read_new_lines(lines);
    if (!partial.empty()) lines.push_back(partial);
    partial.clear();
}
