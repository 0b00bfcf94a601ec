// Encoder and decoder records: the client <-> adapter conversions, the
// status and statistics polls (through VCTL) and the output display
// parameters.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

template <typename T>
u32 WordAt(const T &record, size_t at)
{
    u32 v = 0;
    std::memcpy(&v, reinterpret_cast<const u8 *>(&record) + at, sizeof(v));
    return v;
}

template <typename T>
u64 LongAt(const T &record, size_t at)
{
    u64 v = 0;
    std::memcpy(&v, reinterpret_cast<const u8 *>(&record) + at, sizeof(v));
    return v;
}

// Every byte its own offset (mod 251), so a word read back tells where it came from.
template <typename T>
void FillByOffset(T &record)
{
    u8 *p = reinterpret_cast<u8 *>(&record);
    for (size_t i = 0; i < sizeof(T); i++) {
        p[i] = static_cast<u8>(i % 251 + 1);
    }
}

TEST(McConvertTest, SecurityTypesTranslateBothWays)
{
    struct Case {
        u32 in;
        u32 out;
    };
    const Case toEngine[] = { { 0, 23 }, { 1, 12 }, { 2, 13 }, { 3, 0 }, { 77, 0 } };
    for (const Case &c : toEngine) {
        EXPECT_EQ(c.out, VideoSwitchSecTypeToJvqv(c.in)) << c.in;
    }
    const Case toClient[] = { { 12, 1 }, { 13, 2 }, { 14, 3 }, { 17, 3 }, { 22, 3 }, { 23, 0 },
                              { 5, 3 },  { 11, 3 }, { 24, 3 }, { 0, 3 } };
    for (const Case &c : toClient) {
        EXPECT_EQ(c.out, VideoSwitchSecTypeToNuvi(c.in)) << c.in;
    }
}

TEST(McConvertTest, EncoderParametersReachTheAdapter)
{
    NuviVideoEncParam src{};
    src.codecType = 0;
    src.pt = 106;
    src.w = 1920;
    src.h = 1080;
    src.fr = 30;
    src.br = 12000;
    src.secType = 2;
    src.svc = 1;
    src.padding1[0] = 1;  // only the svc byte counts
    src.stmType = 1;
    src.effect = 3;
    src.codec.h26x.profile = 100;
    src.isDtFmtCfg = 1;
    src.dtFmtCap = 0x1234567890ull;
    JVQ_V_ENC_PARAMS dst{};
    VideoSetEncParam(&src, &dst);
    EXPECT_EQ(10000u, dst.BitRate);
    EXPECT_EQ(1200u, dst.MaxPktLen);
    EXPECT_EQ(13u, dst.AntiPktLoss);
    EXPECT_EQ(1u, dst.StmType);
    EXPECT_EQ(1u, dst.bDataChannel);
    EXPECT_EQ(1u, dst.bIsSvc);
    EXPECT_EQ(100u, dst.uiProfile);
    EXPECT_FLOAT_EQ(30.0f, dst.fFrameRate);
    EXPECT_EQ(0x1234567890ull, dst.dtFmtCap);
    EXPECT_EQ(1u, dst.isDtFmtCfg);

    // Another codec keeps its bit rate; stream type 7 leaves the engine's; kind 6 carries a quality.
    src.codecType = 6;
    src.stmType = 7;
    src.codec.quality.quality = 4;
    JVQ_V_ENC_PARAMS other{};
    other.StmType = 0;
    VideoSetEncParam(&src, &other);
    EXPECT_EQ(12000u, other.BitRate);
    EXPECT_EQ(0u, other.StmType);
    EXPECT_EQ(0u, other.bDataChannel);
    EXPECT_EQ(4u, other.EncQuality);
    EXPECT_EQ(0u, other.uiProfile);

    // Null records: nothing done.
    VideoSetEncParam(nullptr, &dst);
    VideoSetEncParam(&src, nullptr);
}

TEST(McConvertTest, AForcedStreamTypeWinsOverTheClients)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        const std::string path = tmp.file("cap.xml");
        nuvi::testing::WriteFile(path, "<c><enc><force_strm_type>1</force_strm_type></enc></c>");
        ASSERT_EQ(0u, NuviVideoInitCodecCap(path.c_str()));
        NuviVideoEncParam src{};
        src.stmType = 0;
        JVQ_V_ENC_PARAMS dst{};
        VideoSetEncParam(&src, &dst);
        EXPECT_EQ(1u, dst.StmType);
        EXPECT_EQ(1u, dst.bDataChannel);
    });
}

TEST(McConvertTest, EncoderParametersReadBack)
{
    JVQ_V_ENC_PARAMS src{};
    src.eCodecType = 4;
    src.uiWidth = 1280;
    src.uiHeight = 720;
    src.BitRate = 2048;
    src.fFrameRate = 29.97f;
    src.bIsSvc = 5;
    src.AntiPktLoss = 17;
    src.StmType = 9;
    src.eEffectPriority = 0xFFFFFFFFu;
    NuviVideoEncParam dst{};
    dst.stmType = 2;
    dst.padding1[0] = 0xAB;
    dst.codec.h26x.profile = 77;
    VideoGetEncParam(&dst, &src);
    EXPECT_EQ(4u, dst.codecType);
    EXPECT_EQ(29u, dst.fr);
    EXPECT_EQ(1u, dst.svc);
    EXPECT_EQ(0xABu, dst.padding1[0]);  // the bytes after svc stay
    EXPECT_EQ(3u, dst.secType);
    EXPECT_EQ(2u, dst.stmType);  // 9 is not copied
    EXPECT_EQ(0xFFFFFFFFu, dst.effect);
    EXPECT_EQ(77u, dst.codec.h26x.profile);  // the codec record is not written
    // A frame rate the engine never should hold still reads back without wrapping.
    src.fFrameRate = -3.5f;
    VideoGetEncParam(&dst, &src);
    EXPECT_EQ(0u, dst.fr);
}

TEST(McConvertTest, DecoderParametersBothWays)
{
    NuviVideoDecParam src{ 7, 96, 1920, 1080, 1, 1, 2, 9 };
    JVQ_V_DEC_PARAMS dst{};
    VideoSetDecParam(&src, &dst);
    EXPECT_EQ(12u, dst.eAntiPktLoss);
    EXPECT_EQ(2u, dst.eStmType);
    EXPECT_EQ(0u, dst.bDataChannel);  // type 2 does not set the data channel
    src.strmTyp = 1;
    VideoSetDecParam(&src, &dst);
    EXPECT_EQ(1u, dst.bDataChannel);

    NuviVideoDecParam back{};
    back.transType = 5;
    VideoGetDecParam(&back, &dst);
    EXPECT_EQ(7u, back.codecType);
    EXPECT_EQ(1080u, back.h);
    EXPECT_EQ(1u, back.secType);
    EXPECT_EQ(1u, back.strmTyp);
    EXPECT_EQ(1u, back.svc);
    EXPECT_EQ(5u, back.transType);
}

TEST(McConvertTest, CodecRecordsMoveTheirWords)
{
    NuviVideoEncParam src{};
    src.codec.h26x = { 1, 2, 3, 4 };
    JVQ_V_H264_PARAMS h264{};
    VideoSwitchH264Param(&src, &h264);
    EXPECT_EQ((std::vector<u32>{ 1, 2, 3, 4 }),
              (std::vector<u32>{ h264.eRtpType, h264.eProfile, h264.uiLevel, h264.uiSliceMode }));
    JVQ_V_H265_PARAMS h265{};
    VideoSwitchH265Param(&src, &h265);
    EXPECT_EQ((std::vector<u32>{ 1, 2, 3, 4 }),
              (std::vector<u32>{ h265.eRtpType, h265.eProfile, h265.level, h265.slice }));
    JVQ_V_H263_PARAMS h263{};
    VideoSwitchH263Param(&src, &h263);
    EXPECT_EQ(2u, h263.h263AuxFmt);

    NuviVideoEncParam back{};
    VideoChangeH265Param(&h265, &back);
    EXPECT_EQ(0, std::memcmp(&src.codec, &back.codec, sizeof(src.codec)));
    back = NuviVideoEncParam{};
    VideoChangeH264Param(&h264, &back);
    EXPECT_EQ(0, std::memcmp(&src.codec, &back.codec, sizeof(src.codec)));

    NuviVideoFecParam fec{ 12.5f, 3 };
    JVQ_V_FEC_PARAMS fecOut{};
    VideoSwitchFecParam(&fec, &fecOut);
    EXPECT_EQ(0, std::memcmp(&fec, &fecOut, sizeof(fec)));
}

TEST(McConvertTest, StatisticsTravelByTheirOffsets)
{
    JVQ_V_ENC_CHR_STATISTICS encChr;
    FillByOffset(encChr);
    NuviVideoEncChrStatistics encOut{};
    ASSERT_EQ(0u, VideoSwitchEncChrStatistics(&encChr, &encOut));
    const size_t enc32[] = { 0, 4, 24, 28, 32, 36, 40, 44, 68, 72, 76, 84, 88, 92, 96, 100 };
    for (size_t i = 0; i < 16; i++) {
        EXPECT_EQ(WordAt(encChr, enc32[i]), encOut.counters32[i]) << i;
    }
    const size_t enc64[] = { 104, 112, 120, 152, 184 };
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(LongAt(encChr, enc64[i]), encOut.counters64[i]) << i;
    }

    JVQ_V_DEC_CHR_STATISTICS decChr;
    FillByOffset(decChr);
    NuviVideoDecChrStatistics decOut{};
    ASSERT_EQ(0u, VideoSwitchDecChrStatistics(&decChr, &decOut));
    const size_t dec32[] = { 8, 12, 40, 44, 48, 52, 72, 76 };
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(WordAt(decChr, dec32[i]), decOut.counters32[i]) << i;
    }
    const size_t dec64[] = { 128, 136, 144, 152, 160, 184, 192, 200, 208, 216 };
    for (size_t i = 0; i < 10; i++) {
        EXPECT_EQ(LongAt(decChr, dec64[i]), decOut.counters64[i]) << i;
    }

    JVQ_V_DEC_RECV_STATISTICS dec;
    FillByOffset(dec);
    const float fr = 24.9f;
    std::memcpy(dec.bytes + 12, &fr, sizeof(fr));
    NuviVideoDecStatus status{};
    ASSERT_EQ(0u, VideoSwitchDecStatistics(&dec, &status));
    EXPECT_EQ(WordAt(dec, 0), status.width);
    EXPECT_EQ(WordAt(dec, 4), status.height);
    EXPECT_FLOAT_EQ(fr, status.frameRate);
    EXPECT_EQ(24u, status.frameRateInt);
    EXPECT_EQ(WordAt(dec, 20), status.bitRate);
    EXPECT_EQ(WordAt(dec, 52), status.payloadType);
    EXPECT_EQ(WordAt(dec, 56), static_cast<u32>(status.profile));

    EXPECT_EQ(1u, VideoSwitchDecStatistics(nullptr, &status));
    EXPECT_EQ(1u, VideoSwitchEncChrStatistics(&encChr, nullptr));
}

TEST(McConvertTest, EncoderStatusNamesTheCodecFamily)
{
    JVQ_V_ENC_STATISTICS stat;
    FillByOffset(stat);
    struct Case {
        u32 codecType;
        u32 protocol;
        u32 profile;
    };
    const Case cases[] = { { 0, 1, 66 }, { 1, 1, 66 }, { 4, 2, 66 }, { 5, 2, 66 }, { 2, 0, 0 }, { 6, 0, 0 } };
    for (const Case &c : cases) {
        NuviVideoEncParam param{};
        param.codecType = c.codecType;
        param.codec.h26x.profile = 66;
        NuviVideoEncStatus out{};
        ASSERT_EQ(0u, VideoSwitchEncStatistics(&stat, &out, &param));
        EXPECT_EQ(WordAt(stat, 16), out.bitRate) << c.codecType;
        EXPECT_EQ(c.protocol, out.protocol) << c.codecType;
        EXPECT_EQ(c.profile, out.profile) << c.codecType;
    }
}

// ---- the polls, through VCTL ----

// Encoder stream 97 and decoder stream 3 created (until the create requests land).
void CreateStreams(Engine &engine)
{
    ASSERT_EQ(0u, engine.Sync(0x05).result);  // VCTL is up and its tables are built
    g_encStmManager[97 - VIDEO_ENC_STM_FIRST].state = 1;
    g_decStmManager[3].state = 1;
}

Bytes StatusList(const std::vector<u32> &streams, u32 fill)
{
    Bytes list(streams.size() * sizeof(NuviVideoSpecEncStatus), static_cast<u8>(fill));
    for (size_t i = 0; i < streams.size(); i++) {
        std::memcpy(list.data() + i * 32, &streams[i], sizeof(u32));
    }
    return list;
}

TEST(McCodecStatusTest, EncoderStatusChecksTheStreamThenConverts)
{
    ExpectChildPasses([] {
        Engine engine;
        CreateStreams(engine);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            FillByOffset(TheFakes().encStat);
            TheFakes().encParamScripted = true;
            TheFakes().encParam.codecType = 4;
            TheFakes().encParam.codec.h26x.profile = 1;
        }
        struct Case {
            u64 stream;
            u16 result;
        };
        const Case cases[] = { { 95, 11 }, { 108, 11 }, { 100, 8 }, { 0x100000061ull, 0 }, { 97, 0 } };
        for (const Case &c : cases) {
            const mctest::Answer a = engine.Sync(0x5a, {}, c.stream);
            ASSERT_TRUE(a.ok) << c.stream;
            EXPECT_EQ(c.result, a.result) << c.stream;
            ASSERT_EQ(sizeof(NuviVideoEncStatus), a.data.size()) << c.stream;
            NuviVideoEncStatus out{};
            std::memcpy(&out, a.data.data(), sizeof(out));
            if (c.result != 0) {
                EXPECT_EQ(Bytes(sizeof(out), 0), a.data) << c.stream;
                continue;
            }
            EXPECT_EQ(WordAt(TheFakes().encStat, 4), out.width);
            EXPECT_EQ(2u, out.protocol);
            EXPECT_EQ(1u, out.profile);
        }
        // The adapter failing answers 1 with a zero record.
        TheFakes().statResult = 1;
        mctest::Answer a = engine.Sync(0x5a, {}, 97);
        EXPECT_EQ(1u, a.result);
        EXPECT_EQ(Bytes(sizeof(NuviVideoEncStatus), 0), a.data);
        // The parameters failing still answers the statistics, read against a zero record (codec type 0).
        TheFakes().statResult = 0;
        TheFakes().encoderGetParamResult = 1;
        a = engine.Sync(0x5a, {}, 97);
        EXPECT_EQ(0u, a.result);
        NuviVideoEncStatus out{};
        std::memcpy(&out, a.data.data(), sizeof(out));
        EXPECT_EQ(1u, out.protocol);
        EXPECT_EQ(0u, out.profile);
        EXPECT_EQ(WordAt(TheFakes().encStat, 12), out.frameRate);
        engine.Stop();
    });
}

TEST(McCodecStatusTest, StatusListsUpdateOnlyTheEntriesThatAnswer)
{
    ExpectChildPasses([] {
        Engine engine;
        CreateStreams(engine);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            FillByOffset(TheFakes().encStat);
            FillByOffset(TheFakes().decStat);
        }
        // {97, 200}: the second entry comes back as sent.
        const Bytes sent = StatusList({ 97, 200 }, 0xEE);
        mctest::Answer a = engine.Sync(0x5b, sent, 2);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(0u, a.result);
        ASSERT_EQ(sent.size(), a.data.size());
        EXPECT_EQ(97u, WordAt(*reinterpret_cast<const u8 (*)[4]>(a.data.data()), 0));
        NuviVideoSpecEncStatus first{};
        std::memcpy(&first, a.data.data(), sizeof(first));
        EXPECT_EQ(WordAt(TheFakes().encStat, 8), first.status.height);
        EXPECT_EQ(Bytes(sent.begin() + 32, sent.end()), Bytes(a.data.begin() + 32, a.data.end()));

        struct Case {
            u16 id;
            u64 count;
            size_t bytes;
            u16 result;
        };
        const Case cases[] = {
            { 0x5b, 13, 13 * 32, 12 }, { 0x5b, 12, 383, 2 }, { 0x5b, 12, 384, 0 },
            { 0x5e, 29, 29 * 32, 12 }, { 0x5e, 28, 28 * 32, 0 }, { 0x5e, 2, 63, 2 },
        };
        for (const Case &c : cases) {
            const Bytes list(c.bytes, 0x5A);
            a = engine.Sync(c.id, list, c.count);
            ASSERT_TRUE(a.ok) << c.id << " " << c.count;
            EXPECT_EQ(c.result, a.result) << c.id << " " << c.count;
            if (c.result != 0) {
                EXPECT_EQ(list, a.data) << c.id << " " << c.count;  // unchanged
            }
        }
        // Decoder 3 is created: its entry is filled.
        const Bytes decList = StatusList({ 3, 4 }, 0x11);
        a = engine.Sync(0x5e, decList, 2);
        ASSERT_EQ(decList.size(), a.data.size());
        NuviVideoSpecDecStatus dec{};
        std::memcpy(&dec, a.data.data(), sizeof(dec));
        EXPECT_EQ(WordAt(TheFakes().decStat, 20), dec.status.bitRate);
        EXPECT_EQ(Bytes(decList.begin() + 32, decList.end()), Bytes(a.data.begin() + 32, a.data.end()));
        engine.Stop();
    });
}

TEST(McCodecStatusTest, AnEmptyListIsAnsweredWithTheHeadAlone)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u16 id : { 0x5b, 0x5e }) {
            mctest::Answer a = engine.Sync(id, {}, 0, 0, 0, 2000);
            ASSERT_TRUE(a.ok) << id;
            EXPECT_EQ(0u, a.result) << id;
            EXPECT_TRUE(a.data.empty()) << id;
            a = engine.Sync(id, {}, 1, 0, 0, 2000);
            ASSERT_TRUE(a.ok) << id;
            EXPECT_EQ(2u, a.result) << id;
        }
        engine.Stop();
    });
}

TEST(McCodecStatusTest, DecoderStatusAndBothChrStatistics)
{
    ExpectChildPasses([] {
        Engine engine;
        CreateStreams(engine);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            FillByOffset(TheFakes().decStat);
            FillByOffset(TheFakes().encChr);
            FillByOffset(TheFakes().decChr);
        }
        struct Case {
            u16 id;
            u64 stream;
            u16 result;
            size_t size;
        };
        const Case cases[] = {
            { 0x5d, 28, 12, 28 },  { 0x5d, 4, 8, 28 },   { 0x5d, 3, 0, 28 },
            { 0x5c, 95, 11, 104 }, { 0x5c, 98, 8, 104 }, { 0x5c, 97, 0, 104 },
            { 0x5f, 28, 12, 112 }, { 0x5f, 0, 8, 112 },  { 0x5f, 3, 0, 112 },
        };
        for (const Case &c : cases) {
            const mctest::Answer a = engine.Sync(c.id, {}, c.stream);
            ASSERT_TRUE(a.ok) << c.id << " " << c.stream;
            EXPECT_EQ(c.result, a.result) << c.id << " " << c.stream;
            ASSERT_EQ(c.size, a.data.size()) << c.id << " " << c.stream;
            if (c.result != 0) {
                EXPECT_EQ(Bytes(c.size, 0), a.data) << c.id << " " << c.stream;
            }
        }
        mctest::Answer a = engine.Sync(0x5f, {}, 3);
        NuviVideoDecChrStatistics chr{};
        std::memcpy(&chr, a.data.data(), sizeof(chr));
        EXPECT_EQ(LongAt(TheFakes().decChr, 216), chr.counters64[9]);
        TheFakes().statResult = 1;
        for (u16 id : { 0x5c, 0x5d, 0x5f }) {
            a = engine.Sync(id, {}, id == 0x5c ? 97 : 3);
            EXPECT_EQ(1u, a.result) << id;
        }
        engine.Stop();
    });
}

// ---- output display parameters ----

const char *const kBrightness = "Video.Vo.Monitor.Brightness";
const char *const kContrast = "Video.Vo.Monitor.Contrast";
const char *const kHue = "Video.Vo.Monitor.Hue";
const char *const kSaturation = "Video.Vo.Monitor.Saturation";

void ScriptConfig(u32 brightness4)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    // Instance 4 equal to the defaults unless brightness4 differs; instance 5 adjusted.
    TheFakes().configDefaults[kBrightness] = { 60, 0, 0, 0, 0, 0, 0, 0 };
    TheFakes().configDefaults[kContrast] = { 61, 0, 0, 0, 0, 0, 0, 0 };
    TheFakes().configDefaults[kHue] = { 62, 0, 0, 0, 0, 0, 0, 0 };
    TheFakes().configDefaults[kSaturation] = { 63, 0, 0, 0, 0, 0, 0, 0 };
    TheFakes().configCurrent[kBrightness] = { 0, 0, 0, 0, brightness4, 10, 0, 0 };
    TheFakes().configCurrent[kContrast] = { 0, 0, 0, 0, 61, 11, 0, 0 };
    TheFakes().configCurrent[kHue] = { 0, 0, 0, 0, 62, 12, 0, 0 };
    TheFakes().configCurrent[kSaturation] = { 0, 0, 0, 0, 63, 13, 0, 0 };
}

TEST(McDisplayParamTest, ANeverAdjustedSetBecomesNeutral)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        ScriptConfig(60);
        ASSERT_EQ(0u, NuviVideoVoDisplayParamInit());
        JvqvHdmiDisplayParam p1 = JVQV_GetHDMIDisplayParam(1);
        EXPECT_EQ((std::vector<u32>{ 50, 50, 50, 50 }), (std::vector<u32>{ p1.brightness, p1.contrast, p1.hue, p1.saturation }));
        JvqvHdmiDisplayParam p2 = JVQV_GetHDMIDisplayParam(2);
        EXPECT_EQ((std::vector<u32>{ 10, 11, 12, 13 }), (std::vector<u32>{ p2.brightness, p2.contrast, p2.hue, p2.saturation }));
        JvqvHdmiDisplayParam p0 = JVQV_GetHDMIDisplayParam(0);
        EXPECT_EQ(0u, p0.brightness);
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        ASSERT_EQ(8u, TheFakes().configSets.size());
        EXPECT_EQ(std::make_pair(std::string(kBrightness) + ".4", std::string("50")), TheFakes().configSets[0]);
        EXPECT_EQ(std::make_pair(std::string(kHue) + ".4", std::string("50")), TheFakes().configSets[2]);
        EXPECT_EQ(std::make_pair(std::string(kSaturation) + ".5", std::string("13")), TheFakes().configSets[7]);
        ASSERT_EQ(8u, TheFakes().slaveParams.size());
        EXPECT_EQ((std::array<u32, 4>{ 0, 4, 50, 0 }), TheFakes().slaveParams[0]);
        EXPECT_EQ((std::array<u32, 4>{ 1, 7, 13, 0 }), TheFakes().slaveParams[7]);
    });
}

TEST(McDisplayParamTest, OneAdjustedValueKeepsAllFour)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        ScriptConfig(70);
        ASSERT_EQ(0u, NuviVideoVoDisplayParamInit());
        JvqvHdmiDisplayParam p1 = JVQV_GetHDMIDisplayParam(1);
        EXPECT_EQ((std::vector<u32>{ 70, 61, 62, 63 }), (std::vector<u32>{ p1.brightness, p1.contrast, p1.hue, p1.saturation }));
    });
}

TEST(McDisplayParamTest, FailuresStopTheInitialisation)
{
    struct Case {
        const char *name;
        void (*script)();
        size_t sets;    // configuration writes made
        size_t slaves;  // slave calls made
    };
    const Case cases[] = {
        { "current read", [] { TheFakes().configGetResult = 1; }, 0, 0 },
        { "default read", [] { TheFakes().configDefaultResult = 1; }, 0, 0 },
        { "configuration write", [] { TheFakes().configSetResult = 1; }, 1, 0 },
        { "third slave call", [] { TheFakes().failingSlaveCall = 2; }, 8, 3 },
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&c] {
            mctest::InstallFakes();
            ScriptConfig(60);
            c.script();
            EXPECT_EQ(1u, NuviVideoVoDisplayParamInit()) << c.name;
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            EXPECT_EQ(c.sets, TheFakes().configSets.size()) << c.name;
            EXPECT_EQ(c.slaves, TheFakes().slaveParams.size()) << c.name;
        });
    }
}

TEST(McDisplayParamTest, PortAndTypeAreChecked)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        EXPECT_EQ(1u, JVQV_SetSlaveHDMIVoDisplayParam(3, 4, 10));
        EXPECT_EQ(1u, JVQV_SetSlaveHDMIVoDisplayParam(1, 8, 10));
        EXPECT_EQ(1u, JVQV_SetSlaveHDMIVoDisplayParam(1, 3, 10));
        JvqvHdmiDisplayParam p1 = JVQV_GetHDMIDisplayParam(1);
        EXPECT_EQ(0u, p1.brightness + p1.contrast + p1.hue + p1.saturation);
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            EXPECT_TRUE(TheFakes().configSets.empty());
        }
        EXPECT_EQ(0u, JVQV_SetSlaveHDMIVoDisplayParam(0, 6, 33));
        EXPECT_EQ(33u, JVQV_GetHDMIDisplayParam(0).hue);
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        ASSERT_EQ(1u, TheFakes().configSets.size());
        EXPECT_EQ(std::string(kHue) + ".3", TheFakes().configSets[0].first);
    });
}

// Without scripted adapters the configuration answers nothing and the slave outputs are not built:
// the initialisation neutralises, then fails at the input/output control.
TEST(McDisplayParamTest, ThePlatformsEmptyConfigurationMakesEverythingNeutral)
{
    ExpectChildPasses([] {
        JvqvMcSetSeams(nullptr);
        JvqvMcSetVio(nullptr);
        JvqvMcSetConfig(nullptr);
        EXPECT_EQ(1u, NuviVideoVoDisplayParamInit());
        JvqvHdmiDisplayParam p2 = JVQV_GetHDMIDisplayParam(2);
        EXPECT_EQ((std::vector<u32>{ 50, 50, 50, 50 }), (std::vector<u32>{ p2.brightness, p2.contrast, p2.hue, p2.saturation }));
    });
}

}  // namespace
