/*
 * The decode packet path in a booted engine: received frames (0x601D) on
 * VDECSTM. x264 and x265 clips go through the real decoder plug-in and the
 * pictures taken at the OS hand-over equal ffmpeg's decode; the gates of the
 * path (frame counter, parameter sets, key frames, frame_num, FEC failures,
 * short frames) run over the fixture plug-in with an injected clock.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codec_clip_support.h"
#include "codec_dec_frames.h"
#include "codec_enc_booted.h"
#include "codec_test_support.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec.h"
#include "nuvi_testing_services.h"
#include "sw_plugin_harness.h"

using codectest::DecFrames;
using codectest::SendDecFrame;
using enctest::Booted;
using enctest::Of;
using enctest::Peek;
using enctest::Poke;
using enctest::WaitCount;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

namespace {

constexpr const char *kDecFixture = "libnuvi_test_codec_dec.so";
const std::vector<std::string> kTasks = { "VCODEC", "VENCIMG", "VDECSTM" };

std::atomic<u32> g_now{ 100000 };
u32 Clock() { return g_now.load(); }

JVQV_CODEC_DEC_INFO_S *Rec(u32 idx) { return JVQV_CodecGetDecMgntByIdx(idx); }

void Create(Booted &b, const tagJVQV_STMPROC_DEC_CONFIG_S &c)
{
    ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c)));
    ASSERT_TRUE(b.SyncCodec());
    ASSERT_EQ(1u, Peek(Rec(c.udwDecNo)->bIsActive));
}

void Delete(Booted &b, u32 decNo)
{
    JVQV_DEC_ACK_PARAMS_S a{};
    a.word[JVQV_DEC_ACK_DEC_NO] = decNo;
    ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_DELETE_DEC, &a, sizeof(a)));
    ASSERT_TRUE(b.SyncCodec());
}

u32 W(const enctest::Got &g, u32 word)
{
    u32 v = 0;
    std::memcpy(&v, g.payload.data() + 4 * word, 4);
    return v;
}

/* ---- pictures at the OS hand-over ---- */

struct Clip {
    const char *name;
    bool h265;
    u32 engineType; /* 0: plug-in type 1, 1: type 2, 4: type 3 */
    u32 width;
    u32 height;
    std::vector<std::string> options; /* x264 options, or the x265 parameters */
};

TEST(CodecDecPacket, ClipsThroughTheRealPluginEqualFfmpegAtTheHandOver)
{
    NUVI_ASSERT_PEER("x264");
    NUVI_ASSERT_PEER("ffmpeg");
    const std::vector<Clip> clips = {
        { "baseline-720p", false, 0, 1280, 720, { "--profile", "baseline" } },
        { "main-1080p", false, 1, 1920, 1080, { "--profile", "main" } },
        { "high-8x8dct-1080p", false, 0, 1920, 1080, { "--profile", "high", "--8x8dct" } },
        { "baseline-slices4-1080p", false, 0, 1920, 1080, { "--profile", "baseline", "--slices", "4" } },
        { "high-8x8dct-slices4-720p", false, 1, 1280, 720, { "--profile", "high", "--8x8dct", "--slices", "4" } },
        { "x265-1080p", true, 4, 1920, 1080, { "info=0:bframes=0:open-gop=0" } },
    };
    constexpr u32 kFrames = 12;
    for (const Clip &clip : clips) {
        SCOPED_TRACE(clip.name);
        ExpectChildPasses([&] {
            TempDir dir;
            const std::string file =
                clip.h265 ? codectest::MakeX265Clip(dir, clip.name, clip.width, clip.height, kFrames, clip.options[0])
                          : codectest::MakeX264Clip(dir, clip.name, clip.width, clip.height, kFrames, clip.options);
            const std::vector<std::string> reference = codectest::ClipFrameMd5(file);
            ASSERT_EQ(kFrames, reference.size());
            const std::vector<std::string> units = codectest::ClipUnits(file, clip.h265);
            ASSERT_EQ(kFrames, units.size());
            codectest::HandOverSink sink(clip.width, clip.height, true);
            Booted b(codectest::DecLibXml("libnuvi_video_h264sd.so"), kTasks);
            const u32 proto = clip.h265 ? 3u : JVQV_CODEC_DEC_PROTO_H264;
            Create(b, codectest::DecConfig(4, proto, clip.engineType));
            size_t sent = 0;
            for (const std::string &frame : DecFrames(4, units, clip.h265)) {
                ASSERT_EQ(0u, SendDecFrame(frame));
                ASSERT_TRUE(sink.WaitTaken(++sent)) << "picture " << sent;
            }
            ASSERT_TRUE(sink.WaitReleased(kFrames)) << "each picture goes back to the plug-in";
            ASSERT_TRUE(b.SyncCodec());
            EXPECT_EQ(kFrames, sink.Taken());
            EXPECT_EQ(reference, codectest::RawFrameMd5(dir.path(), sink.Pixels(), clip.width, clip.height));
            const JVQV_CODEC_DEC_STAT_S &st = Rec(4)->stStat;
            EXPECT_EQ(1u, Peek(st.ulNormalINum));
            EXPECT_EQ(0u, Peek(st.ulDiscardNum));
            EXPECT_EQ(0u, Peek(st.ulLostPkNum));
            // The pictures' format reports (sub id 1): one for the first
            // picture. The first frame's report (sub id 0) goes before any
            // picture is known.
            std::vector<enctest::Got> formats;
            for (const enctest::Got &g : Of("VSPC", VID_SUB_REPORT_DEC_FORMAT)) {
                if (g.head.usSubMsgID == 1) {
                    formats.push_back(g);
                }
            }
            ASSERT_EQ(1u, formats.size()) << "one report for one format";
            EXPECT_EQ(clip.width, W(formats[0], JVQV_DEC_ACK_WIDTH));
            EXPECT_EQ(clip.height, W(formats[0], JVQV_DEC_ACK_HEIGHT));
            EXPECT_EQ(clip.height == 1080 ? 57u : 31u, W(formats[0], JVQV_DEC_ACK_FORMAT));
            EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_DEC_PKT_BUF_TYPE));
            Delete(b, 4);
        });
    }
}

/* ---- the gates, over the fixture plug-in ---- */

/* The access units of a small x264 clip: IDR at 0 and 6, P frames between. */
struct GateClip {
    std::vector<std::string> units;
    std::string sps, pps;
};

/* The NAL units of one access unit, each with its start code. */
std::vector<std::string> NalsOf(const std::string &au)
{
    std::vector<std::string> out;
    for (const swtest::Nal &nal : swtest::SplitAnnexB(au)) {
        out.push_back(std::string("\0\0\0\1", 4) + std::string(reinterpret_cast<const char *>(nal.data), nal.size));
    }
    return out;
}

u32 TypeOf(const std::string &nal) { return static_cast<u8>(nal[4]) & 0x1Fu; }

/* The unit without its NAL units of one type. */
std::string Without(const std::string &au, u32 type)
{
    std::string out;
    for (const std::string &nal : NalsOf(au)) {
        if (TypeOf(nal) != type) {
            out += nal;
        }
    }
    return out;
}

/* The unit with the clip's SPS and PPS in front when it has none. */
std::string WithParamSets(const GateClip &clip, const std::string &au)
{
    return TypeOf(au) == 7 ? au : clip.sps + clip.pps + au;
}

GateClip MakeGateClip(const TempDir &dir)
{
    GateClip clip;
    const std::string file = codectest::MakeX264Clip(dir, "gates", 320, 240, 12,
                                                     { "--keyint", "6", "--min-keyint", "6", "--no-scenecut" });
    clip.units = codectest::ClipUnits(file, false);
    for (const std::string &nal : NalsOf(clip.units.at(0))) {
        if (TypeOf(nal) == 7) {
            clip.sps = nal;
        } else if (TypeOf(nal) == 8) {
            clip.pps = nal;
        }
    }
    return clip;
}

/* One frame of a gate row: a unit of the clip (or a changed one), its
 * frame counter and time stamp. */
struct Step {
    int unit;          /* index into the clip; -1 for the key frame without PPS */
    u32 frameNo;
    u32 timeStamp = 0; /* 0: 3000 x frameNo */
};

struct Gate {
    const char *name;
    std::vector<Step> steps;
    u32 decodes;
    u32 lostPk;
    u32 discard;
    u32 decErr;
    u32 requests;
    u32 stmType = 0;
    u32 outputMode = 2;     /* 2 display, 1 freeze */
    u32 preFrmNo = 0;       /* the frame counter before the first step */
    u32 fecFailed = 0;      /* a time stamp the FEC receive path listed */
};

u32 DecodeCalls(const std::string &calls, u32 decNo)
{
    const std::string want = "decStream(" + std::to_string(decNo) + ");";
    u32 n = 0;
    for (size_t pos = calls.find(want); pos != std::string::npos; pos = calls.find(want, pos + 1)) {
        n++;
    }
    return n;
}

TEST(CodecDecPacket, GatesOneTable)
{
    NUVI_ASSERT_PEER("x264");
    NUVI_ASSERT_PEER("ffmpeg");
    ExpectChildPasses([] {
        TempDir dir;
        const GateClip clip = MakeGateClip(dir);
        ASSERT_EQ(12u, clip.units.size());
        ASSERT_FALSE(clip.sps.empty());
        ASSERT_FALSE(clip.pps.empty());
        const std::vector<Gate> gates = {
            { "in order", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, 3, 0, 0, 0, 0 },
            { "counter 5 after 3", { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 5 } }, 4, 1, 0, 0, 1 },
            { "counter 1 after 900 restarts", { { 0, 900 }, { 1, 1 }, { 2, 2 } }, 3, 0, 0, 0, 0, 0, 2, 899 },
            { "P frames first", { { 1, 1 }, { 2, 2 }, { 6, 3 }, { 7, 4 } }, 2, 0, 0, 0, 1 },
            { "key frame without PPS", { { -1, 1 }, { 1, 2 }, { 2, 3 }, { 6, 4 }, { 7, 5 } }, 2, 0, 3, 0, 1 },
            { "frame_num gap, type 2, freeze", { { 0, 1 }, { 1, 2 }, { 3, 3 }, { 4, 4 }, { 6, 5 }, { 7, 6 } }, 4, 0, 0,
              1, 1, 2, 1 },
            { "frame_num gap, type 2, display", { { 0, 1 }, { 1, 2 }, { 3, 3 }, { 4, 4 }, { 6, 5 } }, 5, 0, 0, 2, 1, 2 },
            { "frame_num gap, type 0", { { 0, 1 }, { 1, 2 }, { 3, 3 }, { 4, 4 } }, 4, 0, 0, 0, 0, 0, 1 },
            { "FEC-failed stamp dropped once", { { 0, 1 }, { 1, 2 }, { 2, 3, 777 }, { 2, 4, 777 }, { 3, 5 } }, 4, 0, 0,
              0, 1, 0, 2, 0, 777 },
        };
        JvqvCodecDecSetClock(Clock);
        Booted b(codectest::DecLibXml(kDecFixture), kTasks);
        (void)codectest::FixtureCalls(kDecFixture);
        u32 decNo = 0;
        for (const Gate &g : gates) {
            SCOPED_TRACE(g.name);
            decNo++;
            g_now += 1000;  // the previous row's request spacing is over
            tagJVQV_STMPROC_DEC_CONFIG_S c = codectest::DecConfig(decNo, JVQV_CODEC_DEC_PROTO_H264, 0);
            c.udwStmType = g.stmType;
            c.udwOutputMode = g.outputMode;
            Create(b, c);
            ASSERT_EQ(g.outputMode == 1, JvqvCodecDecIsFreezeOutput(&Rec(decNo)->stProcCfgInfo));
            JVQV_CODEC_DEC_STAT_S &st = Rec(decNo)->stStat;
            Poke(st.ulPreFrmNo, g.preFrmNo);
            if (g.fecFailed != 0) {
                __atomic_store_n(&g_ulJvqvEcDecErr[decNo][1], g.fecFailed, __ATOMIC_RELAXED);
            }
            const size_t requestsBefore = Of("VSPR", VID_SUB_DEC_REQ_IFRAME).size();
            for (const Step &s : g.steps) {
                const std::string au = s.unit < 0 ? Without(clip.units[0], 8) : clip.units[s.unit];
                codectest::DecFrameHead head;
                head.decNo = decNo;
                head.frameNo = s.frameNo;
                head.timeStamp = s.timeStamp != 0 ? s.timeStamp : 3000 * s.frameNo;
                ASSERT_EQ(0u, SendDecFrame(codectest::WrapDecFrame(head, s.unit == 6 ? WithParamSets(clip, au) : au,
                                                                   false)));
            }
            ASSERT_TRUE(b.SyncCodec());
            // VDECSTM has handled the frames once every buffer is back.
            ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_DEC_PKT_BUF_TYPE));
            ASSERT_TRUE(b.SyncCodec());
            EXPECT_EQ(g.decodes, DecodeCalls(codectest::FixtureCalls(kDecFixture), decNo));
            EXPECT_EQ(g.lostPk, Peek(st.ulLostPkNum));
            EXPECT_EQ(g.discard, Peek(st.ulDiscardNum));
            EXPECT_EQ(g.decErr, Peek(st.ulDecErrNum));
            // The requests reach the recording VSPR on its own task.
            (void)WaitCount("VSPR", VID_SUB_DEC_REQ_IFRAME, requestsBefore + g.requests);
            EXPECT_EQ(g.requests, Of("VSPR", VID_SUB_DEC_REQ_IFRAME).size() - requestsBefore);
            if (g.fecFailed != 0) {
                EXPECT_EQ(JVQV_CODEC_EC_ERR_USED, __atomic_load_n(&g_ulJvqvEcDecErr[decNo][1], __ATOMIC_RELAXED));
            }
            Delete(b, decNo);
        }
        JvqvCodecDecSetClock(nullptr);
    });
}

/* Messages the path refuses before any decoder sees them, and frames too
 * short for a start code and NAL header. */
TEST(CodecDecPacket, RefusedMessagesAndShortFrames)
{
    ExpectChildPasses([] {
        JvqvCodecDecSetClock(Clock);
        Booted b(codectest::DecLibXml(kDecFixture), kTasks);
        Create(b, codectest::DecConfig(2, JVQV_CODEC_DEC_PROTO_H264, 0));
        Create(b, codectest::DecConfig(3, 3, 4));
        (void)codectest::FixtureCalls(kDecFixture);
        codectest::DecFrameHead head;
        head.decNo = 2;
        const std::string onlyHead = codectest::WrapDecFrame(head, "", false);
        ASSERT_EQ(JVQV_CODEC_DEC_PKT_HEAD_LEN, onlyHead.size());
        head.decNo = 40;
        const std::string unknown = codectest::WrapDecFrame(head, std::string("\0\0\0\1\x67\x42", 6), false);
        const struct {
            u32 decNo;
            std::string frame;
        } shortFrames[] = {
            { 2, std::string("\0\0\0\1", 4) },      // H.264: no NAL header
            { 3, std::string("\0\0\0\1\x40", 5) },  // H.265: half a NAL header
        };
        ASSERT_EQ(0u, SendDecFrame(onlyHead));
        ASSERT_EQ(0u, SendDecFrame(unknown));
        for (const auto &s : shortFrames) {
            head.decNo = s.decNo;
            ASSERT_EQ(0u, SendDecFrame(codectest::WrapDecFrame(head, s.frame, false)));
        }
        ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_DEC_PKT_BUF_TYPE));
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ("", codectest::FixtureCalls(kDecFixture));
        for (u32 decNo : { 2u, 3u }) {
            EXPECT_EQ(1u, Peek(Rec(decNo)->stStat.ulDiscardNum)) << decNo;
        }
        // A frame while the decoder is being deleted is dropped before the semaphore.
        Poke(Rec(2)->bIsDeleting, 1u);
        head.decNo = 2;
        ASSERT_EQ(0u, SendDecFrame(codectest::WrapDecFrame(head, std::string("\0\0\0\1\x41\x9a", 6), false)));
        ASSERT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_DEC_PKT_BUF_TYPE));
        EXPECT_EQ(1u, Peek(Rec(2)->stStat.ulDiscardNum));
        Poke(Rec(2)->bIsDeleting, 0u);
        JvqvCodecDecSetClock(nullptr);
    });
}

}  // namespace
