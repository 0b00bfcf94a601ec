/*
 * Node creators and their creation records, read back from what the
 * stand-in video link was handed: the colour rules of each input kind, the
 * test picture resize, the type changes of the shared inputs, the encoder's
 * frame-rate control, the preview channel's colours, and the in-place
 * updates. Records go straight into the store, without the entry defaults.
 */
#include "nuvi_video_vdm_render.h"
#include "osv_graph_fixture.h"

namespace {

using osvtest::GraphTest;
using osvtest::NodeCalls;
using osvtest::RecordOf;
using osvtest::RestoreNodes;
using osvtest::Vi;
using osvtest::Vo;
using Calls = std::vector<std::string>;

// Both helpers put a record straight into the store, from where the creators fetch it by port.
// Records are taken by value, so a test can change its own copy and store it again. A failed
// ASSERT inside them leaves just the helper.
class NodeCreateTest : public GraphTest {
protected:
    void StoreVi(u32 port, tagOS_S_VI_PARAM rec) { ASSERT_EQ(Store().SetViConfig(port, &rec), 0u); }
    void StoreVo(u32 port, tagOS_S_VO_PARAM rec) { ASSERT_EQ(Store().SetVoConfig(port, &rec), 0u); }
};

TEST_F(NodeCreateTest, CameraAndDecoderColoursFollowTheirRules)
{
    // Four stored values, then what the camera and the decoder should be created with. Values a
    // kind does not take are replaced, and the two kinds differ: depth 4 becomes 2 for the camera
    // and 0 for the decoder, gamut 3 becomes 1 and 0. The second row passes through both
    // unchanged.
    struct Case {
        u32 depth, space, gamut, range;
        i32 camDepth, camSpace, camGamut, camRange;
        i32 decDepth, decSpace, decGamut, decRange;
    } cases[] = {
        {1, 5, 4, 2, 2, 3, 1, 0, 0, 3, 0, 0},
        {3, 2, 2, 1, 3, 2, 2, 1, 3, 2, 2, 1},
        {4, 7, 3, 5, 2, 3, 1, 0, 0, 3, 0, 0},
        {5, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // An input that is already open is not created again, so each row needs closed nodes.
        // Clearing the calls as well makes the camera's record number 0 and the decoder's number 1
        // in every round.
        RestoreNodes();
        ResetLink();
        tagOS_S_VI_PARAM rec = Vi(11);
        rec.format.stPixel.colorDepth = c.depth;
        rec.format.stPixel.colorSpace = c.space;
        rec.format.stPixel.colorGamut = c.gamut;
        rec.format.stPixel.dynamicRange = c.range;
        rec.bMirror = 1;
        std::strcpy(rec.devName, "video0");
        StoreVi(1, rec);
        StoreVi(26, rec);  // node 27, the first decoder
        // The order of these two opens decides which record is read by which index below.
        ASSERT_EQ(VideoVlinkOpenVi(1), 0u);
        ASSERT_EQ(VideoVlinkOpenVi(26), 0u);
        tagNuviVideoCamParam cam = RecordOf<tagNuviVideoCamParam>("Create", 0);
        EXPECT_EQ(cam.colorDepth, c.camDepth) << c.depth;
        EXPECT_EQ(cam.colorSpace, c.camSpace) << c.space;
        EXPECT_EQ(cam.colorGamut, c.camGamut) << c.gamut;
        EXPECT_EQ(cam.dynamicRange, c.camRange) << c.range;
        tagNuviVideoVDecParam dec = RecordOf<tagNuviVideoVDecParam>("Create", 1);
        EXPECT_EQ(dec.colorDepth, c.decDepth) << c.depth;
        EXPECT_EQ(dec.colorSpace, c.decSpace) << c.space;
        EXPECT_EQ(dec.colorGamut, c.decGamut) << c.gamut;
        EXPECT_EQ(dec.dynamicRange, c.decRange) << c.range;
    }
    // The records of the last row are still there, since the calls are cleared only at the start
    // of a round. The fields checked from here on are the same in all four rows.
    tagNuviVideoCamParam cam = RecordOf<tagNuviVideoCamParam>("Create", 0);
    EXPECT_EQ(cam.ImgNo, 11u);
    EXPECT_EQ(cam.viPort, 1u);
    EXPECT_EQ(cam.bMirror, 1u);
    EXPECT_EQ(cam.word7, 0u);
    EXPECT_EQ(cam.word8, 1u);
    EXPECT_EQ(cam.fmt, 4u);
    EXPECT_STREQ(cam.devName, "video0");
    tagNuviVideoVDecParam dec = RecordOf<tagNuviVideoVDecParam>("Create", 1);
    EXPECT_EQ(dec.viPort, 26u);
    EXPECT_EQ(dec.kind, 3u);
    EXPECT_EQ(dec.frameRate2, 30u);
    EXPECT_EQ(dec.releaseBuffer, OsGetDecReleaseBuffer());
    // The property record takes the input's picture.
    const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(27);
    EXPECT_EQ(prop->inInfo.width, 1920u);
    EXPECT_EQ(prop->outInfo.height, 1080u);
    EXPECT_EQ(prop->ImgNo, 11u);
}

TEST_F(NodeCreateTest, TestPicturesCarryTheirFileAndOnlyNodes22And23Resize)
{
    for (u32 port : {21u, 22u, 23u}) {
        tagOS_S_VI_PARAM rec = Vi(port);
        std::strcpy(rec.testPic.picFileName, "/pictures/bar.yuv");
        StoreVi(port, rec);
        ASSERT_EQ(VideoVlinkOpenVi(port), 0u) << port;
    }
    // In the order the inputs were opened: 21 keeps its picture size, while 22 and 23 are resized
    // to 320 x 180.
    const struct {
        u32 resize, w, h;
    } want[] = {{0, 0, 0}, {1, 320, 180}, {1, 320, 180}};
    for (size_t i = 0; i < 3; i++) {
        tagNuviVideoTestParam t = RecordOf<tagNuviVideoTestParam>("Create", i);
        EXPECT_EQ(t.kind, 14u);
        EXPECT_EQ(t.resize, want[i].resize) << i;
        EXPECT_EQ(t.resizeWidth, want[i].w) << i;
        EXPECT_EQ(t.resizeHeight, want[i].h) << i;
        EXPECT_STREQ(t.picFileName, "/pictures/bar.yuv");
    }
    // A file name the record cannot carry is refused before the link is asked.
    RestoreNodes();
    ResetLink();
    tagOS_S_VI_PARAM full = Vi(1);
    std::memset(full.testPic.picFileName, 'a', 199);
    // The store takes the 199 characters, so the refusal has to come when the node is created,
    // where the name must fit a shorter field.
    StoreVi(21, full);
    EXPECT_NE(VideoVlinkOpenVi(21), 0u);
    EXPECT_TRUE(NodeCalls().empty());
}

TEST_F(NodeCreateTest, OpeningChecksThePortAndOpensOnce)
{
    // Neither 16 nor 101 is an input that can be opened, and nothing needs to be stored for them
    // to be refused.
    EXPECT_EQ(VideoVlinkOpenVi(16), 1u);
    EXPECT_EQ(VideoVlinkOpenVi(101), 1u);
    StoreVi(99, Vi(5));
    ASSERT_EQ(VideoVlinkOpenVi(99), 0u);
    ASSERT_EQ(VideoVlinkOpenVi(99), 0u);
    // The second open reports success without asking the link again, so input 99 leads to a single
    // Create, on node 105.
    EXPECT_EQ(NodeCalls(), (Calls{"Create 105/7"}));
    tagNuviVideoShareInParam cast = RecordOf<tagNuviVideoShareInParam>("Create");
    EXPECT_EQ(cast.captureStatusNotify, &NuviVideoViCaptureStatusNotify);
    EXPECT_EQ(cast.motionNotify, &NuviVideoViMotionNotify);
    EXPECT_EQ(cast.picCallback, nullptr);
    EXPECT_EQ(cast.appName[0], '\0');

    // Node 84 (input 78) has no node type of its own: an external input.
    StoreVi(78, Vi(6));
    EXPECT_NE(VideoVlinkOpenVi(78), 0u);  // the link serves no external inputs
    // The type is filled in before the link is asked, so it stays on the record although the
    // creation failed.
    EXPECT_EQ(OsGetNodePropByIdx(84)->enNodeType, static_cast<u32>(OS_E_NODE_ZIR_AUX_IN));
}

TEST_F(NodeCreateTest, EncoderFrameRateControlNeedsOneSubImageWithARate)
{
    // Frame-rate control is turned on only when the output has one sub-image and that input has a
    // rate. The port and rate then come from the input: 99 and 25. Otherwise all three fields are
    // zero, as with inputs 99 and 98 together.
    struct Case {
        const char *what;
        std::vector<u32> inputs;
        u32 inputRate;
        u32 enable, srcPort, srcRate;
    } cases[] = {
        {"one sub-image", {99}, 25, 1, 99, 25},
        {"two sub-images", {99, 98}, 25, 0, 0, 0},
        {"an input without rate", {99}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Node 120 is left open by each round, and an open encoder sends no second Create, so it
        // must be closed before the next case.
        RestoreNodes();
        ResetLink();
        StoreVi(99, Vi(5, 1280, 720, c.inputRate));
        StoreVi(98, Vi(4, 1280, 720, c.inputRate));
        tagOS_S_VO_PARAM vo = Vo(10, 10, c.inputs);
        vo.codecType = 4;
        vo.MagicNum = 77;
        StoreVo(10, vo);
        // The context carries the output port, 10, under which the creator finds the stored
        // record; 120 is the node to create.
        OsvVoNodeCtx ctx = {10, {0, 0}};
        ASSERT_EQ(VideoVlinkCreateVoNode(120, &ctx), 0u) << c.what;
        tagNuviVideoVEncParam enc = RecordOf<tagNuviVideoVEncParam>("Create");
        EXPECT_EQ(enc.enableFrmCtrl, c.enable) << c.what;
        EXPECT_EQ(enc.srcViPort, c.srcPort) << c.what;
        EXPECT_EQ(enc.ulSrcFrameRate, c.srcRate) << c.what;
        EXPECT_EQ(enc.EncMagicNum, 77u);
        EXPECT_EQ(enc.codecType, 4u);
        EXPECT_EQ(enc.encOutFunc, OsGetEncProcessBuffer());
        // Already open: nothing more is sent.
        EXPECT_EQ(NuviVideoCreateEncNode(120), 0u);
        // Still one Create from this round, since the calls were cleared at its start.
        EXPECT_EQ(VlinkStandinCallsOf("Create").size(), 1u);
    }
}

TEST_F(NodeCreateTest, AFailedEncoderUpdateKeepsTheImageNumber)
{
    StoreVi(99, Vi(5));
    StoreVo(10, Vo(10, 10, {99}));
    OsvVoNodeCtx ctx = {10, {0, 0}};
    ASSERT_EQ(VideoVlinkCreateVoNode(120, &ctx), 0u);
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(120);
    EXPECT_EQ(prop->ImgNo, 10u);
    // The new record is handed to the update directly and not stored. Its image number, 12, may
    // reach the property record only once the link has accepted the update, so after a failure the
    // record still names image 10.
    tagOS_S_VO_PARAM changed = Vo(10, 12, {99});
    VlinkStandinFail("Update");
    EXPECT_NE(VideoVlinkUpdateVoNode(120, &changed, prop, &ctx), 0u);
    EXPECT_EQ(prop->ImgNo, 10u);
    VlinkStandinUnfail("Update");
    EXPECT_EQ(VideoVlinkUpdateVoNode(120, &changed, prop, &ctx), 0u);
    EXPECT_EQ(prop->ImgNo, 12u);
}

TEST_F(NodeCreateTest, PreviewChannelColoursAndSubImages)
{
    StoreVi(0, Vi(1));
    // Both sub-images show input 0. They are counted separately, which is why the record reports
    // two.
    tagOS_S_VO_PARAM vo = Vo(3, 3, {0, 0});
    // None of these four values is kept for a preview channel: depth 10 becomes 2, gamut 7 becomes
    // 1, range 4 becomes 0 and space 9 becomes 1. The camera rule would have turned an unknown
    // space into 3.
    vo.format.stPixel.colorDepth = 10;
    vo.format.stPixel.colorGamut = 7;
    vo.format.stPixel.dynamicRange = 4;
    vo.format.stPixel.colorSpace = 9;
    vo.colorWord = 1;
    vo.chnWord = 0x1234567890ull;
    vo.format.mode = 9;
    vo.aSubImg[1].surfaceId = 0xabcdef;
    vo.aSubImg[1].gpu = 1;
    vo.aSubImg[1].LetterBoxing = 1;
    StoreVo(3, vo);
    OsvVoNodeCtx ctx = {3, {0, 0}};
    ASSERT_EQ(VideoVlinkCreateVoNode(112, &ctx), 0u);
    EXPECT_EQ(OsGetNodePropByIdx(112)->enNodeType, static_cast<u32>(OS_E_NODE_VO_CHN));
    tagNuviVideoVoChnParam chn = RecordOf<tagNuviVideoVoChnParam>("Create");
    EXPECT_EQ(chn.colorDepth, 2);
    EXPECT_EQ(chn.colorGamut, 1);
    EXPECT_EQ(chn.dynamicRange, 0);
    EXPECT_EQ(chn.colorSpace, 1);
    EXPECT_EQ(chn.modeFlag, 0u);
    EXPECT_EQ(chn.fmt, 4u);
    // The request's own word is never the render callback: the drawer is.
    EXPECT_EQ(chn.chnWord, reinterpret_cast<u64>(&VdmRenderDrawPicture));
    EXPECT_EQ(chn.subNum, 2u);
    EXPECT_EQ(chn.sub[1].surfaceId, 0xabcdefull);
    EXPECT_EQ(chn.sub[1].gpu, 1u);
    EXPECT_EQ(chn.sub[1].LetterBoxing, 0u);  // only an update carries it
    // Entries past the sub-image count stay zero.
    EXPECT_EQ(chn.sub[2].viPort, 0u);
    const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(112);
    EXPECT_EQ(prop->outInfo.voPort, 3u);
    EXPECT_EQ(prop->outInfo.srcImg, 100u);
    EXPECT_EQ(prop->inInfo.dstRight, 960u);
    // An update with yet another word still hands the drawer over.
    vo.chnWord = 0xdeadbeefull;
    // This update reads its settings from the store, unlike the encoder's update, which is handed
    // the record. The changed word has to be stored first to be part of the test.
    StoreVo(3, vo);
    ASSERT_EQ(NuviVideoUpdateVoChnNode(112, &ctx), 0u);
    EXPECT_EQ(RecordOf<tagNuviVideoVoChnParam>("Update").chnWord, reinterpret_cast<u64>(&VdmRenderDrawPicture));
}

TEST_F(NodeCreateTest, OutputsWithoutACreatorAreRefused)
{
    StoreVi(99, Vi(5));
    StoreVo(46, Vo(46, 46, {99}));
    OsvVoNodeCtx ctx = {46, {0, 0}};
    EXPECT_EQ(VideoVlinkCreateVoNode(162, &ctx), 1u);  // a virtual output
    EXPECT_EQ(OsGetNodePropByIdx(162)->ImgNo, 46u);    // the last attempt's image number
    tagOS_S_VO_PARAM off = Vo(11, 11);
    // A stored but disabled output is refused as well, and so is a call without a context.
    off.bEnable = 0;
    StoreVo(11, off);
    EXPECT_EQ(VideoVlinkCreateVoNode(121, &ctx), 1u);
    EXPECT_EQ(NuviVideoCreateVoChnNode(112, nullptr), 1u);
    // None of the three refusals may have got as far as the link.
    EXPECT_TRUE(NodeCalls().empty());
}

}  // namespace
