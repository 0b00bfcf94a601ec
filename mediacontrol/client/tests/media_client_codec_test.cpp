// Codec parameter requests, against the recording server task over the real
// message system: the JSON that each call hands to a codec control of the
// stream, read back from the STREAM_SET_PARAM payload the server received.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "media_client.h"
#include "media_client_codec.h"
#include "media_client_fixture.h"
#include "media_client_tables.h"
#include "media_json.h"
#include "media_server_task.h"

namespace {

using mctest::Parsed;
using mctest::Request;
using mctest::ServerTask;
using mctest::SetParamAt;
using mctest::SetParamPayload;

// Stream ids with a generation in the top bits; the type is id & 0xFFF0000.
const u32 kVideoEncStream = 0x14010001;  // VIDEO_ENC
const u32 kVideoDecStream = 0x24020002;  // VIDEO_DEC
const u32 kAudioEncStream = 0x14070003;  // AUD_ENC
const u32 kAudioDecStream = 0x14080004;  // AUD_DEC
const u32 kInvalidStream = 0xFFFFFFFF;

class MediaClientCodec : public mctest::ChildTest {};

using Names = std::vector<std::string>;

NuvzOrizaVideoCodecParam VideoRecord()
{
    NuvzOrizaVideoCodecParam p;
    memset(&p, 0, sizeof(p));
    p.bitRate = 4096;
    p.frameRate = 30;
    p.payload = 106;
    p.codecDeviceType = 2;
    p.width = 1920;
    p.height = 1080;
    p.effectPriority = -1;
    p.dtFmtCap = 0x100000003ull;
    p.isSvc = 1;
    return p;
}

NuvzOrizaAudioCodecParam AudioRecord()
{
    NuvzOrizaAudioCodecParam p;
    memset(&p, 0, sizeof(p));
    p.format = NUVZ_AUDIO_FORMAT_G722;
    p.bitrate = 64;
    p.sampleRate = 48000;
    p.payload = 9;
    p.channels = 2;
    p.volumeEnable = 1;
    p.zovEveEnable = 0;
    p.doaFlag = 1;
    return p;
}

// ---- video codec records ----

TEST_F(MediaClientCodec, VideoRecordsCarryTheCommonPartAndTheirFormatsMembers)
{
    using Video = NuvzOrizaVideoCodecParam;
    const Names common = { "bitRate", "codecDeviceType", "codecType", "dtFmtCap", "effectPriority",
                           "frameRate", "isSvc", "payload", "resolution" };
    const struct {
        const char *what;
        std::function<void(Video &)> fill;
        int codecType;
        Names extra;
        std::function<void(const MediaJson &)> check;
    } cases[] = {
        { "format 0",
          [](Video &v) { v.format = 0; v.fmt.h263.multiGobMode = 1; v.fmt.h263.auxFmt = -3; }, 0,
          { "auxFmt", "multiGobMode" },
          [](const MediaJson &e) {
              EXPECT_TRUE(e["multiGobMode"].AsBool());
              EXPECT_EQ(-3, e["auxFmt"].AsInt());
          } },
        // Only the first byte at offset 40 is the multi-GOB flag.
        { "format 0, flag clear beside set bytes",
          [](Video &v) {
              v.format = 0;
              memset(v.fmt.h263.reserved, 0xFF, sizeof(v.fmt.h263.reserved));
          },
          0, { "auxFmt", "multiGobMode" }, [](const MediaJson &e) { EXPECT_FALSE(e["multiGobMode"].AsBool()); } },
        { "format 1, profile 66", [](Video &v) { v.format = 1; v.fmt.h26x.profile = 66; }, 1,
          { "maxLevel", "packetMode", "profile" }, nullptr },
        { "format 1, profile 77",
          [](Video &v) {
              v.format = 1;
              v.fmt.h26x.profile = 77;
              v.fmt.h26x.maxLevel = 51;
              v.fmt.h26x.packetMode = 1;
          },
          2, { "maxLevel", "packetMode", "profile" },
          [](const MediaJson &e) {
              EXPECT_EQ(77, e["profile"].AsInt());
              EXPECT_EQ(51, e["maxLevel"].AsInt());
              EXPECT_EQ(1, e["packetMode"].AsInt());
          } },
        { "format 1, profile 100", [](Video &v) { v.format = 1; v.fmt.h26x.profile = 100; }, 3,
          { "maxLevel", "packetMode", "profile" }, nullptr },
        { "format 1, profile 88", [](Video &v) { v.format = 1; v.fmt.h26x.profile = 88; }, 8,
          { "maxLevel", "packetMode", "profile" }, nullptr },
        { "format 2, profile 1", [](Video &v) { v.format = 2; v.fmt.h26x.profile = 1; }, 4, { "maxLevel", "profile" },
          nullptr },
        { "format 2, profile 2", [](Video &v) { v.format = 2; v.fmt.h26x.profile = 2; }, 5, { "maxLevel", "profile" },
          nullptr },
        { "format 2, profile 3",
          [](Video &v) {
              v.format = 2;
              v.fmt.h26x.profile = 3;
              v.fmt.h26x.maxLevel = 153;
          },
          6, { "maxLevel", "profile" }, [](const MediaJson &e) { EXPECT_EQ(153, e["maxLevel"].AsInt()); } },
        { "format 2, profile 66", [](Video &v) { v.format = 2; v.fmt.h26x.profile = 66; }, 8,
          { "maxLevel", "profile" }, nullptr },
        { "format 3", [](Video &v) { v.format = 3; v.fmt.compQuality = 4000000000u; }, 8, { "compQuality" },
          [](const MediaJson &e) { EXPECT_EQ(4000000000u, e["compQuality"].AsUInt()); } },
        { "format 4", [](Video &v) { v.format = 4; v.fmt.h26x.profile = 77; }, 8, {}, nullptr },
        { "largest format", [](Video &v) { v.format = 0xFFFFFFFF; }, 8, {}, nullptr },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &c : cases) {
            Video record = VideoRecord();
            c.fill(record);
            ASSERT_EQ(0u, NuvzOrizaSetVideoEncoderParam(kVideoEncStream, &record)) << c.what;
            SetParamPayload p = SetParamAt(server, sent++, kVideoEncStream, NUVZ_CODEC_VIDEO_ENC);
            MediaJson json = Parsed(p.text);
            ASSERT_EQ(Names{ "capArray" }, json.GetMemberNames()) << c.what;
            ASSERT_EQ(1u, json["capArray"].Size()) << c.what;
            const MediaJson &e = json["capArray"][0];
            Names members = common;
            members.insert(members.end(), c.extra.begin(), c.extra.end());
            std::sort(members.begin(), members.end());
            EXPECT_EQ(members, e.GetMemberNames()) << c.what;
            EXPECT_EQ(c.codecType, e["codecType"].AsInt()) << c.what;
            EXPECT_EQ(4096, e["bitRate"].AsInt()) << c.what;
            EXPECT_EQ(30, e["frameRate"].AsInt()) << c.what;
            EXPECT_EQ(106, e["payload"].AsInt()) << c.what;
            EXPECT_EQ(-1, e["effectPriority"].AsInt()) << c.what;
            EXPECT_EQ(0x100000003ull, e["dtFmtCap"].AsUInt64()) << c.what;
            EXPECT_EQ(1920, e["resolution"]["width"].AsInt()) << c.what;
            EXPECT_EQ(1080, e["resolution"]["height"].AsInt()) << c.what;
            EXPECT_TRUE(e["isSvc"].AsBool()) << c.what;
            EXPECT_EQ(2, e["codecDeviceType"].AsInt()) << c.what;
            if (c.check) {
                c.check(e);
            }
        }
    });
}

// ---- record counts of the decoder calls ----

TEST_F(MediaClientCodec, DecoderCallsSendUpToSixteenRecordsInOrder)
{
    std::vector<NuvzOrizaVideoCodecParam> video(NUVZ_CODEC_PARAM_MAX_COUNT + 1, VideoRecord());
    std::vector<NuvzOrizaAudioCodecParam> audio(NUVZ_CODEC_PARAM_MAX_COUNT + 1, AudioRecord());
    for (size_t i = 0; i < video.size(); ++i) {
        video[i].bitRate = static_cast<i32>(100 + i);
        audio[i].bitrate = static_cast<i32>(200 + i);
    }
    const struct {
        const char *what;
        std::function<u32(u32)> call;
        u32 stream;
        u32 mediaType;
        std::function<int(const MediaJson &)> bitRate;
        int firstBitRate;
    } families[] = {
        { "video", [&](u32 n) { return NuvzOrizaSetVideoDecoderParam(kVideoDecStream, video.data(), n); },
          kVideoDecStream, NUVZ_CODEC_VIDEO_DEC, [](const MediaJson &e) { return e["bitRate"].AsInt(); }, 100 },
        { "audio", [&](u32 n) { return NuvzOrizaSetAudioDecoderParam(kAudioDecStream, audio.data(), n); },
          kAudioDecStream, NUVZ_CODEC_AUDIO_DEC, [](const MediaJson &e) { return e["codecInfo"]["bitrate"].AsInt(); },
          200 },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &f : families) {
            // Too many records: refused before anything is queued.
            EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, f.call(NUVZ_CODEC_PARAM_MAX_COUNT + 1)) << f.what;
            EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, f.call(0xFFFFFFFF)) << f.what;
            for (u32 count : { 16u, 1u, 0u }) {
                ASSERT_EQ(0u, f.call(count)) << f.what << count;
                SetParamPayload p = SetParamAt(server, sent++, f.stream, f.mediaType);
                MediaJson json = Parsed(p.text);
                EXPECT_EQ(Names{ "capArray" }, json.GetMemberNames()) << f.what << count;
                if (count == 0) {
                    EXPECT_TRUE(p.text.find("null") != std::string::npos) << p.text;
                    EXPECT_FALSE(json["capArray"].IsArray()) << f.what;
                    continue;
                }
                ASSERT_EQ(count, json["capArray"].Size()) << f.what << count;
                for (u32 i = 0; i < count; ++i) {
                    EXPECT_EQ(f.firstBitRate + static_cast<int>(i), f.bitRate(json["capArray"][static_cast<int32_t>(i)]))
                        << f.what << i;
                }
            }
        }
        EXPECT_EQ(sent, server.Requests().size());
    });
}

// ---- audio codec records ----

TEST_F(MediaClientCodec, AudioSampleRateTravelsAsItsTableIndex)
{
    const struct {
        i32 rateHz;
        int index;
    } cases[] = {
        { 8000, 0 },  { 16000, 1 }, { 22500, 2 }, { 32000, 3 }, { 44100, 4 }, { 48000, 5 },
        // Not in the table: sent like 8000.
        { 22050, 0 }, { 0, 0 },     { -1, 0 },
    };
    const u32 n = sizeof(cases) / sizeof(cases[0]);
    static_assert(sizeof(cases) / sizeof(cases[0]) <= NUVZ_CODEC_PARAM_MAX_COUNT, "one request");
    std::vector<NuvzOrizaAudioCodecParam> records(n, AudioRecord());
    for (u32 i = 0; i < n; ++i) {
        records[i].sampleRate = cases[i].rateHz;
    }
    InChild([&] {
        ServerTask server;
        ASSERT_EQ(0u, NuvzOrizaSetAudioDecoderParam(kAudioDecStream, records.data(), n));
        MediaJson json = Parsed(SetParamAt(server, 0, kAudioDecStream, NUVZ_CODEC_AUDIO_DEC).text);
        ASSERT_EQ(n, json["capArray"].Size());
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(cases[i].index, json["capArray"][static_cast<int32_t>(i)]["codecInfo"]["sample"].AsInt())
                << cases[i].rateHz;
        }
    });
}

TEST_F(MediaClientCodec, AudioRecordsCarryCodecInfoAndTheirFormatsObject)
{
    using Audio = NuvzOrizaAudioCodecParam;
    const struct {
        const char *what;
        std::function<void(Audio &)> fill;
        Names members;
        std::function<void(const MediaJson &)> check;
    } cases[] = {
        { "G722", [](Audio &) {}, { "codecInfo" }, nullptr },
        { "AACLD",
          [](Audio &a) {
              a.format = NUVZ_AUDIO_FORMAT_AACLD;
              a.fmt.aacld.packetMode = 4;
              a.fmt.aacld.latmBandMode = 1;
              a.fmt.aacld.brMode = 2;
              a.fmt.aacld.windowType = -1;
              a.fmt.aacld.subFrameNum = 4000000000u;
          },
          { "aacld", "codecInfo" },
          [](const MediaJson &e) {
              const MediaJson &x = e["aacld"];
              EXPECT_EQ((Names{ "brMode", "latmBandMode", "packetMode", "subFrameNum", "windowType" }),
                        x.GetMemberNames());
              EXPECT_EQ(4000000000u, x["subFrameNum"].AsUInt());
              EXPECT_EQ(4, x["packetMode"].AsInt());
              EXPECT_EQ(1, x["latmBandMode"].AsInt());
              EXPECT_EQ(2, x["brMode"].AsInt());
              EXPECT_EQ(-1, x["windowType"].AsInt());
          } },
        { "OPUS",
          [](Audio &a) {
              a.format = NUVZ_AUDIO_FORMAT_OPUS;
              a.fmt.opus.version = 1;
              a.fmt.opus.minRate = 24;
          },
          { "codecInfo", "opus" },
          [](const MediaJson &e) {
              EXPECT_EQ((Names{ "minRate", "version" }), e["opus"].GetMemberNames());
              EXPECT_EQ(1, e["opus"]["version"].AsInt());
              EXPECT_EQ(24, e["opus"]["minRate"].AsInt());
          } },
        { "G7221C",
          [](Audio &a) {
              a.format = NUVZ_AUDIO_FORMAT_G7221C;
              a.fmt.g7221c.sequence = 2;
          },
          { "codecInfo", "g7221c" },
          [](const MediaJson &e) {
              EXPECT_EQ(Names{ "seqence" }, e["g7221c"].GetMemberNames());
              EXPECT_EQ(2, e["g7221c"]["seqence"].AsInt());
          } },
        { "NULL", [](Audio &a) { a.format = NUVZ_AUDIO_FORMAT_NULL; }, { "codecInfo" }, nullptr },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &c : cases) {
            Audio record = AudioRecord();
            c.fill(record);
            ASSERT_EQ(0u, NuvzOrizaSetAudioEncoderParam(kAudioEncStream, &record)) << c.what;
            MediaJson json = Parsed(SetParamAt(server, sent++, kAudioEncStream, NUVZ_CODEC_AUDIO_ENC).text);
            ASSERT_EQ(1u, json["capArray"].Size()) << c.what;
            const MediaJson &e = json["capArray"][0];
            EXPECT_EQ(c.members, e.GetMemberNames()) << c.what;
            const MediaJson &info = e["codecInfo"];
            EXPECT_EQ((Names{ "bitrate", "channels", "codecType", "doaFlag", "payload", "sample", "volumeEnable",
                              "zovEveEnable" }),
                      info.GetMemberNames())
                << c.what;
            EXPECT_EQ(static_cast<int>(record.format), info["codecType"].AsInt()) << c.what;
            EXPECT_EQ(64, info["bitrate"].AsInt()) << c.what;
            EXPECT_EQ(5, info["sample"].AsInt()) << c.what;
            EXPECT_EQ(9, info["payload"].AsInt()) << c.what;
            EXPECT_EQ(2, info["channels"].AsInt()) << c.what;
            EXPECT_TRUE(info["volumeEnable"].AsBool()) << c.what;
            EXPECT_FALSE(info["zovEveEnable"].AsBool()) << c.what;
            EXPECT_TRUE(info["doaFlag"].AsBool()) << c.what;
            if (c.check) {
                c.check(e);
            }
        }
    });
}

// ---- extended encoder settings and the decoder window ----

TEST_F(MediaClientCodec, EncoderSettingsAndDecoderWindowAreFlatObjects)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaVideoEncoderParamEx ex;
        memset(&ex, 0, sizeof(ex));
        ex.lineBandwidth = 4000000000u;
        ex.flowCtrlMode = -1;
        ex.rcMode = 2;
        ex.skipFrame = 1;
        ex.superFrame = 255;
        ex.auxDelay = 0;
        ex.scaleMode = 3;
        ASSERT_EQ(0u, NuvzOrizaSetVideoEncoderParamEx(kVideoEncStream, &ex));
        const u64 handle = 0xFEDCBA9876543210ull;
        ASSERT_EQ(0u, NuvzOrizaSetVideoDecoderParamEx(kVideoDecStream, &handle));

        SetParamPayload p = SetParamAt(server, 0, kVideoEncStream, NUVZ_CODEC_VIDEO_ENC);
        MediaJson json = Parsed(p.text);
        EXPECT_EQ((Names{ "auxDelay", "flowCtrlMode", "lineBdw", "rcMode", "scaleMode", "skipFrame", "surperFr" }),
                  json.GetMemberNames());
        EXPECT_EQ(4000000000u, json["lineBdw"].AsUInt());
        EXPECT_EQ(-1, json["flowCtrlMode"].AsInt());
        EXPECT_EQ(2, json["rcMode"].AsInt());
        // The flags are numbers: a boolean true would read as 0 here.
        EXPECT_EQ(1, json["skipFrame"].AsInt());
        EXPECT_EQ(std::string::npos, p.text.find("true"));
        EXPECT_EQ(255, json["surperFr"].AsInt());
        EXPECT_EQ(0, json["auxDelay"].AsInt());
        EXPECT_TRUE(json["auxDelay"] == Parsed("0"));
        EXPECT_EQ(3u, json["scaleMode"].AsUInt());

        json = Parsed(SetParamAt(server, 1, kVideoDecStream, NUVZ_CODEC_VIDEO_DEC).text);
        EXPECT_EQ(Names{ "winHandle" }, json.GetMemberNames());
        EXPECT_EQ(handle, json["winHandle"].AsUInt64());
    });
}

// ---- features ----

TEST_F(MediaClientCodec, VideoFeaturesGoToTheCodecOfTheStreamsType)
{
    using Feature = NuvzOrizaVideoFeature;
    const struct {
        const char *what;
        u32 stream;
        u32 codecType;
        std::function<void(Feature &)> fill;
        std::string json;  // "" for an empty text
    } cases[] = {
        { "fec bit 4", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC, [](Feature &f) { f.kind = 1; f.value.words[0] = 4; },
          R"({"fec": 2})" },
        { "fec bit 1", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC, [](Feature &f) { f.kind = 1; f.value.words[0] = 1; },
          R"({"fec": 0})" },
        { "fec bit 0", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC, [](Feature &f) { f.kind = 1; f.value.words[0] = 0; },
          R"({"fec": 3})" },
        { "fec bit 8", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC, [](Feature &f) { f.kind = 1; f.value.words[0] = 8; },
          "" },
        { "slice mode", kVideoDecStream, NUVZ_CODEC_VIDEO_DEC,
          [](Feature &f) { f.kind = 2; f.value.words[0] = static_cast<u32>(-5); }, R"({"sliceMode": -5})" },
        { "effect priority", 0x54160000, NUVZ_CODEC_VIDEO_DEC, [](Feature &f) { f.kind = 3; f.value.words[0] = 1; },
          R"({"effectPriority": 1})" },
        { "max frame rate", 0x14120007, NUVZ_CODEC_VIDEO_ENC,
          [](Feature &f) { f.kind = 5; f.value.words[0] = 4000000000u; }, R"({"maxFrameRate": 4000000000})" },
        { "mouse", 0x140b0000, NUVZ_CODEC_MOUSE_ENC,
          [](Feature &f) {
              f.kind = 6;
              f.value.words[0] = 15;
              f.value.words[1] = 1;
              f.value.words[2] = 2;
          },
          R"({"frameRate": 15, "mouseShape": 1, "outputEngNo": 2})" },
        { "mouse independent", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC,
          [](Feature &f) { f.kind = 7; f.value.flag = 1; }, R"({"isMouseIndependent": true})" },
        // Only the byte at offset 4 is the flag.
        { "mouse independent, flag clear", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC,
          [](Feature &f) { f.kind = 7; f.value.words[0] = 0xFFFFFF00; }, R"({"isMouseIndependent": false})" },
        { "kind 4", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC, [](Feature &f) { f.kind = 4; }, "" },
        { "kind 8", kVideoEncStream, NUVZ_CODEC_VIDEO_ENC, [](Feature &f) { f.kind = 8; }, "" },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &c : cases) {
            Feature feature;
            memset(&feature, 0, sizeof(feature));
            c.fill(feature);
            ASSERT_EQ(0u, NuvzOrizaSetVideoFeature(c.stream, &feature)) << c.what;
            SetParamPayload p = SetParamAt(server, sent++, c.stream, c.codecType);
            if (c.json.empty()) {
                EXPECT_EQ("", p.text) << c.what;
                continue;
            }
            EXPECT_TRUE(Parsed(p.text) == Parsed(c.json)) << c.what << ": " << p.text;
        }
    });
}

TEST_F(MediaClientCodec, AudioFeaturesGoToTheCodecOfTheStreamsType)
{
    using Feature = NuvzOrizaAudioFeature;
    const std::string longMark(NUVZ_AUDIO_WATER_MARK_LEN, 'w');
    const struct {
        const char *what;
        u32 stream;
        u32 codecType;
        std::function<void(Feature &)> fill;
        std::function<void(const MediaJson &)> check;  // none: an empty text
    } cases[] = {
        { "fec", kAudioEncStream, NUVZ_CODEC_AUDIO_ENC,
          [](Feature &f) {
              f.kind = 0;
              f.value.fec.enable = 1;
              f.value.fec.version = -2;
              f.value.fec.payload = 255;
          },
          [](const MediaJson &j) {
              EXPECT_EQ(Names{ "fec" }, j.GetMemberNames());
              EXPECT_EQ((Names{ "enable", "payload", "version" }), j["fec"].GetMemberNames());
              EXPECT_TRUE(j["fec"]["enable"].AsBool());
              EXPECT_EQ(-2, j["fec"]["version"].AsInt());
              EXPECT_EQ(255, j["fec"]["payload"].AsInt());
          } },
        { "jitter", kAudioDecStream, NUVZ_CODEC_AUDIO_DEC, [](Feature &f) { f.kind = 1; f.value.jitNum = 4000000000u; },
          [](const MediaJson &j) {
              EXPECT_EQ(Names{ "jitNum" }, j.GetMemberNames());
              EXPECT_EQ(4000000000u, j["jitNum"].AsUInt());
          } },
        { "delay", 0x140a0000, NUVZ_CODEC_AUDIO_ENC, [](Feature &f) { f.kind = 2; f.value.delayEnable = 1; },
          [](const MediaJson &j) { EXPECT_TRUE(j["delayEnable"].AsBool()); } },
        { "gain", 0x14090000, NUVZ_CODEC_AUDIO_DEC, [](Feature &f) { f.kind = 3; f.value.gain = -6; },
          [](const MediaJson &j) { EXPECT_EQ(-6, j["gain"].AsInt()); } },
        { "watermark", kAudioEncStream, NUVZ_CODEC_AUDIO_ENC,
          [](Feature &f) {
              f.kind = 4;
              strcpy(f.value.waterMark, "owner:42");
          },
          [](const MediaJson &j) {
              EXPECT_EQ(Names{ "waterMark" }, j.GetMemberNames());
              EXPECT_EQ("owner:42", j["waterMark"].AsString());
          } },
        // A text filling its field ends at the field.
        { "watermark without its end", kAudioEncStream, NUVZ_CODEC_AUDIO_ENC,
          [&](Feature &f) {
              f.kind = 4;
              memcpy(f.value.waterMark, longMark.data(), sizeof(f.value.waterMark));
          },
          [&](const MediaJson &j) { EXPECT_EQ(longMark, j["waterMark"].AsString()); } },
        { "kind 5", kAudioEncStream, NUVZ_CODEC_AUDIO_ENC, [](Feature &f) { f.kind = 5; }, nullptr },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &c : cases) {
            Feature feature;
            memset(&feature, 0x7F, sizeof(feature));  // whatever lies after the field
            memset(&feature.value, 0, sizeof(feature.value));
            c.fill(feature);
            ASSERT_EQ(0u, NuvzOrizaSetAudioFeature(c.stream, &feature)) << c.what;
            SetParamPayload p = SetParamAt(server, sent++, c.stream, c.codecType);
            if (!c.check) {
                EXPECT_EQ("", p.text) << c.what;
                continue;
            }
            c.check(Parsed(p.text));
        }
    });
}

// ---- capture region ----

TEST_F(MediaClientCodec, CaptureRegionGoesToTheCursorCodecAndAlwaysSucceeds)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaCaptureRegion region = { -10, 20, 1280, 720 };
        // Stream id -1 is refused further down; the call still reports 0.
        EXPECT_EQ(0u, NuvzOrizaSetCaptureRegion(kInvalidStream, &region));
        ASSERT_EQ(0u, NuvzOrizaSetCaptureRegion(kVideoEncStream, &region));
        SetParamPayload p = SetParamAt(server, 0, kVideoEncStream, NUVZ_CODEC_CURSOR);
        EXPECT_EQ(1u, server.Requests().size());
        MediaJson json = Parsed(p.text);
        EXPECT_TRUE(json == Parsed(R"({"paramName": "CaptureRegion", "x": -10, "y": 20, "width": 1280, "height": 720})"))
            << p.text;
    });
}

// ---- refusals ----

TEST_F(MediaClientCodec, CallsRefuseMissingRecordsBadIdsAndStreamsWithoutACodec)
{
    InChild([&] {
        ServerTask server;
        const NuvzOrizaVideoCodecParam video = VideoRecord();
        const NuvzOrizaAudioCodecParam audio = AudioRecord();
        NuvzOrizaVideoEncoderParamEx ex;
        memset(&ex, 0, sizeof(ex));
        const u64 handle = 1;
        NuvzOrizaVideoFeature vf;
        memset(&vf, 0, sizeof(vf));
        vf.kind = 3;
        NuvzOrizaAudioFeature af;
        memset(&af, 0, sizeof(af));
        af.kind = 3;
        const struct {
            const char *what;
            std::function<u32()> call;
        } cases[] = {
            { "video encoder, missing", [] { return NuvzOrizaSetVideoEncoderParam(kVideoEncStream, nullptr); } },
            { "video encoder, -1", [&] { return NuvzOrizaSetVideoEncoderParam(kInvalidStream, &video); } },
            { "video decoder, missing", [] { return NuvzOrizaSetVideoDecoderParam(kVideoDecStream, nullptr, 1); } },
            { "video decoder, -1", [&] { return NuvzOrizaSetVideoDecoderParam(kInvalidStream, &video, 1); } },
            { "encoder settings, missing", [] { return NuvzOrizaSetVideoEncoderParamEx(kVideoEncStream, nullptr); } },
            { "encoder settings, -1", [&] { return NuvzOrizaSetVideoEncoderParamEx(kInvalidStream, &ex); } },
            { "decoder window, missing", [] { return NuvzOrizaSetVideoDecoderParamEx(kVideoDecStream, nullptr); } },
            { "decoder window, -1", [&] { return NuvzOrizaSetVideoDecoderParamEx(kInvalidStream, &handle); } },
            { "audio encoder, missing", [] { return NuvzOrizaSetAudioEncoderParam(kAudioEncStream, nullptr); } },
            { "audio encoder, -1", [&] { return NuvzOrizaSetAudioEncoderParam(kInvalidStream, &audio); } },
            { "audio decoder, missing", [] { return NuvzOrizaSetAudioDecoderParam(kAudioDecStream, nullptr, 1); } },
            { "audio decoder, -1", [&] { return NuvzOrizaSetAudioDecoderParam(kInvalidStream, &audio, 1); } },
            { "video feature, missing", [] { return NuvzOrizaSetVideoFeature(kVideoEncStream, nullptr); } },
            { "video feature, type 0x4170000", [&] { return NuvzOrizaSetVideoFeature(0x14170000, &vf); } },
            { "video feature, -1", [&] { return NuvzOrizaSetVideoFeature(kInvalidStream, &vf); } },
            { "audio feature, missing", [] { return NuvzOrizaSetAudioFeature(kAudioEncStream, nullptr); } },
            { "audio feature, -1", [&] { return NuvzOrizaSetAudioFeature(kInvalidStream, &af); } },
            { "audio feature, type 0x4230000", [&] { return NuvzOrizaSetAudioFeature(0x14230000, &af); } },
            { "capture region, missing", [] { return NuvzOrizaSetCaptureRegion(kVideoEncStream, nullptr); } },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, c.call()) << c.what;
        }
        // Only the request after them reaches the server.
        ASSERT_EQ(0u, NuvzOrizaSetVideoFeature(kVideoEncStream, &vf));
        SetParamAt(server, 0, kVideoEncStream, NUVZ_CODEC_VIDEO_ENC);
        EXPECT_EQ(1u, server.Requests().size());
    });
}

TEST_F(MediaClientCodec, QueueingFailuresComeBackExceptForTheCaptureRegion)
{
    InChild(
        [&] {
            const NuvzOrizaVideoCodecParam video = VideoRecord();
            const NuvzOrizaAudioCodecParam audio = AudioRecord();
            const NuvzOrizaCaptureRegion region = { 0, 0, 1, 1 };
            EXPECT_NE(0u, NuvzOrizaSetVideoEncoderParam(kVideoEncStream, &video));
            EXPECT_NE(0u, NuvzOrizaSetAudioDecoderParam(kAudioDecStream, &audio, 1));
            EXPECT_EQ(0u, NuvzOrizaSetCaptureRegion(kVideoEncStream, &region));
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetVideoCodecRealParam());
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetAudioCodecRealParam());
        },
        false);
}

}  // namespace
