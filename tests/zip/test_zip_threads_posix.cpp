// POSIX: engine threads keep the idle policy and nice value of the thread
// that starts them, the affinity mask bounds the thread count, and the
// cgroup CPU quota is read from cgroup v1 and v2 files.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/zip/test_zip_support.h"
#include "zip/zip_threads.h"

namespace {

// The defaults are values no running thread reports, as nice values span -20 to 19, so a thread
// that never ran fails the checks.
struct SEEN {
    int policy = -1;
    int nice = -100;
};

// Runs on the engine's thread. Linux keeps the nice value per thread, so the thread's own id is
// asked for; the process id would give the main thread's value.
void record_own_priority(void* seen) {
    SEEN& s = *(SEEN*)seen;
    s.policy = sched_getscheduler(0);
    s.nice = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
}

}  // namespace

TEST(ZipThreadsPosix, EngineThreadsInheritTheIdlePolicyAndTheNiceValue) {
    SEEN seen;
    int set_policy = -1, set_nice = -1;
    // On a thread of its own, so that the test's thread keeps its priority.
    std::thread starter([&] {
        // SCHED_IDLE accepts only a static priority of 0, hence the cleared struct.
        struct sched_param param;
        memset(&param, 0, sizeof param);
        // Policy and nice value must be lowered before group.start, because a thread inherits them
        // at its creation.
        set_policy = sched_setscheduler(0, SCHED_IDLE, &param);
        set_nice = setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 15);
        ZIP_THREAD_GROUP group;
        // The join makes the engine thread's writes to seen visible here; starter.join() then
        // passes them on to the test's thread.
        if (group.start(record_own_priority, &seen)) group.join();
    });
    starter.join();
    ASSERT_EQ(set_policy, 0) << strerror(errno);
    ASSERT_EQ(set_nice, 0) << strerror(errno);
    EXPECT_EQ(seen.policy, SCHED_IDLE);
    EXPECT_EQ(seen.nice, 15);
}

TEST(ZipThreadsPosix, AffinityOfOneCpuGivesOneThread) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The process may not be allowed on CPU 0, so the first CPU of its present mask is taken.
    int first = 0;
    while (!CPU_ISSET(first, &before)) first++;
    int count = 0, threads = 0, affinity = 0;
    // Affinity is per thread on Linux: a thread of its own keeps it local.
    std::thread pinned([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // Leaving early keeps the three counts at 0, which fails the checks below.
        if (sched_setaffinity(0, sizeof one, &one) != 0) return;
        affinity = zip_affinity_cpus();
        count = zip_usable_cpus();
        // 64 allowed threads and 1000 units of work leave the one-CPU mask as the tightest bound.
        threads = zip_thread_count(64, 1000);
    });
    pinned.join();
    EXPECT_EQ(affinity, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(threads, 1);
}

// A cgroup tree below a scratch directory, as the kernel shows it.
struct CGROUP_CASE {
    // Also the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    const char* cgroup;                                  // /proc/self/cgroup
    const char* mountinfo;                               // /proc/self/mountinfo
    // Each path starts with '/', as it is appended directly to the scratch directory.
    std::vector<std::pair<const char*, const char*>> files;  // path below the root -> text
    // Whole CPUs, with 0 for no quota.
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const CGROUP_CASE& c, std::ostream* os) {
    *os << c.label;
}

class ZipCgroupQuota : public ::testing::TestWithParam<CGROUP_CASE> {};

// The scratch directory stands in for "/", so the reader sees the case's files instead of the
// host's own cgroup.
TEST_P(ZipCgroupQuota, ReadsTheTightestQuotaRoundedUp) {
    const CGROUP_CASE& c = GetParam();
    ZIP_TEST_DIR dir;
    write_file(dir / "proc/self/cgroup", c.cgroup);
    write_file(dir / "proc/self/mountinfo", c.mountinfo);
    for (const auto& f : c.files) write_file(dir.path + f.first, f.second);
    EXPECT_EQ(zip_cgroup_cpu_limit(dir.path.c_str()), c.expected);
}

const char* const V2_MOUNT = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// In mountinfo the options after " - " name a v1 mount's controllers. The cpuset line begins with
// the same letters as cpu, but the quota files lie only below the cpu,cpuacct mount.
const char* const V1_MOUNTS =
    "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";

// Quota over period is rounded up: 150000 / 100000 = 1.5 gives 2, and 250000 / 100000 gives 3.
// With a parent the smaller limit wins: 4 CPUs in /a/b but 0.5 in /a gives 1. In v2_mount_root the
// mount's root /machine/c1 is taken off the cgroup path, leaving /inner below the mount point.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipCgroupQuota,
    ::testing::Values(
        CGROUP_CASE{"v2_quota", "0::/job\n", V2_MOUNT, {{"/sys/fs/cgroup/job/cpu.max", "150000 100000\n"}}, 2},
        CGROUP_CASE{"v2_whole", "0::/job\n", V2_MOUNT, {{"/sys/fs/cgroup/job/cpu.max", "300000 100000\n"}}, 3},
        CGROUP_CASE{"v2_none", "0::/job\n", V2_MOUNT, {{"/sys/fs/cgroup/job/cpu.max", "max 100000\n"}}, 0},
        CGROUP_CASE{"v2_parent_tighter", "0::/a/b\n", V2_MOUNT,
                    {{"/sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"}, {"/sys/fs/cgroup/a/cpu.max", "50000 100000\n"}},
                    1},
        CGROUP_CASE{"v2_namespaced", "0::/\n", V2_MOUNT, {{"/sys/fs/cgroup/cpu.max", "200000 100000\n"}}, 2},
        // A container's mount whose top is the container's own cgroup.
        CGROUP_CASE{"v2_mount_root", "0::/machine/c1/inner\n",
                    "30 23 0:26 /machine/c1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
                    {{"/sys/fs/cgroup/inner/cpu.max", "max 100000\n"}, {"/sys/fs/cgroup/cpu.max", "100000 100000\n"}},
                    1},
        CGROUP_CASE{"v1_quota", "4:memory:/x\n3:cpu,cpuacct:/job\n", V1_MOUNTS,
                    {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n"},
                     {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
                    3},
        CGROUP_CASE{"v1_unlimited", "3:cpu,cpuacct:/job\n", V1_MOUNTS,
                    {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
                     {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
                    0},
        // The cpu controller of the v1 line counts, not the v2 line beside it.
        CGROUP_CASE{"hybrid", "3:cpu,cpuacct:/job\n0::/\n",
                    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                    "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
                    {{"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "100000\n"},
                     {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
                    1},
        CGROUP_CASE{"no_files", "0::/job\n", V2_MOUNT, {}, 0},
        CGROUP_CASE{"garbage", "0::/job\n", V2_MOUNT, {{"/sys/fs/cgroup/job/cpu.max", "lots\n"}}, 0},
        CGROUP_CASE{"no_cgroup_mount", "0::/job\n", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", {}, 0}),
    [](const ::testing::TestParamInfo<CGROUP_CASE>& info) { return std::string(info.param.label); });

// The directory stays empty, so not even the two proc files can be opened; the answer must equal
// that for an unlimited group.
TEST(ZipCgroupQuota, MissingProcFilesMeanNoQuota) {
    ZIP_TEST_DIR dir;
    EXPECT_EQ(zip_cgroup_cpu_limit(dir.path.c_str()), 0);
}
