// slotctl's command line: which command, and its options, read with clear
// errors. Pure; prints nothing.
#pragma once

#include <string>
#include <vector>

#include "slotctl/client_event.h"

enum SLOTCTL_COMMAND { SLOTCTL_HELP, SLOTCTL_VERSION, SLOTCTL_RUN, SLOTCTL_CHECK };

struct SCRIPTED_EVENT {
    double at = 0;  // seconds after the first start of the wrapper
    CLIENT_EVENT event = EVENT_SUSPEND;
};

struct RUN_ARGS {
    std::string slot;
    std::string wrapper;                 // empty: the wrapper beside slotctl
    std::vector<SCRIPTED_EVENT> events;  // in time order (stable for equal times)
    bool restart = false;                // start again after a kill or a crash
    double max_delay = -1;               // negative: the delay the wrapper asks for
    bool client_pid = false;             // the wrapper watches slotctl's process id
    bool wait_for_lock = false;          // --wait: start even when another process holds the slot's lock
    std::string events_file;             // empty: no JSON-lines log
    std::string project_dir;             // empty: as init_data.xml says
    std::vector<std::string> wrapper_args;
};

struct SLOTCTL_ARGS {
    SLOTCTL_COMMAND command = SLOTCTL_HELP;
    // SLOTCTL_HELP: the command whose help is asked for (SLOTCTL_HELP for
    // the general help).
    SLOTCTL_COMMAND help_topic = SLOTCTL_HELP;
    RUN_ARGS run;
    std::string job_file;  // SLOTCTL_CHECK
    bool strict = false;   // SLOTCTL_CHECK: warnings fail the check too
};

// Reads the words after the program name. True with args filled; false
// with error set to one line that says what is wrong and how to put it
// right, and args.command set to the command it was about (for the "Try
// ... --help" hint).
bool parse_slotctl_args(const std::vector<std::string>& words, SLOTCTL_ARGS& args, std::string& error);

// The command's name as typed ("run", "check"; "" for the general help).
const char* slotctl_command_name(SLOTCTL_COMMAND command);
