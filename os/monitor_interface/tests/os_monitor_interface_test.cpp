// Supervision hooks accept well-formed names and do nothing.
#include <gtest/gtest.h>

#include "os_monitor_interface.h"

namespace {

TEST(OsMonitorInterface, AcceptsNamesUpToFifteenCharacters)
{
    EXPECT_EQ(OS_MONITOR_OK, OsMonitorProReg("omconfig", 30000));
    EXPECT_EQ(OS_MONITOR_OK, OsMonitorProActivate("omconfig"));
    EXPECT_EQ(OS_MONITOR_OK, OsMonitorProUnreg("omconfig"));
    // Fifteen characters is the longest name that passes: strnlen gives 15, below the limit of 16.
    // A supervision time of 0 passes too, since it is never read.
    EXPECT_EQ(OS_MONITOR_OK, OsMonitorProReg("fifteen_chars_x", 0));
}

TEST(OsMonitorInterface, RefusesBadNames)
{
    // The cast gives the braced list one element type; a bare nullptr would break its deduction.
    // The last name has 16 characters, so strnlen stops at 16 and the check fails.
    for (const char *name : { static_cast<const char *>(nullptr), "", "sixteen_chars_xx" }) {
        EXPECT_EQ(OS_MONITOR_ERR_PARAM, OsMonitorProReg(name, 30000));
        EXPECT_EQ(OS_MONITOR_ERR_PARAM, OsMonitorProActivate(name));
        EXPECT_EQ(OS_MONITOR_ERR_PARAM, OsMonitorProUnreg(name));
    }
}

TEST(OsMonitorInterface, NothingReadsTheHeartbeats)
{
    EXPECT_EQ(0u, OsMonitorProSupervised());
}

}  // namespace
