// POSIX: the affinity mask, the cgroup CPU quota (cgroup v2 "cpu.max",
// cgroup v1 "cpu.cfs_quota_us" and "cpu.cfs_period_us"), and thread
// priorities, which new threads inherit from their creator.
#include "zip/zip_threads.h"

#include <sched.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int zip_affinity_cpus() {
    // A mask larger than cpu_set_t when the machine has more than 1024 CPUs.
    for (int size = CPU_SETSIZE; size <= 65536; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set) return 1;
        size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            int n = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return n > 0 ? n : 1;
        }
        CPU_FREE(set);
        if (errno != EINVAL) break;
    }
    return 1;
}

namespace {

bool read_small_file(const std::string& path, std::string& text) {
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return false;
    char buf[4096];
    text.clear();
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
    fclose(f);
    return true;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool has_word(const std::string& list, const char* word) {
    for (const std::string& w : split(list, ',')) {
        if (w == word) return true;
    }
    return false;
}

// Whole CPUs, rounded up, of quota microseconds per period; 0 for none.
int cpus_of(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    long long n = (quota + period - 1) / period;
    return n > 65536 ? 65536 : (int)n;
}

// One level's quota: cgroup v2 "cpu.max" ("max 100000" or "150000 100000"),
// or v1's two files.
int level_limit(const std::string& dir, bool v2) {
    std::string text;
    if (v2) {
        if (!read_small_file(dir + "/cpu.max", text)) return 0;
        if (text.compare(0, 3, "max") == 0) return 0;
        long long quota = 0, period = 0;
        if (sscanf(text.c_str(), "%lld %lld", &quota, &period) != 2) return 0;
        return cpus_of(quota, period);
    }
    std::string period_text;
    if (!read_small_file(dir + "/cpu.cfs_quota_us", text) ||
        !read_small_file(dir + "/cpu.cfs_period_us", period_text))
        return 0;
    return cpus_of(atoll(text.c_str()), atoll(period_text.c_str()));
}

// A mount of the cpu controller: where it is and which cgroup is its root.
struct CGROUP_MOUNT {
    std::string root;         // the cgroup path the mount shows at its top
    std::string mount_point;
    bool v2 = false;
};

// The cgroup mounts of mountinfo: "ID PARENT M:N ROOT POINT OPTIONS ... - TYPE SOURCE SUPER".
std::vector<CGROUP_MOUNT> cpu_mounts(const std::string& mountinfo) {
    std::vector<CGROUP_MOUNT> mounts;
    for (const std::string& line : split(mountinfo, '\n')) {
        size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::vector<std::string> left = split(line.substr(0, dash), ' ');
        std::vector<std::string> right = split(line.substr(dash + 3), ' ');
        if (left.size() < 5 || right.size() < 3) continue;
        CGROUP_MOUNT m;
        m.root = left[3];
        m.mount_point = left[4];
        if (right[0] == "cgroup2") {
            m.v2 = true;
        } else if (right[0] != "cgroup" || !has_word(right[2], "cpu")) {
            continue;
        }
        mounts.push_back(m);
    }
    return mounts;
}

// The tightest quota from the cgroup at path up to the top of the mount.
int limit_along(const std::string& root, const CGROUP_MOUNT& m, std::string path) {
    // A path outside the mount's root (another namespace) is read from the top.
    if (m.root != "/" && path.compare(0, m.root.size(), m.root) == 0) {
        path = path.substr(m.root.size());
    } else if (m.root != "/") {
        path.clear();
    }
    int tightest = 0;
    for (;;) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        if (path.find("/..") != std::string::npos) return tightest;
        int n = level_limit(root + m.mount_point + path, m.v2);
        if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
        if (path.empty()) return tightest;
        path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
}

}  // namespace

int zip_cgroup_cpu_limit(const char* root) {
    std::string prefix = root ? root : "", cgroups, mountinfo;
    if (!read_small_file(prefix + "/proc/self/cgroup", cgroups) ||
        !read_small_file(prefix + "/proc/self/mountinfo", mountinfo))
        return 0;
    std::vector<CGROUP_MOUNT> mounts = cpu_mounts(mountinfo);
    int tightest = 0;
    // Lines "HIERARCHY:CONTROLLERS:PATH"; v2 is "0::PATH".
    for (const std::string& line : split(cgroups, '\n')) {
        size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
        bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
        if (!v2 && !has_word(controllers, "cpu")) continue;
        for (const CGROUP_MOUNT& m : mounts) {
            if (m.v2 != v2) continue;
            int n = limit_along(prefix, m, path);
            if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
        }
    }
    return tightest;
}

ZIP_THREAD_PRIORITY zip_caller_priority() {
    // Linux keeps the policy (SCHED_IDLE) and the nice value per thread and
    // copies both into a new thread: nothing to carry over.
    return ZIP_THREAD_PRIORITY{};
}

void zip_take_priority(const ZIP_THREAD_PRIORITY&) {}
