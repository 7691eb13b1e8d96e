// The wrapper is a program without a window of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where a PE file's optional header begins (after the signature, 4 bytes,
// and the file header, 20); 0 if b is no PE file.
size_t optional_header_at(const std::string& b) {
    if (b.size() < 0x40 || b.compare(0, 2, "MZ") != 0) return 0;
    uint32_t pe = (uint8_t)b[0x3c] | (uint8_t)b[0x3d] << 8 | (uint8_t)b[0x3e] << 16 | (uint32_t)(uint8_t)b[0x3f] << 24;
    if (b.size() < (size_t)pe + 24 + 96 || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
    return (size_t)pe + 24;
}

// The Subsystem field of a PE file's optional header (offset 68); -1 if unreadable.
int pe_subsystem(const std::string& path) {
    std::string b = file_bytes(path);
    size_t at = optional_header_at(b);
    if (!at) return -1;
    return (uint8_t)b[at + 68] | (uint8_t)b[at + 69] << 8;
}

// Copies a 32-bit PE program with SizeOfStackReserve (offset 72 of the
// optional header), the stack the system reserves for each new thread that
// names no size, set to bytes; false if it is no such file.
bool copy_with_stack_reserve(const std::string& from, const std::string& to, uint32_t bytes) {
    std::string b = file_bytes(from);
    size_t at = optional_header_at(b);
    if (!at) return false;
    for (int i = 0; i < 4; i++) b[at + 72 + i] = (char)(bytes >> (8 * i));
    std::ofstream out(to, std::ios::binary);
    out << b;
    return (bool)out;
}

}  // namespace

TEST(LinkWin32, WrapperIsBuiltForTheGuiSubsystemAndStillLogs) {
    const int IMAGE_SUBSYSTEM_WINDOWS_GUI = 2;
    EXPECT_EQ(pe_subsystem(test_support::bin_path("wrapper")), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "print from_the_task");
    ASSERT_EQ(slot.run_to_end({"--nthreads"}), 0) << slot.log();
    // Before the runtime starts, the log goes to the standard error the
    // wrapper was given; then to the slot's stderr.txt, with the task's
    // output.
    EXPECT_TRUE(has_message(test_support::read_file(slot.log_path), "wrapper: --nthreads has no value; using 1"))
        << slot.log();
    EXPECT_TRUE(has_message(slot.read("stderr.txt"), "wrapper: starting")) << slot.log();
    EXPECT_NE(slot.read("stderr.txt").find("from_the_task\n"), std::string::npos) << slot.log();
}

// A runtime whose timer thread cannot start would watch neither the client's
// requests nor its heartbeat: the wrapper ends before any task with 1. The
// system refuses the thread here: the wrapper's threads each ask for a
// stack of 896 MiB, and the main thread's leaves no room for a second.
TEST(LinkWin32, ARuntimeThatCannotStartEndsTheJobBeforeAnyTask) {
    WRAPPER_SLOT slot;
    slot.write_one_task_job("test_child", "touch ran.txt");
    std::string wrapper = slot.file("big_stacks.exe");
    ASSERT_TRUE(copy_with_stack_reserve(bin_path("wrapper"), wrapper, 0x38000000u));
    ASSERT_TRUE(slot.run.start({wrapper}, slot.dir.path.string(), slot.log_path));
    int status = slot.wait_for_end();
    std::string log = slot.log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("start_timer_thread(): CreateThread() failed"), std::string::npos) << log;
    EXPECT_NE(log.find("wrapper: the client runtime did not start ("), std::string::npos) << log;
    EXPECT_FALSE(slot.exists("ran.txt"));
    EXPECT_FALSE(slot.exists("noxta_lockfile"));
}
