// The slot's bookkeeping files as the wrapper writes them and a client
// (or the next wrapper) reads them back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/slot_files.h"
#include "tests/test_support.h"

namespace {

std::vector<TASK_GROUP> read_back(const std::string& text) {
    test_support::TEMP_DIR dir;
    std::string path = dir.file("groups");
    test_support::write_file(path, text);
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::vector<TASK_GROUP> groups = read_task_groups(f);
    fclose(f);
    return groups;
}

}  // namespace

TEST(TaskGroups, WhatTheWrapperWritesIsReadBackInOrder) {
    const TASK_GROUP written[] = {{4312, 123456789}, {2, 0}, {0x7fffffffu, 18446744073709551615ull}};
    std::string text;
    for (const TASK_GROUP& g : written) {
        char line[TASK_GROUP_LINE_SIZE];
        int n = format_task_group(g, line);
        ASSERT_GT(n, 0);
        ASSERT_LT(n, TASK_GROUP_LINE_SIZE);
        EXPECT_EQ(line[n - 1], '\n');
        text += line;
    }
    std::vector<TASK_GROUP> groups = read_back(text);
    ASSERT_EQ(groups.size(), 3u);
    for (size_t i = 0; i < groups.size(); i++) {
        EXPECT_EQ(groups[i].pgid, written[i].pgid);
        EXPECT_EQ(groups[i].leader_start, written[i].leader_start);
    }
}

TEST(TaskGroups, IdsThatNameNoGroupAndACutLineArePassedOver) {
    // 0 and 1 are no task's group (kill(-1) would reach every process), nor
    // is an id past 31 bits; a last line cut by a crash is no group.
    std::vector<TASK_GROUP> groups = read_back("0 5\n1 5\n2147483648 5\n300 7\n301");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].pgid, 300u);
    EXPECT_EQ(groups[0].leader_start, 7u);
    EXPECT_TRUE(read_back("").empty());
}
