/*
 * Answers questions about the calling process and ends it, using POSIX calls.
 */
#include "common/own_process.h"

#include <cstdio>
#include <unistd.h>

int current_process_id() { return (int)getpid(); }

void terminate_own_process(int status) {
    // _exit does not flush stdio buffers, so this must come first.
    fflush(nullptr);
    _exit(status);
}

void set_own_priority_normal() {}

extern char** environ;

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; e++) entries.push_back(*e);
    return entries;
}

bool windows_95_family() { return false; }

bool running_under_wine() { return false; }
