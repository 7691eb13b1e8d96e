// Win32 segments: the mapping handles are never inheritable, and a plain
// name is found when no global one exists.
#include <gtest/gtest.h>

#include <windows.h>

#include "link/shmem.h"
#include "tests/test_segment.h"

namespace {

bool inheritable(PLATFORM_HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation((HANDLE)h, &flags) && (flags & HANDLE_FLAG_INHERIT);
}

}  // namespace

TEST(SegmentWin32, HandlesAreNotInheritable) {
    TEST_SEGMENT created(RINGING);
    ASSERT_TRUE(created.segment.attached());
    EXPECT_FALSE(inheritable(created.segment.mapping));
    EXPECT_FALSE(inheritable(created.segment.bell_event));
    SHMEM_SEGMENT attached;
    ASSERT_TRUE(shmem_attach_segment(created.name.c_str(), attached));
    ASSERT_NE(attached.bell, nullptr);
    EXPECT_FALSE(inheritable(attached.mapping));
    EXPECT_FALSE(inheritable(attached.bell_event));
    shmem_detach_segment(attached);
}

// The bell's event is found beside the mapping, under the same form of the
// name; without it a marked bell does not count.
TEST(SegmentWin32, TheBellsEventStandsBesideItsMapping) {
    for (bool try_global : {true, false}) {
        TEST_SEGMENT created(RINGING, try_global);
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, (created.name + "_bell").c_str());
        HANDLE global = OpenEventA(SYNCHRONIZE, FALSE, ("Global\\" + created.name + "_bell").c_str());
        EXPECT_TRUE(event || global) << try_global;
        if (event) CloseHandle(event);
        if (global) CloseHandle(global);
        SHMEM_SEGMENT attached;
        ASSERT_TRUE(shmem_attach_segment(created.name.c_str(), attached)) << try_global;
        EXPECT_NE(attached.bell, nullptr) << try_global;
        shmem_detach_segment(attached);
    }
    // A marked bell whose event is gone: the creator closed it.
    TEST_SEGMENT created(RINGING);
    CloseHandle((HANDLE)created.segment.bell_event);
    created.segment.bell_event = PLATFORM_INVALID_HANDLE;
    SHMEM_SEGMENT attached;
    ASSERT_TRUE(shmem_attach_segment(created.name.c_str(), attached));
    EXPECT_EQ(attached.bell, nullptr);
    shmem_detach_segment(attached);
}

TEST(SegmentWin32, PlainNameOnlyIsNotGlobal) {
    TEST_SEGMENT created(false);
    HANDLE global = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, ("Global\\" + created.name).c_str());
    if (global) {
        CloseHandle(global);
        GTEST_SKIP() << "this system puts session names in the global namespace";
    }
    SHMEM_SEGMENT attached;
    EXPECT_TRUE(shmem_attach_segment(created.name.c_str(), attached));
    shmem_detach_segment(attached);
}
