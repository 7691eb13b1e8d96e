/*
 * Pins the texts that crash diagnostics give for numeric codes: thread states, wait reasons,
 * priorities, exception codes and symbol types. Each test walks a table of inputs with expected
 * names and includes inputs outside the known set, so the fallback texts are fixed as well. For
 * exception codes the kind is checked next to the name, since some kinds have no fixed name. The
 * lookups are called directly, with no start-up before them.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "diagnostics/crash_names_private.h"

namespace {

// Input and expected text for the lookups that take a plain int; the tests stream value into the
// failure message, as the two texts alone would not show which input failed.
struct INT_CASE {
    int value;
    const char* name;
};

// States 0 to 6 have names; 7 and -1 are the nearest values past either end, where an unchecked
// table index would read outside the table.
TEST(CrashNames, ThreadStates) {
    const INT_CASE cases[] = {{0, "Initialized"}, {1, "Ready"},     {2, "Running"},
                              {3, "Standby"},     {4, "Terminated"}, {5, "Waiting"},
                              {6, "Transition"},  {7, "Unknown"},    {-1, "Unknown"}};
    for (const INT_CASE& c : cases) EXPECT_STREQ(diagnostics_thread_state_name(c.value), c.name) << c.value;
}

// Values 7 to 13 give the same names as 0 to 6, so 9 reads as PageIn just as 2 does (9 - 7 = 2).
// From 14 to 19 each value has its own name, and 20 and -3 fall back.
TEST(CrashNames, WaitReasonsRepeatTheFirstSevenFromSeven) {
    const INT_CASE cases[] = {{0, "Executive"},      {7, "Executive"},       {1, "FreePage"},
                              {8, "FreePage"},       {2, "PageIn"},          {9, "PageIn"},
                              {3, "PoolAllocation"}, {10, "PoolAllocation"}, {4, "ExecutionDelay"},
                              {11, "ExecutionDelay"}, {5, "Suspended"},      {12, "Suspended"},
                              {6, "UserRequest"},    {13, "UserRequest"},    {14, "EventPairHigh"},
                              {15, "EventPairLow"},  {16, "LPCReceive"},     {17, "LPCReply"},
                              {18, "VirtualMemory"}, {19, "PageOut"},        {20, "Unknown"},
                              {-3, "Unknown"}};
    for (const INT_CASE& c : cases) EXPECT_STREQ(diagnostics_wait_reason_name(c.value), c.name) << c.value;
}

// The named priorities are not one range: they are -2 to 2 and the outliers -15 and 15. The values
// 8 and -3 lie in the gaps and must not be rounded to a neighbour.
TEST(CrashNames, Priorities) {
    const INT_CASE cases[] = {{-15, "Idle"},        {-2, "Lowest"}, {-1, "Below Normal"},
                              {0, "Normal"},        {1, "Above Normal"}, {2, "Highest"},
                              {15, "Time Critical"}, {8, "Unknown"}, {-3, "Unknown"}};
    for (const INT_CASE& c : cases) EXPECT_STREQ(diagnostics_priority_name(c.value), c.name) << c.value;
}

// A code without an entry, such as 0x40000015 or 0, is still of the named kind and gets the
// fallback name. The system-text and delay-load kinds return a null name, so a caller has to look
// at the kind before it prints the name.
TEST(CrashNames, ExceptionCodes) {
    struct CASE {
        uint32_t code;
        const char* name;
        DIAG_EXCEPTION_KIND kind;
    } cases[] = {
        {0x80000001u, "Guard Page Violation", DIAG_EXCEPTION_NAMED},
        {0x80000002u, "Data Type Misalignment", DIAG_EXCEPTION_NAMED},
        {0x80000003u, "Breakpoint Encountered", DIAG_EXCEPTION_NAMED},
        {0x80000004u, "Single Instruction Executed", DIAG_EXCEPTION_NAMED},
        {0xC0000005u, "Access Violation", DIAG_EXCEPTION_ACCESS_VIOLATION},
        {0xC0000006u, "In Page Error", DIAG_EXCEPTION_NAMED},
        {0xC0000008u, "Invalid Handle", DIAG_EXCEPTION_NAMED},
        {0xC000001Du, "Illegal Instruction", DIAG_EXCEPTION_NAMED},
        {0xC0000025u, "Noncontinuable Exception", DIAG_EXCEPTION_NAMED},
        {0xC0000026u, "Invalid Disposition", DIAG_EXCEPTION_NAMED},
        {0xC000008Cu, "Array Bounds Exceeded", DIAG_EXCEPTION_NAMED},
        {0xC000008Du, "Float Denormal Operand", DIAG_EXCEPTION_NAMED},
        {0xC000008Eu, "Divide by Zero", DIAG_EXCEPTION_NAMED},
        {0xC000008Fu, "Float Inexact Result", DIAG_EXCEPTION_NAMED},
        {0xC0000090u, "Float Invalid Operation", DIAG_EXCEPTION_NAMED},
        {0xC0000091u, "Float Overflow", DIAG_EXCEPTION_NAMED},
        {0xC0000092u, "Float Stack Check", DIAG_EXCEPTION_NAMED},
        {0xC0000093u, "Float Underflow", DIAG_EXCEPTION_NAMED},
        {0xC0000094u, "Integer Divide by Zero", DIAG_EXCEPTION_NAMED},
        {0xC0000095u, "Integer Overflow", DIAG_EXCEPTION_NAMED},
        {0xC0000096u, "Privileged Instruction", DIAG_EXCEPTION_NAMED},
        {0xC00000FDu, "Stack Overflow", DIAG_EXCEPTION_NAMED},
        {0xC000013Au, "Ctrl+C Exit", DIAG_EXCEPTION_NAMED},
        {0xE06D7363u, "Out Of Memory (C++ Exception)", DIAG_EXCEPTION_NAMED},
        {0x40000015u, "Unknown exception", DIAG_EXCEPTION_NAMED},
        {0x00000000u, "Unknown exception", DIAG_EXCEPTION_NAMED},
        {0xC0000135u, nullptr, DIAG_EXCEPTION_SYSTEM_TEXT},
        {0xC0000139u, nullptr, DIAG_EXCEPTION_SYSTEM_TEXT},
        {0xC0000142u, nullptr, DIAG_EXCEPTION_SYSTEM_TEXT},
        {0xC0000143u, nullptr, DIAG_EXCEPTION_SYSTEM_TEXT},
        {0xC06D007Eu, nullptr, DIAG_EXCEPTION_DELAY_LOAD_LIBRARY},
        {0xC06D007Fu, nullptr, DIAG_EXCEPTION_DELAY_LOAD_FUNCTION},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(diagnostics_exception_kind(c.code), c.kind);
        if (c.name)
            EXPECT_STREQ(diagnostics_exception_name(c.code), c.name);
        else
            EXPECT_EQ(diagnostics_exception_name(c.code), nullptr);
    }
}

TEST(CrashNames, SymbolTypes) {
    struct CASE {
        long type;
        const char* name;
    } cases[] = {{0, "-nosymbols-"}, {1, "COFF"},       {2, "CV"},  {3, "PDB"},
                 {4, "-exported-"},  {5, "-deferred-"}, {6, "SYM"}, {7, "symtype=7"},
                 {-2, "symtype=-2"}};
    for (const CASE& c : cases) {
        // An unlisted number has to be formatted, 7 giving symtype=7, hence the caller's buffer.
        // The check uses the returned pointer, so it holds whether the name is a constant or was
        // written to buf.
        char buf[32];
        EXPECT_STREQ(diagnostics_symbol_type_name(c.type, buf, sizeof buf), c.name) << c.type;
    }
}

}  // namespace
