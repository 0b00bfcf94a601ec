// Encoder reports through VCTL (stored for the statistics query, short ones
// dropped; a buffer not given back shows as a leak under the sanitizer build), overload and resource notices, the start
// flag and auxiliary-delay flag to stream processing, the stop-local-loop notice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"

namespace {

using mctest::Engine;
using mctest::Got;
using mctest::Of;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kPort = 3;
constexpr u32 kStm = 99;

// A report buffer from the engine's message pool, words as given.
u8 *Report(u32 len, const std::vector<std::pair<u32, u32>> &words)
{
    // The caller posts the returned buffer, and the engine has to give it back to the pool. Even
    // the reports it drops must be given back.
    auto *b = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, len));
    EXPECT_NE(nullptr, b);
    std::memset(b, 0, len);
    for (const auto &w : words) {
        // A word that would end past len is skipped silently, so one word list serves full and
        // short reports. With len 100, word 28 would end at byte 116 and is left out, while word
        // 11 ends at 48 and is written.
        if ((w.first + 1) * 4 <= len) {
            std::memcpy(b + w.first * 4, &w.second, 4);
        }
    }
    return b;
}


// Returns void because ASSERT_NE needs it. A null record ends only this helper, not the calling
// test. The 2000000 set here is the bit rate the statistics test expects to find again.
void ReadyPortWithStream(u32 port, u32 stm)
{
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(port);
    ASSERT_NE(nullptr, p);
    p->ulStreamNo = stm;
    p->udwEncCpuId = JVQV_GetLocalCpuId();
    p->ulHighestBitRate = 4000000;
    p->ulLowestBitRate = 64000;
    p->ulBitRate = 2000000;
    JVQV_Enc_SetReady(port, 1);
}

// Uses EXPECT because the function returns a value. The record starts zeroed, so a failed query
// compares as zeros and not as leftover data.
JVQ_V_ENC_STATISTICS Stat(u32 stm)
{
    JVQ_V_ENC_STATISTICS s{};
    EXPECT_EQ(0u, JVQ_V_Encoder_GetStatistics(&stm, &s));
    return s;
}

TEST(McEncReportTest, StateReportsAreStoredAndShortOnesDropped)
{
    ExpectChildPasses([] {
        Engine engine;
        ReadyPortWithStream(kPort, kStm);
        struct Case {
            u16 id;
            u32 len;
            u32 port, width, height, fr;
            bool stored;
            u32 wantWidth, wantHeight, wantFr;
        };
        // The rows run in order on one engine and build on each other. A dropped report repeats
        // the sizes of the last stored one, so reordering rows changes what they must expect. In
        // the first row height 544 is stored as 540 and rate 300 is held to 255.
        const Case cases[] = {
            { 0x2015, 128, kPort, 960, 544, 300, true, 960, 540, 255 },
            { 0x2015, 128, kPort, 1280, 368, 30, true, 1280, 360, 30 },
            { 0x2015, 100, kPort, 640, 480, 25, false, 1280, 360, 30 },   // short: unread
            { 0x2015, 128, 12, 640, 480, 25, false, 1280, 360, 30 },      // no such port
            { 0x201a, 64, kPort, 1280, 368, 0, true, 1280, 368, 30 },     // zir: no height fix
            { 0x201a, 60, kPort, 320, 180, 0, false, 1280, 368, 30 },     // short
        };
        for (const Case &c : cases) {
            const bool zir = c.id == 0x201a;
            // The two reports place their words differently: width and height are words 1 and 2
            // here, but 9 and 10 in the other. The zir one is not given c.fr, and the expected
            // rate stays 30.
            u8 *b = zir ? Report(c.len, { { 0, c.port }, { 1, c.width }, { 2, c.height }, { 5, 77 }, { 14, 9 } })
                        : Report(c.len, { { 0, c.port }, { 7, c.fr }, { 8, 1500000 }, { 9, c.width },
                                          { 10, c.height }, { 11, 400 }, { 28, 6 }, { 30, 2 } });
            ASSERT_EQ(0u, engine.Post(c.id, reinterpret_cast<uintptr_t>(b), c.len));
            // The report must be handled before the query. Otherwise a dropped row would pass
            // simply because nothing had been read yet.
            engine.Drain();
            const JVQ_V_ENC_STATISTICS s = Stat(kStm);
            EXPECT_EQ(c.wantWidth, s.RealWidth) << c.id << " " << c.len;
            EXPECT_EQ(c.wantHeight, s.RealHeight) << c.id << " " << c.len;
            EXPECT_EQ(c.wantFr, s.RealFR) << c.id << " " << c.len;
        }
        const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(kStm);
        EXPECT_EQ(9u, e->stQuality.KeyRedRate);            // the zir report's rate
        EXPECT_EQ(77u, e->stQuality.EncFrmCnts);
        // The state reports carried 1500000 in word 8, so this value shows that the rate is not
        // taken from them.
        EXPECT_EQ(2000000u, e->stQuality.EncCurBitRate);   // the port's bit rate
        // Applied rates from the SEC control land in the port record.
        u8 *p = Report(16, { { 0, kPort }, { 2, 15 }, { 3, 512000 } });
        // Sixteen bytes hold exactly words 0 to 3, the last being the bit rate.
        ASSERT_EQ(0u, engine.Post(0x2014, reinterpret_cast<uintptr_t>(p), 16));
        engine.Drain();
        EXPECT_EQ(15u, JVQV_Enc_GetPortInfoPtr(kPort)->EncFrameRate);
        EXPECT_EQ(512000u, JVQV_Enc_GetPortInfoPtr(kPort)->ulCurBitRate);
        engine.Stop();
    });
}

TEST(McEncReportTest, OverloadAndResourceNoticesReachTheClient)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(engine.Init().ok);
        // Port 3 is given no stream by this test, so the 99 expected below comes from the engine's
        // own state.
        for (u32 port : { 3u, 12u }) {
            u8 *b = Report(8, { { 0, port }, { 1, 1 } });
            ASSERT_EQ(0u, engine.Post(0x2011, reinterpret_cast<uintptr_t>(b), 8));
            engine.Drain();
        }
        // This notice carries its value in the parameter itself, with no buffer. It is posted
        // last, so waiting for it also gives a stray status for port 12 time to arrive before the
        // exact count.
        ASSERT_EQ(0u, engine.Post(0x2010, 1200));
        engine.Drain();
        ASSERT_TRUE(engine.client->WaitCount(1, 1));
        ASSERT_TRUE(engine.client->WaitCount(2, 1));
        const std::vector<Got> status = Of(*engine.client, 2);
        ASSERT_EQ(1u, status.size());  // port 12 sends nothing
        // Must be an ASSERT, since the copy below reads eight bytes.
        ASSERT_EQ(8u, status[0].data.size());
        u32 rec[2];
        std::memcpy(rec, status[0].data.data(), sizeof(rec));
        EXPECT_EQ(99u, rec[0]);
        EXPECT_EQ(1u, rec[1]);
        const std::vector<Got> rsrc = Of(*engine.client, 1);
        ASSERT_EQ(1u, rsrc.size());
        EXPECT_EQ(1200u, rsrc[0].head.ulParam1);
        EXPECT_TRUE(rsrc[0].data.empty());
        // The stop-local-loop notice has an id of its own and no data.
        EXPECT_EQ(0u, JVQV_McDealStoplocLoopInConf());
        // The wait also guards the [0] index on the next line.
        ASSERT_TRUE(engine.client->WaitCount(VIDEO_NOTIFY_STOP_LOCAL_LOOP_IN_CONF, 1));
        EXPECT_TRUE(Of(*engine.client, VIDEO_NOTIFY_STOP_LOCAL_LOOP_IN_CONF)[0].data.empty());
        engine.Stop();
    });
}

TEST(McEncReportTest, StartFlagAndAuxDelayGoToStreamProcessing)
{
    ExpectChildPasses([] {
        Engine engine;
        // Receives what the engine sends to the task of this name, so it has to exist before the
        // first post.
        TestTask vspc("VSPC");
        ReadyPortWithStream(4, 100);
        JVQV_Stm_SetEnableIcon(100, 1);
        JVQV_StmEnc_GetStmCfgInfoPtr(100)->ulEncPortNo = 4;
        JVQV_Stm_SetEnableIcon(101, 1);
        JVQV_StmEnc_GetStmCfgInfoPtr(101)->ulEncPortNo = 12;  // no encoder yet
        // The last argument is the stream and the first parameter the flag. Of the three streams
        // only 100 has a ready encoder port; 101 points at port 12 and 108 was never enabled.
        ASSERT_EQ(0u, engine.Post(0x202e, 1, 0, 100));
        ASSERT_EQ(0u, engine.Post(0x202e, 1, 0, 101));
        ASSERT_EQ(0u, engine.Post(0x202e, 1, 0, 108));
        engine.Drain();
        ASSERT_TRUE(vspc.WaitCount(0x601c, 1));
        std::vector<Got> start = Of(vspc, 0x601c);
        ASSERT_EQ(1u, start.size());
        // The message names the encoder port, 4, and not stream 100.
        EXPECT_EQ(4u, start[0].head.usSubMsgID);
        EXPECT_EQ(1u, static_cast<u32>(start[0].head.ulParam1));
        JVQV_S_MESSAGE m{};
        m.usSubMsgID = 101;
        // A direct call shows the refusal that posting hides: the same request for stream 101 was
        // accepted by Post with 0.
        EXPECT_EQ(1u, JvqvMcSetEncStartFlag(&m));
        EXPECT_EQ(0x70000841u, JvqvMcSetEncStartFlag(nullptr));
        // The delay flag: sent on a change only.
        EXPECT_EQ(0u, JVQV_GetIsAuxDelay());
        ASSERT_EQ(0u, engine.Post(0x2030, 0, 0, 1));
        // Repeats the value just set. If it were forwarded, the final count would be three and not
        // two.
        ASSERT_EQ(0u, engine.Post(0x2030, 0, 0, 1));
        engine.Drain();
        ASSERT_TRUE(vspc.WaitCount(0x6012, 1));
        ASSERT_EQ(0u, engine.Post(0x2030, 0, 0, 0));
        engine.Drain();
        ASSERT_TRUE(vspc.WaitCount(0x6012, 2));
        const std::vector<Got> delay = Of(vspc, 0x6012);
        ASSERT_EQ(2u, delay.size());
        EXPECT_EQ(1u, delay[0].head.usSubMsgID);
        EXPECT_EQ(0u, delay[1].head.usSubMsgID);
        EXPECT_EQ(0u, JVQV_GetIsAuxDelay());
        engine.Stop();
    });
}

}  // namespace
