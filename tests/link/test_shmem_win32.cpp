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
    TEST_SEGMENT created;
    ASSERT_TRUE(created.segment.attached());
    EXPECT_FALSE(inheritable(created.segment.mapping));
    SHMEM_SEGMENT attached;
    ASSERT_TRUE(shmem_attach_segment(created.name.c_str(), attached));
    EXPECT_FALSE(inheritable(attached.mapping));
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
