// A child process for tests. Its arguments are commands, run in order:
//   sleep S            sleep S seconds
//   burn S             use S seconds of CPU time
//   burnlog PATH S     the same, writing the CPU seconds used so far to PATH
//                      every tenth of a second
//   spawn [ CMDS ]     start another test_child running CMDS (brackets nest);
//                      it is not waited for, so it may outlive this process
//   wait               wait for every child spawned so far (reaping them)
//   pidfile PATH       write this process's id to PATH (whole, by a rename)
//   await PATH         wait until PATH exists (exit 4 after two minutes)
//   hold PATH          open PATH for appending and keep it open until exit
//   lock PATH          take PATH as a lock file until exit; exit 3 if busy
//   touch PATH         append one byte to PATH (created if missing)
//   fraction PATH X    write X as a fraction-done line to PATH
//   args PATH          write the arguments, one per line, to PATH
//   cwd PATH           write the current directory to PATH
//   env PATH           write the environment, one entry per line, to PATH
//   ls PATH            write the names a shell's "*" gives in the current
//                      directory (those not beginning with '.') to PATH
//   copy FROM TO       write what FROM holds now (empty if missing) to TO
//   print TEXT         write TEXT and a line end to standard output
//   log TEXT           write TEXT as a log line (time, process id) to standard error
//   copyin             copy standard input to standard output
//   exit N             exit at once with status N
// A bad command line prints a message and exits with 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/files.h"
#include "common/log.h"
#include "common/own_process.h"
#include "common/process.h"
#include "common/wait.h"

namespace {

std::vector<CHILD_PROCESS> children;
std::vector<LOCKFILE_GUARD*> locks;
std::vector<FILE*> held;

[[noreturn]] void usage(const char* why, const char* word) {
    fprintf(stderr, "test_child: %s: %s\n", why, word ? word : "(end of arguments)");
    exit(2);
}

bool write_file(const char* path, const std::string& text, const char* mode) {
    FILE* f = fopen(path, mode);
    if (!f) return false;
    fputs(text.c_str(), f);
    return fclose(f) == 0;
}

// Written under a temporary name and renamed, so a reader never sees a part.
void write_whole(const char* path, const std::string& text) {
    std::string temp = std::string(path) + ".part";
    if (!write_file(temp.c_str(), text, "w") || noxta_rename(temp.c_str(), path) != 0)
        usage("cannot write", path);
}

// The bytes of path, empty when it cannot be read.
std::string whole_file(const char* path) {
    std::string text;
    if (FILE* f = fopen(path, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

// Uses seconds of CPU time; with log, rewrites it with the CPU seconds of
// the process every tenth of a second.
void burn(double seconds, const char* log = nullptr) {
    double start = 0, now = 0, logged = 0;
    PLATFORM_HANDLE self = current_process_handle();
    if (process_cpu_seconds(self, start) != 0) usage("cannot read CPU time", "burn");
    volatile double sink = 0;
    do {
        for (int i = 0; i < 200000; i++) sink = sink + i * 0.5;
        process_cpu_seconds(self, now);
        if (log && now - logged >= 0.1) {
            write_whole(log, std::to_string(now) + "\n");
            logged = now;
        }
    } while (now - start < seconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    auto arg = [&](size_t& i) -> const char* {
        if (i + 1 >= words.size()) usage("missing argument of", words[i].c_str());
        return words[++i].c_str();
    };
    for (size_t i = 0; i < words.size(); i++) {
        const std::string& w = words[i];
        if (w == "sleep") {
            noxta_sleep_for(atof(arg(i)));
        } else if (w == "burn") {
            burn(atof(arg(i)));
        } else if (w == "burnlog") {
            const char* path = arg(i);
            burn(atof(arg(i)), path);
        } else if (w == "spawn") {
            if (i + 1 >= words.size() || words[i + 1] != "[") usage("expected [ after", "spawn");
            size_t j = i + 2;
            int depth = 1;
            std::vector<std::string> child_args(1, argv[0]);
            for (; j < words.size(); j++) {
                if (words[j] == "[") depth++;
                if (words[j] == "]" && --depth == 0) break;
                child_args.push_back(words[j]);
            }
            if (depth != 0) usage("unbalanced [ in", "spawn");
            CHILD_PROCESS child;
            if (!child.start(child_args)) usage("cannot start", argv[0]);
            children.push_back(child);
            i = j;
        } else if (w == "wait") {
            for (CHILD_PROCESS& child : children) {
                int status;
                while (!child.wait(3600.0, status)) {
                }
                child.release();
            }
            children.clear();
        } else if (w == "pidfile") {
            write_whole(arg(i), std::to_string(current_process_id()) + "\n");
        } else if (w == "await") {
            const char* path = arg(i);
            if (!wait_until(deadline_in(120), [&] { return path_exists(path); }, 0.01)) {
                fprintf(stderr, "test_child: %s never came\n", path);
                exit(4);
            }
        } else if (w == "hold") {
            const char* path = arg(i);
            FILE* f = fopen(path, "a");
            if (!f) usage("cannot open", path);
            held.push_back(f);
        } else if (w == "lock") {
            const char* path = arg(i);
            LOCKFILE_GUARD* guard = new LOCKFILE_GUARD;
            int error = guard->acquire(path);
            if (error) {
                fprintf(stderr, "test_child: lock %s busy (%d)\n", path, error);
                exit(3);
            }
            locks.push_back(guard);
        } else if (w == "touch") {
            const char* path = arg(i);
            if (!write_file(path, "x", "a")) usage("cannot write", path);
        } else if (w == "fraction") {
            const char* path = arg(i);
            write_whole(path, std::string(arg(i)) + "\n");
        } else if (w == "args") {
            std::string text;
            for (int k = 0; k < argc; k++) text += std::string(argv[k]) + "\n";
            write_whole(arg(i), text);
        } else if (w == "cwd") {
            char cwd[4096];
            absolute_path_of("", cwd, sizeof cwd);
            write_whole(arg(i), std::string(cwd) + "\n");
        } else if (w == "env") {
            std::string text;
            for (const std::string& e : own_environment()) text += e + "\n";
            write_whole(arg(i), text);
        } else if (w == "ls") {
            const char* path = arg(i);
            std::string text;
            DIR_LISTING listing(".");
            std::string name;
            while (listing.next_name(name)) text += name + "\n";
            write_whole(path, text);
        } else if (w == "copy") {
            const char* from = arg(i);
            write_whole(arg(i), whole_file(from));
        } else if (w == "print") {
            printf("%s\n", arg(i));
            fflush(stdout);
        } else if (w == "log") {
            log_line("%s\n", arg(i));
        } else if (w == "copyin") {
            int c;
            while ((c = getchar()) != EOF) putchar(c);
            fflush(stdout);
        } else if (w == "exit") {
            fflush(nullptr);
            exit(atoi(arg(i)));
        } else {
            usage("unknown command", w.c_str());
        }
    }
    return 0;
}
