// The configuration setters' calls up, through the library's registration
// (this program links the library's objects): with nothing registered each
// call logs the missing entry and fails; a registered entry gets the caller's
// arguments.
#include <gtest/gtest.h>

#include <string>

#include "pc_cfg_links.h"
#include "pc_log.h"
#include "pc_test_support.h"

namespace {

std::string g_caFolder;
u32 g_verifyMode = 0;

u32 RecordCa(u32 verifyMode, const char *caFolder, u32 length)
{
    g_verifyMode = verifyMode;
    g_caFolder.assign(caFolder, length);
    return 0;
}

TEST(CfgLinks, MissingCallsAreLoggedAndFailRegisteredOnesAreCalled)
{
    // The program's environment has started the client's log.
    ProjectionClientSetCfgLinks(nullptr);
    EXPECT_EQ(1u, PcCfgUpdateCa(1, "/ca", 4));
    EXPECT_EQ(1u, PcCfgUpdateDisplayScreen());

    static const ProjectionClientCfgLinks links = {RecordCa, nullptr};
    ProjectionClientSetCfgLinks(&links);
    EXPECT_EQ(0u, PcCfgUpdateCa(2, "/etc/ca", 8));
    EXPECT_EQ(2u, g_verifyMode);
    EXPECT_EQ(std::string("/etc/ca", 8), g_caFolder);
    EXPECT_EQ(1u, PcCfgUpdateDisplayScreen());

    std::string log = pc_test::ClientLogText();
    EXPECT_NE(std::string::npos, log.find("config: no NuviChannelUpdateCa registered"));
    EXPECT_EQ(2u, pc_test::Occurrences(log, "config: no UpdateDisplayScreen registered"));
    ProjectionClientSetCfgLinks(nullptr);
}

}  // namespace
