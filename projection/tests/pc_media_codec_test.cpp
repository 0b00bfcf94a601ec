// Codec descriptions of the projection streams (video encoder, audio codec,
// received-video decoder), the cursor shape mode and the codec capability
// tests, built from the session records of this process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>

#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_codec.h"
#include "pc_session.h"
#include "pc_media_test_support.h"
#include "pc_test_support.h"

namespace {

// Log checks in these tests pass this bound to WaitClientLog instead of reading the log once.
constexpr auto kLogBound = std::chrono::seconds(10);
constexpr u32 kOpsTerminal = 0xEEEEECu;

// The fixture is reused under four alias names, and gtest treats each alias as a suite of its own.
// SetUpTestSuite therefore runs again for each alias in the same process, so the calls in it have
// to bear repetition.
class CodecRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process's media-control service carries the stream test module.
        pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream"});
        // A failed ASSERT returns from this function, so the media initialisation below is reached
        // only with session records in place.
        ASSERT_TRUE(pc_test::InitSessionRecords());
        ProjectionClientInitMedia();
    }

    // cfg, http and block point at state that outlives a single test, so the fields the tests
    // change are put back here. The block is only looked up, not reset: a test that depends on its
    // contents has to set them first.
    void SetUp() override
    {
        cfg = ProjectionClientGetGlbCfg();
        http = ProjectionClientGetHttpsClientGlbMngr();
        ProjectionClientGetGlbCtlBlock(&block);
        ASSERT_NE(cfg, nullptr);
        ASSERT_NE(http, nullptr);
        ASSERT_NE(block, nullptr);
        cfg->encodeMode = 0;
        cfg->encWidth = 1920;
        cfg->encHeight = 1080;
        cfg->encFrameRate = 30;
        cfg->commonVideoCaps.fec = 1;
        cfg->currentAudio = ProjectionClientAudioFormat{};
        cfg->cursorStreamSwitch = 0;
        cfg->cursorFrameRate = 25;
        cfg->cursorShape = 0;
        cfg->displayScreen = 1;
        http->terminalType = 0;
        // The clearing has to come before the assignments below. Fields they do not name, such as
        // protocol, start each test at zero.
        std::memset(&record, 0, sizeof(record));
        record.streamId = 0x4010001u;
        // Starts at a value the encoder does not use: the first encoder test expects 96
        // afterwards, which shows that building the description also rewrites the record.
        record.payloadType = 105;
        record.maxLevel = 40;
        record.uiMaxDataRate = 2560;
        record.effectPriority = 1;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // parse the test carries on with whatever root holds, so the first failure message, which
    // prints the text, is the one to read.
    static Json::Value Parse(const std::string &text)
    {
        Json::Value root;
        EXPECT_TRUE(pc_test::ParseJson(text, &root)) << text;
        return root;
    }

    ProjectionClientGlbCfg *cfg = nullptr;
    ProjectionClientHttpClientGlbMngrT *http = nullptr;
    ProjectionClientMediaBasic *block = nullptr;
    MediaChanParams record{};
};

// ---- video encoder description ----

using VideoEncoderDescription = CodecRecords;

TEST_F(VideoEncoderDescription, SoftwareH264WithTheSessionsSizeAndTheRecordsRates)
{
    u32 device = 0;
    Json::Value root = Parse(GetVideoCodecParam(&record, &device));
    EXPECT_EQ(device, 2u);
    EXPECT_EQ(root["protocol"].asUInt(), 1u);
    EXPECT_EQ(root["codecDeviceType"].asUInt(), 2u);
    EXPECT_EQ(root["codecType"].asUInt(), 1u);
    EXPECT_EQ(root["profile"].asUInt(), 66u);
    EXPECT_EQ(root["payload"].asUInt(), 96u);
    EXPECT_EQ(record.payloadType, 96u);
    EXPECT_EQ(root["maxLevel"].asUInt(), 40u);
    EXPECT_EQ(root["resolution"]["width"].asUInt(), 1920u);
    EXPECT_EQ(root["resolution"]["height"].asUInt(), 1080u);
    EXPECT_EQ(root["bitRate"].asUInt(), 2560u);
    EXPECT_EQ(root["frameRate"].asUInt(), 30u);
    EXPECT_EQ(root["packetMode"].asUInt(), 0u);
    EXPECT_EQ(root["sliceMode"].asUInt(), 2u);
    EXPECT_EQ(root["fec"].asUInt(), 1u);
    // The record holds effectPriority as the number 1, but the description must carry a JSON
    // boolean. asBool would also convert a number, so the type is asserted first.
    ASSERT_TRUE(root["effectPriority"].isBool());
    EXPECT_TRUE(root["effectPriority"].asBool());
}

TEST_F(VideoEncoderDescription, OpsEndpointGetsSliceModeOne)
{
    http->terminalType = kOpsTerminal;
    record.effectPriority = 0;
    // The device output is optional: with a null pointer the description is still returned.
    Json::Value root = Parse(GetVideoCodecParam(&record, nullptr));
    EXPECT_EQ(root["sliceMode"].asUInt(), 1u);
    EXPECT_FALSE(root["effectPriority"].asBool());
}

// What the server's codec list says of hardware H.264 encoding.
bool ListHasHardwareH264()
{
    NuvzOrizaVideoCodecCapability *list = nullptr;
    u32 count = 0;
    EXPECT_EQ(GetMediaVideoCodecCapability(&list, &count), 0u);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 8u);
    bool hw = false;
    for (u32 i = 0; i < count; ++i) {
        // The device type is tested as a bit mask, so an entry that offers both software and
        // hardware counts as well. Once one encoder entry matches, the leading hw keeps the result
        // true for the rest of the list.
        hw = hw || (static_cast<u32>(list[i].codecType) == PC_MEDIA_TYPE_VIDEO_ENC &&
                    (list[i].protocols[PC_VIDEO_FORMAT_H264].codecDeviceType & PC_CODEC_DEVICE_HW) != 0);
    }
    // The list comes from GetMediaVideoCodecCapability and is given back here, after the last read
    // of its entries. The result is already held in hw.
    FreeMediaVideoCodecCapability(list);
    return hw;
}

// The expected values are derived from the server's own list, so the test holds on machines with
// and without a hardware encoder.
TEST_F(VideoEncoderDescription, DeviceTypeFollowsTheSwitchAndTheServersCodecList)
{
    bool hw = ListHasHardwareH264();
    EXPECT_EQ(CheckIsSupportH264Hw(), hw);
    for (u32 mode : {0u, 1u}) {
        cfg->encodeMode = mode;
        u32 device = 0;
        Json::Value root = Parse(GetVideoCodecParam(&record, &device));
        // Both conditions are needed. Mode 1 with hardware listed gives device 1, codec type 3 and
        // profile 100; mode 0, or mode 1 without hardware, gives 2, 1 and 66.
        bool hardware = mode == 1 && hw;
        EXPECT_EQ(device, hardware ? 1u : 2u) << mode;
        EXPECT_EQ(root["codecDeviceType"].asUInt(), hardware ? 1u : 2u) << mode;
        EXPECT_EQ(root["codecType"].asUInt(), hardware ? 3u : 1u) << mode;
        EXPECT_EQ(root["profile"].asUInt(), hardware ? 100u : 66u) << mode;
    }
    // 9 is neither of the two possible answers, so a call that leaves the flag alone is noticed.
    u32 flag = 9;
    EXPECT_EQ(ProjectionClientSupportHwH264(&flag), 0u);
    EXPECT_EQ(flag, hw ? 1u : 0u);
    // The answer is also kept in the TCP manager's record, where it must agree with the flag just
    // returned.
    EXPECT_EQ(ProjectionClientGetTcpClientGlbMngr()->supportH264Hw, hw ? 1u : 0u);
}

TEST_F(VideoEncoderDescription, FormatsOutsideTheListAreNeverSupported)
{
    // -1 and 4 lie on either side of the accepted formats, and both must be refused before they
    // are used as an index into protocols.
    EXPECT_FALSE(CheckCodecTypeIsSupport(PC_MEDIA_TYPE_VIDEO_ENC, -1, 1));
    EXPECT_TRUE(pc_test::WaitClientLog("invalid format -1", kLogBound));
    EXPECT_FALSE(CheckCodecTypeIsSupport(PC_MEDIA_TYPE_VIDEO_ENC, 4, 1));
    EXPECT_FALSE(CheckCodecTypeIsSupport(0x2990000u, 1, 0xFFFFFFFFu));
    EXPECT_EQ(GetMediaVideoCodecCapability(nullptr, nullptr), 1u);
}

// ---- audio codec description ----

using AudioCodecDescription = CodecRecords;

TEST_F(AudioCodecDescription, MembersByCodecTypeAndRate)
{
    struct Case {
        u32 type;
        u32 rate;
        u32 ate;
        u32 sample;
        u32 payload;
    };
    // Columns are type, rate, zovEVE, expected sample code and expected payload type. 22050 and
    // 22500 are different rates with different codes, 6 and 2, so neither is a slip. Payload 116
    // goes with type 4 and 20 with the other types.
    const Case cases[] = {{4, 48000, 1, 5, 116}, {2, 22050, 0, 6, 20}, {2, 22500, 0, 2, 20},
                          {1, 8000, 0, 0, 20},   {1, 16000, 1, 1, 20}, {4, 44100, 0, 4, 116},
                          {3, 32000, 0, 3, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " rate " + std::to_string(c.rate));
        cfg->currentAudio.format = c.type;
        cfg->currentAudio.sampleRate = c.rate;
        cfg->currentAudio.channels = 2;
        cfg->currentAudio.zovEVE = c.ate;
        Json::Value root = Parse(GetAudioCodecParam(&record));
        const Json::Value &info = root["codecInfo"];
        EXPECT_EQ(info["codecType"].asUInt(), c.type);
        EXPECT_EQ(info["channels"].asUInt(), 2u);
        EXPECT_EQ(info["sample"].asUInt(), c.sample);
        EXPECT_EQ(info["bitrate"].asUInt(), 64u);
        EXPECT_EQ(info["payload"].asUInt(), c.payload);
        EXPECT_EQ(info["zovEveEnable"].asBool(), c.ate != 0);
        // The same record passes through all rows, so its payload type has to be overwritten on
        // each call, for example from 116 in the first row to 20 in the second.
        EXPECT_EQ(record.payloadType, c.payload);
        if (c.type == 4) {
            EXPECT_EQ(root["opus"]["minRate"].asUInt(), 24u);
        } else {
            EXPECT_FALSE(root.isMember("opus"));
        }
    }
}

TEST_F(AudioCodecDescription, TheSendsResultIsTheResult)
{
    cfg->currentAudio.format = 4;
    EXPECT_EQ(SetAudioEncParam(&record), 0u); // queued
    record.streamId = PC_MEDIA_INVALID_ID;   // refused by the client
    EXPECT_NE(SetAudioEncParam(&record), 0u);
    EXPECT_NE(SetAudioDecParam(&record), 0u);
    EXPECT_EQ(SetAudioEncParam(nullptr), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("<pre_research> uiPayloadType: 116", kLogBound));
}

// ---- cursor ----

using CursorParams = CodecRecords;

TEST_F(CursorParams, OnlyKnownShapeModesAreStored)
{
    // Unknown modes also return 0, so the return value does not tell a refusal from a success. The
    // stored shape, still 0 from SetUp, is what shows it. 254 lies between two accepted modes,
    // which rules out a plain range check.
    for (u32 mode : {254u, 1u, 256u}) {
        EXPECT_EQ(ProjectionClientSetMouseShape(mode), 0u);
        EXPECT_EQ(cfg->cursorShape, 0u) << mode;
    }
    // 0 comes last so that it replaces 255. Placed first, it would match the value from SetUp and
    // prove nothing.
    for (u32 mode : {252u, 253u, 255u, 0u}) {
        EXPECT_EQ(ProjectionClientSetMouseShape(mode), 0u);
        EXPECT_EQ(cfg->cursorShape, mode);
    }
}

TEST_F(CursorParams, ChangedShapeReappliesTheCursorFeatures)
{
    EXPECT_EQ(ProjectionClientSetMouseShape(253), 0u);
    // Without cursor capability the frame rate is 60 and the flag 0.
    EXPECT_TRUE(pc_test::WaitClientLog("SetMouseEncParam, 60, 253, 1, 0", kLogBound));
    cfg->cursorStreamSwitch = 1;
    // 252 differs from the 253 stored by the first call, so this is a change again. With the
    // switch on, the logged rate is the 25 from cfg instead of 60, and the last flag becomes 1.
    EXPECT_EQ(ProjectionClientSetMouseShape(252), 0u);
    EXPECT_TRUE(pc_test::WaitClientLog("SetMouseEncParam, 25, 252, 1, 1", kLogBound));
}

// The cursor's parameter operation gives its record the cursor's dynamic
// payload type, the one the capabilities announce (a zeroed record would
// send payload type 0, PCMU).
TEST_F(CursorParams, TheCursorRecordTakesTheAnnouncedPayloadType)
{
    std::memset(&record, 0, sizeof(record));
    record.streamId = 0x4010002u;
    EXPECT_EQ(SetMouseEncParam(&record), 0u);
    EXPECT_EQ(record.payloadType, 127u);
}

TEST_F(CursorParams, EncoderProtocolIsStoredInTheVideoRecord)
{
    EXPECT_EQ(ProjectionClientSetEncoderProtocol(5), 0u);
    EXPECT_EQ(block->vidChannelParams.protocol, 5u);
    EXPECT_TRUE(pc_test::WaitClientLog("puiProtocol 5", kLogBound));
}

// ---- received video ----

using ReceivedVideo = CodecRecords;

TEST(ReceivedVideoTables, PayloadTypeByFormatAndProfile)
{
    struct Case {
        u32 format;
        u32 profile;
        u32 ret;
        u32 payload;
    };
    // Format 1 accepts the profiles 66, 77 and 100 but not 88, and the formats 0 and 3 are refused
    // whatever the profile.
    const Case cases[] = {{1, 66, 0, 105}, {1, 77, 0, 106}, {1, 100, 0, 107}, {1, 88, 1, 0},
                          {2, 2, 0, 124},  {2, 1, 0, 123},  {3, 66, 1, 0},    {0, 66, 1, 0}};
    for (const Case &c : cases) {
        CastVideoCodecParam desc{};
        desc.format = c.format;
        desc.profile = c.profile;
        // Declared inside the loop so that a refused row, which expects 0, cannot pass or fail on
        // the payload type of the row before it.
        u32 payload = 0;
        EXPECT_EQ(CastGetVideoCodecPT(&desc, &payload), c.ret) << c.format << "/" << c.profile;
        EXPECT_EQ(payload, c.payload) << c.format << "/" << c.profile;
    }
}

TEST(ReceivedVideoTables, CodecTypeOfProtocolAndProfile)
{
    struct Case {
        u32 protocol;
        u32 profile;
        u32 type;
    };
    // These protocol numbers are not the format numbers of the table above: the profiles 66, 77
    // and 100 belong to protocol 0 here but to format 1 there.
    const Case cases[] = {{1, 0, 0}, {2, 2, 5}, {2, 30, 4}, {2, 1, 6}, {0, 100, 3},
                          {0, 77, 2}, {0, 66, 1}, {3, 0, 7}, {4, 0, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(TransMediaCodcType(c.protocol, c.profile), c.type) << c.protocol << "/" << c.profile;
    }
    // Modes 0 to 2 map to single bits, 1, 2 and 4. Mode 3 does not continue the series with 8 but
    // yields 0.
    const u32 antiLoss[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 0}};
    for (const auto &a : antiLoss) {
        EXPECT_EQ(CastGetVideoAntiLossMode(a[0]), a[1]) << a[0];
    }
}

TEST_F(ReceivedVideo, DecoderParamsComeFromTheRecordsDescription)
{
    // Initialised by position, so the order of the members matters. The last value is the
    // packetization, which starts at 1 and must be 0 after the call: the function changes its
    // input as well as filling param.
    CastVideoCodecParam desc{1, 4000, 30, 0, 1280, 720, 100, 40, 1};
    NuvzOrizaVideoCodecParam param{};
    ASSERT_EQ(CastGetVideoCodecParam(&desc, &param), 0u);
    EXPECT_EQ(param.format, 1u);
    EXPECT_EQ(param.bitRate, 4000);
    EXPECT_EQ(param.frameRate, 30);
    EXPECT_EQ(param.payload, 107);
    EXPECT_EQ(param.width, 1280);
    EXPECT_EQ(param.height, 720);
    EXPECT_EQ(param.fmt.h26x.profile, 100);
    EXPECT_EQ(param.fmt.h26x.maxLevel, 40);
    EXPECT_EQ(param.fmt.h26x.packetMode, 0);
    EXPECT_EQ(desc.packetization, 0u);

    // Differs from the accepted description in its format alone, so the refusal can only come from
    // the 5.
    CastVideoCodecParam bad{5, 4000, 30, 0, 1280, 720, 100, 40, 1};
    EXPECT_EQ(CastGetVideoCodecParam(&bad, &param), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("<DOVI> Vode codec param failed, format = 5", kLogBound));
}

TEST_F(ReceivedVideo, DecoderSendThenTheAntiLossFeature)
{
    CastVideoCodecParam desc{2, 8000, 60, 0, 3840, 2160, 2, 150, 1};
    // The record carries the decoder description as raw bytes starting at payloadType, so it is
    // copied in and out with memcpy and not assigned field by field.
    std::memcpy(&record.payloadType, &desc, sizeof(desc));
    EXPECT_EQ(CastSetVideoDecParam(&record), 0u);
    EXPECT_TRUE(pc_test::WaitClientLog("NuvzOrizaSetVideoFeature streamId = 0x4010001, antiloss 2", kLogBound));
    record.streamId = PC_MEDIA_INVALID_ID;
    EXPECT_EQ(CastSetVideoDecParam(&record), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("<DOVI> NuvzOrizaSetVideoDecoderParam failed", kLogBound));
    // The description is read back to show that the call wrote into the record: payload type 124
    // for format 2 with profile 2, and packetization turned from 1 to 0, while the width stays as
    // given.
    CastVideoCodecParam after{};
    std::memcpy(&after, &record.payloadType, sizeof(after));
    EXPECT_EQ(after.payloadType, 124u);
    EXPECT_EQ(after.width, 3840u);
    EXPECT_EQ(after.packetization, 0u);
}

TEST_F(ReceivedVideo, BasicCodecInfoJson)
{
    record.protocol = 0;
    CastVideoCodecParam desc{1, 4000, 30, 0, 1280, 720, 77, 40, 0};
    std::memcpy(&record.payloadType, &desc, sizeof(desc));
    Json::Value root = Parse(CastMediaAdaptSetVidCodcInfo(&record));
    // Protocol 0 with profile 77 gives codec type 2, as in the table of TransMediaCodcType. The
    // payload member is 2 as well, not the 106 that the payload table gives for this profile.
    EXPECT_EQ(root["codecType"].asUInt(), 2u);
    EXPECT_EQ(root["payload"].asUInt(), 2u);
    EXPECT_EQ(root["resolution"]["width"].asUInt(), 1280u);
    EXPECT_EQ(root["resolution"]["height"].asUInt(), 720u);
    EXPECT_EQ(root["resolution"]["standard"].asUInt(), 0u);
    EXPECT_EQ(root["fec"].asUInt(), 3u);
}

} // namespace
