/*
 * Holds the help texts as constants and hands out the one for a topic, along with a version line
 * put together on first use. Nothing is printed here; callers get pointers to text that lives
 * until the program ends and must not free it. The texts describe behaviour implemented elsewhere,
 * and nothing ties the two together, so a change to an option, a key, a delay or an exit status
 * has to be made here by hand as well.
 */
#include "slotctl/slotctl_help.h"

#include <string>

#include "common/build_version.h"

namespace {

// The adjacent literals join into one string, so every line needs its own \n; without it two lines
// would run together. The commands listed are those parse_slotctl_args accepts, which also takes
// -V for --version and shows this text when no words are given.
const char* const GENERAL_HELP =
    "slotctl - run a job's slot as the client would, or check a job file\n"
    "\n"
    "Usage:\n"
    "  slotctl run [OPTIONS] SLOT [-- WRAPPER_ARGS...]\n"
    "  slotctl check [--strict] JOB_FILE|SLOT\n"
    "  slotctl help [run|check]\n"
    "  slotctl --version\n"
    "\n"
    "Commands:\n"
    "  run     start the wrapper in the slot directory SLOT and play the client's\n"
    "          part: heartbeats, suspend, resume, quit, abort, and a live view of\n"
    "          the progress; a summary at the end\n"
    "  check   read a job file as the wrapper does and report every problem with\n"
    "          its line number, without running anything\n"
    "\n"
    "Examples:\n"
    "  slotctl run build/demo-slot\n"
    "  slotctl run --at 3 suspend --at 6 resume myslot\n"
    "  slotctl check myslot/job.xml\n"
    "\n"
    "'slotctl help run' and 'slotctl help check' tell more.\n";

// The options have to match parse_run_word, and a new one also belongs in the list in
// option_first_error. The keys repeat KEYS_HINT in slotctl_run.cpp, and the 35 s for the lock also
// appears in messages there. Two limits are not told here: --restart follows at most five crashes,
// though kills are not counted, and a temporary exit that names no delay waits 60 s, which
// --max-delay can shorten. In the example with --nthreads the "--" is needed, because parse_run
// would otherwise refuse that word as an unknown option.
const char* const RUN_HELP =
    "slotctl run - run a slot's job under the wrapper, as the client would\n"
    "\n"
    "Usage: slotctl run [OPTIONS] SLOT [-- WRAPPER_ARGS...]\n"
    "\n"
    "SLOT is the slot directory: it holds job.xml, the programs and the input\n"
    "files. slotctl writes SLOT/init_data.xml (keeping the values of one that is\n"
    "there), creates the slot's shared-memory segment, starts the wrapper in SLOT\n"
    "with WRAPPER_ARGS and sends it heartbeats while it runs. The wrapper's own\n"
    "output goes to SLOT/slotctl.log and, once it runs, to SLOT/stderr.txt.\n"
    "\n"
    "On a terminal, one live line shows the fraction done, the CPU time, the CPU\n"
    "time at the last checkpoint, the elapsed time and the state, and single keys\n"
    "act at once:\n"
    "  s suspend   r resume   q quit   a abort   k kill (a hard kill of the wrapper)\n"
    "  ? these keys again\n"
    "Ctrl-C asks the wrapper to quit and waits for it; a second Ctrl-C kills it.\n"
    "When the output is not a terminal, time-stamped lines are printed instead,\n"
    "at most one a second and one at every change of state.\n"
    "\n"
    "A slot that holds the checkpoint of an earlier run (wrapper_checkpoint.txt)\n"
    "goes on from it; a fresh slot starts afresh. After a temporary exit the\n"
    "wrapper is started again after the delay it asks for. At the end a\n"
    "summary tells the exit status and what it means, the marker files, the\n"
    "output archive and, after a failure, the last lines of stderr.txt.\n"
    "\n"
    "Options:\n"
    "  --at SECONDS EVENT  send EVENT that many seconds after the first start;\n"
    "                      EVENT is suspend, resume, quit, abort, kill or\n"
    "                      heartbeat-stop (send no more heartbeats); repeatable\n"
    "  --restart           start the wrapper again after a kill or a crash, to see\n"
    "                      the checkpoint at work\n"
    "  --max-delay S       wait at most S seconds before a start after a temporary\n"
    "                      exit\n"
    "  --client-pid        let the wrapper watch slotctl's process id instead of\n"
    "                      its heartbeats\n"
    "  --wait              start even when another process holds the slot's lock\n"
    "                      file: the wrapper waits 35 s for it, then asks to be\n"
    "                      started again later (without --wait slotctl says who\n"
    "                      holds it and changes nothing)\n"
    "  --events FILE       write every message sent and received, and the end, to\n"
    "                      FILE as one JSON object per line\n"
    "  --wrapper PATH      the wrapper to run (default: the one beside slotctl)\n"
    "  --project-dir DIR   the project directory that $PROJECT_DIR stands for\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: the wrapper's last exit status (as the system gives it), 130\n"
    "after Ctrl-C, 2 when slotctl cannot start the run.\n"
    "\n"
    "Examples:\n"
    "  slotctl run build/demo-slot\n"
    "  slotctl run --at 3 suspend --at 6 resume build/demo-slot\n"
    "  slotctl run --at 4 kill --restart myslot -- --nthreads 4\n"
    "  slotctl run --events run.jsonl myslot > run.log\n";

// Statuses 0 and 1 come from slotctl_check and 2 is SLOTCTL_USAGE_ERROR. The last example relies
// on them: with && the shell starts the run only after status 0, which under --strict means no
// warnings either. --strict is the one option besides help that parse_check knows; other words
// starting with a dash are refused.
const char* const CHECK_HELP =
    "slotctl check - find the problems of a job file without running it\n"
    "\n"
    "Usage: slotctl check [--strict] JOB_FILE\n"
    "       slotctl check [--strict] SLOT\n"
    "\n"
    "Reads JOB_FILE (or SLOT/job.xml) with the wrapper's own reader and reports\n"
    "each problem on a line of its own, with its line number.\n"
    "\n"
    "Errors are what the wrapper stops at or passes over in the file itself:\n"
    "unexpected tags and texts, misspelt elements (with the name meant), values\n"
    "over the limits, a time_limit, weight or flag that does not parse, an\n"
    "element closed by another's end tag, output patterns that do not compile,\n"
    "and applications that are neither in the job file's directory nor a\n"
    "$PROJECT_DIR path. It reads on past the problems at which the wrapper\n"
    "would stop, and says what the wrapper would do.\n"
    "\n"
    "Warnings are what the slot (the job file's directory) makes likely to\n"
    "fail or to do something else at run time: an input archive that is not\n"
    "there, a program that is a directory, not executable, or a script with\n"
    "CRLF line ends or a missing interpreter, a script without multi_process,\n"
    "an exec_dir that does not exist, a quote inside a word of command_line,\n"
    "an output pattern that looks like a shell wildcard or selects files that\n"
    "are there before the first start, and a setenv list without PATH.\n"
    "\n"
    "Options:\n"
    "  --strict   warnings fail the check too\n"
    "\n"
    "Exit status: 0 when the file has no errors (with --strict: no warnings\n"
    "either), 1 when it has, 2 on a usage error.\n"
    "\n"
    "Examples:\n"
    "  slotctl check myslot/job.xml\n"
    "  slotctl check --strict myslot && slotctl run myslot\n";

}  // namespace

// Takes the help_topic that the parser set, not the command, which is SLOTCTL_HELP whenever help
// is asked for.
const char* slotctl_help_text(SLOTCTL_COMMAND topic) {
    switch (topic) {
        case SLOTCTL_RUN: return RUN_HELP;
        case SLOTCTL_CHECK: return CHECK_HELP;
        // Covers SLOTCTL_HELP and also SLOTCTL_VERSION, which has no help of its own, so the
        // result is never null.
        default: return GENERAL_HELP;
    }
}

const char* slotctl_version_text() {
    // The string is static because the caller gets a pointer into it; with an ordinary local the
    // pointer would dangle on return. It is built on the first call, and later calls return the
    // same pointer.
    static const std::string text = std::string("slotctl ") + noxta_build_version();
    return text.c_str();
}
