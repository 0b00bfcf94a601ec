// Main control's debug pages, as the debug client gets them, and its window
// report registered with the (stand-in) video link library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"
#include "jvqv_test_support.h"
#include "vlink_standin.h"

namespace {

using mctest::Engine;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;

std::string Joined(const std::vector<std::string> &sends)
{
    std::string all;
    for (const std::string &s : sends) {
        all += s;
    }
    return all;
}

TEST(McDebugTest, WindowReportsOfTheVideoLinkReachTheClient)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        const std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoSetWinReportCb");
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(std::vector<u64>{1}, calls[0].args);  // a callable, not an empty one
        NuviVideoDisplayWinInfo info{};
        info.viPortId = 12;
        info.surfaceId = 5;
        EXPECT_EQ(0, VlinkStandinReportWindow(info));
        info.reportType = 1;
        EXPECT_EQ(0, VlinkStandinReportWindow(info));
        ASSERT_TRUE(engine.client->WaitCount(0x6a, 1));
        ASSERT_TRUE(engine.client->WaitCount(0x6c, 1));
        for (const mctest::Got &g : engine.client->All()) {
            if (g.osMsgId == 0x6a || g.osMsgId == 0x6c) {
                ASSERT_EQ(sizeof(info), g.data.size());
                NuviVideoDisplayWinInfo got{};
                std::memcpy(&got, g.data.data(), sizeof(got));
                EXPECT_EQ(12u, got.viPortId);
                EXPECT_EQ(5u, got.surfaceId);
            }
        }
        engine.Stop();
    });
}

TEST(McDebugTest, PreviewLimitFlagIsCheckedThenSentToTheInputOutputTask)
{
    ExpectChildPasses([] {
        Engine engine;
        TestTask vio("VIO");
        struct Case {
            const char *name;
            std::vector<const char *> args;
            bool nullArgv;
            u32 result;
        };
        const std::vector<Case> cases = {
            {"no argument", {}, false, 1},
            {"two arguments", {"1", "1"}, false, 1},
            {"no argument vector", {"1"}, true, 1},
            {"flag 2", {"2"}, false, 1},
            {"not a number", {"x"}, false, 1},
            {"flag 1", {"1"}, false, 0},
            {"flag 0", {"0"}, false, 0},
        };
        size_t sent = 0;
        for (const Case &c : cases) {
            std::vector<char *> argv;
            for (const char *a : c.args) {
                argv.push_back(const_cast<char *>(a));
            }
            u32 flag = 9;
            EXPECT_EQ(c.result,
                      JvqvSetPreviewLimitFlag(static_cast<int>(argv.size()), c.nullArgv ? nullptr : argv.data(), &flag))
                << c.name;
            sent += c.result == 0 ? 1 : 0;
            ASSERT_TRUE(vio.WaitCount(0x402f, sent)) << c.name;
            EXPECT_EQ(sent, vio.Count(0x402f)) << c.name;
        }
        const std::vector<mctest::Got> got = vio.All();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(1u, got[0].head.ulParam1);
        EXPECT_EQ(0u, got[1].head.ulParam1);
        EXPECT_EQ(TASKIDX_VCTL, got[0].head.ulSenderPid);

        // The command form prints its outcome.
        (void)jvqvtest::TakeSshSends();
        char one[] = "1";
        char *argv[] = {one};
        EXPECT_EQ(0u, JvqvSetPreviewLimitState(1, argv, 1, 2));
        EXPECT_EQ("set priview resolution in conference limitFlag[1] success, effective next time\r\n",
                  Joined(jvqvtest::TakeSshSends()));
        EXPECT_EQ(1u, JvqvSetPreviewLimitState(0, argv, 1, 2));
        EXPECT_EQ("jvqv setPriviewLimitTo1080 failed\r\n", Joined(jvqvtest::TakeSshSends()));
        ASSERT_TRUE(vio.WaitCount(0x402f, 3));
        engine.Stop();
    });
}

TEST(McDebugTest, PreviewLimitWithoutTheInputOutputTaskFails)
{
    ExpectChildPasses([] {
        Engine engine;
        char one[] = "1";
        char *argv[] = {one};
        u32 flag = 0;
        EXPECT_EQ(1u, JvqvSetPreviewLimitFlag(1, argv, &flag));
        engine.Stop();
    });
}

TEST(McDebugTest, CameraInformationPrintsThreeSourcesInBlocks)
{
    ExpectChildPasses([] {
        (void)jvqvtest::TakeSshSends();
        char word[] = "x";
        char *argv[] = {word};
        EXPECT_EQ(1u, JvqvGetCameraInfo(1, argv, 1, 2));
        EXPECT_EQ("input error. example:\njvqv getCameraInfo\r\n", Joined(jvqvtest::TakeSshSends()));

        EXPECT_EQ(0u, JvqvGetCameraInfo(0, nullptr, 1, 2));
        const std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(4u, sends.size());  // the legend, then one block per source
        EXPECT_NE(std::string::npos, sends[0].find("afMode  ae-[Mode SensorGain Shutter Iris]\r\n"));
        EXPECT_NE(std::string::npos, sends[0].find("[antiFlicker powerFreq]\r\n"));
        // The device manager fills nothing here: every value prints as 0.
        const std::string zeros = "   0  [   0    0    0    0]  [   0    0    0]  [   0    0    0    0    0    0]  "
                                  "[   0    0    0][   0    0]  [   0    0]\r\n";
        EXPECT_EQ("[1] Setting CameraParam\r\n" + zeros, sends[1]);
        EXPECT_EQ("[2] Current CameraParam\r\n" + zeros, sends[2]);
        EXPECT_EQ("[3] Setting By VideoProxy CameraParam\r\n" + zeros, sends[3]);
    });
}

TEST(McDebugTest, MouseManagerPageShowsTheCursorsAndTheSharedQueues)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_EQ(201u, engine.Sync(0x38).head.ulParam1);  // a remote cursor opened
        ASSERT_EQ(0u, engine.Sync(0x3a, {}, 0x44, 0, 201).result);
        for (u32 id : {11u, 12u}) {
            ASSERT_EQ(0u, engine.Sync(0x85, {}, 0, id).result);
        }
        engine.Drain();
        (void)jvqvtest::TakeSshSends();
        JVQV_DbgGetMouseManagerInfo(0, nullptr, 1, 2);
        const std::string page = Joined(jvqvtest::TakeSshSends());
        const std::string expected =
            "\r\n------------------------------mouse manager info----------------------------------------\r\n"
            "[1] Local\r\nisUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n"
            "  0            0            0          0         0        0           0\r\n"
            "[2] Remote\r\nmouseIndex  isUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n";
        ASSERT_EQ(expected, page.substr(0, expected.size()));
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = page.find("\r\n", at)) != std::string::npos; at = end + 2) {
            lines.push_back(page.substr(at, end - at));
        }
        auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        u8 flags[4] = {};
        u32 stmNo = 0;
        u32 queHandle = 0;
        VideoGetMouseRecord(201, flags, &stmNo, &queHandle);
        char row[128];
        (void)std::snprintf(row, sizeof(row), "%5u %9d %12d %11d %10d %9u %9u %11u", 0u, flags[0], flags[1], flags[2],
                            flags[3], 0u, stmNo, queHandle);  // mouseStmNo is never written
        EXPECT_TRUE(has(row)) << page;
        EXPECT_EQ(1, flags[0]);
        EXPECT_EQ(0x44u, queHandle);
        EXPECT_TRUE(has("Create        2        2             11          12           0           0           0"))
            << page;
        EXPECT_TRUE(has("Destroy       0        0              0           0           0           0           0"))
            << page;
        engine.Stop();
    });
}

}  // namespace
