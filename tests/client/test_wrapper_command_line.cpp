// The Windows command line of a wrapper start gives the wrapper back every
// word as it was, through the wrapper's own splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/wrapper_command_line.h"
#include "common/strings.h"

TEST(WrapperCommandLine, EveryWordComesBackWhole) {
    std::vector<std::string> words = {"C:\\Program Files\\wrapper.exe", "--nthreads", "4", "", "two words",
                                      "say \"hi\"", "it's", "tab\there", "a\"b"};
    std::string line, bad;
    ASSERT_TRUE(wrapper_command_line(words, line, bad));
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back(0);
    char* argv[100];
    int argc = split_command_line(buf.data(), argv, 100);
    ASSERT_EQ(argc, (int)words.size()) << line;
    for (int i = 0; i < argc; i++) EXPECT_EQ(argv[i], words[i]) << line;
}

TEST(WrapperCommandLine, AWordWithBothQuotesIsRefused) {
    std::string line, bad;
    EXPECT_FALSE(wrapper_command_line({"w.exe", "ok", "it's \"both\""}, line, bad));
    EXPECT_EQ(bad, "it's \"both\"");
}
