// What Windows starts: a program image whatever its name, and .bat and .cmd
// scripts through cmd.exe; a "#!" line means nothing to it.
#include "common/program_file.h"
#include "common/program_file_backend.h"

#include <cstring>
#include <windows.h>

namespace {

bool has_extension(const char* path, const char* ext) {
    size_t n = strlen(path), m = strlen(ext);
    return n > m && _stricmp(path + n - m, ext) == 0;
}

}  // namespace

bool platform_file_runnable(const char* path, const char* head, size_t n) {
    return (n >= 2 && head[0] == 'M' && head[1] == 'Z') || platform_command_script(path);
}

bool platform_command_script(const char* path) { return has_extension(path, ".bat") || has_extension(path, ".cmd"); }

bool path_is_directory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool system_reads_script_line() { return false; }

const char* not_runnable_text() { return "is neither a program image nor a .bat or .cmd script"; }
