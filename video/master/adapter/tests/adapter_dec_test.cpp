// The decoder side of the adapter with the engine booted: main control's
// decoder functions send their requests to a recording VSPC, the interface
// and the operations post to a recording VCTL, and the tests read both word
// by word. Each test runs in a child of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "adapter_booted.h"
#include "jvqv_codec_format.h"
#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_stmproc.h"
#include "nuvi_testing_services.h"

namespace {

using adtest::Booted;
using adtest::Got;
using adtest::Of;
using adtest::WaitCount;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kClientH264 = 1;
// The fixture's one chip is CPU 1; CPU 0 is another chip that no message reaches.
constexpr u32 kLocalCpu = 1;
constexpr u32 kUnreachableCpu = 0;

// Returns the 32-bit word at index i of a recorded payload. Index 15, for example, needs at least
// 64 bytes. A shorter payload fails the test and yields 0, so nothing is read past its end.
u32 Word(const Got &g, size_t i)
{
    u32 w = 0;
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. The length therefore has to be tested again before the copy.
    EXPECT_GE(g.payload.size(), (i + 1) * 4);
    if (g.payload.size() >= (i + 1) * 4) {
        std::memcpy(&w, g.payload.data() + i * 4, 4);
    }
    return w;
}

// Copies a create or update payload into the config structure. On a size mismatch the test fails,
// but only the shorter of the two lengths is copied and the rest stays zero, so the field checks
// that follow still read defined values.
tagJVQV_STMPROC_DEC_CONFIG_S CfgOf(const Got &g)
{
    tagJVQV_STMPROC_DEC_CONFIG_S c{};
    EXPECT_EQ(sizeof(c), g.payload.size());
    std::memcpy(&c, g.payload.data(), std::min(sizeof(c), g.payload.size()));
    return c;
}

// The engine booted with a recording VSPC and the conference semaphore main control would make.
class World {
public:
    // The member b is constructed before this body runs, so the engine is already booted when the
    // semaphore is made.
    World()
    {
        JVQV_InitMcSemaphore();  // main control is a fake: its semaphores as its start makes them
    }

    // A receive stream created, configured (H.264 at that size) and started on those CPUs: its number.
    u32 Stream(std::initializer_list<u32> cpus, u32 width = 1920, u32 height = 1080)
    {
        u32 n = VIDEO_STREAM_NO_BUTT;
        EXPECT_EQ(0u, JVQ_V_Decoder_Create(&n, 1));
        JVQ_V_DEC_PARAMS p{};
        p.eCodecType = kClientH264;
        p.uiPayloadType = 106;
        p.uiMaxWidth = width;
        p.uiMaxHeight = height;
        // The later parameter test measures its changes against this 12 and the default 1920x1080:
        // 24 there is a new capability, 12 is no change.
        p.eAntiPktLoss = 12;
        p.eStmType = JVQV_STM_TYPE_MAIN;
        // The parameters have to come before the start parameters, which are refused with 1 while
        // none are set.
        EXPECT_EQ(0u, JVQ_V_Decoder_SetParams(n, &p));
        JVQ_V_DEC_START_PARAMS sp{};
        sp.ulOsDecPort = 3;
        for (u32 c : cpus) {
            // The count doubles as the write index, so { 1, 0 } stores CPU 1 at index 0, CPU 0 at
            // index 1 and leaves a count of 2.
            sp.udwDecCpuId[sp.udwCpuCount++] = c;
        }
        EXPECT_EQ(0u, JVQ_V_Decoder_SetStartParams(n, &sp));
        // Copies the stream's record, with its CPU list, into the decoder port. The tests call
        // main control's functions directly, and those work from the port, so it must be filled
        // here. The port is not made ready by this.
        EXPECT_EQ(0u, JVQV_SetDecPortInfo(n));
        return n;
    }

    // Keeps the engine up for as long as the World lives, so a test declares its World first.
    Booted b;
};

TEST(AdapterDecTest, ACreateWhoseSecondCpuFailsIsWithdrawnFromTheFirst)
{
    ExpectChildPasses([] {
        World w;
        // The CPU lists in these tests rely on the local chip being CPU 1. If that changed, this
        // line would stop the test before the less obvious failures further on.
        ASSERT_EQ(kLocalCpu, JVQV_GetLocalCpuId());
        // The reachable CPU stands first in the list, so its create has already gone out when the
        // one for CPU 0 fails and there is something to withdraw.
        const u32 n = w.Stream({ kLocalCpu, kUnreachableCpu });
        const u32 port = JVQV_StmDec_GetPortNo(n);
        EXPECT_EQ(JVQV_ERR_DEC_CREATE_DEC, JVQV_MC_CreateOneDec(port, 0));
        EXPECT_FALSE(JVQV_Dec_IsReady(port));
        ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_DELETE_DEC, 1));
        const auto created = Of("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC);
        const auto deleted = Of("VSPC", MSG_APP_STMPROC_M3_DELETE_DEC);
        ASSERT_EQ(1u, created.size());
        ASSERT_EQ(1u, deleted.size());
        EXPECT_EQ(kLocalCpu, CfgOf(created[0]).udwDecCpuId);
        // 88 bytes are 22 words: the port in word 0 and zeros in words 1 to 21. Word 15 is where a
        // deletion carries its re-create flag, so a zero there means the withdrawal is a plain
        // deletion.
        EXPECT_EQ(88u, deleted[0].payload.size());
        EXPECT_EQ(port, Word(deleted[0], 0));
        for (size_t i = 1; i < 22; ++i) {
            EXPECT_EQ(0u, Word(deleted[0], i)) << i;
        }
    });
}

TEST(AdapterDecTest, ACreateCarriesThePortToVspcAndAReadyPortIsUpdated)
{
    ExpectChildPasses([] {
        World w;
        // Conference type and I-frame interval are engine-wide values that the create copies into
        // its message, so they are set before it. The table below expects them back as 2 and 7.
        JVQV_SetConfType(2);
        JVQV_SetDecIFrameInterval(7);
        const u32 n = w.Stream({ kLocalCpu }, 1280, 720);
        const u32 port = JVQV_StmDec_GetPortNo(n);
        ASSERT_EQ(0u, JVQV_MC_CreateOneDec(port, 1));
        EXPECT_TRUE(JVQV_Dec_IsReady(port));
        ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
        const auto got = Of("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC);
        EXPECT_EQ(1u, got[0].bufType);
        EXPECT_EQ(216u, got[0].head.ulParam2);
        const tagJVQV_STMPROC_DEC_CONFIG_S c = CfgOf(got[0]);
        // The expected width and height are taken from the format table through this format, not
        // from the 1280 and 720 passed in, because the message carries the table's size.
        const u32 fmt = JVQV_CodecGetFormatByWH(1280, 720);
        // The values are 64 bits wide because one row rebuilds an address from two words, low half
        // in udwRsv6 and high half in udwRsv7. Another row packs two task ids into one number: 5 *
        // 100 + 5 gives 505. The SEC mode of 3 follows from the fixture's packet-loss setting of
        // 12.
        struct Case {
            const char *what;
            u64 got;
            u64 want;
        } cases[] = {
            { "decoder number", c.udwDecNo, port },
            { "stream number", c.udwRsv0, n },
            { "stream type", c.udwStmType, JVQV_STM_TYPE_MAIN },
            { "task ids", c.udwDstTaskID * 100 + c.udwSendTaskID, 505 },
            { "H.265 profile", c.h265DecProfile, 1 },
            { "H.264 level", c.udwH264DecLevel, 51 },
            { "H.264 profile", c.udwH264DecProfile, 66 },
            { "H.264 payload type", c.udwH264DecPT, 106 },
            { "client codec", c.udwRsv1, kClientH264 },
            { "protocol", c.udwDecProto, 2 },
            { "format", c.udwDecFormat, fmt },
            { "input frame rate", c.udwDecViFrameRate, 60 },
            { "reference frames", c.udwRefFrameNum, 1 },
            { "width", c.udwDecImgWidth, JVQV_CodecGetWidthByFormatTable(fmt) },
            { "height", c.udwDecImgHeight, JVQV_CodecGetHeightByFormatTable(fmt) },
            { "SEC mode", c.udwSecCap, 3 },
            { "SEC enable", c.udwSecEnable, 1 },
            { "packet mode", c.udwRTPPacketMode, 5 },
            { "conference type", c.udwConfType, 2 },
            { "image type", c.udwImageType, n + 150 },
            { "stream-number address",
              static_cast<u64>(c.udwRsv6) | static_cast<u64>(c.udwRsv7) << 32,
              reinterpret_cast<u64>(JVQV_StmDec_GetStmNoPtr(n)) },
            { "OS decode port", c.udwOsDecPort, 3 },
            { "receiving CPU", c.udwDecCpuId, kLocalCpu },
            { "I-frame interval", c.udwRsv10, 7 },
            { "re-create flag", c.isReCreate, 1 },
        };
        for (const Case &k : cases) {
            EXPECT_EQ(k.want, k.got) << k.what;
        }

        // Ready already: an update, to the same CPU, without the re-create flag.
        ASSERT_EQ(0u, JVQV_MC_CreateOneDec(port, 1));
        // The ready state alone turns the second create into an update. The caller still passes 1
        // as the re-create argument, yet the message must carry 0.
        ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_UPDATE_DEC, 1));
        const tagJVQV_STMPROC_DEC_CONFIG_S u = CfgOf(Of("VSPC", MSG_APP_STMPROC_M3_UPDATE_DEC)[0]);
        EXPECT_EQ(0u, u.isReCreate);
        EXPECT_EQ(port, u.udwDecNo);
        // The single create is the one from before, so the update did not also create.
        EXPECT_EQ(1u, Of("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC).size());
    });
}

TEST(AdapterDecTest, DeletionWithTheRecreateFlagKeepsTheStreamAndPortWithoutItResetsBoth)
{
    // Each flag value gets a child of its own, since a deletion changes stream and port state that
    // the other pass would inherit.
    for (const u8 recreate : { 1, 0 }) {
        ExpectChildPasses([recreate] {
            World w;
            // Of the three CPUs only the middle one can be reached. The deletion must step over
            // the first, still answer 0 and send exactly one message.
            const u32 n = w.Stream({ kUnreachableCpu, kLocalCpu, 2 });
            const u32 port = JVQV_StmDec_GetPortNo(n);
            // Marks the port ready without sending a create, so the recorder holds nothing but
            // what the deletion sends.
            JVQV_Dec_SetReady(port, 1);  // created earlier
            ASSERT_EQ(0u, JVQV_MC_DeleteDec(n, recreate));
            ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_DELETE_DEC, 1));
            const auto del = Of("VSPC", MSG_APP_STMPROC_M3_DELETE_DEC);
            EXPECT_EQ(1u, del.size());  // the local CPU only
            EXPECT_EQ(port, Word(del[0], 0));
            EXPECT_EQ(static_cast<u32>(recreate), Word(del[0], 15));
            EXPECT_FALSE(JVQV_Dec_IsReady(port));
            const VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(port);
            // A deletion for re-creation keeps the stream enabled and leaves its number and the
            // three CPUs in the port, which the following create needs. A plain deletion empties
            // the port: stream number back to VIDEO_STREAM_NO_BUTT, CPU count 0.
            if (recreate != 0) {
                EXPECT_EQ(1u, JVQV_Stm_IsEnabled(n));
                EXPECT_EQ(n, p->ulStreamNo);
                EXPECT_EQ(3u, p->stDecCpuIdArr.actualIndex);
            } else {
                EXPECT_EQ(0u, JVQV_Stm_IsEnabled(n));
                EXPECT_EQ(VIDEO_STREAM_NO_BUTT, p->ulStreamNo);
                EXPECT_EQ(0u, p->stDecCpuIdArr.actualIndex);
            }
        });
    }
}

TEST(AdapterDecTest, PauseGoesToEveryDecodingCpuOfAReadyPort)
{
    ExpectChildPasses([] {
        World w;
        const u32 n = w.Stream({ kLocalCpu });
        const u32 port = JVQV_StmDec_GetPortNo(n);
        // Three refusals with different codes: a configured stream whose port is not ready, a
        // number that is no receive stream, and a receive stream that was never enabled. The first
        // must be tried before the port is made ready below.
        EXPECT_EQ(JVQV_ERR_DEC_DELETE_NOT_READY, JVQV_MC_PauseDec(n));
        EXPECT_EQ(JVQV_ERR_DEC_DELETE_STM, JVQV_MC_PauseDec(28));
        EXPECT_EQ(JVQV_ERR_DEC_DELETE_DISABLED, JVQV_MC_PauseDec(n + 1));
        JVQV_Dec_SetReady(port, 1);
        ASSERT_EQ(0u, JVQV_MC_PauseDec(n));
        ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_PAUSE_DEC, 1));
        const Got g = Of("VSPC", MSG_APP_STMPROC_M3_PAUSE_DEC)[0];
        EXPECT_EQ(88u, g.payload.size());
        EXPECT_EQ(port, Word(g, 0));
        // Unlike a deletion, a pause leaves the port ready.
        EXPECT_TRUE(JVQV_Dec_IsReady(port));
    });
}

TEST(AdapterDecTest, RecreateUpdatesInPlaceOrDeletesAndCreatesAgain)
{
    for (const u8 bDelete : { 0, 1 }) {
        ExpectChildPasses([bDelete] {
            World w;
            const u32 n = w.Stream({ kLocalCpu });
            const u32 port = JVQV_StmDec_GetPortNo(n);
            // Readiness is checked before the mode matters, so both modes give the same error on a
            // port that was never created.
            EXPECT_EQ(JVQV_ERR_DEC_RECREATE_NOT_READY, JVQV_McDealDecReCreate(n, bDelete));
            EXPECT_EQ(JVQV_ERR_DEC_RECREATE_STM, JVQV_McDealDecReCreate(28, bDelete));
            JVQV_Dec_SetReady(port, 1);
            ASSERT_EQ(0u, JVQV_McDealDecReCreate(n, bDelete));
            // Holds in both modes for different reasons: the update never clears the ready state,
            // while the deletion clears it and the create sets it again.
            EXPECT_TRUE(JVQV_Dec_IsReady(port));
            if (bDelete == 0) {
                ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_UPDATE_DEC, 1));
                EXPECT_TRUE(Of("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC).empty());
            } else {
                // Deleted for a recreation, then created again by main control as a recreation.
                ASSERT_TRUE(WaitCount("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
                // The deletion was sent before the create that has just been waited for, so it
                // needs no wait of its own.
                ASSERT_EQ(1u, Of("VSPC", MSG_APP_STMPROC_M3_DELETE_DEC).size());
                EXPECT_EQ(1u, Word(Of("VSPC", MSG_APP_STMPROC_M3_DELETE_DEC)[0], 15));
                EXPECT_EQ(1u, CfgOf(Of("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC)[0]).isReCreate);
                EXPECT_EQ(port, CfgOf(Of("VSPC", MSG_APP_STMPROC_M3_CREATE_DEC)[0]).udwDecNo);
            }
        });
    }
}

// What SetParams sends for a change of a 1920x1080 H.264 stream, with the decoder active or not.
TEST(AdapterDecTest, NewParametersStayChangeTheFecCapabilityOrRecreate)
{
    // The last two fields are the number of VCTL messages expected. A row expects at most one of
    // them to be 1: codec 9 also changes the packet-loss setting from 12 to 24, but the
    // re-creation covers that and no separate FEC message goes out.
    struct Case {
        const char *what;
        bool active;
        u32 width;  // 1920 keeps the picture; 3840 (x 2160) needs a new decoder
        u32 codec;
        u32 pt;
        u32 antiPktLoss;
        size_t fecMsgs;
        size_t recreateMsgs;
    } cases[] = {
        { "the same on an active decoder", true, 1920, kClientH264, 106, 12, 0, 0 },
        { "a new FEC capability", true, 1920, kClientH264, 106, 24, 1, 0 },
        { "a larger picture needs a new decoder", true, 3840, kClientH264, 106, 12, 0, 1 },
        { "codec 9 with a new payload type", true, 1920, 9, 34, 24, 0, 1 },
        { "an inactive decoder", false, 3840, kClientH264, 106, 24, 0, 0 },
    };
    for (const Case &k : cases) {
        ExpectChildPasses([k] {
            World w;
            // The fixture already calls SetParams once, on a decoder that is not ready. That sends
            // neither message, so the counts below belong to the second call alone.
            const u32 n = w.Stream({ kLocalCpu });
            JVQV_Dec_SetReady(JVQV_StmDec_GetPortNo(n), k.active ? 1 : 0);
            JVQ_V_DEC_PARAMS p{};
            p.eCodecType = k.codec;
            p.uiPayloadType = k.pt;
            p.uiMaxWidth = k.width;
            p.uiMaxHeight = k.width == 1920 ? 1080 : 2160;
            p.eAntiPktLoss = k.antiPktLoss;
            ASSERT_EQ(0u, JVQ_V_Decoder_SetParams(n, &p)) << k.what;
            // A probe behind the answers: VCTL takes messages in order.
            ASSERT_EQ(0u, JVQ_V_Decoder_Pause(n));
            ASSERT_TRUE(WaitCount("VCTL", VIDEO_PAUSE_DEC_STM, 1));
            const auto fec = Of("VCTL", VIDEO_TND_CAPACITY_OC_DEC);
            const auto re = Of("VCTL", VIDEO_RECREATE_DEC_STM);
            EXPECT_EQ(k.fecMsgs, fec.size()) << k.what;
            EXPECT_EQ(k.recreateMsgs, re.size()) << k.what;
            // The two messages place the stream differently. The FEC message has it in the
            // sub-message id with the new setting in the first parameter; the re-creation has the
            // mode, 1, in the sub-message id and the stream in the first parameter.
            if (!fec.empty()) {
                EXPECT_EQ(n, fec[0].head.usSubMsgID);
                EXPECT_EQ(k.antiPktLoss, fec[0].head.ulParam1);
            }
            if (!re.empty()) {
                EXPECT_EQ(1u, re[0].head.usSubMsgID);
                EXPECT_EQ(n, re[0].head.ulParam1);
            }
            const VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
            // The new parameters are stored whatever was sent, also for the inactive decoder,
            // where storing them is the whole effect.
            EXPECT_EQ(k.pt, rec->decParams.uiPayloadType) << k.what;
            EXPECT_EQ(1u, rec->DecParamsFlag);
        });
    }
}

TEST(AdapterDecTest, DeleteAsksMainControlUnlessTheDecoderIsVirtual)
{
    ExpectChildPasses([] {
        World w;
        const u32 real = w.Stream({ kLocalCpu });
        ASSERT_EQ(0u, JVQ_V_Decoder_Delete(real));
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_DEL_DEC_STM, 1));
        EXPECT_EQ(real, Of("VCTL", VIDEO_DEL_DEC_STM)[0].head.ulParam1);

        // A virtual decoder is deleted on the spot: the stream is disabled and its parameter flag
        // cleared when the call returns, with no message to main control.
        u32 v = VIDEO_STREAM_NO_BUTT;
        ASSERT_EQ(0u, JVQ_V_Decoder_Create(&v, 1));
        JVQ_V_DEC_PARAMS p{};
        p.bIsVirtual = 1;
        ASSERT_EQ(0u, JVQ_V_Decoder_SetParams(v, &p));
        ASSERT_EQ(0u, JVQ_V_Decoder_Delete(v));
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(v));
        EXPECT_EQ(0u, JVQV_StmDec_GetStmInfoPtr(v)->DecParamsFlag);
        ASSERT_EQ(0u, JVQ_V_Decoder_Pause(v));  // a probe behind any delete message
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_PAUSE_DEC_STM, 1));
        // The one message is that of the real decoder above. The pause has arrived by now, so a
        // deletion message for the virtual one would have been recorded before it.
        EXPECT_EQ(1u, Of("VCTL", VIDEO_DEL_DEC_STM).size());
        EXPECT_EQ(JVQV_ERR_DEC_DEL_NO_STM, JVQ_V_Decoder_Delete(28));
    });
}

TEST(AdapterDecTest, PauseAnswersOneWhenItsMessageWasNotSent)
{
    ExpectChildPasses([] {
        World w;
        // Stream 4 was never created and the call still answers 0. The interface only posts the
        // request; the state of the stream is checked by main control's own pause function.
        ASSERT_EQ(0u, JVQ_V_Decoder_Pause(4));
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_PAUSE_DEC_STM, 1));
        EXPECT_EQ(4u, Of("VCTL", VIDEO_PAUSE_DEC_STM)[0].head.ulParam1);
        // Without its receiving task the post fails, which is the one way this test makes Pause
        // answer 1.
        ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, "VCTL"));
        EXPECT_EQ(1u, JVQ_V_Decoder_Pause(4));
    });
}

TEST(AdapterDecTest, ReceiveStatisticsReportTheLossRateOnEveryCall)
{
    // The message carries the rate in hundredths: 2.5 becomes 250. Negative and NaN rates become
    // 0, and 1e12 times 100 does not fit 32 bits, so it is held at the largest value.
    struct Case {
        float loss;
        u32 word;
    } cases[] = {
        { 2.5f, 250 }, { 0.0f, 0 }, { -1.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 }, { 1e12f, 0xFFFFFFFFu },
    };
    ExpectChildPasses([&cases] {
        World w;
        const u32 n = w.Stream({ kLocalCpu });
        VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
        // Distinct values, 100 to 115, let the byte comparison below catch words that were swapped
        // or shifted.
        for (u32 i = 0; i < 16; ++i) {
            rec->stat.recv[i] = 100 + i;
        }
        size_t calls = 0;
        for (const Case &k : cases) {
            // The loss rate is kept as the raw bits of a float inside an array of u32, so it is
            // copied in; an assignment would convert it to an integer.
            std::memcpy(&rec->stat.recv[JVQV_DEC_RECV_LOSS_RATE], &k.loss, 4);
            JVQ_V_DEC_RECV_STATISTICS out{};
            ASSERT_EQ(0u, JVQ_V_Decoder_GetRecvStatistics(&n, &out));
            ASSERT_TRUE(WaitCount("VCTL", VIDEO_LOC_LOSTRATE, ++calls));
            const Got g = Of("VCTL", VIDEO_LOC_LOSTRATE).back();
            EXPECT_EQ(n, g.head.usSubMsgID);
            EXPECT_EQ(k.word, g.head.ulParam1) << k.loss;
            // The caller receives the record's words unchanged, with the loss rate still a float.
            // Only the message holds the scaled value.
            EXPECT_EQ(0, std::memcmp(out.bytes, rec->stat.recv, sizeof(out.bytes)));
        }
        const u32 bad = 28;
        JVQ_V_DEC_RECV_STATISTICS out{};
        EXPECT_EQ(1u, JVQ_V_Decoder_GetRecvStatistics(&bad, &out));
        EXPECT_EQ(1u, JVQ_V_Decoder_GetRecvStatistics(nullptr, &out));
        EXPECT_EQ(1u, JVQ_V_Decoder_GetRecvStatistics(&n, nullptr));
    });
}

TEST(AdapterDecTest, DetailedStatisticsNeedAReadyPort)
{
    ExpectChildPasses([] {
        World w;
        const u32 n = w.Stream({ kLocalCpu });
        VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
        rec->stat.recv[JVQV_DEC_RECV_WIDTH] = 1280;
        rec->stat.recv[JVQV_DEC_RECV_HEIGHT] = 720;
        rec->stat.MaxChannelDecodeDelay = 40;
        rec->stat.DecErrorCnt = 3;
        // Just above 32 bits, so a counter cut to its low half would read back as 1.
        rec->stat.RcvFrameCounts = 0x100000001ull;
        rec->stat.DecKeyFrameCnt = 9;
        JVQV_StmDec_IncRemIFrameReqNum(n, 0);
        JVQ_V_DEC_CHR_STATISTICS out;
        // The fill marks bytes the call does not write. A field that still reads 0xABABABAB was
        // left alone, while one reading 0 or all ones was written.
        std::memset(&out, 0xAB, sizeof(out));
        EXPECT_EQ(1u, JVQ_V_Decoder_GetChrStatistics(&n, &out));
        JVQV_Dec_SetReady(JVQV_StmDec_GetPortNo(n), 1);
        ASSERT_EQ(0u, JVQ_V_Decoder_GetChrStatistics(&n, &out));
        // Offsets count bytes from the start of the output. memcpy reads the word out of the byte
        // array without regard to its alignment.
        auto u32At = [&out](size_t at) {
            u32 v;
            std::memcpy(&v, out.bytes + at, 4);
            return v;
        };
        auto u64At = [&out](size_t at) {
            u64 v;
            std::memcpy(&v, out.bytes + at, 8);
            return v;
        };
        EXPECT_EQ(0xABABABABu, u32At(0));  // left unchanged
        EXPECT_EQ(1280u, u32At(8));
        EXPECT_EQ(720u, u32At(12));
        EXPECT_EQ(1u, u32At(16));
        EXPECT_EQ(~0ull, u64At(24));
        EXPECT_EQ(40u, u32At(40));
        EXPECT_EQ(1u, u32At(56));  // I-frame requests answered
        EXPECT_EQ(3u, u32At(72));
        EXPECT_EQ(0xABABABABu, u32At(80));
        EXPECT_EQ(0x100000001ull, u64At(128));
        EXPECT_EQ(~0ull, u64At(176));
        EXPECT_EQ(9u, u64At(216));
        EXPECT_EQ(0xABABABABu, u32At(224));
    });
}

TEST(AdapterDecTest, StartNeedsParametersAndPostsTheQueueHandle)
{
    ExpectChildPasses([] {
        World w;
        u32 n = VIDEO_STREAM_NO_BUTT;
        ASSERT_EQ(0u, JVQ_V_Decoder_Create(&n, 1));
        EXPECT_EQ(1u, JVQ_V_Decoder_Start(n));
        EXPECT_EQ(1u, JVQ_V_Decoder_Start(28));
        JVQ_V_DEC_START_PARAMS sp{};
        // The CPU count is valid, so the refusal below can only come from the missing parameters.
        sp.udwCpuCount = 1;
        EXPECT_EQ(1u, JVQ_V_Decoder_SetStartParams(n, &sp));  // parameters not set
        JVQ_V_DEC_PARAMS p{};
        ASSERT_EQ(0u, JVQ_V_Decoder_SetParams(n, &p));
        JVQV_StmDec_GetStmInfoPtr(n)->queueHandle = 77;
        // Start parameters were never stored for this stream and the start is accepted all the
        // same: it needs the decoder parameters only.
        ASSERT_EQ(0u, JVQ_V_Decoder_Start(n));
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_DEC_ONE_STM, 1));
        const Got g = Of("VCTL", VIDEO_DEC_ONE_STM)[0];
        EXPECT_EQ(n, g.head.usSubMsgID);
        EXPECT_EQ(77u, g.head.ulParam1);
    });
}

TEST(AdapterDecTest, StartParametersWithoutACpuOrWithTooManyChangeNothing)
{
    ExpectChildPasses([] {
        World w;
        const u32 n = w.Stream({ 2 });
        for (const u32 count : { 0u, 17u }) {
            JVQ_V_DEC_START_PARAMS sp{};
            // Port 9 and the refused counts differ from what the fixture stored, so a partial
            // write before the count check would show in the record below.
            sp.ulOsDecPort = 9;
            sp.udwCpuCount = count;
            EXPECT_EQ(1u, JVQ_V_Decoder_SetStartParams(n, &sp)) << count;
        }
        EXPECT_EQ(1u, JVQ_V_Decoder_SetStartParams(n, nullptr));
        const VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
        EXPECT_EQ(3u, rec->ulOsDecPort);
        EXPECT_EQ(1u, rec->udwCpuCount);
        EXPECT_EQ(2u, rec->udwDecCpuId[0]);
    });
}

TEST(AdapterDecTest, RecreateRequestNamesTheModeAndTheStream)
{
    ExpectChildPasses([] {
        World w;
        const u32 n = w.Stream({ kLocalCpu });
        const u32 bad = 255;
        EXPECT_EQ(1u, JVQ_V_Decoder_ReCreate(nullptr, 1));
        EXPECT_EQ(1u, JVQ_V_Decoder_ReCreate(&bad, 1));
        // The port is not ready here, and the request is posted anyway. Readiness is judged later,
        // when main control's function handles the re-creation.
        ASSERT_EQ(0u, JVQ_V_Decoder_ReCreate(&n, 0));
        ASSERT_TRUE(WaitCount("VCTL", VIDEO_RECREATE_DEC_STM, 1));
        const Got g = Of("VCTL", VIDEO_RECREATE_DEC_STM)[0];
        EXPECT_EQ(0u, g.head.usSubMsgID);
        EXPECT_EQ(n, g.head.ulParam1);
    });
}

TEST(AdapterDecTest, PortFillTakesTheStreamAndRefusesAnOverlongCpuList)
{
    ExpectChildPasses([] {
        World w;
        const u32 n = w.Stream({ kLocalCpu, 4 }, 1280, 720);
        const VIDEO_S_DEC_PORT_INFO *p = JVQV_Dec_GetPortInfoPtr(JVQV_StmDec_GetPortNo(n));
        EXPECT_EQ(n, p->ulStreamNo);
        EXPECT_EQ(2u, p->Protocol);
        EXPECT_EQ(1u, p->DecRefFrmCnt);
        EXPECT_EQ(JVQV_CodecGetFormatByWH(1280, 720), p->FormatBySize);
        EXPECT_EQ(1280u, p->MaxWidth);
        EXPECT_EQ(3u, p->ulOsDecPort);
        EXPECT_EQ(2u, p->stDecCpuIdArr.actualIndex);
        EXPECT_EQ(4u, p->stDecCpuIdArr.cpuId[1]);
        EXPECT_EQ(JVQV_StmDec_GetStmNoPtr(n), p->pstStmNo);

        // The count is written into the record directly because SetStartParams would refuse 17.
        // That leaves the check in the port fill itself to be tested.
        JVQV_StmDec_GetStmInfoPtr(n)->udwCpuCount = 17;
        EXPECT_EQ(JVQV_ERR_DEC_PORT_CPUS, JVQV_SetDecPortInfo(n));
        EXPECT_EQ(JVQV_ERR_DEC_PORT_STM, JVQV_SetDecPortInfo(28));
    });
}

TEST(AdapterDecTest, ParametersReadBackAndAQueueThatCannotBeAttachedIsNotStored)
{
    ExpectChildPasses([] {
        World w;
        const u32 n = w.Stream({ kLocalCpu });
        JVQ_V_DEC_PARAMS out;
        // A fill pattern again: it shows which words of the caller's structure GetParams leaves as
        // they were.
        std::memset(&out, 0xCD, sizeof(out));
        ASSERT_EQ(0u, JVQ_V_Decoder_GetParams(&n, &out));
        EXPECT_EQ(kClientH264, out.eCodecType);
        EXPECT_EQ(1920u, out.uiMaxWidth);
        EXPECT_EQ(12u, out.eAntiPktLoss);
        EXPECT_EQ(0u, out.bIsSvc);
        EXPECT_EQ(0xCDCDCDCDu, out.bIsVirtual);  // words 9-11 and 13 on are not read back
        EXPECT_EQ(1u, JVQ_V_Decoder_GetParams(nullptr, &out));

        VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
        rec->queueHandle = 5;
        // The queue is attached before the handle is stored, so a failed attach has to leave the
        // old 5 in place.
        EXPECT_EQ(1u, JVQ_V_Decoder_SetQueHandle(n, 0xFFFFu));  // no such queue
        EXPECT_EQ(5u, rec->queueHandle);
        EXPECT_EQ(1u, JVQ_V_Decoder_SetQueHandle(28, 1));
    });
}

// The head adaptation from the client parameters, for the codec rules that differ.
TEST(AdapterDecTest, AdaptationTakesProtocolPacketModeAndFlagsFromTheClientCodec)
{
    // Protocol depends on the codec: 1 gives 2, 9 gives 1, 13 and 4 both give 3. The payload type
    // matters for codec 9, where 34 gives packet mode 0 and 96 gives 1. Codec 13 alone sets the
    // SCC flag, and the engine's stream type repeats the client's.
    struct Case {
        u32 codec;
        u32 pt;
        u32 stmType;
        u32 proto;
        u32 rfc;
        u32 scc;
        u32 engineType;
    } cases[] = {
        { 1, 106, 0, 2, 5, 0, 0 },
        { 9, 34, 0, 1, 0, 0, 0 },
        { 9, 96, 0, 1, 1, 0, 0 },
        { 13, 98, 2, 3, 5, 1, 2 },
        { 4, 98, 3, 3, 5, 0, 3 },
    };
    ExpectChildPasses([&cases] {
        // The stream table is enough for the adaptation, so no engine is booted here.
        ASSERT_EQ(0u, JVQV_StmInit());
        for (const Case &k : cases) {
            // The same record serves each row, so leftovers count: codec 13 sets the SCC flag and
            // codec 4 right after it must clear it again.
            VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(5);
            rec->decParams.eCodecType = k.codec;
            rec->decParams.uiPayloadType = k.pt;
            rec->decParams.eStmType = k.stmType;
            rec->decParams.uiMaxWidth = 1280;
            rec->decParams.uiMaxHeight = 720;
            rec->decParams.eAntiPktLoss = 13;
            rec->decParams.bIsSvc = 1;
            ASSERT_EQ(0u, JVQV_StmDec_GetDecStmInfoAdapt(5));
            EXPECT_EQ(k.proto, rec->Protocol) << k.codec;
            EXPECT_EQ(k.rfc, rec->RfcNum) << k.codec;
            EXPECT_EQ(k.scc, rec->bSccFlag) << k.codec;
            EXPECT_EQ(k.engineType, rec->StreamType) << k.codec;
            EXPECT_EQ(JVQV_CodecGetFormatByWH(1280, 720), rec->Format);
            EXPECT_EQ(60u, rec->FrameRate);
            EXPECT_EQ(5u, rec->SecMode);
            // Level 51 and profile 66 are filled in for each codec of the table, not just for
            // H.264.
            EXPECT_EQ(51u, rec->H264Level);
            EXPECT_EQ(66u, rec->H264Profile);
            EXPECT_EQ(k.pt, rec->H264PT);
            EXPECT_EQ(1u, rec->DecRefFrmCnt);
            EXPECT_EQ(1u, rec->bIsSvc);
        }
        EXPECT_EQ(1u, JVQV_StmDec_GetDecStmInfoAdapt(28));
    });
}

}  // namespace
