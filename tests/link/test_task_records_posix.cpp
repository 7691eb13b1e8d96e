// What a line of the task-groups file names now on POSIX: the members of
// the task's process group while it is still the group the wrapper made.
// Tables built by hand show each way a group's id can name another group.
#include <gtest/gtest.h>

#include <vector>

#include "link/slot_files.h"

namespace {

struct MEMBER {
    uint32_t pid, group;
    uint64_t start;
    bool exited;
};

PROCESS_TABLE table_of(const std::vector<MEMBER>& members) {
    PROCESS_TABLE table;
    for (const MEMBER& m : members) {
        add_process_record(table, m.pid, 1, 0, 0);
        table[m.pid].group_id = m.group;
        table[m.pid].start_time = m.start;
        table[m.pid].exited = m.exited;
    }
    link_children(table);
    return table;
}

}  // namespace

TEST(TaskRecordsPosix, TheGroupCountsOnlyWhileItIsTheOneTheWrapperMade) {
    const TASK_GROUP record = {500, 1000};
    struct CASE {
        const char* what;
        std::vector<MEMBER> table;
        std::vector<uint32_t> named;
    } cases[] = {
        {"the leader and what it started", {{500, 500, 1000, false}, {501, 500, 1005, false}, {502, 7, 900, false}},
         {500, 501}},
        {"the leader gone, its children left in the group", {{501, 500, 1005, false}, {503, 500, 1010, false}},
         {501, 503}},
        {"an ended member is not named", {{500, 500, 1000, false}, {501, 500, 1005, true}}, {500}},
        {"a member older than the leader: another group of that id", {{500, 500, 1000, false}, {499, 500, 990, false}},
         {}},
        {"the id's process is another than the recorded leader", {{500, 500, 2000, false}, {501, 500, 2005, false}},
         {}},
        {"no member left", {{502, 7, 900, false}}, {}},
    };
    for (CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PROCESS_TABLE table = table_of(c.table);
        std::vector<uint32_t> named;
        processes_of_task_record(table, record, named);
        EXPECT_EQ(named, c.named);
    }
}
