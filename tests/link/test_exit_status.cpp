// The wrapper's exit statuses as its client sees them on each platform.
#include <gtest/gtest.h>

#include "common/error_codes.h"
#include "link/exit_status.h"

// Checks the two steps from a raw exit code to a text: wrapper_status undoes what the platform did
// to the number, and wrapper_status_meaning words the result, giving an empty string for a status
// it has no text for.
TEST(ExitStatus, StatusesAsEachPlatformShowsThemMeanTheSame) {
    // Windows passes the whole value, POSIX the low 8 bits.
    struct {
        // A wrapper ending with -108 shows as 148 on POSIX, as 256 - 108 = 148; both forms must
        // give -108, while 77 stays 77.
        int seen;
        int status;
    } cases[] = {{148, -108}, {-108, -108}, {144, -112}, {-112, -112}, {108, -148}, {-148, -148},
                 {59, -197},  {-197, -197}, {195, 195},  {194, 194},   {1, 1},      {0, 0},
                 {77, 77},    {255, 255}};
    for (const auto& c : cases) EXPECT_EQ(wrapper_status(c.seen), c.status) << c.seen;
}

TEST(ExitStatus, EveryStatusTheWrapperEndsWithHasAMeaning) {
    const int used[] = {EXIT_STATUS_DONE,  EXIT_STATUS_JOB_ERROR, EXIT_STATUS_ABORTED, EXIT_STATUS_TASK_FAILED,
                        ERR_FOPEN_FAILED,  ERR_XML_SYNTAX,        ERR_EXEC_FAILED,     ERR_ABORTED_VIA_GUI};
    for (int status : used) EXPECT_STRNE(wrapper_status_meaning(status), "") << status;
    EXPECT_STREQ(wrapper_status_meaning(195), "a task ended with a non-zero exit code or was killed");
    for (int status : {2, 77, 193, 196, -1, -109}) EXPECT_STREQ(wrapper_status_meaning(status), "") << status;
}
