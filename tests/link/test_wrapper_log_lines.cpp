// Reading a log line back by the format it was written with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/wrapper_log_lines.h"

TEST(LogLineFormat, FieldsAreReadBackByTheFormat) {
    struct {
        const char* format;
        const char* text;
        bool matches;
        std::vector<std::string> fields;
    } cases[] = {
        // "%s" ends at the last place the rest matches, "%-s" at the first.
        {"a %s (%s)\n", "a x (y) (z)", true, {"x (y)", "z"}},
        {"a %-s (%s)\n", "a x (y) (z)", true, {"x", "y) (z"}},
        {"n %d%s; w\n", "n -12, more; w", true, {"-12", ", more"}},
        {"n %d%s; w\n", "n 7; w", true, {"7", ""}},
        {"n %d; w\n", "n x; w", false, {}},
        {"h 0x%x!\n", "h 0x1f!", true, {"1f"}},
        {"h 0x%x!\n", "h 0x!", false, {}},
        {"t %.1f s, %.2f s\n", "t 2.5 s, -0.25 s", true, {"2.5", "-0.25"}},
        {"t %.1f s\n", "t 2. s", false, {}},
        {"%u of %u\n", "3 of 4", true, {"3", "4"}},
        {"100%% %d\n", "100% 5", true, {"5"}},
        {"exact\n", "exact", true, {}},
        {"exact\n", "exact and more", false, {}},
        {"exact\n", "exac", false, {}},
        {"x %s\n", "x ", true, {""}},
        {"x %s\n", "x", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields = {"left over"};
        EXPECT_EQ(match_log_line(c.format, c.text, fields), c.matches) << c.format << " / " << c.text;
        EXPECT_EQ(fields, c.fields) << c.format << " / " << c.text;
    }
}

TEST(LogLineFormat, FieldsFullOfTheirSeparatorsAreReadWhole) {
    // Each text field tries only the places where the text after it can
    // begin; here there are thousands of them.
    std::string task(20000, ' ');
    std::string text = "wrapper: task " + task + " ended: exit status 1" + std::string(20000, ';') +
                       "; wall 1.0 s, CPU 2.00 s";
    std::vector<std::string> fields;
    ASSERT_TRUE(match_log_line(TASK_ENDED_LINE, text, fields));
    EXPECT_EQ(fields[0], task);
    EXPECT_EQ(fields[2], std::string(20000, ';'));
}

TEST(LogLineFormat, RequestsByTheirWords) {
    for (END_REQUEST r : {REQUEST_QUIT, REQUEST_ABORT, REQUEST_CLIENT_LOST}) {
        EXPECT_STRNE(end_request_name(r), "");
        EXPECT_EQ(end_request_of_name(end_request_name(r)), r);
    }
    EXPECT_STREQ(end_request_name(REQUEST_CLIENT_LOST), "client lost");
    EXPECT_EQ(end_request_of_name("stop"), REQUEST_NONE);
    EXPECT_EQ(end_request_of_name(""), REQUEST_NONE);
}
