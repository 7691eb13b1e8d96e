// The invalid-parameter hook writes what it is told and breaks into the
// crash report; with no crash handler installed the break ends the process.
#include <gtest/gtest.h>

#include <csignal>

#include "diagnostics/diagnostics.h"

TEST(DiagnosticsDeathTest, InvalidParameterHandlerReportsAndBreaks) {
    EXPECT_EXIT(diagnostics_invalid_parameter_handler(L"p != 0", L"fwrite", L"stdio.c", 42, 0),
                testing::KilledBySignal(SIGTRAP),
                "ERROR: Invalid parameter detected in function fwrite. File: stdio.c Line: 42\n"
                "ERROR: Expression: p != 0\n");
}

TEST(DiagnosticsDeathTest, InvalidParameterHandlerWithoutTexts) {
    EXPECT_EXIT(diagnostics_invalid_parameter_handler(nullptr, nullptr, nullptr, 0, 0),
                testing::KilledBySignal(SIGTRAP),
                "function \\(null\\)\\. File: \\(null\\) Line: 0\nERROR: Expression: \\(null\\)\n");
}
