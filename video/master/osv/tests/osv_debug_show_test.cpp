/*
 * "osv show" and "osv dump" after a configuration pass, with their output
 * taken where the debug-shell client would get it: help and refusals,
 * counters and records, dumps and the link tables against the stand-in
 * (the graph listings run against the real library, osv_vlink_graph_test).
 */
#include "osv_graph_fixture.h"

#include "jvqv_test_support.h"
#include "os_vid_debug_cmd.h"

#include <atomic>
#include <thread>

namespace {

using osvtest::GraphTest;
using osvtest::Vi;
using osvtest::Vo;

std::string Shell(u32 (*cmd)(i32, char **, u32, u32), std::vector<std::string> args, u32 *result = nullptr)
{
    (void)jvqvtest::TakeSshSends();
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    u32 r = cmd(static_cast<i32>(argv.size()), argv.data(), 1, 2);
    if (result != nullptr) {
        *result = r;
    }
    std::string all;
    for (const std::string &s : jvqvtest::TakeSshSends()) {
        all += s;
    }
    return all;
}

class DebugShowTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        SetVi(99, Vi(7));
        SetVo(8, Vo(8, 8, {99}));
        SetVo(9, Vo(9, 9, {99}));
        ASSERT_EQ(Pass(), 0u);
    }
};

TEST_F(DebugShowTest, ShowHelpAndRefusals)
{
    const std::string help = "example:\nshow 1|2 ..\nshow 1 :  show link info \n";
    EXPECT_EQ(Shell(OSV_DbgShow, {"3"}).find(help), 0u);
    EXPECT_EQ(Shell(OSV_DbgShow, {}).find(help), 0u);
    EXPECT_EQ(Shell(OSV_DbgShow, {"1", "2"}).find(help), 0u);
    u32 result = 0;
    EXPECT_TRUE(Shell(OSV_DbgShow, {"x"}, &result).empty());
    EXPECT_EQ(result, 1u);
}

TEST_F(DebugShowTest, ShowListsCountersRecordsAndSubImages)
{
    OSV_RecSet(7, 41);
    OSV_RecTest(7);
    EXPECT_NE(Shell(OSV_DbgShow, {"4"}).find("t[  7]=      42"), std::string::npos);
    EXPECT_NE(Shell(OSV_DbgShow, {"5"}).find("Vi Node ImgNo Enable Type"), std::string::npos);
    std::string subs = Shell(OSV_DbgShow, {"8"});
    EXPECT_NE(subs.find("Freeze"), std::string::npos);
    EXPECT_NE(subs.find("CAST_IN_0"), std::string::npos);
    EXPECT_EQ(Shell(OSV_DbgShow, {"7"}).find("Freeze"), std::string::npos);
}

TEST_F(DebugShowTest, DumpOneNodeOrAll)
{
    const std::string help = "example:\n         osv dump 0: dump all open node\n";
    EXPECT_EQ(Shell(OSV_DbgDump, {"1", "959"}).find(help), 0u);
    EXPECT_EQ(Shell(OSV_DbgDump, {}).find(help), 0u);
    EXPECT_NE(Shell(OSV_DbgDump, {"1", "120"}).find("Node[120] is not open \n"), std::string::npos);
    EXPECT_NE(Shell(OSV_DbgDump, {"1", "105"}).find("OSV_DumpNode Node[105] fail \n"), std::string::npos);
    ResetLink();
    std::string all = Shell(OSV_DbgDump, {"0"});
    EXPECT_EQ(all.find("------------------------------- Dump Node Info Start"), 0u);
    EXPECT_NE(all.find("Dump Node Info End"), std::string::npos);
    std::vector<VlinkStandinCall> dumps = VlinkStandinCallsOf("Dump");
    ASSERT_EQ(dumps.size(), 2u);  // the two encoders; the link dumps no cast input
    EXPECT_EQ(dumps[0].args[0], 118u);
    EXPECT_EQ(dumps[1].args[0], 119u);
}

TEST_F(DebugShowTest, LinkTablesFitTheirBufferAndDepth)
{
    std::vector<tagOS_S_NODE_PROP> nodes(OS_NODE_NUM);
    for (u32 i = 0; i < OS_NODE_NUM; i++) {
        nodes[i] = *OsGetNodePropByIdx(i);
    }
    char table[64];
    EXPECT_EQ(OSV_MakeLinkTable(nodes.data(), 105, table, sizeof(table)), 0u);
    EXPECT_STREQ(table, "Over lenght.\r\n");
    // A walk deeper than fifteen levels leaves the deeper lines out.
    for (u32 d = 0; d < 17; d++) {
        nodes[200 + d].children[0] = {201 + d, 0, 1};
    }
    std::vector<char> big(7680);
    ASSERT_EQ(OSV_MakeLinkTable(nodes.data(), 200, big.data(), static_cast<u32>(big.size())), 0u);
    std::string text(big.data());
    EXPECT_NE(text.find("|-->215 "), std::string::npos);
    EXPECT_EQ(text.find("|-->216 "), std::string::npos);
}

TEST_F(DebugShowTest, ShowsRunWhilePassesChangeTheGraph)
{
    std::atomic<bool> done{false};
    std::thread shell([&done] {
        while (!done.load()) {
            (void)Shell(OSV_DbgShow, {"1"});
            (void)Shell(OSV_DbgShow, {"2"});
            (void)Shell(OSV_DbgShow, {"8"});
        }
    });
    for (u32 i = 0; i < 40; i++) {
        tagOS_S_VO_PARAM rec = Vo(9, 9, i % 2 == 0 ? std::vector<u32>{} : std::vector<u32>{99});
        rec.bEnable = i % 2;
        SetVo(9, rec);
        EXPECT_EQ(OS_EnableViVoConfig(), 0u) << i;
    }
    done.store(true);
    shell.join();
    EXPECT_EQ(OsGetNodePropByIdx(119)->bOpen, 1u);
}

TEST(OsvDebugSystem, StatusFilesAndProgramsReachTheClient)
{
    std::string mem = Shell(OSV_DbgCatproc, {"MemInfo"});
    EXPECT_EQ(mem.find("MemTotal:"), 0u) << mem.substr(0, 80);
    u32 result = 0;
    std::string refused = Shell(OSV_DbgCatproc, {"../../etc/passwd"}, &result);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(refused.find("example:\nosv catproc"), 0u);

    std::string info = Shell(OSV_CatSystemInfo, {});
    EXPECT_EQ(info.find("\nSystem Uptime :  0 days, 00:00:00\r\nCurrent  Time : "), 0u);
    EXPECT_NE(info.find("Tasks:"), std::string::npos) << info.substr(0, 200);  // top ran
    EXPECT_EQ(Shell(OSV_CatSystemInfo, {"now"}, &result), "example:\nosv systemInfo\n");
    EXPECT_EQ(result, 1u);

    (void)jvqvtest::TakeSshSends();
    OsvPrintNullFileNotice(1, 2);
    std::vector<std::string> sent = jvqvtest::TakeSshSends();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "there is no any tombstone exist\n");
}

}  // namespace
