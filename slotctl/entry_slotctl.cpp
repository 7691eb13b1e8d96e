// slotctl: runs a job's slot as the client would, or checks a job file.
#include <cstdio>
#include <string>
#include <vector>

#include "slotctl/slotctl_args.h"
#include "slotctl/slotctl_commands.h"
#include "slotctl/slotctl_help.h"

// Parses the words into args, then hands over to one command, whose return value becomes the exit
// status. A parse error goes to standard error with a usage status.
int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    SLOTCTL_ARGS args;
    std::string error;
    if (!parse_slotctl_args(words, args, error)) {
        const char* command = slotctl_command_name(args.command);
        // The command name may be empty; the space is then left out, giving "slotctl: ..." instead
        // of "slotctl run: ...".
        fprintf(stderr, "slotctl%s%s: %s\n", command[0] ? " " : "", command, error.c_str());
        fprintf(stderr, "Try 'slotctl %s%s--help'.\n", command, command[0] ? " " : "");
        return SLOTCTL_USAGE_ERROR;
    }
    switch (args.command) {
        case SLOTCTL_VERSION:
            printf("%s\n", slotctl_version_text());
            return 0;
        case SLOTCTL_RUN:
            return slotctl_run(args.run);
        case SLOTCTL_CHECK:
            return slotctl_check(args.job_file, args.strict);
        default:
            fputs(slotctl_help_text(args.help_topic), stdout);
            return 0;
    }
}
