// The lock file is held with flock(2); the kernel lists every lock in
// /proc/locks with its holder's process id and the file's device and inode.
#include "client/slot_lock.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The holder of a lock on the file (device, inode) in /proc/locks: true
// when the list could be read, with pid 0 when no lock is on the file.
bool listed_holder(dev_t device, ino_t inode, uint32_t& pid) {
    FILE* f = fopen("/proc/locks", "r");
    if (!f) return false;
    pid = 0;
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        // "1: FLOCK  ADVISORY  WRITE 4312 fe:00:10953370 0 EOF"; a waiter's
        // line has "->" after the number and holds nothing.
        if (strstr(line, "->")) continue;
        char kind[16], mode[16], access[16];
        unsigned long holder = 0, major_no = 0, minor_no = 0, ino = 0;
        if (sscanf(line, "%*d: %15s %15s %15s %lu %lx:%lx:%lu", kind, mode, access, &holder, &major_no, &minor_no,
                   &ino) != 7) {
            continue;
        }
        if (ino == (unsigned long)inode && major_no == major(device) && minor_no == minor(device)) {
            pid = (uint32_t)holder;
            break;
        }
    }
    fclose(f);
    return true;
}

std::string program_name(uint32_t pid) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/%u/comm", pid);
    std::string name;
    if (FILE* f = fopen(path, "r")) {
        char buf[64];
        if (fgets(buf, sizeof(buf), f)) name = buf;
        fclose(f);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

}  // namespace

bool platform_lock_holder(const std::string& path, uint32_t& pid, std::string& name) {
    pid = 0;
    name.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (listed_holder(st.st_dev, st.st_ino, pid)) {
        if (pid == 0) return false;
        name = program_name(pid);
        return true;
    }
    // No list to read: a shared lock, let go at once, tells whether an
    // exclusive one is held.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
    close(fd);
    return held;
}
