// Follows a log file that another process appends to: each read returns
// the whole lines added since the last one. The file is opened for each
// read and closed at once (never held, so the writer's opens and a
// deletion always succeed). One thread owns a follower.
#pragma once

#include <string>
#include <vector>

struct LOG_FOLLOWER {
    std::string path;
    long offset = 0;       // bytes of the file already taken
    std::string partial;   // the start of a line whose end has not come yet

    // From now on only what is appended after the file's present end counts.
    void begin_at_end(const std::string& file);

    // Appends the complete lines added since the last read to lines (line
    // ends dropped). A file that is shorter than what was taken has been
    // replaced: it is read from its start. Cut to 64 KB a read; the rest
    // comes with the next read.
    void read_new_lines(std::vector<std::string>& lines);

    // The last line even without its line end (the writer has ended).
    void flush(std::vector<std::string>& lines);
};
