// The send side's rates through VCTL: target bit rate with reduction and
// floor, the zir-auxiliary bit rate, the remote loss rate, the encoder frame
// rate and the frame-rate adapt mode, as a recording VSPC receives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_codec_format.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_mc_test_support.h"
#include "mc_internal.h"

namespace {

using mctest::Engine;
using mctest::Got;
using mctest::Of;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;

// Streams 95 and 108 are refused as out of range in the tests below, so 97 is a number inside the
// send range.
constexpr u32 kStm = 97;
// Rig writes this port into the stream's configuration itself, so a 3 in word 0 of a command shows
// that the port was looked up there.
constexpr u32 kPort = 3;

// The 27 words of a VSPC command; the buffer goes back to its pool.
std::vector<u32> Words(const Got &g)
{
    // Starts as 27 zero words (27 x 4 = 108 bytes), so a null buffer makes the caller's
    // comparisons fail instead of crashing. Pass each message once only: a second call would read
    // and return a buffer that the pool already has back.
    std::vector<u32> w(27);
    void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(g.head.ulParam1));
    EXPECT_EQ(108u, static_cast<u32>(g.head.ulParam2));
    if (buf != nullptr) {
        std::memcpy(w.data(), buf, 108);
        (void)JVQV_ReturnBuffer(buf, 108, JVQV_BUFFER_MSG);
    }
    return w;
}

// Send stream kStm on encoder port kPort, both on the local CPU: `type` 0 main, 1 auxiliary.
struct Rig {
    // Declared before vspc, so vspc is destroyed first; the destructor therefore has to stop the
    // engine in its body, while the VSPC task still exists.
    Engine engine;
    TestTask vspc{ "VSPC" };
    VIDEO_S_STM_ENC_INFO *stm = nullptr;
    VIDEO_S_STM_ENC_CFG *cfg = nullptr;
    VIDEO_S_ENC_PORT_INFO *port = nullptr;

    // With withPort false the stream stays enabled but has no encoder port, which is the state
    // before an encoder was created.
    explicit Rig(u32 type = 0, bool withPort = true)
    {
        EXPECT_EQ(0u, engine.Init().result);
        JVQV_Stm_SetEnableIcon(kStm, 1);
        stm = JVQV_StmEnc_GetStmInfoPtr(kStm);
        cfg = JVQV_StmEnc_GetStmCfgInfoPtr(kStm);
        port = JVQV_Enc_GetPortInfoPtr(kPort);
        stm->udwStreamType = type;
        // The CPU is kept in the stream record and again in the port record. The bit-rate refusals
        // spoil the port's copy and the frame-rate refusal spoils the stream's, so both must start
        // out valid.
        stm->udwEncCpuId = JVQV_GetLocalCpuId();
        cfg->ulEncPortNo = withPort ? kPort : JVQV_ENC_PORT_BUTT;
        port->bReady = withPort ? 1 : 0;
        port->ulStreamType = type;
        port->udwEncCpuId = JVQV_GetLocalCpuId();
    }
    ~Rig() { engine.Stop(); }

    // Posts the message and waits for VCTL to take it.
    void Post(u16 id, u64 p1, u32 p2, u16 sub)
    {
        // What `sub` carries depends on the message: the send stream for most of them, the port
        // for the zir-auxiliary bit rate, the mode itself for the adapt mode.
        EXPECT_EQ(0u, engine.Post(id, p1, p2, sub));
        engine.Drain();
    }
};

TEST(McEncRateTest, ReductionRule)
{
    // The reduction applies up to 80 % and a larger one is ignored, so 1000 at 81 stays 1000. The
    // result is rounded down: 333 at 10 % is 299.7 and gives 299.
    const struct {
        u32 br, reduce, want;
    } cases[] = { { 1000, 0, 1000 }, { 1000, 80, 200 }, { 1000, 81, 1000 }, { 333, 10, 299 }, { 100, 80, 20 } };
    for (const auto &c : cases) {
        EXPECT_EQ(c.want, JVQV_GetEncBRByReduceRate(c.br, c.reduce)) << c.br << " at " << c.reduce << " %";
    }
}

TEST(McEncRateTest, BitRateReducedFlooredAndSentInBitsPerSecond)
{
    // The engine and the stream records are shared by the whole process, so the body runs in a
    // child and leaves nothing behind for the next test.
    ExpectChildPasses([] {
        const struct {
            const char *name;
            // Rates go in as kbit/s and come out as bit/s. A main stream is raised to 30 kbit/s
            // after the reduction: 100 at 80 % gives 20, sent as 30000. The auxiliary stream sends
            // its 20 kbit/s unchanged.
            u32 type, kbps, reduce, wantBps;
        } cases[] = {
            { "main at 80 % under the floor", 0, 100, 80, 30000 },
            { "auxiliary at 10 %", 1, 333, 10, 299000 },
            { "main 20 kbit/s", 0, 20, 0, 30000 },
            { "auxiliary 20 kbit/s has no floor", 1, 20, 0, 20000 },
            { "zir auxiliary 2000", 2, 2000, 0, 2000000 },
        };
        Rig rig;
        size_t sent = 0;
        for (const auto &c : cases) {
            rig.stm->udwStreamType = c.type;
            rig.port->ulStreamType = c.type;
            rig.stm->udwReduceRate = c.reduce;
            rig.Post(VIDEO_SET_ENC_BITRATE, c.kbps, 0, kStm);
            // The count is cumulative over the cases, so waiting for the next number makes back()
            // this case's command and not the previous one's.
            ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, ++sent)) << c.name;
            const std::vector<u32> w = Words(Of(rig.vspc, MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE).back());
            EXPECT_EQ(kPort, w[0]) << c.name;
            EXPECT_EQ(c.wantBps, w[3]) << c.name;
            EXPECT_EQ(c.kbps, rig.stm->udwBR) << c.name;
            // The stream record keeps the reduced rate without the floor, and only the port and
            // the command carry the raised one. In the first case udwBR is 100, udwEncBR is 20 and
            // ulBitRate is 30000.
            EXPECT_EQ(JVQV_GetEncBRByReduceRate(c.kbps, c.reduce), rig.stm->udwEncBR) << c.name;
            EXPECT_EQ(c.wantBps, rig.port->ulBitRate) << c.name;
        }
    });
}

TEST(McEncRateTest, BitRateRefusalsChangeNothing)
{
    ExpectChildPasses([] {
        Rig rig;
        // Marker values that a request for 500 kbit/s could not produce, so any write made before
        // a refusal shows up.
        rig.stm->udwBR = 1;
        rig.port->ulBitRate = 7;
        // The handler is called directly here because its return code cannot be seen through a
        // posted message.
        EXPECT_EQ(0x70000721u, JVQV_McDealSetEncBitRate(nullptr));
        JVQV_S_MESSAGE m{};
        m.usMsgID = VIDEO_SET_ENC_BITRATE;
        m.ulParam1 = 500;
        const struct {
            const char *name;
            u16 stm;
            u32 enabled, cpu, want;
        } cases[] = {
            { "stream 95", 95, 1, 0, 0x70000722 },
            { "stream 108", 108, 1, 0, 0x70000722 },
            { "not enabled", kStm, 0, 0, 0x70000723 },
            { "no CPU", kStm, 1, 0xFFFFFFFF, 0x70000727 },
        };
        for (const auto &c : cases) {
            JVQV_Stm_SetEnableIcon(kStm, c.enabled);
            // A 0 in the cpu column stands for the local CPU; any other value is written to the
            // port as it is.
            rig.port->udwEncCpuId = c.cpu == 0 ? JVQV_GetLocalCpuId() : c.cpu;
            m.usSubMsgID = c.stm;
            EXPECT_EQ(c.want, JVQV_McDealSetEncBitRate(&m)) << c.name;
            EXPECT_EQ(1u, rig.stm->udwBR) << c.name;
            EXPECT_EQ(7u, rig.port->ulBitRate) << c.name;
        }
        EXPECT_EQ(0u, rig.vspc.Count(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE));
    });
}

TEST(McEncRateTest, BitRateBeforeTheEncoderIsOnlyKept)
{
    ExpectChildPasses([] {
        Rig rig(0, false);
        rig.stm->udwReduceRate = 10;
        rig.Post(VIDEO_SET_ENC_BITRATE, 2000, 0, kStm);
        EXPECT_EQ(2000u, rig.stm->udwBR);
        // 2000 less 10 % is 1800. The reduced rate is worked out and stored even though there is
        // no port to send it to.
        EXPECT_EQ(1800u, rig.stm->udwEncBR);
        EXPECT_EQ(0u, rig.vspc.Count(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE));
    });
}

TEST(McEncRateTest, ZirAuxBitRateReachesTheClientAsFourBytes)
{
    ExpectChildPasses([] {
        Rig rig(2);
        // The rate travels in the second parameter, already in bit/s, and the last argument names
        // the encoder port, not the stream.
        rig.Post(VID_SUB_SEC_SET_BR_TO_AIRAUX, 25, 1536000, kPort);
        EXPECT_EQ(1536000u, rig.port->ulCurBitRate);
        // The notification reaches the client's task on its own time, so draining VCTL is not
        // enough and the client's messages are polled.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            for (const Got &g : rig.engine.client->All()) {
                if (g.head.usMsgID == VIDEO_NOTIFY_ZIR_AUX_BITRATE) {
                    return true;
                }
            }
            return false;
        }));
        for (const Got &g : rig.engine.client->All()) {
            if (g.head.usMsgID == VIDEO_NOTIFY_ZIR_AUX_BITRATE) {
                ASSERT_EQ(4u, g.data.size());
                u32 kbps = 0;
                std::memcpy(&kbps, g.data.data(), 4);
                // The port keeps bit/s but the client is told kbit/s: 1536000 / 1000 = 1536.
                EXPECT_EQ(1536u, kbps);
            }
        }
        // A port number out of range is answered with a plain 1, not with one of the 0x7000....
        // codes the other handlers return.
        EXPECT_EQ(1u, JVQV_McDealSecSetZirAuxEncBitRate(JVQV_ENC_PORT_BUTT, 1000));
    });
}

TEST(McEncRateTest, LossRateStoredAndForwardedWhenTheEncoderIsReady)
{
    ExpectChildPasses([] {
        Rig rig;
        rig.Post(VIDEO_REM_LOSTRATE, 250, 4, kStm);
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_REMOTE_LOST_RATE, 1));
        const std::vector<u32> w = Words(Of(rig.vspc, MSG_APP_STMPROC_REMOTE_LOST_RATE)[0]);
        EXPECT_EQ(kPort, w[0]);
        EXPECT_EQ(250u, w[10]);
        EXPECT_EQ(4u, w[11]);
        EXPECT_EQ(250u, rig.port->LostRate);
        EXPECT_EQ(250u, rig.stm->udwLatestLostRate);
        float pct = 0;
        // The slot holds the bit pattern of a float, so it is copied out bytewise instead of being
        // converted. The loss rate counts hundredths of a percent: 250 is 2.5 %.
        std::memcpy(&pct, &rig.stm->statistics[11], sizeof(pct));
        EXPECT_FLOAT_EQ(2.5f, pct);

        // Not ready: kept in the stream record, not forwarded.
        rig.port->bReady = 0;
        rig.Post(VIDEO_REM_LOSTRATE, 900, 1, kStm);
        EXPECT_EQ(900u, rig.stm->udwLatestLostRate);
        // The port's copy changes only along with a forwarded command, so it still shows 250 while
        // the stream record has moved on to 900.
        EXPECT_EQ(250u, rig.port->LostRate);
        EXPECT_EQ(1u, rig.vspc.Count(MSG_APP_STMPROC_REMOTE_LOST_RATE));
    });
}

// Stream kStm with a channel (format, rate), its port encoding `encFmt` from a capture at viFr.
void Channel(Rig &rig, u32 chnFmt, u32 chnFr, u32 encFmt, u32 viFr)
{
    rig.stm->udwFormat = chnFmt;
    rig.stm->udwFR = chnFr;
    rig.port->ulFormat = encFmt;
    rig.port->ViFrameRate = viFr;
    // No target rate and SecEnable off are the neutral start; a test that wants either one sets it
    // after this call.
    rig.port->tarVideo.ulFrameRate = 0;
    rig.port->SecEnable = 0;
}

TEST(McEncRateTest, FrameRateDecided)
{
    ExpectChildPasses([] {
        const u32 f1080 = JVQV_CodecGetFormatByWH(1920, 1080);
        const u32 f720 = JVQV_CodecGetFormatByWH(1280, 720);
        const u32 f360 = JVQV_CodecGetFormatByWH(640, 360);
        const struct {
            const char *name;
            // `isCfg` 1 is a configured rate, where 255 or anything above 60 means automatic; 0 is
            // a request for the channel's own rate. The capture rate limits the outcome: 30 wanted
            // from a capture at 50 gives 25, and from one at 24 gives 24. The 1080p30 channel
            // encoded at 720p goes up to 60 only if the capture delivers 60.
            u32 type, proto, chnFmt, chnFr, encFmt, viFr, target, request, isCfg, want;
        } cases[] = {
            { "main, same format, configured 15", 0, 2, f720, 30, f720, 30, 0, 15, 1, 15 },
            { "main, configured 61 is automatic", 0, 2, f720, 30, f720, 60, 0, 61, 1, 30 },
            { "1080p30 channel at 720p, capture 60: exception row", 0, 2, f1080, 30, f720, 60, 0, 255, 1, 60 },
            { "1080p30 channel at 720p, capture 30", 0, 2, f1080, 30, f720, 30, 0, 255, 1, 30 },
            { "720p30 channel at 360p: back to the channel's", 0, 2, f720, 30, f360, 60, 0, 255, 1, 30 },
            { "H.263 4CIF", 0, 1, 20, 30, 20, 30, 0, 255, 1, 25 },
            { "capture 50, rate 30", 0, 2, f720, 30, f720, 50, 0, 255, 1, 25 },
            { "target 15 caps", 0, 2, f720, 30, f720, 60, 15, 255, 1, 15 },
            { "channel rate request", 0, 2, f720, 24, f720, 60, 0, 24, 0, 24 },
            { "auxiliary 30 at capture 60", 1, 2, f720, 30, f720, 60, 0, 255, 1, 30 },
            { "auxiliary 30 at capture 50", 1, 2, f720, 30, f720, 50, 0, 255, 1, 25 },
            { "auxiliary 30 at capture 24", 1, 2, f720, 30, f720, 24, 0, 255, 1, 24 },
        };
        Rig rig;
        size_t sent = 0;
        for (const auto &c : cases) {
            Channel(rig, c.chnFmt, c.chnFr, c.encFmt, c.viFr);
            rig.stm->udwStreamType = c.type;
            rig.stm->udwProto = c.proto;
            rig.port->tarVideo.ulFrameRate = c.target;
            // The previous case left its decided rate in the port, for example 15 after the first
            // one, so the port's and the user's configured rates are reset before each request.
            rig.port->CfgFrameRate = 30;
            rig.cfg->ulUICfgFrameRate = 255;
            rig.Post(VIDEO_SET_IMAGE_QUALITY, c.request, c.isCfg, kStm);
            ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, ++sent)) << c.name;
            const std::vector<u32> w = Words(Of(rig.vspc, MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE).back());
            EXPECT_EQ(kPort, w[0]) << c.name;
            EXPECT_EQ(c.want, w[2]) << c.name;
            EXPECT_EQ(c.want, rig.port->CfgFrameRate) << c.name;
        }
        // With SecEnable 0 a frame-rate change sends no bit rate; the next test covers the other
        // setting.
        EXPECT_EQ(0u, rig.vspc.Count(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE));
    });
}

TEST(McEncRateTest, FrameRateWithSecOpenAlsoSendsTheBitRate)
{
    ExpectChildPasses([] {
        Rig rig;
        Channel(rig, JVQV_CodecGetFormatByWH(1920, 1080), 30, JVQV_CodecGetFormatByWH(1280, 720), 60);
        rig.port->SecEnable = 1;
        rig.port->ulBitRate = 2000000;
        rig.Post(VIDEO_SET_IMAGE_QUALITY, 255, 1, kStm);
        // The bit rate is sent last, so once it has arrived the frame-rate command is there too
        // and the whole list can be compared.
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, 1));
        std::vector<u16> order;
        for (const Got &g : rig.vspc.All()) {
            order.push_back(g.head.usMsgID);
        }
        ASSERT_EQ((std::vector<u16>{ MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE }),
                  order);
        EXPECT_EQ(60u, Words(Of(rig.vspc, MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE)[0])[2]);
        // The rate is the port's current one repeated unchanged; only the frame rate was decided
        // anew, to 60 as in the exception row above.
        EXPECT_EQ(2000000u, Words(Of(rig.vspc, MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE)[0])[3]);
    });
}

TEST(McEncRateTest, FrameRateRequestsRecordedWithoutAnEncoderOrRefused)
{
    ExpectChildPasses([] {
        Rig rig(0, false);
        EXPECT_EQ(0u, JVQV_McModifyFrameRate(kStm, 70, 1));
        // 70 is above the limit of 60 and is stored as 255, automatic, but still counts as
        // configured by the user.
        EXPECT_EQ(255u, rig.cfg->ulUICfgFrameRate);
        EXPECT_EQ(1u, rig.cfg->ulUICfgFRFlag);
        EXPECT_EQ(0u, JVQV_McModifyFrameRate(kStm, 25, 0));
        // A request with the flag 0 goes into the stream's channel rate instead and clears the
        // user's flag.
        EXPECT_EQ(25u, rig.stm->udwFR);
        EXPECT_EQ(0u, rig.cfg->ulUICfgFRFlag);
        EXPECT_EQ(0x70000741u, JVQV_McModifyFrameRate(kStm, 0, 1));
        EXPECT_EQ(0x70000742u, JVQV_McModifyFrameRate(108, 25, 1));
        JVQV_Stm_SetEnableIcon(kStm, 0);
        EXPECT_EQ(0x70000743u, JVQV_McModifyFrameRate(kStm, 25, 1));
        JVQV_Stm_SetEnableIcon(kStm, 1);
        // Ready but without a CPU: the port keeps the decided rate, nothing is sent.
        rig.cfg->ulEncPortNo = kPort;
        rig.port->bReady = 1;
        Channel(rig, JVQV_CodecGetFormatByWH(1280, 720), 30, JVQV_CodecGetFormatByWH(1280, 720), 30);
        rig.stm->udwEncCpuId = 0xFFFFFFFF;
        // The rate is stored in the port before the CPU is checked, so this error still leaves the
        // port at 20 while the encoder was told nothing.
        EXPECT_EQ(0x7000074Bu, JVQV_McModifyFrameRate(kStm, 20, 1));
        EXPECT_EQ(20u, rig.port->CfgFrameRate);
        EXPECT_EQ(0u, rig.vspc.Count(MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE));
    });
}

TEST(McEncRateTest, AdaptModeReachesEveryVspcAndTwoIsRefused)
{
    ExpectChildPasses([] {
        Rig rig;
        rig.Post(VIDEO_SET_FR_ADAPT_MODE, 0, 0, 1);
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_SET_FR_ADAPT_MODE, 1));
        // The mode is carried in the sub message number and not in a buffer, so there is nothing
        // to hand back to the pool.
        EXPECT_EQ(1u, Of(rig.vspc, MSG_APP_STMPROC_SET_FR_ADAPT_MODE)[0].head.usSubMsgID);
        EXPECT_EQ(1u, JVQV_GetFrAdaptMode());
        rig.Post(VIDEO_SET_FR_ADAPT_MODE, 0, 0, 2);
        EXPECT_EQ(1u, JVQV_GetFrAdaptMode());
        rig.Post(VIDEO_SET_FR_ADAPT_MODE, 0, 0, 0);
        ASSERT_TRUE(rig.vspc.WaitCount(MSG_APP_STMPROC_SET_FR_ADAPT_MODE, 2));
        // Exactly two commands for three requests: the refused mode 2 was not passed on, and the
        // second command is the one for mode 0.
        EXPECT_EQ(2u, rig.vspc.Count(MSG_APP_STMPROC_SET_FR_ADAPT_MODE));
        EXPECT_EQ(0u, Of(rig.vspc, MSG_APP_STMPROC_SET_FR_ADAPT_MODE)[1].head.usSubMsgID);
    });
}

}  // namespace
