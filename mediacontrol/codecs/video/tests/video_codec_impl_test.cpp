// The video codec parameter record: what the JSON reader accepts and
// refuses, what each writer emits, member copy and comparison.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "media_json.h"
#include "port_info.h"
#include "video_codec_impl.h"

namespace {

std::set<int> SetFlags(const Parameters& p)
{
    std::set<int> flags;
    for (int member = 0; member < VideoCodec::MEMBER_COUNT; member++) {
        if (p.IsSet(member)) {
            flags.insert(member);
        }
    }
    return flags;
}

struct ReadCase {
    const char* name;
    const char* text;
    int result;
    std::set<int> flags; /* exactly these end up set */
    std::function<void(const VideoCodecImpl&)> check;
};

TEST(VideoCodecImplRead, InitMembersStoresAcceptedValuesAndRefusesTheRest)
{
    const ReadCase cases[] = {
        {"codec type out of range leaves only bitRate", R"({"codecType":12,"bitRate":2048})", 0,
         {VideoCodec::BIT_RATE},
         [](const VideoCodecImpl& v) {
             EXPECT_EQ(2048u, v.bitRate);
             EXPECT_EQ(9u, v.codecType);
         }},
        {"text that is not JSON", "codecType=1", static_cast<int>(0xFFFFFFFFu), {}, nullptr},
        {"truncated JSON", R"({"bitRate":2048)", static_cast<int>(0xFFFFFFFFu), {}, nullptr},
        {"negative codec type is refused", R"({"codecType":-1})", 0, {}, nullptr},
        {"codec type 9 is the top", R"({"codecType":9})", 0, {VideoCodec::CODEC_TYPE},
         [](const VideoCodecImpl& v) { EXPECT_EQ(9u, v.codecType); }},
        {"codec device type 0 becomes 1", R"({"codecDeviceType":0})", 0, {VideoCodec::CODEC_DEVICE_TYPE},
         [](const VideoCodecImpl& v) { EXPECT_EQ(1u, v.codecDeviceType); }},
        {"codec device type 3 is kept", R"({"codecDeviceType":3})", 0, {VideoCodec::CODEC_DEVICE_TYPE},
         [](const VideoCodecImpl& v) { EXPECT_EQ(3u, v.codecDeviceType); }},
        {"codec device type 4 is refused", R"({"codecDeviceType":4})", 0, {}, nullptr},
        {"fec above 3 is refused, packet mode 3 kept", R"({"fec":4,"packetMode":3})", 0,
         {VideoCodec::PACKET_MODE}, [](const VideoCodecImpl& v) { EXPECT_EQ(3u, v.packetMode); }},
        {"engine codec kind 14 is refused", R"({"videoCodecType":14})", 0, {}, nullptr},
        {"engine codec kind 13 is kept", R"({"videoCodecType":13})", 0, {VideoCodec::VIDEO_CODEC_TYPE},
         [](const VideoCodecImpl& v) { EXPECT_EQ(13u, v.videoCodecType); }},
        {"resolution with width only", R"({"resolution":{"width":1920}})", 0, {VideoCodec::RESOLUTION},
         [](const VideoCodecImpl& v) {
             EXPECT_EQ(1920u, v.resolution.width);
             EXPECT_EQ(0u, v.resolution.height);
             EXPECT_EQ(0u, v.resolution.reserved);
             EXPECT_TRUE(v.resolution.isProgressive);
         }},
        {"resolution that is not an object reads 0 x 0", R"({"resolution":7})", 0, {VideoCodec::RESOLUTION},
         [](const VideoCodecImpl& v) {
             EXPECT_EQ(0u, v.resolution.width);
             EXPECT_EQ(0u, v.resolution.height);
         }},
        {"compression quality is stored as 0 or 1", R"({"compQuality":50})", 0, {VideoCodec::COMP_QUALITY},
         [](const VideoCodecImpl& v) { EXPECT_EQ(1u, v.compQuality); }},
        {"compression quality 0", R"({"compQuality":0})", 0, {VideoCodec::COMP_QUALITY},
         [](const VideoCodecImpl& v) { EXPECT_EQ(0u, v.compQuality); }},
        {"64-bit words keep their high half", R"({"dtFmtCap":4294967297,"winHandle":8589934592})", 0,
         {VideoCodec::DT_FMT_CAP, VideoCodec::WIN_HANDLE},
         [](const VideoCodecImpl& v) {
             EXPECT_EQ(4294967297ull, v.dtFmtCap);
             EXPECT_EQ(8589934592ull, v.winHandle);
         }},
        {"fecs has no reader", R"({"fecs":[1,2]})", 0, {}, nullptr},
        {"a value of another type reads as 0 or false", R"({"bitRate":"fast","multiGobMode":"yes"})", 0,
         {VideoCodec::BIT_RATE, VideoCodec::MULTI_GOB_MODE},
         [](const VideoCodecImpl& v) {
             EXPECT_EQ(0u, v.bitRate);
             EXPECT_FALSE(v.multiGobMode);
         }},
        {"signed readers store the word as given", R"({"payload":-2,"frameRate":30,"isSvc":true,"isTile":true})",
         0, {VideoCodec::PAYLOAD, VideoCodec::FRAME_RATE, VideoCodec::IS_SVC, VideoCodec::IS_TILE},
         [](const VideoCodecImpl& v) {
             EXPECT_EQ(0xFFFFFFFEu, v.payload);
             EXPECT_EQ(30u, v.frameRate);
             EXPECT_TRUE(v.isSvc);
             EXPECT_TRUE(v.isTile);
         }},
        {"a top-level array sets nothing", "[1,2]", 0, {}, nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        VideoCodecImpl v;
        EXPECT_EQ(c.result, v.InitMembers(c.text));
        EXPECT_EQ(c.flags, SetFlags(v));
        if (c.check) {
            c.check(v);
        }
    }
}

TEST(VideoCodecImplRead, RefusedReaderReturnsFailureAndLeavesTheMember)
{
    MediaJson json;
    ASSERT_EQ(0, GetJsonValue(R"({"codecType":10,"fec":-1,"codecDeviceType":7})", json));
    VideoCodecImpl v;
    EXPECT_EQ(0xFFFFFFFFu, v.DeserializeCodecType(json));
    EXPECT_EQ(0xFFFFFFFFu, v.DeserializeFec(json));
    EXPECT_EQ(0xFFFFFFFFu, v.DeserializeCodecDeviceType(json));
    EXPECT_TRUE(SetFlags(v).empty());
    EXPECT_EQ(9u, v.codecType);
    EXPECT_EQ(3u, v.fec);
}

/* One member set; whether each writer emits its key. */
struct WriteCase {
    const char* key;
    std::function<void(VideoCodecImpl&)> set;
    bool implWrites;
    bool plainWrites;
};

TEST(VideoCodecImplWrite, EachWriterEmitsOnlyItsSubsetOfSetMembers)
{
    const WriteCase cases[] = {
        {"codecType", [](VideoCodecImpl& v) { v.SetCodecType(2); }, true, true},
        {"maxFrameRate", [](VideoCodecImpl& v) { v.SetMaxFrameRate(60); }, true, true},
        {"auxFmt", [](VideoCodecImpl& v) { v.SetAuxFmt(1); }, true, true},
        {"lineBdw", [](VideoCodecImpl& v) { v.SetLineBdw(4096); }, true, false},
        {"auxDelay", [](VideoCodecImpl& v) { v.SetAuxDelay(5); }, true, false},
        {"compQuality", [](VideoCodecImpl& v) { v.SetCompQuality(true); }, true, false},
        {"codecDeviceType", [](VideoCodecImpl& v) { v.SetCodecDeviceType(2); }, false, true},
        {"isTile", [](VideoCodecImpl& v) { v.SetIsTile(true); }, true, true},
        {"videoCodecType", [](VideoCodecImpl& v) { v.SetVideoCodecType(3); }, true, true},
        {"isSvc", [](VideoCodecImpl& v) { v.SetIsSvc(true); }, false, false},
        {"winHandle", [](VideoCodecImpl& v) { v.SetWinHandle(77); }, false, false},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.key);
        VideoCodecImpl v;
        c.set(v);
        MediaJson impl;
        v.ToJson(impl);
        MediaJson plain;
        v.VideoCodec::ToJson(plain);
        EXPECT_EQ(c.implWrites, impl.IsMember(c.key));
        EXPECT_EQ(c.plainWrites, plain.IsMember(c.key));
        EXPECT_EQ(c.implWrites ? 1u : 0u, impl.GetMemberNames().size());
    }
}

TEST(VideoCodecImplWrite, WrittenTextReadsBackToTheSameMembers)
{
    VideoCodecImpl v;
    MediaResolution r;
    r.width = 1280;
    r.height = 720;
    v.SetResolution(r);
    v.SetCodecType(4);
    v.SetBitRate(1536);
    v.SetOriginBitRate(2048);
    v.SetFec(1);
    v.SetPacketMode(1);
    v.SetProtocol(2);
    v.SetDtFmtCap(0x100000003ull);
    v.SetMultiGobMode(0);
    v.SetSkipFrame(0);
    v.SetScaleMode(1);
    VideoCodecImpl back;
    ASSERT_EQ(0, back.InitMembers(v.ToJson()));
    EXPECT_EQ(SetFlags(v), SetFlags(back));
    EXPECT_EQ(1280u, back.resolution.width);
    EXPECT_EQ(720u, back.resolution.height);
    EXPECT_EQ(4u, back.codecType);
    EXPECT_EQ(1536u, back.bitRate);
    EXPECT_EQ(2048u, back.originBitRate);
    EXPECT_EQ(1u, back.fec);
    EXPECT_EQ(1u, back.packetMode);
    EXPECT_EQ(2u, back.protocol);
    EXPECT_EQ(0x100000003ull, back.dtFmtCap);
    EXPECT_FALSE(back.multiGobMode);
    EXPECT_EQ(0u, back.skipFrame);
    EXPECT_EQ(1u, back.scaleMode);
}

TEST(VideoCodecImplWrite, FecsIsWrittenAsAnArrayInSetOrder)
{
    VideoCodecImpl v;
    v.SetFecs({2, 0, 1});
    MediaJson json;
    v.ToJson(json);
    ASSERT_TRUE(json["fecs"].IsArray());
    ASSERT_EQ(3u, json["fecs"].Size());
    EXPECT_EQ(0, json["fecs"][0].AsInt());
    EXPECT_EQ(1, json["fecs"][1].AsInt());
    EXPECT_EQ(2, json["fecs"][2].AsInt());
}

TEST(VideoCodecImplCopy, CopyToCopiesSetMembersExceptTheNeverCopiedOnes)
{
    struct Case {
        const char* name;
        std::function<void(VideoCodecImpl&)> set;
        std::set<int> copied;
    };
    const Case cases[] = {
        {"only maxFrameRate", [](VideoCodecImpl& v) { v.SetMaxFrameRate(30); }, {}},
        {"maxLevel, profile, winHandle",
         [](VideoCodecImpl& v) {
             v.SetMaxLevel(5);
             v.SetProfile(100);
             v.SetWinHandle(9);
         },
         {}},
        {"bit rate and resolution",
         [](VideoCodecImpl& v) {
             v.SetBitRate(512);
             v.SetResolution(MediaResolution{640, 360, 0, true});
         },
         {VideoCodec::BIT_RATE, VideoCodec::RESOLUTION}},
        {"origin bit rate without its flag", [](VideoCodecImpl& v) { v.originBitRate = 4096; },
         {VideoCodec::ORIGIN_BIT_RATE}},
        {"fecs and device type",
         [](VideoCodecImpl& v) {
             v.SetFecs({1, 3});
             v.SetCodecDeviceType(2);
         },
         {VideoCodec::FECS, VideoCodec::CODEC_DEVICE_TYPE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoCodecImpl source;
        c.set(source);
        VideoCodec target;
        source.CopyTo(target);
        EXPECT_EQ(c.copied, SetFlags(target));
    }
    VideoCodecImpl source;
    source.SetBitRate(512);
    source.originBitRate = 4096;
    source.SetFecs({1, 3});
    source.SetResolution(MediaResolution{640, 360, 0, true});
    VideoCodec target;
    source.CopyTo(target);
    EXPECT_EQ(512u, target.bitRate);
    EXPECT_EQ(4096u, target.originBitRate);
    EXPECT_EQ((std::set<VideoCodec::SecType>{1, 3}), target.fecs);
    EXPECT_EQ(640u, target.resolution.width);
    EXPECT_EQ(360u, target.resolution.height);
}

TEST(VideoCodecImplCopy, CopyConstructionKeepsMembersAndFlags)
{
    VideoCodecImpl v;
    v.SetBitRate(777);
    v.SetFecs({2});
    v.SetIsSvc(true);
    VideoCodecImpl copy(v);
    EXPECT_EQ(SetFlags(v), SetFlags(copy));
    EXPECT_EQ(777u, copy.bitRate);
    EXPECT_EQ(v.fecs, copy.fecs);
    EXPECT_TRUE(copy.isSvc);
    VideoCodecImpl assigned;
    assigned.SetPayload(96);
    assigned = v;
    EXPECT_EQ(SetFlags(v), SetFlags(assigned));
    EXPECT_EQ(0u, assigned.payload);
}

TEST(VideoCodecImplCompare, EqualRecordsAreTrueOnlyAtTheComparedIndexes)
{
    const std::set<int> compared = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 21, 22, 23, 24, 25, 26};
    VideoCodecImpl a;
    VideoCodecImpl b;
    std::vector<bool> same = a.Compare(b);
    ASSERT_EQ(35u, same.size());
    for (int i = 0; i < 35; i++) {
        EXPECT_EQ(compared.count(i) == 1, same[i]) << i;
    }
    struct Case {
        const char* name;
        std::function<void(VideoCodecImpl&)> change;
        int index;
    };
    const Case cases[] = {
        {"bit rate", [](VideoCodecImpl& v) { v.SetBitRate(1); }, VideoCodec::BIT_RATE},
        {"height", [](VideoCodecImpl& v) { v.resolution.height = 1080; }, VideoCodec::RESOLUTION},
        {"fecs", [](VideoCodecImpl& v) { v.SetFecs({0}); }, VideoCodec::FECS},
        {"aux delay", [](VideoCodecImpl& v) { v.SetAuxDelay(3); }, VideoCodec::AUX_DELAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoCodecImpl changed;
        c.change(changed);
        std::vector<bool> result = a.Compare(changed);
        EXPECT_FALSE(result[c.index]);
        EXPECT_TRUE(result[VideoCodec::CODEC_TYPE]);
    }
}

TEST(VideoCodecImplSetters, SettersNormaliseTheirValue)
{
    VideoCodecImpl v;
    v.SetMultiGobMode(0);
    EXPECT_FALSE(v.GetMultiGobMode());
    v.SetMultiGobMode(7);
    EXPECT_TRUE(v.GetMultiGobMode());
    v.SetCompQuality(false);
    EXPECT_EQ(0u, v.GetCompQuality());
    MediaResolution r{800, 600, 5, false};
    v.SetResolution(r);
    EXPECT_EQ(5u, v.GetResolution().reserved);
    EXPECT_TRUE(v.GetResolution().isProgressive); // not copied from r
    EXPECT_EQ((std::set<int>{VideoCodec::MULTI_GOB_MODE, VideoCodec::COMP_QUALITY, VideoCodec::RESOLUTION}),
              SetFlags(v));
}

TEST(MediaResolutionRecord, ConstructedRecordIsProgressive)
{
    MediaResolution r;
    EXPECT_TRUE(r.isProgressive);
    EXPECT_EQ(0u, r.width);
    EXPECT_EQ(0u, r.height);
}

} // namespace
