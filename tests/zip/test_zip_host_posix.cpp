// The host's shell on POSIX: system().
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/zip/test_zip_support.h"

// Runs commands through system() and tells the tests which host tools and scratch directory they
// can use.
int run_host_shell(const std::string& command) {
    int r = system(command.c_str());
    // WEXITSTATUS has meaning only after a normal exit; a signal yields -1.
    if (r == -1 || !WIFEXITED(r)) return -1;
    return WEXITSTATUS(r);
}

bool host_tools_available() {
    return access("/usr/bin/zip", X_OK) == 0 && access("/usr/bin/unzip", X_OK) == 0;
}

std::string host_path(const std::string& path) {
    return path;
}

std::string scratch_root() {
    const char* t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

