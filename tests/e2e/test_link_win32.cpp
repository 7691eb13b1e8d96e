// The wrapper is a program without a window of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "tests/e2e/wrapper_slot.h"

using namespace test_support;

namespace {

// The Subsystem field of a PE file's optional header; -1 if unreadable.
int pe_subsystem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 0x40 || b.compare(0, 2, "MZ") != 0) return -1;
    uint32_t pe = (uint8_t)b[0x3c] | (uint8_t)b[0x3d] << 8 | (uint8_t)b[0x3e] << 16 | (uint32_t)(uint8_t)b[0x3f] << 24;
    // Signature (4 bytes), file header (20), then the optional header, whose
    // Subsystem lies at offset 68.
    size_t at = (size_t)pe + 4 + 20 + 68;
    if (b.size() < at + 2 || b.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return -1;
    return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8;
}

}  // namespace

TEST(LinkWin32, WrapperIsBuiltForTheGuiSubsystemAndStillLogs) {
    const int IMAGE_SUBSYSTEM_WINDOWS_GUI = 2;
    EXPECT_EQ(pe_subsystem(test_support::bin_path("wrapper")), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    WRAPPER_SLOT slot;
    std::string child = slot.add_program("test_child");
    slot.write("job.xml", job_xml(task_xml(child, "print from_the_task")));
    ASSERT_EQ(slot.run_to_end({"--nthreads"}), 0) << slot.log();
    // Before the runtime starts, the log goes to the standard error the
    // wrapper was given; then to the slot's stderr.txt, with the task's
    // output.
    EXPECT_TRUE(has_message(test_support::read_file(slot.log_path), "wrapper: --nthreads has no value; using 1"))
        << slot.log();
    EXPECT_TRUE(has_message(slot.read("stderr.txt"), "wrapper: starting")) << slot.log();
    EXPECT_NE(slot.read("stderr.txt").find("from_the_task\n"), std::string::npos) << slot.log();
}
