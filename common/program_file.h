// What a task's program file is: one inspection that slotctl check uses
// before a run and the wrapper's launch after a failed start, to name the
// cause (a directory, no execute permission, a script whose first line
// ends in a carriage return or names a program that is not there). The
// platform part (what the system starts, and how) is program_file_*.cpp.
#pragma once

#include <string>

struct PROGRAM_FILE {
    bool exists = false;
    bool is_directory = false;
    // The system starts the file as it is: POSIX, the execute permission
    // for this process; Win32, a program image ("MZ") or a command script.
    bool runnable = false;
    // The system runs the file through another program, which starts the
    // file's own work as children: a "#!" script where the system reads
    // that line (POSIX), a .bat or .cmd script (Win32).
    bool is_script = false;
    // The first line when it begins with "#!", without its line end, and
    // whether that line ends in a carriage return (CRLF line ends), which
    // the system takes as part of the line.
    std::string first_line;
    bool first_line_crlf = false;
    // The program the "#!" line names, its carriage return dropped, and
    // whether that program is there and runnable.
    std::string interpreter;
    bool interpreter_found = false;
};

// Inspects the file at path (relative to the current directory). A path
// that cannot be read leaves exists false and the rest at their defaults.
void inspect_program_file(const char* path, PROGRAM_FILE& out);

// True when path names a directory.
bool path_is_directory(const char* path);

// True where the system reads a script's "#!" line to start it (POSIX);
// Win32 does not.
bool system_reads_script_line();

// Why the system will not start a file that is not runnable, in a few
// words after its name: "has no execute permission" (POSIX), "is neither
// a program image nor a .bat or .cmd script" (Win32).
const char* not_runnable_text();
