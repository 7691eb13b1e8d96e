/*
 * Starts a child with posix_spawn, its directory and streams set by file actions, and keeps its
 * pid as the handle.
 */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "common/child_process.h"

extern char** environ;

bool CHILD_PROCESS::start(const std::vector<std::string>& argv, const std::string& directory,
                          const std::string& output_path) {
    if (argv.empty()) return false;
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Added first, so a relative output_path is resolved inside directory.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (!output_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t child;
    int error = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number; nothing has been stored in handle or pid yet.
    if (error != 0) return false;
    handle = child;
    pid = (uint32_t)child;
    return true;
}

void CHILD_PROCESS::release() {}
