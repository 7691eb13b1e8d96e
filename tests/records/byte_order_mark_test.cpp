// init_data.xml as an editor on Windows saves it, with a UTF-8 byte-order
// mark before the root: read as without it.
#include <gtest/gtest.h>

#include "tests/records/records_test_util.h"

TEST(InitDataByteOrderMark, IsNoPartOfTheDocument) {
    const std::string body = "<app_init_data>\n<project_dir>/p</project_dir>\n</app_init_data>\n";
    for (const std::string& text : {body, "\xEF\xBB\xBF" + body, std::string("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n") + body}) {
        APP_INIT_DATA aid;
        ASSERT_EQ(records_test::parse_init_data_text(text, aid), 0) << text;
        EXPECT_STREQ(aid.project_dir, "/p") << text;
    }
}
