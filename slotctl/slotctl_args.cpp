/*
 * Turns the words of the command line into one filled argument structure or a one-line error. The
 * first word picks the command, and the run and check parsers then walk the remaining words with
 * an index that moves past option values as they are used. Parsers return false only with the
 * error set, and a request for help counts as success and replaces the command. No file or
 * directory is looked at here, so a slot or job file that does not exist still parses.
 */
#include "slotctl/slotctl_args.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/edit_distance.h"

namespace {

// Accepts a word only when strtod uses all of it, so "2.5" passes and "5s" does not. The finite
// test refuses "inf" and "nan", which strtod itself reads, and errno catches numbers out of range.
// value is written only on success, so a caller's default survives a bad word.
bool parse_seconds(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod(word.c_str(), &end);
    if (*end != 0 || errno != 0 || !std::isfinite(v) || v < 0) return false;
    value = v;
    return true;
}

// An option of the form --name=value or --name value: true when word is
// --name in one of the forms, with value set (i moves past a separate
// value). missing is set when the value word is absent.
bool option_value(const std::vector<std::string>& words, size_t& i, const char* name, std::string& value,
                  bool& missing) {
    const std::string& word = words[i];
    size_t n = strlen(name);
    // This is only a prefix match; the length and '=' tests below decide whether the name really
    // ends here. With "--events", the word "--eventsX" gets this far and is then turned down.
    if (word.compare(0, n, name) != 0) return false;
    if (word.size() == n) {
        if (i + 1 >= words.size()) {
            // Returns true although there is no value: the option was recognised, so the caller
            // stops trying other names and reports the missing value.
            missing = true;
            return true;
        }
        // The next word is taken whatever it looks like, so "--max-delay -1" reaches
        // parse_seconds, which refuses the negative number.
        value = words[++i];
        return true;
    }
    if (word[n] != '=') return false;
    // "--events=" gives an empty value without setting missing, so the callers have to refuse
    // empty values themselves.
    value = word.substr(n + 1);
    return true;
}

// "--at SECONDS EVENT", at words[i]; i moves past its two values.
bool parse_at(const std::vector<std::string>& words, size_t& i, RUN_ARGS& run, std::string& error) {
    // Both values must exist before either is read. For the words run, --at, 5, i is 1 and i + 2
    // equals the size 3, so the event is missing.
    if (i + 2 >= words.size()) {
        error = "--at needs SECONDS and EVENT, as in --at 5 suspend";
        return false;
    }
    SCRIPTED_EVENT e;
    if (!parse_seconds(words[i + 1], e.at)) {
        error = "--at " + words[i + 1] + ": '" + words[i + 1] +
                "' is not a number of seconds (0 or more, such as 5 or 2.5)";
        return false;
    }
    if (!parse_client_event(words[i + 2].c_str(), e.event)) {
        error = "--at " + words[i + 1] + " " + words[i + 2] + ": unknown event '" + words[i + 2] +
                "'; the events are " + CLIENT_EVENT_NAMES;
        return false;
    }
    run.events.push_back(e);
    // Stops on the last value, not after it, because the loop in parse_run adds one more. With
    // --at at index 1, i becomes 3 and the next word read is 4.
    i += 2;
    return true;
}

// The value of --max-delay.
bool parse_max_delay(const std::string& value, bool missing, RUN_ARGS& run, std::string& error) {
    if (missing) {
        error = "--max-delay needs a number of seconds, as in --max-delay 5";
        return false;
    }
    // max_delay starts at -1 and changes only when the value parses, so zero or more means that
    // the option was given. 0 is a valid limit: start again at once.
    if (!parse_seconds(value, run.max_delay)) {
        error = "--max-delay: '" + value + "' is not a number of seconds (0 or more)";
        return false;
    }
    return true;
}

// The value of --wrapper, --events or --project-dir, as word names it.
bool parse_path_option(const std::string& word, const std::string& value, bool missing, RUN_ARGS& run,
                       std::string& error) {
    // Cuts "--events=run.jsonl" to "--events"; without a '=' find returns npos and the whole word
    // is kept.
    std::string name = word.substr(0, word.find('='));
    if (missing || value.empty()) {
        error = name + " needs a " + (name == "--project-dir" ? "directory" : "file name") + ", as in " + name +
                (name == "--wrapper"  ? " build/linux/bin/wrapper"
                 : name == "--events" ? " run.jsonl"
                                      : " /path/to/project");
        return false;
    }
    // One of these three matches, and an option given twice keeps its last value.
    if (name == "--wrapper") run.wrapper = value;
    if (name == "--events") run.events_file = value;
    if (name == "--project-dir") run.project_dir = value;
    return true;
}

// A word of run that is no option: the slot, named once.
bool take_slot_word(const std::string& word, RUN_ARGS& run, std::string& error) {
    // A lone "-" is not treated as an option and goes on as a slot name.
    if (word.size() > 1 && word[0] == '-') {
        error = "unknown option '" + word + "'; words for the wrapper go after --, as in slotctl run SLOT -- " + word;
        return false;
    }
    if (!run.slot.empty()) {
        error = "one slot directory only ('" + run.slot + "' and '" + word +
                "'); words for the wrapper go after --, as in slotctl run " + run.slot + " -- " + word;
        return false;
    }
    run.slot = word;
    return true;
}

// One option or the slot of run, at words[i] (i moves past its values).
bool parse_run_word(const std::vector<std::string>& words, size_t& i, RUN_ARGS& run, std::string& error) {
    // The reference stays on the option's own word even after option_value has moved i to the
    // value, so parse_path_option still gets the option name.
    const std::string& word = words[i];
    std::string value;
    bool missing = false;
    if (word == "--restart") {
        run.restart = true;
    } else if (word == "--client-pid") {
        run.client_pid = true;
    } else if (word == "--wait") {
        run.wait_for_lock = true;
    } else if (word == "--at") {
        return parse_at(words, i, run, error);
    } else if (option_value(words, i, "--max-delay", value, missing)) {
        // option_value leaves i, value and missing untouched when it returns false, so the names
        // can be tried one after another with the same variables. The slot test has to come last,
        // since it reports any remaining word with a dash as unknown.
        return parse_max_delay(value, missing, run, error);
    } else if (option_value(words, i, "--wrapper", value, missing) ||
               option_value(words, i, "--events", value, missing) ||
               option_value(words, i, "--project-dir", value, missing)) {
        return parse_path_option(word, value, missing, run, error);
    } else {
        return take_slot_word(word, run, error);
    }
    return true;
}

bool parse_run(const std::vector<std::string>& words, size_t i, SLOTCTL_ARGS& args, std::string& error) {
    RUN_ARGS& run = args.run;
    for (; i < words.size(); i++) {
        const std::string& word = words[i];
        if (word == "--") {
            // Everything after the first "--" is passed on unread, so a "-h" there belongs to the
            // wrapper. With nothing after it the list is empty.
            run.wrapper_args.assign(words.begin() + (long)i + 1, words.end());
            break;
        }
        // Help wins over a missing slot and over mistakes further on, but an error in an earlier
        // word has already been returned.
        if (word == "-h" || word == "--help") {
            args.command = SLOTCTL_HELP;
            args.help_topic = SLOTCTL_RUN;
            return true;
        }
        if (!parse_run_word(words, i, run, error)) return false;
    }
    if (run.slot.empty()) {
        error = "which slot? Name the slot directory, as in slotctl run build/demo-slot";
        return false;
    }
    // take_requests in slotctl_run.cpp stops at the first event that is not yet due, so an
    // unsorted later event would hold back an earlier one. "--at 6 resume --at 3 suspend" becomes
    // suspend, resume; events with equal times keep the order typed.
    std::stable_sort(run.events.begin(), run.events.end(),
                     [](const SCRIPTED_EVENT& a, const SCRIPTED_EVENT& b) { return a.at < b.at; });
    return true;
}

// Takes --strict before or after the job file. As in parse_run, help returns at once without
// needing a file name.
bool parse_check(const std::vector<std::string>& words, size_t i, SLOTCTL_ARGS& args, std::string& error) {
    for (; i < words.size(); i++) {
        const std::string& word = words[i];
        if (word == "-h" || word == "--help") {
            args.command = SLOTCTL_HELP;
            args.help_topic = SLOTCTL_CHECK;
            return true;
        }
        if (word == "--strict") {
            args.strict = true;
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            error = "unknown option '" + word + "'";
            return false;
        }
        if (!args.job_file.empty()) {
            error = "one job file at a time ('" + args.job_file + "' and '" + word + "')";
            return false;
        }
        args.job_file = word;
    }
    if (args.job_file.empty()) {
        error = "which job file? Name it, as in slotctl check myslot/job.xml";
        return false;
    }
    return true;
}

// "help" and the command it is asked for.
bool parse_help(const std::vector<std::string>& words, SLOTCTL_ARGS& args, std::string& error) {
    args.command = SLOTCTL_HELP;
    // A bare "help" keeps the default topic, which is the general help. Words after the second are
    // not looked at.
    if (words.size() < 2) return true;
    if (words[1] == "run") {
        args.help_topic = SLOTCTL_RUN;
    } else if (words[1] == "check") {
        args.help_topic = SLOTCTL_CHECK;
    } else {
        error = "no help on '" + words[1] + "'; the commands are run and check";
        return false;
    }
    return true;
}

// What is wrong with a first word that is an option, not a command.
std::string option_first_error(const std::string& first) {
    // The name is compared without its value, but the message shows the word as typed:
    // "--max-delay=5" leads to "slotctl run --max-delay=5 SLOT".
    std::string name = first.substr(0, first.find('='));
    for (const char* option : {"--at", "--restart", "--max-delay", "--client-pid", "--wait", "--events", "--wrapper",
                               "--project-dir"}) {
        if (name == option) {
            return name + " is an option of run; put it after the command, as in slotctl run " + first + " SLOT";
        }
    }
    return "unknown option '" + first + "'; a command comes first, as in slotctl run SLOT or slotctl check JOB_FILE";
}

// What is wrong with a first word that is no command, with the one it is
// near.
std::string unknown_command_error(const std::string& first) {
    std::string error = "unknown command '" + first + "'";
    for (const char* known : {"run", "check", "help"}) {
        // The first name within distance 2 is offered, even if a later one is nearer, so the order
        // of the list matters.
        if (edit_distance(first, known) <= 2) return error + "; did you mean '" + std::string(known) + "'?";
    }
    return error + "; the commands are run and check";
}

}  // namespace

const char* slotctl_command_name(SLOTCTL_COMMAND command) {
    switch (command) {
        case SLOTCTL_RUN: return "run";
        case SLOTCTL_CHECK: return "check";
        case SLOTCTL_VERSION: return "--version";
        default: return "";
    }
}

bool parse_slotctl_args(const std::vector<std::string>& words, SLOTCTL_ARGS& args, std::string& error) {
    // Clears what an earlier call left, since the parsers append events and take a non-empty slot
    // or job file as already named.
    args = SLOTCTL_ARGS();
    const std::string first = words.empty() ? std::string("--help") : words[0];
    if (first == "-h" || first == "--help") {
        args.command = SLOTCTL_HELP;
        return true;
    }
    if (first == "--version" || first == "-V") {
        args.command = SLOTCTL_VERSION;
        return true;
    }
    if (first == "help") return parse_help(words, args, error);
    if (first == "run") {
        // Set before parsing, so that a failure still names run as the command the error is about.
        args.command = SLOTCTL_RUN;
        return parse_run(words, 1, args, error);
    }
    if (first == "check") {
        args.command = SLOTCTL_CHECK;
        return parse_check(words, 1, args, error);
    }
    args.command = SLOTCTL_HELP;
    // The length test sends a lone "-" to the unknown command message, not the option one.
    error = first.size() > 1 && first[0] == '-' ? option_first_error(first) : unknown_command_error(first);
    return false;
}
