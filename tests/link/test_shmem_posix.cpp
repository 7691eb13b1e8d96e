// POSIX segments: a private shared-memory object, and no descriptor kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "link/shmem.h"
#include "tests/test_segment.h"
#include "tests/test_support.h"

using test_support::entry_count;

// Checks what a POSIX segment shows outside its mapping: the object under /dev/shm is readable and
// writable by its owner alone and has the exact size for its kind, no descriptor stays open, and
// removing an unknown name is reported.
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
    // Counted before either segment exists, so a descriptor kept by creating, attaching or ringing
    // would raise the later count. The mappings stay usable because mmap does not need its
    // descriptor afterwards.
    int before = entry_count("/proc/self/fd");
    TEST_SEGMENT created;
    TEST_SEGMENT ringing(RINGING);
    for (const TEST_SEGMENT* t : {&created, &ringing}) {
        SHMEM_SEGMENT attached;
        ASSERT_TRUE(shmem_attach_segment(t->name.c_str(), attached));
        shmem_ring(attached);
        EXPECT_EQ(entry_count("/proc/self/fd"), before) << t->name;
        shmem_detach_segment(attached);
    }
}

TEST(SegmentPosix, RemovingAMissingSegmentReportsIt) {
    EXPECT_NE(shmem_remove_segment(("shm_" + unique_comm_obj_name()).c_str()), 0);
}
