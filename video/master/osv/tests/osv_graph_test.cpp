/*
 * Configuration passes against the stand-in video link: what a pass creates,
 * binds, updates, unbinds and destroys for the records handed in through the
 * OS_ entries, what an unchanged pass leaves alone, and how a refused link
 * or a malformed output keeps the old records for the next pass.
 */
#include "osv_graph_fixture.h"

#include "os_vid_entry.h"

namespace {

using osvtest::GraphTest;
using osvtest::NodeCalls;
using osvtest::RecordOf;
using osvtest::Vi;
using osvtest::Vo;
using Calls = std::vector<std::string>;

const u32 kCastIn = 99;     // node 105, CAST_IN_0, link type 7
const u32 kEncoder = 8;     // node 118, ENC_0, link type 10
const u32 kPreview = 2;     // node 111, LOCAL_OUT_2, link type 13 once created
const u32 kCamera = 0;      // node 0, VI_0, link type 0

class PassTest : public GraphTest {};

TEST_F(PassTest, EnableCreatesBindsThenAnIdenticalPassIsQuietThenDisableTearsDown)
{
    SetVi(kCastIn, Vi(7));
    SetVo(kEncoder, Vo(kEncoder, 8, {kCastIn}));
    u32 slaveFailures = OsvGetEnableConfigFailCnt();
    ResetLink();
    // No slave task answers in this process: the master pass runs anyway.
    ASSERT_EQ(OS_EnableConfig(), 0u);
    EXPECT_EQ(OsvGetEnableConfigFailCnt(), slaveFailures + 1);
    EXPECT_EQ(NodeCalls(), (Calls{"Create 105/7", "Create 118/10", "Bind 118<105"}));
    EXPECT_EQ(VlinkStandinBinds(), (std::set<std::pair<u32, u32>>{{118, 105}}));

    tagNuviVideoShareInParam cast = RecordOf<tagNuviVideoShareInParam>("Create", 0);
    EXPECT_EQ(cast.viPort, kCastIn);
    EXPECT_EQ(cast.width, 1920u);
    EXPECT_EQ(cast.frameRate, 30u);
    EXPECT_NE(cast.captureStatusNotify, nullptr);
    EXPECT_NE(cast.motionNotify, nullptr);
    tagNuviVideoVEncParam enc = RecordOf<tagNuviVideoVEncParam>("Create", 1);
    EXPECT_EQ(enc.voPort, kEncoder);
    EXPECT_EQ(enc.ImgNo, 8u);
    EXPECT_EQ(enc.enNodeType, 12u);
    EXPECT_EQ(enc.format, 3u);  // the output port table's format
    EXPECT_EQ(enc.enableFrmCtrl, 1u);
    EXPECT_EQ(enc.srcViPort, kCastIn);
    EXPECT_EQ(enc.ulSrcFrameRate, 30u);
    EXPECT_EQ(enc.rect.width, 960);  // the destination right edge, as handed on
    const tagOS_S_NODE_PROP *out = OsGetNodePropByIdx(118);
    EXPECT_EQ(out->parentNum, 1u);
    EXPECT_EQ(out->parents[0].node, 105u);
    EXPECT_EQ(OsGetNodePropByIdx(105)->children[0].node, 118u);
    EXPECT_EQ(Store().GetVoOldParamByPort(kEncoder)->bEnable, 1u);

    EXPECT_EQ(Pass(), 0u);
    EXPECT_TRUE(NodeCalls().empty());
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoGetCreateNodeFuncMap").empty());

    tagOS_S_VO_PARAM off = Vo(kEncoder, 8);
    off.bEnable = 0;
    SetVo(kEncoder, off);
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Unbind 118<105", "Destroy 118/10", "Destroy 105/7"}));
    EXPECT_EQ(OsGetNodePropByIdx(118)->bOpen, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(105)->bOpen, 0u);
    EXPECT_TRUE(VlinkStandinBinds().empty());
}

TEST_F(PassTest, ARefusedBindFailsThePassAndTheNextPassBindsAgain)
{
    SetVi(kCastIn, Vi(7));
    SetVo(kEncoder, Vo(kEncoder, 8, {kCastIn}));
    ResetLink();
    VlinkStandinFail("Bind");
    EXPECT_EQ(OS_EnableViVoConfig(), 1u);
    EXPECT_EQ(Store().GetVoOldParamByPort(kEncoder)->bEnable, 0u);  // old records kept
    EXPECT_EQ(Store().GetViOldParamByPort(kCastIn)->bEnable, 0u);
    EXPECT_EQ(OsGetNodePropByIdx(118)->bOpen, 1u);  // what was made stays
    EXPECT_EQ(OsGetNodePropByIdx(118)->parentNum, 0u);

    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Bind 118<105"}));
    EXPECT_EQ(Store().GetVoOldParamByPort(kEncoder)->bEnable, 1u);
    EXPECT_EQ(Pass(), 0u);
    EXPECT_TRUE(NodeCalls().empty());
}

TEST_F(PassTest, MalformedOutputsStopThePassBeforeAnyGraphChange)
{
    struct Case {
        const char *what;
        u32 port;
        u32 subs;
        u32 layer;
    } cases[] = {
        {"41 sub-images", kPreview, 41, 0},
        {"an encoder sub-image on a layer without priority", 20, 1, 11},
        {"a virtual output with two sub-images, one on a bad layer", 50, 2, 11},
    };
    for (const Case &c : cases) {
        SetUp();
        SetVi(kCastIn, Vi(7));
        tagOS_S_VO_PARAM rec = Vo(c.port, 9, std::vector<u32>(c.subs < 40 ? c.subs : 40, kCastIn));
        rec.ulSubPicNum = c.subs;
        rec.aSubImg[c.subs < 40 ? c.subs - 1 : 0].layer = c.layer;
        Store().SetVoConfig(c.port, &rec);
        EXPECT_EQ(Pass(), 1u) << c.what;
        EXPECT_TRUE(NodeCalls().empty()) << c.what;
        EXPECT_EQ(Store().GetViOldParamByPort(kCastIn)->bEnable, 0u) << c.what;
        TearDown();
    }
}

TEST_F(PassTest, AVirtualOutputOnABadLayerIsSwitchedOffAndThePassGoesOn)
{
    SetVi(kCastIn, Vi(7));
    SetVo(kEncoder, Vo(kEncoder, 8, {kCastIn}));
    tagOS_S_VO_PARAM virt = Vo(50, 50, {kCastIn});
    virt.aSubImg[0].layer = 11;
    SetVo(50, virt);
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Create 105/7", "Create 118/10", "Bind 118<105"}));
    EXPECT_EQ(Store().GetVoOldParamByPort(50)->bEnable, 0u);
    EXPECT_EQ(Store().GetVoOldParamByPort(50)->ulSubPicNum, 0u);
}

TEST_F(PassTest, AMirrorChangeAloneUpdatesTheCameraInPlace)
{
    SetVi(kCamera, Vi(1));
    SetVo(9, Vo(9, 9, {kCamera}));
    ASSERT_EQ(Pass(), 0u);
    ASSERT_EQ(NodeCalls(), (Calls{"Create 0/0", "Create 119/10", "Bind 119<0"}));

    tagOS_S_VI_PARAM mirrored = Vi(1);
    mirrored.bMirror = 1;
    SetVi(kCamera, mirrored);
    ASSERT_EQ(Pass(), 0u);
    // The link pass refreshes every open, linked output in place as well.
    EXPECT_EQ(NodeCalls(), (Calls{"Update 0/0", "Update 119/10"}));
    EXPECT_EQ(RecordOf<tagNuviVideoCamParam>("Update").bMirror, 1u);
    EXPECT_EQ(RecordOf<tagNuviVideoCamParam>("Update").width, 0u);  // only the mirror flag
}

TEST_F(PassTest, APreviewRectangleChangeUpdatesInPlaceAndKeepsTheLink)
{
    SetVi(kCamera, Vi(1));
    tagOS_S_VO_PARAM rec = Vo(kPreview, 2, {kCamera});
    rec.colorWord = 3;
    SetVo(kPreview, rec);
    ASSERT_EQ(Pass(), 0u);
    ASSERT_EQ(NodeCalls(), (Calls{"Create 0/0", "Create 111/13", "Bind 111<0"}));
    EXPECT_EQ(OsGetNodePropByIdx(111)->enNodeType, 16u);  // a local display becomes a preview channel
    tagNuviVideoVoChnParam chn = RecordOf<tagNuviVideoVoChnParam>("Create", 1);
    EXPECT_EQ(chn.subNum, 1u);
    EXPECT_EQ(chn.sub[0].viPort, kCamera);
    EXPECT_EQ(chn.voPort, kPreview);
    EXPECT_EQ(chn.voPort2, kPreview);
    EXPECT_EQ(chn.colorSpace, 3);  // the closing colour word, not the format's

    rec.aSubImg[0].dstRight = 640;
    SetVo(kPreview, rec);
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Update 111/13"}));
    tagNuviVideoVoChnParam upd = RecordOf<tagNuviVideoVoChnParam>("Update");
    EXPECT_EQ(upd.sub[0].right, 640);
    EXPECT_EQ(upd.sub[0].bChanged, 1u);
    EXPECT_EQ(upd.voPort2, 0u);
}

TEST_F(PassTest, APortTypeChangeAloneOnInputs68To71IsNoChange)
{
    tagOS_S_VI_PARAM rec = Vi(3);
    rec.enViPortType = 5;
    SetVi(69, rec);
    ASSERT_EQ(Pass(), 0u);
    rec.enViPortType = 6;
    SetVi(69, rec);
    EXPECT_EQ(Pass(), 0u);
    EXPECT_TRUE(NodeCalls().empty());
    EXPECT_FALSE(Store().IsViParamNew(69));
}

TEST_F(PassTest, OutputSevenIsNeverLinked)
{
    SetVi(kCastIn, Vi(7));
    SetVo(7, Vo(7, 7, {kCastIn}));
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Create 105/7", "Destroy 105/7"}));  // opened, then left without output
}

TEST_F(PassTest, ClearingAllLinksDeletesEveryNode)
{
    SetVi(kCamera, Vi(1));
    SetVo(kPreview, Vo(kPreview, 2, {kCamera}));
    SetVo(9, Vo(9, 9, {kCamera}));
    ASSERT_EQ(Pass(), 0u);
    ResetLink();
    ASSERT_EQ(OSV_ClearAllPileLink(), 0u);
    EXPECT_EQ(NodeCalls(),
              (Calls{"Unbind 111<0", "Unbind 119<0", "Destroy 111/13", "Destroy 119/10", "Destroy 0/0"}));
}

TEST_F(PassTest, ADecoderIsRelinkedOnlyWhenItsPictureTurns)
{
    SetVi(26, Vi(3, 1920, 1080));  // node 27, the first decoder
    SetVo(kPreview, Vo(kPreview, 2, {26}));
    ASSERT_EQ(Pass(), 0u);
    ASSERT_EQ(NodeCalls(), (Calls{"Create 27/3", "Create 111/13", "Bind 111<27"}));

    SetVi(26, Vi(3, 1280, 720));  // still landscape: updated, not relinked
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Update 27/3", "Update 111/13"}));
    EXPECT_EQ(RecordOf<tagNuviVideoVDecParam>("Update").width, 1280u);

    SetVi(26, Vi(3, 720, 1280));  // portrait now: the link is rebuilt
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Unbind 111<27", "Update 27/3", "Update 111/13", "Bind 111<27"}));
}

TEST_F(PassTest, AKeepWindowOutputGainingASurfaceBindsItInPlace)
{
    SetVi(kCamera, Vi(1));
    tagOS_S_VO_PARAM one = Vo(0, 1, {kCamera});
    one.aSubImg[0].surfaceId = 0x51;
    SetVo(0, one);
    ASSERT_EQ(Pass(), 0u);
    ASSERT_EQ(NodeCalls(), (Calls{"Create 0/0", "Create 109/13", "Bind 109<0"}));

    tagOS_S_VO_PARAM two = Vo(0, 1, {kCamera, kCamera});
    two.aSubImg[0].surfaceId = 0x51;
    two.aSubImg[1].surfaceId = 0x52;
    two.aSubImg[1].SrcImg = two.aSubImg[0].SrcImg;
    SetVo(0, two);
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Update 109/13"}));  // the link to the camera stays
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoKeepWindow").size(), 1u);
    tagNuviVideoVoChnParam upd = RecordOf<tagNuviVideoVoChnParam>("Update");
    ASSERT_EQ(upd.subNum, 2u);
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(upd.sub[i].procesType, OSV_PROC_BIND_CREATE) << i;
        EXPECT_EQ(upd.sub[i].bChanged, 1u) << i;
    }

    SetVo(0, one);  // and losing it again unbinds it in place
    ASSERT_EQ(Pass(), 0u);
    EXPECT_EQ(NodeCalls(), (Calls{"Update 109/13"}));
    EXPECT_EQ(RecordOf<tagNuviVideoVoChnParam>("Update").sub[0].procesType, OSV_PROC_UNBIND_DESTROY);
}

}  // namespace
