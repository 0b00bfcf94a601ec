/*
 * Node operations through the stand-in video link: type conversion, the
 * open flag and counters, binds by (child, parent) type pairs, failures.
 * Each test uses nodes of its own: the node table lives for the process.
 */
#include <gtest/gtest.h>

#include "os_vid_node_table.h"
#include "os_vid_run_ctrl.h"
#include "vlink_standin.h"

namespace {

class NodeOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsvInitNodeTable();
        VlinkStandinReset();
    }
    u8 record[64] = {};
};

TEST_F(NodeOpsTest, CreateConvertsTheTypeAndOpensOnce)
{
    struct Case {
        u32 node;
        u32 linkType;
    } cases[] = {{105, 7}, {119, 10}, {30, 3}, {1, 0}, {18, 2}, {830, 13}, {174, 29}};
    for (const Case &c : cases) {
        VlinkStandinReset();
        ASSERT_EQ(VlinkCreateNode(c.node, record), 0u) << c.node;
        std::vector<VlinkStandinCall> made = VlinkStandinCallsOf("Create");
        ASSERT_EQ(made.size(), 1u) << c.node;
        EXPECT_EQ(made[0].linkType, c.linkType) << c.node;
        EXPECT_EQ(made[0].args, std::vector<u64>{c.node});
        EXPECT_EQ(OsGetNodePropByIdx(c.node)->bOpen, 1u);
        EXPECT_EQ(OsGetNodePropByIdx(c.node)->openCnt, 1u);
        EXPECT_EQ(VlinkCreateNode(c.node, record), 0u);  // already open
        EXPECT_EQ(VlinkStandinCallsOf("Create").size(), 1u);
        EXPECT_EQ(OsGetNodePropByIdx(c.node)->openCnt, 1u);
    }
}

TEST_F(NodeOpsTest, CreateFailures)
{
    EXPECT_EQ(VlinkCreateNode(106, nullptr), 1u);
    EXPECT_EQ(VlinkCreateNode(959, record), 1u);
    EXPECT_EQ(VlinkCreateNode(110, record), 1u);  // LOCAL_OUT: no link type, no table entry
    EXPECT_EQ(VlinkCreateNode(63, record), 1u);   // DATA_AUX_IN: link type 4 is a parent only
    VlinkStandinFail("Create");
    EXPECT_EQ(VlinkCreateNode(106, record), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(106)->bOpen, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(106)->openCnt, 0u);
    VlinkStandinFail("NuviVideoGetCreateNodeFuncMap", 5);
    EXPECT_EQ(VlinkCreateNode(106, record), 5u);
}

TEST_F(NodeOpsTest, BindMatchesTheTypePairAndCounts)
{
    ASSERT_EQ(VlinkBindNode(120, 105), 0u);  // ENC under CAST_IN_0: (10, 7)
    EXPECT_EQ(VlinkStandinBinds(), (std::set<std::pair<u32, u32>>{{120, 105}}));
    EXPECT_EQ(OsGetNodePropByIdx(120)->bindCnt, 1u);
    EXPECT_EQ(OsGetNodePropByIdx(105)->bindParentCnt, 1u);

    // ESHARE_IN (engine type 6) is served by the link's type-4 entries.
    ASSERT_EQ(VlinkBindNode(121, 71), 0u);
    std::vector<VlinkStandinCall> binds = VlinkStandinCallsOf("Bind");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[1].linkType, 10u);
    EXPECT_EQ(binds[1].parentType, 4u);

    EXPECT_EQ(VlinkBindNode(122, 40), 1u);  // (10, 3): no such pair
    EXPECT_EQ(VlinkBindNode(959, 40), 1u);
    VlinkStandinFail("Bind");
    EXPECT_EQ(VlinkBindNode(123, 105), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(123)->bindCnt, 0u);

    ASSERT_EQ(VlinkUnBindNode(120, 105), 0u);
    EXPECT_EQ(OsGetNodePropByIdx(120)->unbindCnt, 1u);
    EXPECT_EQ(OsGetNodePropByIdx(105)->unbindParentCnt, 1u);
}

TEST_F(NodeOpsTest, DestroyAndUpdateNeedAnOpenNode)
{
    EXPECT_EQ(VlinkDestroyNode(124), 0u);  // not open: nothing to do
    EXPECT_TRUE(VlinkStandinCalls().empty());
    EXPECT_EQ(VlinkUpdateNode(124, record), 1u);
    ASSERT_EQ(VlinkCreateNode(124, record), 0u);
    ASSERT_EQ(VlinkUpdateNode(124, record), 0u);
    EXPECT_EQ(OsGetNodePropByIdx(124)->updateCnt, 1u);
    VlinkStandinFail("Destroy");
    EXPECT_EQ(VlinkDestroyNode(124), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(124)->bOpen, 1u);
    VlinkStandinUnfail("Destroy");
    ASSERT_EQ(VlinkDestroyNode(124), 0u);
    EXPECT_EQ(OsGetNodePropByIdx(124)->bOpen, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(124)->closeCnt, 1u);
    std::vector<VlinkStandinCall> gone = VlinkStandinCallsOf("Destroy");
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[1].linkType, 10u);
}

TEST_F(NodeOpsTest, RelaysToTheLink)
{
    EXPECT_EQ(VlinkChangeCameraStatus(3, 0), 0u);
    EXPECT_EQ(VlinkChangeCameraStatus(3, 1), 0u);
    std::vector<VlinkStandinCall> replace = VlinkStandinCallsOf("NuviVideoReplaceViPort");
    ASSERT_EQ(replace.size(), 2u);
    EXPECT_EQ(replace[0].args, (std::vector<u64>{3, 18}));
    EXPECT_EQ(replace[1].args, (std::vector<u64>{3, 0}));
    EXPECT_EQ(VlinkReportEncError(8, -3), 0u);
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoReportEncError")[0].args[0], 118u);
    EXPECT_EQ(VlinkReportEncError(59, -3), 1u);
    char dump[64];
    EXPECT_EQ(OSV_DumpNode(3, 12, dump, sizeof(dump)), 0u);
    EXPECT_EQ(OSV_DumpNode(3, 0, dump, sizeof(dump)), 1u);  // no dump entry for link type 0
    EXPECT_EQ(OSV_DumpNode(3, 12, nullptr, 0), 1u);
}

}  // namespace
