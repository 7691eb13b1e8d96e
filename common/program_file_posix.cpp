// What POSIX starts: a file with execute permission, a "#!" script through
// the program its first line names.
#include "common/program_file.h"
#include "common/program_file_backend.h"

#include <sys/stat.h>
#include <unistd.h>

bool platform_file_runnable(const char* path, const char*, size_t) { return access(path, X_OK) == 0; }

bool platform_command_script(const char*) { return false; }

bool path_is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool system_reads_script_line() { return true; }

const char* not_runnable_text() { return "has no execute permission"; }
