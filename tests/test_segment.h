// Segments for the runtime tests: a name no other test or run uses, and a
// segment created by the test (as the client would) and removed at the end,
// with a bell when the test plays a client that rings.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>

#include "common/own_process.h"
#include "link/shmem.h"

// "noxta_test_<pid>_<random>_<n>": the comm_obj_name part of a segment name.
inline std::string unique_comm_obj_name() {
    static std::atomic<int> counter{0};
    static unsigned salt = std::random_device{}();
    return "noxta_test_" + std::to_string(current_process_id()) + "_" + std::to_string(salt) + "_" +
           std::to_string(counter++);
}

// A segment as a client that rings makes it, with its bell.
enum RINGING_SEGMENT { RINGING };

struct TEST_SEGMENT {
    std::string comm_obj_name;
    std::string name;  // "shm_" + comm_obj_name
    SHMEM_SEGMENT segment;

    explicit TEST_SEGMENT(bool try_global = true, size_t size = CLIENT_SHMEM_SIZE)
        : comm_obj_name(unique_comm_obj_name()), name(segment_name(comm_obj_name)) {
        EXPECT_TRUE(shmem_create_segment(name.c_str(), size, try_global, segment)) << name;
    }
    explicit TEST_SEGMENT(RINGING_SEGMENT, bool try_global = true)
        : comm_obj_name(unique_comm_obj_name()), name(segment_name(comm_obj_name)) {
        EXPECT_TRUE(shmem_create_ringing_segment(name.c_str(), try_global, segment)) << name;
        EXPECT_NE(segment.bell, nullptr) << name << ": no bell";
    }
    ~TEST_SEGMENT() {
        shmem_detach_segment(segment);
        shmem_remove_segment(name.c_str());
    }
    CLIENT_SHMEM* shm() const { return segment.shmem(); }

  private:
    static std::string segment_name(const std::string& comm_obj_name) {
        char buf[SHMEM_NAME_SIZE];
        EXPECT_TRUE(shmem_segment_name(comm_obj_name.c_str(), buf));
        return buf;
    }
};
