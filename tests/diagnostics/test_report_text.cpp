/*
 * Checks the crash report's text builder by comparing what chained calls leave in its buffer, cut
 * at its length, with the exact text expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/crash_output_private.h"

namespace {

std::string text_of(const REPORT_TEXT& t) { return std::string(t.buffer, t.length); }

TEST(ReportText, NumbersAsTheReportWritesThem) {
    REPORT_TEXT t;
    t.dec(-42).text(" ").dec(0).text(" ").udec(18446744073709551615ull).text(" ");
    // The number after the value is a least width, not a limit: 0xabc at 8 is padded to 00000abc,
    // while sixteen digits at 4 come out whole.
    t.hex(0xabc, 8).text(" ").hex(0xabc, 8, true).text(" ").hex(0, 1).text(" ");
    t.hex(0xfedcba9876543210ull, 4).text(" ").dec(INT64_MIN);
    EXPECT_EQ(text_of(t), "-42 0 18446744073709551615 00000abc 00000ABC 0 fedcba9876543210 "
                          "-9223372036854775808");
}

TEST(ReportText, FractionsHaveSixDecimals) {
    struct CASE {
        uint64_t numerator, denominator;
        const char* text;
    } cases[] = {{0, 100, "0.000000"}, {1, 100, "0.010000"}, {250, 100, "2.500000"},
                 {1, 3, "0.333333"}, {7, 1, "7.000000"}};
    for (const CASE& c : cases) {
        REPORT_TEXT t;
        t.fraction6(c.numerator, c.denominator);
        EXPECT_EQ(text_of(t), c.text);
    }
}

}  // namespace
