// POSIX segments: a private shared-memory object, and no descriptor kept.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include "link/shmem.h"
#include "tests/test_segment.h"

namespace {

int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') n++;
    }
    closedir(d);
    return n;
}

}  // namespace

TEST(SegmentPosix, ObjectIsPrivateToItsOwner) {
    TEST_SEGMENT created;
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm/" + created.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, CLIENT_SHMEM_SIZE);
}

TEST(SegmentPosix, ARingingObjectIsPrivateAndHoldsTheBell) {
    TEST_SEGMENT created(RINGING);
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm/" + created.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, RINGING_SHMEM_SIZE);
}

TEST(SegmentPosix, NeitherSideKeepsADescriptor) {
    int before = open_descriptors();
    TEST_SEGMENT created;
    TEST_SEGMENT ringing(RINGING);
    for (const TEST_SEGMENT* t : {&created, &ringing}) {
        SHMEM_SEGMENT attached;
        ASSERT_TRUE(shmem_attach_segment(t->name.c_str(), attached));
        shmem_ring(attached);
        EXPECT_EQ(open_descriptors(), before) << t->name;
        shmem_detach_segment(attached);
    }
}

TEST(SegmentPosix, RemovingAMissingSegmentReportsIt) {
    EXPECT_NE(shmem_remove_segment(("shm_" + unique_comm_obj_name()).c_str()), 0);
}
