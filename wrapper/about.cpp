/*
 * Matches a command line against the two words the program answers itself and hands back a text to
 * print, or null.
 */
#include "wrapper/about.h"

#include <cstring>
#include <string>

#include "common/build_version.h"

namespace {

// The help names the plain version; --version adds the commit.
const char* const HELP_TEXT =
    "wrapper " NOXTA_VERSION " - runs a job's programs for a distributed-computing client\n"
    "\n"
    "Usage: wrapper [--nthreads N] [WORDS...]\n"
    "\n"
    "The client starts the wrapper in the job's slot directory, which holds\n"
    "job.xml; the wrapper runs the job's tasks, reports to the client and ends\n"
    "with an exit status. --nthreads N sets what $NTHREADS in job.xml becomes.\n"
    "Every word, --nthreads and its value included, is passed on to the tasks\n"
    "that set append_cmdline_args; --version and --help are answered only as\n"
    "the one and only word.\n"
    "\n"
    "To try a job as the client would run it: slotctl run SLOT.\n";

}  // namespace

const char* wrapper_about_text(int argc, char** argv) {
    // The program's path counts in argc, so "--version --nthreads 4" has argc 4 and gives null.
    if (argc != 2 || !argv[1]) return nullptr;
    // Static, because the returned pointer refers into this string and must outlive the call; the
    // caller must not free it.
    static const std::string version = std::string("wrapper ") + noxta_build_version() + "\n";
    if (strcmp(argv[1], "--version") == 0) return version.c_str();
    if (strcmp(argv[1], "--help") == 0) return HELP_TEXT;
    return nullptr;
}
