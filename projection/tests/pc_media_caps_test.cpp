// Capability negotiation and encode policy of the share's video stream.
#include <gtest/gtest.h>

#include <cstring>

#include "pc_cfg.h"
#include "pc_media_caps.h"
#include "pc_media_policy.h"
#include "pc_session.h"
#include "pc_media_rate.h"
#include "pc_media_channel.h"
#include "pc_media_caps.h"
#include "pc_devices.h"
#include "media_client.h"
#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"

// The client is started once for the whole program.
bool MediaTestClientUp()
{
    // A function-local static, so StartClient runs on the first call alone; later calls return the
    // stored answer, and a failed start is not tried again.
    static const bool up = pc_test::StartClient() != nullptr;
    return up;
}

namespace {

// The two callbacks take no user pointer, so they exchange data with the tests through these three
// variables. SetUp resets g_screen and g_decision before each test but not g_policySeen, which
// keeps the last capabilities any test caused to be passed.
ZirScreenInfoS g_screen = {};
ZirS2CCodecInfoS g_policySeen = {};
ZirPolicyEncCapS g_decision = {};

void TestScreen(ZirScreenInfoS *info)
{
    *info = g_screen;
}

// Records what the library asked about, then answers with g_decision. The answer goes out as raw
// bytes through a void pointer, so the caller's buffer must have the layout of ZirPolicyEncCapS.
void TestPolicy(const ZirS2CCodecInfoS *caps, bool, bool, void *out)
{
    g_policySeen = *caps;
    std::memcpy(out, &g_decision, sizeof(g_decision));
}

// Six arguments of one type, so swapped ones still compile: protocol, level code, profile flag,
// format, frame rate, bandwidth. The value initialisation keeps the other fields, such as
// insertSkipFrame and mouseCapIsExist, at zero unless a test sets them.
ZirInCodecInfoS Info(u32 proto, u32 level, u32 profile, u32 format, u32 fps, u32 bw)
{
    ZirInCodecInfoS info{};
    info.proto = proto;
    info.level = level;
    info.profile = profile;
    info.format = format;
    info.fps = fps;
    info.bw = bw;
    return info;
}

// The client started once in this process: configuration, control
// connection, media control block.
class MediaCapsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MediaTestClientUp()); }

    // Brings the shared client to one known state. The configuration and the connection are the
    // process's own and TearDown does not restore them, so a test that depends on one of their
    // fields must have it set here or set it itself.
    void SetUp() override
    {
        ProjectionClientInitMedia();
        ProjectionClientGetGlbCtlBlock(&block_);
        ASSERT_NE(block_, nullptr);
        cfg_ = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg_, nullptr);
        conn_ = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(conn_, nullptr);
        // The started client's screen-size timer reads the callbacks swapped below.
        StopScreenSizeCheckTimer();
        // The copy has to be taken before the callbacks are swapped, or TearDown would put the
        // test callbacks back instead of the client's own.
        saved_ = *block_;
        cfg_->encWidth = 1920;
        cfg_->encHeight = 1080;
        cfg_->encFrameRate = 30;
        conn_->formatNegotiation = 0;
        block_->pScrnSizeCallBack = TestScreen;
        block_->pAuxEncPolicyCallBack = TestPolicy;
        g_screen = ZirScreenInfoS{1920, 1080, 30, 0, 1920, 1080};
        // Differs from the 1920x1080 at 30 of both the screen and the configuration, so a result
        // of 1280x720 at 25 shows that the policy's answer was used.
        g_decision = ZirPolicyEncCapS{1280, 720, 25, {0, 0, 0}};
    }

    // One struct assignment brings back the callbacks together with the channel parameters and the
    // stored codec info that a test changed.
    void TearDown() override { *block_ = saved_; }

    ProjectionClientMediaBasic *block_ = nullptr;
    ProjectionClientGlbCfg *cfg_ = nullptr;
    tagProjectionCConnectCGlbMngrT *conn_ = nullptr;
    ProjectionClientMediaBasic saved_{};
};

TEST(MediaCapsTables, LevelLimitRows)
{
    ZirH264LevelLimitS row{};
    ASSERT_EQ(ProjectionClientGetH264LevelLimit(71, &row), 0u);
    // The row agrees with its own size: 1280x720 is 80 by 45 macroblocks of 16 pixels, which gives
    // the 3600 of maxFS, and 108000 is 30 such frames a second.
    EXPECT_EQ(row.maxMBPS, 108000u);
    EXPECT_EQ(row.maxFS, 3600u);
    EXPECT_EQ(row.maxBR, 14000u);
    EXPECT_EQ(row.width, 1280u);
    EXPECT_EQ(row.height, 720u);
    ASSERT_EQ(ProjectionClientGetH264LevelLimit(22, &row), 0u);
    EXPECT_EQ(row.width, 352u);
    EXPECT_EQ(row.height, 352u);
    // Filled with distinct numbers so that a failed lookup can be seen to leave the row alone:
    // code 84 returns 1 and the third member is still 3.
    ZirH264LevelLimitS untouched{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ProjectionClientGetH264LevelLimit(84, &untouched), 1u);
    EXPECT_EQ(untouched.maxFS, 3u);
}

TEST(MediaCapsTables, CodeMappings)
{
    // The match is exact, with no rounding to a neighbour: 85 gives 40, while 84, one below it,
    // gives PC_LEVEL_UNKNOWN.
    struct {
        u32 code;
        u32 level;
    } levels[] = {{15, 10}, {43, 20}, {71, 31}, {85, 40}, {113, 51}, {84, PC_LEVEL_UNKNOWN}, {0, PC_LEVEL_UNKNOWN}};
    for (const auto &c : levels) {
        EXPECT_EQ(ProjectionClientLevelCodeToLevel(c.code), c.level) << c.code;
    }
    EXPECT_EQ(ProjectionClientProfileFlagToIdc(8), 100u);
    EXPECT_EQ(ProjectionClientProfileFlagToIdc(64), 66u);
    // A value that is not one of the mapped flags comes back as it went in.
    EXPECT_EQ(ProjectionClientProfileFlagToIdc(77), 77u);
    struct {
        u32 proto;
        bool known;
        u32 type;
    } protos[] = {{1, true, 1}, {2, true, 0}, {3, true, 2}, {6, true, 5}, {4, false, 9}, {0, false, 9}};
    for (const auto &c : protos) {
        // Starts at 9, which no known protocol maps to, so a 9 after the call proves that an
        // unknown protocol left the output untouched.
        u32 type = 9;
        EXPECT_EQ(ProjectionClientProtoToMediaType(c.proto, &type), c.known) << c.proto;
        EXPECT_EQ(type, c.type) << c.proto;
    }
}

TEST(MediaCapsTables, FormatsClampAndFirstMatch)
{
    struct {
        i32 format;
        u32 w;
        u32 h;
    } cases[] = {{200, 7680, 4800}, {-3, 128, 96}, {4, 352, 288}, {57, 1920, 1080}, {89, 7680, 4800}};
    for (const auto &c : cases) {
        u32 w = 0;
        u32 h = 0;
        // The return value is 1 for clamped formats too, so it does not tell a caller that the
        // format was out of range: 200 gives the same 7680x4800 as 89, and -3 gives the 128x96 of
        // format 0.
        EXPECT_EQ(ConvertFormat2WidthHight(c.format, &w, &h), 1u);
        EXPECT_EQ(w, c.w) << c.format;
        EXPECT_EQ(h, c.h) << c.format;
    }
    // 90 marks "not written". An unknown size and the size of format 0 both leave it, so a caller
    // has to set the variable beforehand and cannot tell these two cases apart.
    u32 format = 90;
    GetFormatBySize(1920, 1080, &format);
    EXPECT_EQ(format, 57u);  // 58 has the same size
    format = 90;
    GetFormatBySize(128, 96, &format);  // format 0 keeps the out value
    EXPECT_EQ(format, 90u);
    GetFormatBySize(1, 1, &format);
    EXPECT_EQ(format, 90u);
}

TEST_F(MediaCapsTest, TransportDefaultsAndCustomFormat)
{
    // Puts the defaults in place first, so the values below do not depend on capabilities set by
    // another test.
    InitLocalCaps();
    ZirInLocalVideoCapS t{};
    ASSERT_EQ(ProjectionClientGetLocalCapsForTrans(&t), 0u);
    EXPECT_EQ(t.udwBandwidth, 30000u);
    EXPECT_EQ(t.udwFrameRate, 15u);
    EXPECT_EQ(t.picFormatBits, 0x20u);
    EXPECT_EQ(t.bIsCustomPicFormat, 1u);
    // The custom format carries 1920x1080 at 30, the numbers SetUp uses, while the general frame
    // rate above stays at 15.
    EXPECT_EQ(t.aCustomPicFormat[0].udwFrameRate, 30u);
    EXPECT_EQ(t.aCustomPicFormat[0].uwMaxCustomPicWidth, 1920u);
    EXPECT_EQ(t.aCustomPicFormat[0].uwMaxCustomPicHeight, 1080u);
    // The count does not bound the index: it is 2, yet entry 1 is marked absent and entry 3 holds
    // a profile. Readers have to look at isExist.
    EXPECT_EQ(t.ucH264Num, 2u);
    EXPECT_EQ(t.stH264Cap[0].h264Profile, 8u);
    EXPECT_EQ(t.stH264Cap[3].h264Profile, 64u);
    EXPECT_EQ(t.stH264Cap[0].h264Level, 85u);
    EXPECT_EQ(t.stH264Cap[1].isExist, 0u);
    EXPECT_EQ(t.h265PayLoad, 125u);
    EXPECT_EQ(t.mouseCapFrameRate, 60u);
    EXPECT_EQ(ProjectionClientGetLocalCapsForTrans(nullptr), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("invalid params null", std::chrono::seconds(10)));
}

// Plays the application's part and fills the whole structure as bytes. Of the positional values,
// the second is the profile, the third ends up in pad1[0], the fifth is the level and the seventh
// the frame rate; entry 0 therefore reads profile 100, level 40, 30 frames.
void FillLocal(void *caps, bool)
{
    ZirLocalVideoCapS local{};
    local.ucH264Num = 3;
    local.udwReverseCtrl = 1;
    local.stH264Cap[0] = ZirLocalH264CapS{1, 100, 106, 0, 40, 0, 30, 0, 0, 0};
    local.stH264Cap[1] = ZirLocalH264CapS{1, 66, 7, 0, 31, 0, 25, 0, 0, 0};
    local.stH264Cap[2] = ZirLocalH264CapS{1, 77, 7, 0, 51, 0, 20, 0, 0, 0};  // kept as they were
    local.ucH264HwNum = 1;
    local.h264HwCap[0] = ZirLocalH264CapS{1, 100, 108, 0, 51, 0, 60, 0, 0, 0};
    local.mouseCapIsExist = 1;
    local.mouseCapMaxFps = 60;
    local.dataCapWidth = 2560;
    local.dataCapHeight = 1440;
    std::memcpy(caps, &local, sizeof(local));
}

TEST_F(MediaCapsTest, LocalCapsConvertedToTransport)
{
    InitLocalCaps();
    // Without the callback there is nothing to convert, and the call must report 1 rather than
    // succeed with old values.
    block_->pUserSetCapsCallBack = nullptr;
    EXPECT_EQ(ProjectionClientSetLocalVideoCaps(), 1u);
    block_->pUserSetCapsCallBack = FillLocal;
    ASSERT_EQ(ProjectionClientSetLocalVideoCaps(), 0u);
    ZirInLocalVideoCapS t{};
    ASSERT_EQ(ProjectionClientGetLocalCapsForTrans(&t), 0u);
    EXPECT_EQ(t.ucH264Num, 3u);
    EXPECT_EQ(t.stH264Cap[0].h264Profile, 8u);
    EXPECT_EQ(t.stH264Cap[0].h264Level, 85u);
    EXPECT_EQ(t.stH264Cap[0].pad1[0], 106u);
    EXPECT_EQ(t.stH264Cap[1].h264Profile, 64u);
    EXPECT_EQ(t.stH264Cap[1].h264Level, 71u);
    EXPECT_EQ(t.stH264Cap[2].h264Profile, 0u);  // 77 and 51: transport values kept
    EXPECT_EQ(t.stH264Cap[2].h264Level, 0u);
    // The frame rate is copied even though this entry's profile and level were not converted.
    EXPECT_EQ(t.stH264Cap[2].h264FrameRate, 20u);
    // The same level 51 that left software entry 2 at 0 becomes 113 here, in the hardware entry
    // with profile 100.
    EXPECT_EQ(t.stH264CapHw[0].h264Level, 113u);
    EXPECT_EQ(t.dataCapWidth, 2560u);
    u8 record[PC_LOCAL_VIDEO_RECORD_LEN] = {};
    ASSERT_EQ(GetLocalVideoCaps(record), 0u);
    u32 width = 0;
    // The width sits at byte 512 of the flat record, so a layout change before that field breaks
    // this check. Copying the bytes avoids reading a u32 through a u8 buffer.
    std::memcpy(&width, record + 512, sizeof(width));
    EXPECT_EQ(width, 2560u);
    EXPECT_EQ(GetLocalVideoCaps(nullptr), 1u);
}

// Format negotiation: the encoder size is the format's, bounded by the
// custom size, turned with the screen.
TEST_F(MediaCapsTest, EncoderSizeFollowsFormatAndScreen)
{
    // The info passed in the loop is format 4, 352x288 at 25. With negotiation on, that size is
    // used and swapped for the 1080x1920 portrait screen; with it off, the 1920x1080 at 30 from
    // SetUp wins.
    struct {
        u32 negotiation;
        u32 screenW;
        u32 screenH;
        u32 w;
        u32 h;
        u32 fr;
    } cases[] = {
        {1, 2560, 1440, 352, 288, 25},
        {1, 1080, 1920, 288, 352, 25},
        {0, 2560, 1440, 1920, 1080, 30},
    };
    for (const auto &c : cases) {
        conn_->formatNegotiation = c.negotiation;
        block_->currentScreen.width = c.screenW;
        block_->currentScreen.height = c.screenH;
        ZirInCodecInfoS info = Info(1, 85, 8, 4, 25, 2048);
        ZirS2CCodecInfoS out{};
        ASSERT_EQ(UpdateVideoCodecInfo(&info, block_, &out), 0u);
        EXPECT_EQ(cfg_->codecInfo[0], c.w) << c.screenW;
        EXPECT_EQ(cfg_->codecInfo[1], c.h) << c.screenW;
        EXPECT_EQ(cfg_->codecInfo[2], c.fr) << c.screenW;
        EXPECT_EQ(out.format, 4u);
        EXPECT_EQ(out.bandWidth, 2048u);
    }
    conn_->formatNegotiation = 1;
    // Only the width is cleared. The 1440 in the expected log line is the height left by the last
    // case of the loop, so reordering the cases changes that text.
    block_->currentScreen.width = 0;
    ZirInCodecInfoS info = Info(1, 85, 8, 4, 25, 2048);
    EXPECT_EQ(UpdateVidEncCapability(&info, block_), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("invalid resulution w 0 h 1440", std::chrono::seconds(10)));
}

TEST_F(MediaCapsTest, FullNegotiationAppliesInfo)
{
    // Level code 84 is unknown on purpose: the negotiation still succeeds and stores
    // PC_LEVEL_UNKNOWN.
    ZirInCodecInfoS info = Info(1, 84, 8, 57, 30, 3000);
    info.insertSkipFrame = 1;
    u32 flags[2] = {1, 0};
    // The cursor flags are reached by byte offset into the info, not by a field name, so the
    // offset constant must follow the structure's layout.
    std::memcpy(reinterpret_cast<u8 *>(&info) + PC_CODEC_CURSOR_FLAGS_OFFSET, flags, sizeof(flags));
    u32 changed = 0;
    ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &info, &changed, 1), 0u);
    const MediaChanParams &v = block_->vidChannelParams;
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(v.protocol, 1u);
    EXPECT_EQ(v.maxLevel, PC_LEVEL_UNKNOWN);
    EXPECT_EQ(v.profile, 100u);
    EXPECT_EQ(v.uiMaxDataRate, 3000u);
    EXPECT_EQ(v.uiAvgDataRate, 3000u);
    // Size and frame rate come from the policy's 1280x720 at 25, not from format 57, which is
    // 1920x1080, nor from the 30 in the info.
    EXPECT_EQ(v.uiFrameWidth, 1280u);
    EXPECT_EQ(v.uiFrameHeight, 720u);
    EXPECT_EQ(v.uiFrameRate, 25u);
    EXPECT_EQ(v.cursorFlags[0], 1u);
    EXPECT_EQ(v.commonCapsReceived, 1u);
    EXPECT_EQ(v.inConference, 1u);
    EXPECT_EQ(block_->baseFrameRate, 25u);
    EXPECT_EQ(block_->dataRate, 3000u);
    EXPECT_EQ(block_->insertSkipFrame, 1u);
    EXPECT_EQ(block_->commonCodecInfo.bw, 3000u);
    EXPECT_EQ(block_->dataFormatWidth, 1280u);
    EXPECT_EQ(g_policySeen.format, 57u);
    EXPECT_EQ(ProjectionClientMediaSetCommonCaps(0, nullptr, &changed, 0), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("set media cap params failed.", std::chrono::seconds(10)));
}

TEST_F(MediaCapsTest, LevelKeptForProtocolsTwoAndThree)
{
    for (u32 proto : {2u, 3u}) {
        // Code 71 would map to 31, so a level still at 40 shows that it was not applied for these
        // protocols. The profile is applied all the same, 64 becoming 66.
        block_->vidChannelParams.maxLevel = 40;
        ZirInCodecInfoS info = Info(proto, 71, 64, 57, 30, 1000);
        u32 changed = 0;
        ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &info, &changed, 0), 0u);
        EXPECT_EQ(block_->vidChannelParams.maxLevel, 40u) << proto;
        EXPECT_EQ(block_->vidChannelParams.profile, 66u);
    }
    // An unknown protocol leaves the media type.
    block_->vidChannelParams.protocol = 5;
    // Protocol 9 is logged and skipped, but the call as a whole still returns 0.
    ZirInCodecInfoS info = Info(9, 71, 8, 57, 30, 1000);
    u32 changed = 0;
    ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &info, &changed, 0), 0u);
    EXPECT_EQ(block_->vidChannelParams.protocol, 5u);
    EXPECT_TRUE(pc_test::WaitClientLog("unsupport protocal[9]!", std::chrono::seconds(10)));
}

TEST_F(MediaCapsTest, FlowControlOnlyMovesRate)
{
    // A full negotiation has to come first: the flow-control message carries just a protocol and a
    // bandwidth, and the remaining values are taken from this stored info.
    ZirInCodecInfoS full = Info(1, 85, 8, 57, 30, 4000);
    u32 changed = 0;
    ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &full, &changed, 0), 0u);
    ZirInCodecInfoS flow = Info(1, 0, 0, 0, 0, 2000);
    ASSERT_TRUE(IsFlowCtrl(&flow));
    // A new answer from the policy, to show that a bandwidth change asks it again although nothing
    // else was negotiated.
    g_decision = ZirPolicyEncCapS{640, 360, 15, {0, 0, 0}};
    changed = 0;
    ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &flow, &changed, 0), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(block_->commonCodecInfo.bw, 2000u);
    EXPECT_EQ(block_->commonCodecInfo.format, 57u);  // the rest of the stored info stays
    // Flow control keeps five percent back, 2000 * 95 / 100 = 1900, while the stored bandwidth
    // stays at the full 2000.
    EXPECT_EQ(block_->vidChannelParams.uiAvgDataRate, 1900u);
    EXPECT_EQ(block_->vidChannelParams.uiFrameWidth, 640u);
    // The same bandwidth again: nothing re-applied.
    g_decision = ZirPolicyEncCapS{320, 240, 5, {0, 0, 0}};
    // Had the message been applied again, the width would now be the 320 of the newest decision.
    ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &flow, &changed, 0), 0u);
    EXPECT_EQ(block_->vidChannelParams.uiFrameWidth, 640u);
    EXPECT_EQ(block_->vidChannelParams.uiAvgDataRate, 1900u);
    u32 shape = 7;
    EXPECT_EQ(IsMouseIndependent(&flow, &shape), 1u);
    EXPECT_EQ(shape, 7u);
}

TEST_F(MediaCapsTest, CursorCapabilityStoredInConfiguration)
{
    cfg_->cursorStreamSwitch = 0;
    cfg_->cursorFrameRate = 60;
    ZirInCodecInfoS info = Info(1, 85, 8, 57, 30, 2000);
    info.mouseCapIsExist = 1;
    // Zero means no rate was offered: the switch is turned on below, but the configured 60 must
    // not be overwritten with 0.
    info.mouseCapMaxFps = 0;
    u32 changed = 0;
    ASSERT_EQ(ProjectionClientMediaSetCommonCaps(0, &info, &changed, 0), 0u);
    EXPECT_EQ(cfg_->cursorStreamSwitch, 1u);
    EXPECT_EQ(cfg_->cursorFrameRate, 60u);
    u32 shape = 0;
    // The result is a status, 0 for an info with the cursor capability and 1 without it or for
    // null. The shape is written in the 0 case; the flow-control test sees its 7 survive the
    // other.
    EXPECT_EQ(IsMouseIndependent(&info, &shape), 0u);
    EXPECT_EQ(shape, 1u);
    EXPECT_EQ(IsMouseIndependent(nullptr, &shape), 1u);
}

TEST_F(MediaCapsTest, FrameAdjustByTable)
{
    FrameAdjustTable *table = ProjectionClientGetFrameAdjustTable();
    ASSERT_EQ(table->rowNum, 0u);
    // A row holds protocol, lowest rate, bandwidth limit and the resulting frame rate. For the
    // rate of 2000 used below, the first three rows fail for different reasons, so 12 can come
    // from the last row alone.
    FrameAdjustRow rows[] = {
        {2, 0, 500000000, 5},     // audio protocol: no match for video
        {1, 4000, 500000000, 7},  // too large a minimum
        {1, 100, 1000000, 9},     // bandwidth limit not above the rate
        {1, 100, 5000000, 12},
    };
    table->rows = rows;
    table->rowNum = 4;
    block_->insertSkipFrame = 1;
    block_->baseFrameRate = 20;
    // Works on a copy, so the adjusted frame rate does not reach the block's own record.
    MediaChanParams record = block_->vidChannelParams;
    record.protocol = 1;
    record.uiAvgDataRate = 2000;
    record.uiFrameWidth = 1280;
    record.uiFrameHeight = 720;
    record.uiFrameRate = 30;
    // The second argument switches the adjustment: with 0 the rate stays 30, with 1 the table is
    // applied.
    ProjectionClientAdjUpdateFrameRate(&record, 0);
    EXPECT_EQ(record.uiFrameRate, 30u);
    ProjectionClientAdjUpdateFrameRate(&record, 1);
    EXPECT_EQ(record.uiFrameRate, 12u);
    block_->insertSkipFrame = 0;  // the other table is empty
    record.uiFrameRate = 30;
    AdjustFrameRateByTable(&record);
    EXPECT_EQ(record.uiFrameRate, 30u);
    // The rows are a local array, so the process-wide table must let go of them before this
    // function returns.
    table->rows = nullptr;
    table->rowNum = 0;
    ProjectionClientAdjustFrameTable();
    EXPECT_TRUE(pc_test::WaitClientLog("ParamSet is null pointer !", std::chrono::seconds(10)));
    EXPECT_EQ(ProjectionClientGetSkipFrameAdjustTable()->rowNum, 0u);
}

}  // namespace
