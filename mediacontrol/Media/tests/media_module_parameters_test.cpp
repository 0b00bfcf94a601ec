// The parameter records of codec and RTP channel controls: their defaults,
// what VideoCodec renders, and the observer kinds the managers tell apart.
#include <gtest/gtest.h>

#include <string>

#include "media_codec_parameters.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_rtp_parameters.h"

namespace {

TEST(RtpParametersRecord, NewRecordHoldsTheChannelDefaultsAndNoMember)
{
    RtpParameters p;
    EXPECT_EQ(0xFFFFFFFFu, p.userContextId);
    EXPECT_EQ(2, p.iFrameType);
    EXPECT_EQ(60u, p.jitter);
    EXPECT_EQ(90000u, p.sample);
    EXPECT_EQ(1, p.redirectMode);
    EXPECT_EQ(0, p.cryptoType);
    EXPECT_TRUE(p.srtpCrypto.keys.empty());
    EXPECT_EQ(0u, p.srtpCrypto.words[0]);
    EXPECT_EQ(0u, p.srtpCrypto.trailingWords[3]);
    EXPECT_EQ(0u, p.zirCrypto.ivLength);
    for (int member = 0; member < RtpParameters::MEMBER_COUNT; member++) {
        EXPECT_FALSE(p.IsSet(member)) << member;
    }
    p.Set(RtpParameters::AUTO_REMOTE_ADDRESS);
    EXPECT_TRUE(p.IsSet(RtpParameters::AUTO_REMOTE_ADDRESS)); // the last flag exists
}

TEST(VideoCodecRecord, NewRecordHoldsTheCodecDefaults)
{
    VideoCodec v;
    EXPECT_EQ(9u, v.codecType);
    EXPECT_EQ(3u, v.fec);
    EXPECT_TRUE(v.multiGobMode);
    EXPECT_EQ(1u, v.skipFrame);
    EXPECT_EQ(100u, v.compQuality);
    EXPECT_EQ(1u, v.codecDeviceType);
    EXPECT_EQ(2u, v.scaleMode);
    EXPECT_EQ(14u, v.videoCodecType);
    EXPECT_TRUE(v.resolution.isProgressive);
    EXPECT_EQ("", v.ToJson()); // nothing set, nothing written
}

// Only set members are written, with their JSON kinds; isSvc, winHandle
// and the members beyond auxFmt other than the four named ones are not.
TEST(VideoCodecRecord, ToJsonWritesTheSetMembersOfItsSubset)
{
    VideoCodec v;
    v.codecType = 1;
    v.Set(VideoCodec::CODEC_TYPE);
    v.resolution.width = 1920;
    v.resolution.height = 1080;
    v.Set(VideoCodec::RESOLUTION);
    v.bitRate = 2048;
    v.Set(VideoCodec::BIT_RATE);
    v.fecs = {2, 0};
    v.Set(VideoCodec::FECS);
    v.dtFmtCap = 0x100000000ull;
    v.Set(VideoCodec::DT_FMT_CAP);
    v.multiGobMode = false;
    v.Set(VideoCodec::MULTI_GOB_MODE);
    v.Set(VideoCodec::CODEC_DEVICE_TYPE);
    v.Set(VideoCodec::IS_SVC);
    v.Set(VideoCodec::WIN_HANDLE);
    v.Set(VideoCodec::LINE_BDW);
    v.Set(VideoCodec::COMP_QUALITY);

    MediaJson json;
    ASSERT_EQ(0, GetJsonValue(v.ToJson(), json));
    EXPECT_EQ(1, json["codecType"].AsInt());
    EXPECT_EQ(1920u, json["resolution"]["width"].AsUInt());
    EXPECT_EQ(1080u, json["resolution"]["height"].AsUInt());
    EXPECT_EQ(2048u, json["bitRate"].AsUInt());
    ASSERT_EQ(2u, json["fecs"].Size());
    EXPECT_EQ(0, json["fecs"][0].AsInt()); // set order
    EXPECT_EQ(2, json["fecs"][1].AsInt());
    EXPECT_EQ(0x100000000ull, json["dtFmtCap"].AsUInt64());
    EXPECT_TRUE(json.IsMember("multiGobMode"));
    EXPECT_FALSE(json["multiGobMode"].AsBool());
    EXPECT_EQ(1, json["codecDeviceType"].AsInt());
    for (const char* absent : {"isSvc", "winHandle", "lineBdw", "compQuality", "frameRate", "payload"}) {
        EXPECT_FALSE(json.IsMember(absent)) << absent;
    }
}

TEST(CodecRecords, AudioAndCursorDefaults)
{
    AudioCodec a;
    EXPECT_EQ(AudioCodec::CODEC_NULL, a.codecInfo.codecType);
    EXPECT_EQ(AudioCodec::SAMPLE_NONE, a.codecInfo.sample);
    EXPECT_EQ(AudioCodec::CHANNEL_NONE, a.codecInfo.channels);
    EXPECT_EQ(5, a.aacld.packetMode);
    EXPECT_EQ(AudioCodec::DIR_DEFAULT, a.dir);
    EXPECT_FALSE(a.IsSet(AudioCodec::WATER_MARK));
    MouseCodec m;
    EXPECT_EQ(0xFFFFFFFFu, m.outputEngNo);
    EXPECT_FALSE(m.IsSet(MouseCodec::OUTPUT_ENG_NO));
}

class Observers : public ::testing::Test {};

TEST_F(Observers, ManagerObserversCarryTheirKinds)
{
    RtpManagerNotify rtp;
    VideoCodecNotify codec;
    MediaNotify plain;
    EXPECT_EQ(4, rtp.GetObserverType());
    EXPECT_EQ(5, codec.GetObserverType());
    EXPECT_EQ(6, plain.GetObserverType());
}

// An interface operation that a module does not implement refuses.
TEST(ModuleInterfaces, UnimplementedOperationsRefuse)
{
    struct Rtp : RtpInterface {
    } rtp;
    RtpParameters p;
    EXPECT_EQ(0xFFFFFFFFu, rtp.UpdateToRtpChannel(p));
    EXPECT_EQ(nullptr, rtp.NewParameters());
    struct Manager : RtpManagerInterface {
    } manager;
    EXPECT_EQ(-1, manager.SetLogPrintTh(0, RtpManagerInterface::RtpLogPrintTh()));
    struct Capture : VideoCaptureInterface {
    } capture;
    EXPECT_EQ(0xFFFFFFFFu, capture.SetCaptureResolution(1280, 720));
}

} // namespace
