#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "nuvi_testing.h"
#include "om_log_force.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

namespace {

NuviOmLogForceProperties Props(const std::string &dir, u32 level = 0)
{
    NuviOmLogForceProperties p;
    std::memset(&p, 0, sizeof(p));
    p.logLevel = level;
    std::strncpy(p.logDir, dir.c_str(), sizeof(p.logDir) - 1);
    return p;
}

// The record is a process singleton: each case runs in a fresh child.
TEST(OmLogForce, GetBeforeSetFailsAndNullIsRefused)
{
    ExpectChildPasses([] {
        NuviOmLogForceProperties out = Props("untouched", 7);
        EXPECT_EQ(1u, NuviOmLogForceGetProperties(&out));
        EXPECT_STREQ("untouched", out.logDir);
        EXPECT_EQ(2u, NuviOmLogForceGetProperties(nullptr));
        EXPECT_EQ(1u, NuviOmLogForceSetProperties(nullptr));
        NuviOmLogForceProperties empty = Props("");
        EXPECT_EQ(1u, NuviOmLogForceSetProperties(&empty));
    });
}

TEST(OmLogForce, MissingDirectoryFailsThenAnExistingOneIsStoredCanonical)
{
    TempDir tmp;
    ExpectChildPasses([&] {
        NuviOmLogForceProperties missing = Props(tmp.path() + "/nope");
        EXPECT_EQ(1u, NuviOmLogForceSetProperties(&missing));
        std::string link = tmp.path() + "/link";
        ASSERT_EQ(0, symlink(tmp.path().c_str(), link.c_str()));
        NuviOmLogForceProperties viaLink = Props(link + "/.");
        ASSERT_EQ(0u, NuviOmLogForceSetProperties(&viaLink));
        NuviOmLogForceProperties out;
        ASSERT_EQ(0u, NuviOmLogForceGetProperties(&out));
        char real[4096];
        ASSERT_NE(nullptr, realpath(tmp.path().c_str(), real));
        EXPECT_STREQ(real, out.logDir);
        EXPECT_EQ(4u, out.logLevel);  // all three numbers 0: level 4
        NuviOmLogForceProperties again = Props(tmp.path(), 2);
        EXPECT_EQ(1u, NuviOmLogForceSetProperties(&again));
        ASSERT_EQ(0u, NuviOmLogForceGetProperties(&out));
        EXPECT_EQ(4u, out.logLevel);
    });
}

TEST(OmLogForce, GivenLevelIsKept)
{
    TempDir tmp;
    ExpectChildPasses([&] {
        NuviOmLogForceProperties p = Props(tmp.path(), 2);
        ASSERT_EQ(0u, NuviOmLogForceSetProperties(&p));
        NuviOmLogForceProperties out;
        ASSERT_EQ(0u, NuviOmLogForceGetProperties(&out));
        EXPECT_EQ(2u, out.logLevel);
    });
}

}  // namespace
