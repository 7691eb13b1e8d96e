// The client's side of a slot for the whole-program tests: the segment,
// created by the test, and init_data.xml naming it. The test process is
// the client whose process id the wrapper watches.
#pragma once

#include <string>

#include "common/own_process.h"
#include "tests/e2e/wrapper_slot.h"
#include "tests/test_segment.h"

struct SLOT_CLIENT {
    TEST_SEGMENT segment;

    // Writes the slot's init_data.xml: comm_obj_name, client_pid and the
    // extra elements given.
    explicit SLOT_CLIENT(const WRAPPER_SLOT& slot, const std::string& extra_init_data = "") {
        slot.write("init_data.xml", "<app_init_data>\n<comm_obj_name>" + segment.comm_obj_name +
                                        "</comm_obj_name>\n<client_pid>" + std::to_string(current_process_id()) +
                                        "</client_pid>\n" + extra_init_data + "</app_init_data>\n");
    }
    CLIENT_SHMEM* shm() const { return segment.shm(); }
};
