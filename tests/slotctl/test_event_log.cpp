// The JSON-lines log: every line is one valid JSON object, whatever the
// messages hold.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "slotctl/event_log.h"
#include "tests/slotctl/json_check.h"
#include "tests/test_support.h"

// Every text is checked twice: byte for byte against the expected literal, quotes included, and
// then as the value in a small object that the parser must accept. The second check would catch an
// expected literal that is itself no JSON.
TEST(EventLog, StringsAreEscapedSoThatEveryLineParses) {
    struct {
        const char* in;
        const char* json;
    } cases[] = {
        {"<heartbeat/>", "\"<heartbeat/>\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\r\t", "\"line\\nnext\\r\\t\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},           // valid UTF-8 stays
        {"bad\xff\xc3", "\"bad\\u00ff\\u00c3\""},     // invalid bytes become code points
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // a UTF-16 surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.in);
        EXPECT_EQ(out, c.json);
        std::map<std::string, std::string> fields;
        EXPECT_TRUE(json_check::parse_object("{\"k\":" + out + "}", fields)) << out;
    }
}

TEST(EventLog, RecordsAreLinesOfJsonObjects) {
    test_support::TEMP_DIR dir;
    std::string path = dir.file("events.jsonl");
    {
        // The log goes out of scope before the file is read below, so the test does not depend on
        // when write() passes its text on to the file.
        EVENT_LOG log;
        ASSERT_TRUE(log.open(path.c_str()));
        JSON_RECORD a(0.25, "sent");
        a.add_text("channel", "control");
        a.add_text("message", "<suspend/>");
        log.write(a);
        JSON_RECORD b(1.5, "exit");
        b.add_int("status", -108);
        b.add_number("cpu_time", 12.5);
        // JSON has no form for NaN, so null has to stand in its place for the line to parse.
        b.add_number("nothing", std::nan(""));
        b.add_bool("finish_called", false);
        b.add_null("temporary_exit_delay");
        b.add_texts("args", {"--nthreads", "4 words"});
        log.write(b);
    }
    std::string text = test_support::read_file(path);
    size_t end = text.find('\n');
    ASSERT_NE(end, std::string::npos);
    std::map<std::string, std::string> first, second;
    ASSERT_TRUE(json_check::parse_object(text.substr(0, end), first)) << text;
    // The second record runs from end + 1 up to the closing newline, which the count leaves out.
    // With a single line in the file the count wraps round, and substr gives an empty string
    // instead of throwing.
    ASSERT_TRUE(json_check::parse_object(text.substr(end + 1, text.size() - end - 2), second)) << text;
    EXPECT_EQ(first["t"], "0.250");
    EXPECT_EQ(first["event"], "sent");
    EXPECT_EQ(first["message"], "<suspend/>");
    EXPECT_EQ(second["status"], "-108");
    EXPECT_EQ(second["cpu_time"], "12.5");
    EXPECT_EQ(second["nothing"], "null");
    EXPECT_EQ(second["finish_called"], "false");
    EXPECT_EQ(text.back(), '\n');
}
