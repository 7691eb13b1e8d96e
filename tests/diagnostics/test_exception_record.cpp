/*
 * Checks the record text built from exception facts, character by character, without raising an
 * exception. facts_of fills the facts, record_of formats them, and the tests compare the whole
 * record with its header line. The shapes covered are the reason line with an address, the
 * delay-load failure with its names, and the system's own text for loader codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/process.h"
#include "diagnostics/exception_record_private.h"

namespace {

std::string record_of(const DIAG_EXCEPTION_FACTS& facts) {
    char out[1024];
    diagnostics_format_exception_record(facts, out, sizeof out);
    return out;
}

// count is passed on its own and not derived from p0 and p1, so a record can claim one parameter
// and be tested for the missing detail.
DIAG_EXCEPTION_FACTS facts_of(uint32_t code, uint64_t address, uint32_t count = 0, uint64_t p0 = 0,
                              uint64_t p1 = 0) {
    DIAG_EXCEPTION_FACTS f = {};
    f.code = code;
    f.address = address;
    f.parameter_count = count;
    f.parameters[0] = p0;
    f.parameters[1] = p1;
    return f;
}

// For an access violation the first parameter picks the detail, 0 for read and 1 for write, and
// the second is the target address. Where the detail is dropped, the space after the address
// stays; other codes have no such space. Addresses are padded to eight upper-case digits (0xabc
// gives 0x00000ABC), while the code is in lower case.
TEST(ExceptionRecord, ReasonLines) {
    struct CASE {
        DIAG_EXCEPTION_FACTS facts;
        const char* text;
    } cases[] = {
        {facts_of(0xC0000005u, 0x401a2bu, 2, 1, 0),
         "Reason: Access Violation (0xc0000005) at address 0x00401A2B write attempt to address 0x00000000\n\n"},
        {facts_of(0xC0000005u, 0x401a2bu, 2, 0, 0xdeadbeefu),
         "Reason: Access Violation (0xc0000005) at address 0x00401A2B read attempt to address 0xDEADBEEF\n\n"},
        // One parameter, or an access kind other than read or write: no detail.
        {facts_of(0xC0000005u, 0x401a2bu, 1, 1),
         "Reason: Access Violation (0xc0000005) at address 0x00401A2B \n\n"},
        {facts_of(0xC0000005u, 0x401a2bu, 2, 8, 0x1000),
         "Reason: Access Violation (0xc0000005) at address 0x00401A2B \n\n"},
        {facts_of(0x80000003u, 0x7bc4a1f0u), "Reason: Breakpoint Encountered (0x80000003) at address 0x7BC4A1F0\n\n"},
        {facts_of(0xE06D7363u, 0x10u), "Reason: Out Of Memory (C++ Exception) (0xe06d7363) at address 0x00000010\n\n"},
        {facts_of(0x40000015u, 0xabcu), "Reason: Unknown exception (0x40000015) at address 0x00000ABC\n\n"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(record_of(c.facts), std::string("- Unhandled Exception Record -\n") + c.text);
}

TEST(ExceptionRecord, DelayLoadFailuresNameLibraryAndFunction) {
    DIAG_EXCEPTION_FACTS f = facts_of(0xC06D007Eu, 0);
    snprintf(f.delay_library, sizeof f.delay_library, "%s", "missing.dll");
    snprintf(f.delay_function, sizeof f.delay_function, "%s", "MissingFunction");
    EXPECT_EQ(record_of(f), "- Unhandled Exception Record -\n"
                            "Delay Load Failure: Attempting to load 'missing.dll' failed.\n\n");
    // Only the code changes: the record above left out the function although its name was already
    // set.
    f.code = 0xC06D007Fu;
    EXPECT_EQ(record_of(f), "- Unhandled Exception Record -\n"
                            "Delay Load Failure: Attempting to find 'MissingFunction' in 'missing.dll' failed.\n\n");
}

TEST(ExceptionRecord, LoaderCodesUseTheSystemsText) {
    char text[512];
    // This text depends on the system, so the expected record is built from the same call and not
    // from a literal.
    windows_error_text(0xC0000135u, text, sizeof text);
    EXPECT_EQ(record_of(facts_of(0xC0000135u, 0)),
              std::string("- Unhandled Exception Record -\n") + text + "\n\n");
}

TEST(ExceptionRecord, ASmallBufferIsCutAndTerminated) {
    // 16 bytes leave room for 15 characters and the terminator.
    char out[16];
    diagnostics_format_exception_record(facts_of(0xC0000005u, 0, 2, 1, 0), out, sizeof out);
    EXPECT_STREQ(out, "- Unhandled Exc");
}

}  // namespace
