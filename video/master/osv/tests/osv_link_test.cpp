/*
 * The link primitives on both ends of a link, node deletion, and the image
 * capture and dump entries, against the stand-in video link.
 */
#include "osv_graph_fixture.h"

namespace {

using osvtest::GraphTest;
using osvtest::NodeCalls;
using Calls = std::vector<std::string>;

// Gives the link tests open nodes without going through the node creators. Open creates each node
// directly and then clears the recorded calls, so a list from NodeCalls starts with what the test
// itself did.
class LinkTest : public GraphTest {
protected:
    void Open(std::initializer_list<u32> nodes)
    {
        u8 record[sizeof(tagNuviVideoComponentParam)] = {};
        for (u32 n : nodes) {
            // A failed ASSERT in a helper leaves the helper, not the test, so the test body would
            // still run on after it.
            ASSERT_EQ(VlinkCreateNode(n, record), 0u) << n;
        }
        // Drops the Create calls just recorded; the nodes themselves stay open. Without this every
        // expected list below would have to begin with them.
        ResetLink();
    }
};

TEST_F(LinkTest, ALinkIsMadeOnceWhateverTheSubImage)
{
    Open({3, 120});
    ASSERT_EQ(OsvLinkCombNode(3, 120, 0), 0u);
    EXPECT_EQ(OsvLinkCombNode(3, 120, 0), 0u);
    // A different sub-image index between the same two nodes succeeds but adds nothing: one Bind
    // is sent and both counters stay at 1. The entry keeps index 0 from the first call.
    EXPECT_EQ(OsvLinkCombNode(3, 120, 1), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Bind 120<3"}));
    const tagOS_S_NODE_PROP *child = OsGetNodePropByIdx(120);
    const tagOS_S_NODE_PROP *parent = OsGetNodePropByIdx(3);
    EXPECT_EQ(child->parentNum, 1u);
    EXPECT_EQ(parent->childNum, 1u);
    EXPECT_EQ(child->bLink, 1u);
    EXPECT_EQ(parent->bLink, 1u);

    u32 nodes[OS_NODE_LINK_MAX];
    u32 subs[OS_NODE_LINK_MAX];
    // Starts at a value the query cannot be expected to return, so reading 1 afterwards shows that
    // the count was written.
    u32 count = 99;
    ASSERT_EQ(OsvQueryLinkNode(3, OSV_LINK_CHILD, nodes, subs, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(nodes[0], 120u);
    EXPECT_EQ(OsvQueryLinkNode(959, OSV_LINK_CHILD, nodes, subs, &count), 1u);
    // 2 is not a link direction. Like the node number 959 above, it is refused instead of being
    // answered with an empty list.
    EXPECT_EQ(OsvQueryLinkNode(3, 2, nodes, subs, &count), 1u);

    // Removing a link that does not exist is no error and changes nothing.
    EXPECT_EQ(OsvDelCombLink(3, 120, 1), 0u);
    EXPECT_EQ(child->parentNum, 1u);
    // Removal matches the sub-image index as well. Index 1 was answered with success earlier but
    // never stored, so only index 0 finds the entry and sends the Unbind.
    ASSERT_EQ(OsvDelCombLink(3, 120, 0), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Bind 120<3", "Unbind 120<3"}));
    EXPECT_EQ(child->parentNum, 0u);
    EXPECT_EQ(parent->childNum, 0u);
    // A freed entry goes back to the no-node mark and not to zero, because 0 is itself a valid
    // node number.
    EXPECT_EQ(child->parents[0].node, OS_NODE_NONE);
}

TEST_F(LinkTest, RefusedLinksLeaveNoEntry)
{
    Open({3, 120});
    struct Case {
        const char *what;
        u32 parent, child, subIdx;
    } cases[] = {
        {"a VPSS channel", 319, 120, 0},
        {"a sub-image index of 40", 3, 120, 40},
        {"a node of 959", 959, 120, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OsvLinkCombNode(c.parent, c.child, c.subIdx), 1u) << c.what;
    }
    // From here the arguments are good and the link itself refuses. The Bind is still recorded as
    // a call, but neither end may keep an entry for a link that was not made.
    VlinkStandinFail("Bind");
    EXPECT_EQ(OsvLinkCombNode(3, 120, 0), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(120)->parentNum, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(3)->childNum, 0u);
    VlinkStandinUnfail("Bind");

    // A 41st parent is refused before the link is asked.
    tagOS_S_NODE_PROP *child = OsGetNodePropByIdx(120);
    // Fills the entries by hand with nodes 200 and up and leaves parentNum at 0. The refusal
    // therefore has to come from finding no free entry, not from the counter.
    for (u32 i = 0; i < OS_NODE_LINK_MAX; i++) {
        child->parents[i] = {200 + i, 0, 1};
    }
    EXPECT_EQ(OsvAddParent(120, 3, 0), 1u);
    EXPECT_EQ(VlinkStandinCallsOf("Bind").size(), 1u);  // the refused one above
}

TEST_F(LinkTest, SingleLineLinksCheckTheSubImageIndex)
{
    Open({3, 120});
    // Sub-image indexes run from 0 to 39. 40 is the first one refused, and 39 further down is the
    // last one accepted.
    EXPECT_EQ(VideoVlinkLinkSingleLineVi2Vo(3, 10, 120, 40), 1u);
    EXPECT_EQ(VideoVlinkLinkSingleLineVi2Vo(3, 10, 120, 41), 1u);
    EXPECT_EQ(VideoVlinkLinkSingleLineVi2Vo(72, 10, 120, 0), 1u);  // input 72 has no node
    // The three refusals must happen before anything reaches the link, or a Bind would show up
    // here.
    EXPECT_TRUE(NodeCalls().empty());
    EXPECT_EQ(VideoVlinkLinkSingleLineVi2Vo(3, 10, 120, 39), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Bind 120<3"}));
}

TEST_F(LinkTest, AFailedUnbindKeepsBothEnds)
{
    Open({3, 120});
    ASSERT_EQ(OsvLinkCombNode(3, 120, 0), 0u);
    // When the link refuses to unbind, it still holds the connection. Keeping both counters at 1
    // leaves the records in step with it, so the removal can be tried again.
    VlinkStandinFail("Unbind");
    EXPECT_EQ(OsvDelCombLink(3, 120, 0), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(120)->parentNum, 1u);
    EXPECT_EQ(OsGetNodePropByIdx(3)->childNum, 1u);
}

TEST_F(LinkTest, DeletionResetsTheRecordAndCleansUpFromOutputsToInputs)
{
    OsGetNodePropByIdx(111)->enNodeType = OS_E_NODE_VO_CHN;  // as its first creation leaves it
    Open({0, 111});
    ASSERT_EQ(OsvLinkCombNode(0, 111, 0), 0u);
    tagOS_S_NODE_PROP *out = OsGetNodePropByIdx(111);
    // Both fields get values that differ from the reset ones, so the checks below can tell a reset
    // field (srcImg back to 999) from a kept one (ImgNo still 21).
    out->outInfo.srcImg = 4;
    out->ImgNo = 21;
    // Leaves both nodes open with no link between them, which is the state the clean-up looks for.
    ASSERT_EQ(OsvDelCombLink(0, 111, 0), 0u);
    ResetLink();
    ASSERT_EQ(OsvDelUnSuccessLink(), 0u);
    // Output 111 goes before input 0, so a receiver is gone before the source that fed it.
    EXPECT_EQ(NodeCalls(), (Calls{"Destroy 111/13", "Destroy 0/0"}));
    EXPECT_EQ(out->bOpen, 0u);
    EXPECT_EQ(out->bLink, 0u);
    EXPECT_EQ(out->outInfo.srcImg, 999u);
    EXPECT_EQ(out->outInfo.voPort, 58u);
    EXPECT_EQ(out->inInfo.layerStack, 0xFFFFFFFFu);
    EXPECT_EQ(out->ImgNo, 21u);  // kept, as are the counters and the name
    EXPECT_EQ(out->closeCnt, 1u);
    EXPECT_STREQ(out->szName, "LOCAL_OUT_2");

    Open({3});
    // A refused destroy must leave bOpen at 1; otherwise the record would call a node closed that
    // the link still has.
    VlinkStandinFail("Destroy");
    EXPECT_EQ(VideoVlinkDirectDelNode(3), 1u);
    EXPECT_EQ(OsGetNodePropByIdx(3)->bOpen, 1u);
    EXPECT_EQ(VideoVlinkDirectDelNode(319), 1u);  // a VPSS channel is no node of ours
}

TEST_F(LinkTest, CaptureAndDumpEntries)
{
    OsvCaptureDesc desc = {};
    desc.data = 0x1000;
    desc.length = 64;
    desc.cpuId = 4;
    desc.format = 3;
    u32 failed = 0;
    // The capture counters carry on from earlier captures in the same process, so the test takes
    // their values first and compares differences. The three refused calls that follow move
    // neither of them.
    u32 ok = OsvGetCaptureCnt(&failed);
    EXPECT_EQ(OS_CaptureImage(16, &desc), 1u);
    EXPECT_EQ(OS_CaptureImage(101, &desc), 1u);
    EXPECT_EQ(OS_CaptureImage(3, nullptr), 1u);
    // Bad inputs and a null descriptor are turned away before the link is asked, so no snapshot
    // has been recorded yet.
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoVlinkSnapShot").empty());
    ASSERT_EQ(OS_CaptureImage(3, &desc), 0u);
    std::vector<VlinkStandinCall> shots = VlinkStandinCallsOf("NuviVideoVlinkSnapShot");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].args[0], 3u);
    EXPECT_EQ(shots[0].args[2], 1u);
    VlinkStandinFail("NuviVideoVlinkSnapShot");
    EXPECT_EQ(OS_CaptureImage(3, &desc), 1u);
    u32 failedNow = 0;
    // One capture went through and one failed in the link, so each counter is up by exactly one.
    EXPECT_EQ(OsvGetCaptureCnt(&failedNow), ok + 1);
    EXPECT_EQ(failedNow, failed + 1);

    ResetLink();
    OsvSnapshotReq req = {};
    // The third argument is refused at 0 and at 201, and a null request is refused as well. None
    // of the three reaches the link.
    EXPECT_EQ(OSV_Snapshot(3, &req, 0), 1u);
    EXPECT_EQ(OSV_Snapshot(3, &req, 201), 1u);
    EXPECT_EQ(OSV_Snapshot(3, nullptr, 1), 1u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoVlinkSnapShot").empty());

    char text[32];
    EXPECT_EQ(NuviVideoDumpNode(118, OS_E_NODE_ENC, nullptr, 0), 1u);
    EXPECT_EQ(NuviVideoDumpNode(118, OS_E_NODE_ENC, text, sizeof(text)), 0u);
    // The call without a buffer was turned away early, so just the second one was passed on.
    EXPECT_EQ(VlinkStandinCallsOf("Dump").size(), 1u);
}

}  // namespace
