// The jitter buffer's interface, packet manager and play-out on their own
// rules: initialisation refusals, ownership of every packet, start-up,
// the stall rule, the store's ordering, loss and trim rules, the first
// fill, the flush, a frame too large for the queues, and the WSOLA
// compression of a step with its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "aud_log.h"
#include "jb_test_support.h"

namespace {

// The engine's log from the program's start, before any buffer exists.
std::mutex g_engineLogMutex;
// Nothing clears this list, so a count taken from it covers the run from SetUp on, including lines
// caused by buffers of earlier tests. Access goes through g_engineLogMutex.
std::vector<std::string> g_engineLog;

// Copies the text into a std::string, so the logger's pointer need not outlive the call. The lock
// keeps an append from colliding with a count in EngineLinesWith.
void KeepEngineLine(const char *, i32, const char *text, void *)
{
    std::lock_guard<std::mutex> lock(g_engineLogMutex);
    g_engineLog.emplace_back(text);
}

// gtest runs SetUp before the first test and TearDown after the last, so the logger is in place
// before a test creates a buffer. It is registered during static initialisation, and gtest takes
// ownership of the object and deletes it.
class EngineLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override { (void)NAESetLogger(KeepEngineLine, nullptr); }
    void TearDown() override { (void)NAESetLogger(nullptr, nullptr); }
};
::testing::Environment *const g_engineLogEnv = ::testing::AddGlobalTestEnvironment(new EngineLogEnvironment);

// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t EngineLinesWith(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_engineLogMutex);
    return static_cast<size_t>(std::count_if(g_engineLog.begin(), g_engineLog.end(),
                                             [&](const std::string &l) { return l.find(text) != std::string::npos; }));
}

using jbtest::Buffer;
using jbtest::MakePacket;

// The SSRC test expects this value spelt out in a log line, so the two must change together.
constexpr u32 kSsrc = 0x5a5a0001;

// The sequence number is also the sample value of the payload. A test can therefore tell from
// pcm[0] which packet is playing: 2 means packet 2. The samples are counted per channel, and the
// default of 320 is 20 ms at 16 kHz.
JbRtpPacket *L16(u16 sn, u32 ts, u16 samples = 320, u16 channels = 1, u32 ssrc = kSsrc)
{
    return MakePacket(96, sn, ts, ssrc, jbtest::L16Payload(samples, channels, static_cast<i16>(sn)));
}

// The first four values of param are the mode, the minimum and maximum delay in ms and the
// concealment type, as the case names show.
struct InitCase {
    const char *name;
    JbInitParam param;
    u32 rate;
    u16 channels;
    i32 expected;
};

TEST(JbInterface, InitRefusalsInTheirOrder)
{
    // Rows with two faults fix the order of the checks: mode 2 with a delay of 1001 must report
    // the mode, and concealment type 1 with 44100 Hz must report the concealment. Reordering the
    // checks in JVQ_JB_Init would change these codes even though every bad input were still
    // refused.
    const InitCase cases[] = {
        {"six channels", {1, 100, 4000, 0, 0}, 16000, 6, JVQ_JB_ERR_NULL},
        {"no channel", {1, 100, 4000, 0, 0}, 16000, 0, JVQ_JB_ERR_NULL},
        {"mode 2 before a bad delay", {2, 1001, 4000, 0, 0}, 16000, 1, JVQ_JB_ERR_MODE},
        {"minimum above 1000", {1, 1001, 4000, 0, 0}, 16000, 1, JVQ_JB_ERR_DELAY},
        {"minimum above maximum", {1, 300, 200, 0, 0}, 16000, 1, JVQ_JB_ERR_DELAY},
        {"maximum above 12000", {1, 100, 12001, 0, 0}, 16000, 1, JVQ_JB_ERR_DELAY},
        {"time-domain concealment before a bad rate", {1, 100, 4000, 1, 0}, 44100, 1, JVQ_JB_ERR_PLC},
        {"44100 Hz", {1, 100, 4000, 0, 0}, 44100, 1, JVQ_JB_ERR_RATE},
        {"8000 Hz five channels", {1, 100, 4000, 0, 0}, 8000, 5, JVQ_JB_OK},
        {"48000 Hz fixed mode", {0, 0, 12000, 2, 0}, 48000, 2, JVQ_JB_OK},
    };
    Buffer b;
    // All rows use one instance, so the two accepted rows at the end also show that eight refusals
    // before them leave it able to initialise.
    for (const InitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JVQ_JB_Init(b.jb(), &c.param, c.rate, 0, c.channels), c.expected);
    }
    EXPECT_EQ(JVQ_JB_Init(nullptr, &cases[0].param, 16000, 0, 1), JVQ_JB_ERR_NULL);
    EXPECT_EQ(JVQ_JB_Init(b.jb(), nullptr, 16000, 0, 1), JVQ_JB_ERR_NULL);
}

TEST(JbInterface, CreateRefusesMissingHooksAndVersionNeedsRoom)
{
    std::vector<unsigned char> mem(static_cast<size_t>(JVQ_JB_GetMemorySize()));
    JbCreateParam p = {};
    // Only the memory is supplied and every other member is null or zero, so the refusal comes
    // from the missing hooks and not from missing memory.
    p.pvMem = mem.data();
    JbInstance *jb = reinterpret_cast<JbInstance *>(1);
    EXPECT_EQ(JVQ_JB_Create(&jb, &p), JVQ_JB_ERR_NULL);
    EXPECT_EQ(JVQ_JB_Create(nullptr, &p), JVQ_JB_ERR_NULL);
    // The size limit is fixed and does not follow the text: the version string has 23 characters,
    // yet room for 98 is refused and 99 is the first size accepted.
    char text[99];
    EXPECT_EQ(JVQ_JB_GetVersion(text, 98), JVQ_JB_ERR_FAIL);
    EXPECT_EQ(JVQ_JB_GetVersion(nullptr, 99), JVQ_JB_ERR_FAIL);
    ASSERT_EQ(JVQ_JB_GetVersion(text, 99), JVQ_JB_OK);
    EXPECT_STREQ(text, "JVQ AJB version 1.2.1\r\n");
}

// A packet is the buffer's on every path and is freed exactly once.
TEST(JbInterface, EveryPacketFreedOnce)
{
    {
        // The inner scope destroys the buffer before the last two checks, so they also cover what
        // its destruction frees.
        Buffer b;
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0)), JVQ_JB_ERR_NOT_INIT);
        EXPECT_EQ(JVQ_JB_AddPacket(nullptr, L16(1, 0)), JVQ_JB_ERR_NULL);
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), nullptr), JVQ_JB_ERR_NULL);
        // Two packets were passed in and both calls failed, so a refused call has to free its
        // packet too. A caller must not free or reuse a packet after an error code.
        EXPECT_EQ(jbtest::LivePackets(), 0u);
        ASSERT_EQ(b.Init(16000, 1), 0);
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(10, 3200)), 0);
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(11, 3520)), 0);
        // JVQ_JB_AddPacket returns 0 here although the packet is not kept: a repeat or a late
        // packet is no error for the caller. The store's own function, JVQ_JB_PM_StorePacket, does
        // return a failure for such packets.
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(12, 3520)), 0);  // timestamp repeat
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(9, 2880)), 0);   // too late: before the start
        // Two packets were dropped but the counter shows one: the late packet counts as lost in
        // the buffer, the timestamp repeat does not.
        EXPECT_EQ(b.Run().lPacketsJBLostNum, 1u);
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(13, 3840, 320, 1, kSsrc + 1)), JVQ_JB_ERR_REINIT);
        u32 held = 0;
        ASSERT_EQ(JVQ_JB_GetPackNuminJB(b.jb(), &held), 0);
        // Packets 10 and 11 remain. The packet of the other SSRC was neither stored nor leaked, as
        // the live count of 2 confirms.
        EXPECT_EQ(held, 2u);
        EXPECT_EQ(jbtest::LivePackets(), 2u);
        // Re-initialisation flushes the store.
        ASSERT_EQ(b.Init(16000, 1), 0);
        EXPECT_EQ(jbtest::LivePackets(), 0u);
        // Destruction frees what is stored.
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(20, 6400)), 0);
        EXPECT_EQ(jbtest::LivePackets(), 1u);
    }
    EXPECT_EQ(jbtest::LivePackets(), 0u);
    EXPECT_EQ(jbtest::BadFrees(), 0u);
}

TEST(JbInterface, SsrcChangeKeepsTheNewSource)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0)), 0);
    // The error asks for re-initialisation, but the new SSRC has already been taken over. That is
    // why packet 3 from source 77 is accepted below without a call to Init in between.
    EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(2, 320, 320, 1, 77)), JVQ_JB_ERR_REINIT);
    EXPECT_EQ(b.jb()->ulSsrc, 77u);
    EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(3, 640, 320, 1, 77)), 0);
    // 0x4d is 77 in hexadecimal; the current SSRC in the line is kSsrc.
    EXPECT_TRUE(jbtest::LogHas(jbtest::TakeLog(), "SSRC Change, (Current SSRC = 0x5a5a0001, New SSRC = 0x4d)"));
}

TEST(JbInterface, StartUpDecodesNothingAndRunParamsWaitForAPacket)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    JbRunParams run;
    // Before the first packet there is nothing to report, and the call says so with the
    // re-initialise code. After the loop the same call succeeds.
    EXPECT_EQ(JVQ_JB_GetRunParams(b.jb(), &run), JVQ_JB_ERR_REINIT);
    EXPECT_EQ(JVQ_JB_GetRunParams(b.jb(), nullptr), JVQ_JB_ERR_NULL);
    for (u16 i = 0; i < 10; ++i) {
        EXPECT_EQ(JVQ_JB_AddPacket(b.jb(), L16(static_cast<u16>(100 + i), i * 160u)), 0);
        // The order within a round matters: JVQ_JB_CheckBufStatus decodes, while JVQ_JB_GetPcmData
        // hands out a block and can end the start-up. The first decode can thus come no earlier
        // than the check after the block that ended it.
        EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
        i16 *pcm = nullptr;
        u16 len = 0;
        ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
        EXPECT_EQ(len, 160);
        EXPECT_EQ(pcm, b.jb()->asSilence);
    }
    EXPECT_TRUE(b.decoder.calls.empty());
    EXPECT_EQ(JVQ_JB_GetRunParams(b.jb(), &run), 0);
    // Ten rounds gave ten silence blocks and no decoder call; this eleventh check makes the first
    // one.
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    EXPECT_EQ(b.decoder.calls.size(), 1u);
}

// 76 ticks without a decode while 20 packets wait 3 s ahead: re-initialise.
TEST(JbInterface, StallAsksForReinitialisation)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0), 0);
    ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0)), 0);
    for (u16 i = 0; i < 20; ++i) {
        // 48000 samples at 16 kHz are 3 s, so after packet 1 the play-out time is far from the
        // next stored packet while the store is well filled.
        ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(static_cast<u16>(2 + i), 48000u + i * 320u)), 0);
    }
    i32 last = 0;
    u32 ticks = 0;
    // The loop increments ticks after the failing round as well, so the count includes that round.
    for (; ticks < 100 && last == 0; ++ticks) {
        last = JVQ_JB_CheckBufStatus(b.jb());
        i16 *pcm = nullptr;
        u16 len = 0;
        (void)JVQ_JB_GetPcmData(b.jb(), &pcm, &len);
    }
    EXPECT_EQ(last, JVQ_JB_ERR_REINIT);
    // Traced: round 1 checks before any block has ended the start-up and decodes nothing, round 2
    // decodes packet 1, and rounds 3 to 78 are the 76 without a decode. The last of them returns
    // the error.
    EXPECT_EQ(ticks, 78u);  // the first decode, then 76 ticks without
}

TEST(JbPacketManager, ReorderDepthLossesAndRepeats)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    JbPm *pm = b.jb()->pstPm;
    // These tests call the packet manager directly, so its return codes and counters are seen
    // without JVQ_JB_AddPacket turning a dropped packet into a 0.
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(100, 32000)), 0);
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(104, 32000 + 4 * 320)), 0);  // jump of 4
    // A jump from 100 to 104 counts the three numbers between them, 101 to 103, as lost at once; a
    // latecomer that fills a gap takes one off again.
    EXPECT_EQ(pm->lPacketsLostNum, 3);
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(103, 32000 + 3 * 320)), 0);  // one behind, fills a gap
    EXPECT_EQ(pm->ulPacketsOutOfOrderNum, 0u);
    EXPECT_EQ(pm->lPacketsLostNum, 2);
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(110, 32000 + 10 * 320)), 0);
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(102, 32000 + 2 * 320)), 0);  // eight behind
    // Packet 103 came one behind the newest and did not count as out of order; packet 102 comes
    // 110 - 102 = 8 behind and does. A small reordering is tolerated by the counter, and the
    // interval keeps the distance.
    EXPECT_EQ(pm->ulPacketsOutOfOrderNum, 1u);
    EXPECT_EQ(pm->lMaxOutOfOrderInterval, 8u);
    const i16 held = pm->lPktNumInJitter;
    // Number 111 is new, but its timestamp is that of the stored packet 103. The repeat is found
    // by timestamp alone, and the number of packets held must not change.
    EXPECT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(111, 32000 + 3 * 320)), JVQ_JB_ERR_FAIL);  // timestamp repeat
    EXPECT_EQ(pm->lPktNumInJitter, held);
    // Timestamps in order oldest to newest.
    u32 n = 0;
    // Counts the links between neighbours, hence the n + 1 below: five packets have four links.
    // The strict comparison rules out equal timestamps as well as a wrong order, and the signed
    // difference keeps it valid across a timestamp wrap.
    for (JbRtpPacket *p = pm->pstOldest; p != nullptr && p->pstNewer != nullptr; p = p->pstNewer, ++n) {
        EXPECT_GT(SystemTimeDif(p->pstNewer->ulTs, p->ulTs), 0);
    }
    EXPECT_EQ(n + 1, static_cast<u32>(held));
}

// Before anything was handed out no sequence number counts as repeated:
// a stream that starts at 0 keeps its first packet.
TEST(JbPacketManager, FirstPacketNumberedZeroIsStored)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    JbPm *pm = b.jb()->pstPm;
    EXPECT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(0, 640)), 0);
    EXPECT_EQ(pm->lPktNumInJitter, 1);
    JbRtpPacket *p = nullptr;
    ASSERT_EQ(JVQ_JB_PM_GetPacket(pm, &p, 0, 0, 1), 0);
    ASSERT_NE(p, nullptr);
    // Taking a packet out is not enough for the repeat check: the number has to be recorded as
    // used. It is read before the packet is recycled, because the packet must not be touched
    // afterwards.
    JVQ_JB_PM_WrSnNewlyUsed(pm, p->usSn);
    JVQ_PacketPool_RecyclePack(p);
    // Once played, the same number again is a repeat.
    EXPECT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(0, 960)), JVQ_JB_ERR_FAIL);
}

TEST(JbPacketManager, WrapAcross65535CountsTheGap)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    JbPm *pm = b.jb()->pstPm;
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(65535, 0)), 0);
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(2, 3 * 320)), 0);
    // In 16-bit arithmetic 2 - 65535 is 3, a jump of three, so two packets are missing: 0 and 1. A
    // plain signed difference would make this a packet from far behind.
    EXPECT_EQ(pm->lPacketsLostNum, 2);
}

TEST(JbPacketManager, TrimKeepsTheSpan)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    JbPm *pm = b.jb()->pstPm;
    for (u16 i = 0; i < 5; ++i) {
        // Packets 0 to 4 span exactly 4 s and all stay; the single loss counted below belongs to
        // the packet that follows.
        ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(i, i * 16000u)), 0);  // one a second
    }
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(5, 4200 * 16u)), 0);  // 4.2 s after the first
    // Packet 5 stretches the span to 4.2 s, so packet 0 goes and the span from packet 1 is 3.2 s.
    // Six were stored and five remain.
    EXPECT_EQ(pm->lPktNumInJitter, 5);
    EXPECT_EQ(pm->pstOldest->usSn, 1);
    EXPECT_EQ(pm->ulJBTotalLostPacketNum, 1u);
    // Trimming also moves the play-out timestamp, here to 16000, the timestamp of the new oldest
    // packet. Otherwise play-out would wait for or conceal audio that has been thrown away.
    EXPECT_EQ(JVQ_JB_Conf_RdNewlyUsedTs(b.jb()->pstConf), 16000u);
    // Older than the span allows: stored, counted, trimmed at once.
    const u32 received = pm->lPacketsReceivedNum;
    // Moving the play-out timestamp back to 0 keeps timestamp 100 from being refused as late, so
    // the packet gets as far as the trim. It lies 67200 - 100 samples, about 4.19 s, behind the
    // newest and is the one removed.
    JVQ_JB_Conf_WrNewlyUsedTs(b.jb()->pstConf, 0);
    EXPECT_EQ(JVQ_JB_PM_StorePacket(pm, 1, L16(50, 100)), JVQ_JB_ERR_FAIL);
    EXPECT_EQ(pm->lPacketsReceivedNum, received + 1);
    EXPECT_EQ(pm->lPktNumInJitter, 5);
}

TEST(JbPacketManager, EmptyStoreAndFixedModeLateness)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0, AJB_FIXED_MODE), 0);
    JbPm *pm = b.jb()->pstPm;
    ASSERT_EQ(JVQ_JB_PM_StorePacket(pm, 0, L16(1, 1000)), 0);
    JbRtpPacket *p = nullptr;
    ASSERT_EQ(JVQ_JB_PM_GetPacket(pm, &p, 0, 0, 0), 0);
    ASSERT_NE(p, nullptr);
    JVQ_PacketPool_RecyclePack(p);
    // An empty store is reported with 1, not with a negative error, and the output pointer is
    // cleared, so the recycled packet's address does not linger in p.
    EXPECT_EQ(JVQ_JB_PM_GetPacket(pm, &p, 0, 0, 0), 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(JVQ_JB_Conf_RdHistyPacketBufState(b.jb()->pstConf), 0);
    // Playing in fixed mode: one packet length ahead is in time, one sample less is late.
    const u32 packLen = JVQ_JB_Conf_RdPackTimeLen(b.jb()->pstConf);
    EXPECT_EQ(JVQ_JB_PM_StorePacket(pm, 0, L16(2, 1000 + packLen - 1)), JVQ_JB_ERR_FAIL);
    EXPECT_EQ(JVQ_JB_PM_StorePacket(pm, 0, L16(3, 1000 + packLen)), 0);
    EXPECT_EQ(pm->lPacketsJBLostNum, 1u);
}

TEST(JbPlayout, FirstFillKeepsLookBackAndThenWaits)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0), 0);
    ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0)), 0);
    i16 *pcm = nullptr;
    u16 len = 0;
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);  // ends the start-up
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    const JbPcmPro *pcmState = b.jb()->pstPcm;
    // A reference to the live queues, so each check below sees the state left by the call just
    // before it.
    const JbChnQueues &q = pcmState->astQueues[0];
    EXPECT_EQ(b.decoder.calls.size(), 1u);
    // The 320 samples have passed from the decode queue through the concealment queue into
    // play-out within one check.
    EXPECT_EQ(q.stDec.usLen, 0);
    EXPECT_EQ(q.stPlc.usLen, 0);
    // In this queue usLen is not ulWrite - ulRead: nothing is left to play, yet 320 samples are
    // kept behind as history. Code that derives one from the other would lose the look-back.
    EXPECT_EQ(q.stPlc.ulWrite - q.stPlc.ulRead, 320u);  // the look-back stays
    EXPECT_EQ(q.stPlay.usLen, 320);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    EXPECT_EQ(pcm[0], 1);
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    // One block of 160 has been played and 160 remain, which is enough for the next tick. The
    // check therefore neither decodes nor conceals, although the store is empty.
    EXPECT_EQ(q.stPlay.usLen, 160);
    EXPECT_EQ(b.decoder.calls.size(), 1u);
}

TEST(JbPlayout, EmptyStoreFlushesAPartlyFilledDecodeQueue)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0), 0);
    ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0, 400)), 0);  // 25 ms
    i16 *pcm = nullptr;
    u16 len = 0;
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    const JbChnQueues &q = b.jb()->pstPcm->astQueues[0];
    // Play-out is fed in steps of 20 ms: of 400 samples 320 move on and 80 are too few for another
    // step.
    EXPECT_EQ(q.stDec.usLen, 80);  // 5 ms left
    // Two blocks of 160 empty the play-out queue, so the next check has to find new audio.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    }
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    // The 5 ms are flushed into play-out, then the empty store is concealed.
    EXPECT_EQ(q.stDec.usLen, 0);
    // The decoder's record holds the sequence number of each decoded packet and -1 for a
    // concealment.
    EXPECT_EQ(b.decoder.calls, (std::vector<i32>{1, -1}));
    ASSERT_EQ(q.stPlay.usLen, 80 + 320);
    // Sample 79 is the last of packet 1, with value 1, and sample 80 is the first concealed one,
    // which is 0 here. The remainder must come first, or the audio would play out of order.
    EXPECT_EQ(q.stPlay.asBuf[q.stPlay.ulRead + 79], 1);
    EXPECT_EQ(q.stPlay.asBuf[q.stPlay.ulRead + 80], 0);
}

TEST(JbPlayout, FrameLargerThanTheQueueIsADecodeFailure)
{
    Buffer b;
    ASSERT_EQ(b.Init(48000, 2, 0), 0);
    // The decoder now claims one sample more than a queue holds. With JB_QUEUE_SAMPLES at 17280
    // this gives the 17281 expected in the log line.
    b.decoder.forceOutLen = JB_QUEUE_SAMPLES + 1;
    ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0, 960, 2)), 0);
    i16 *pcm = nullptr;
    u16 len = 0;
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), JVQ_JB_ERR_FAIL);
    // The oversized frame must leave no part of itself in the queue, and ucForce is set as for any
    // decoder failure.
    EXPECT_EQ(b.jb()->pstPcm->astQueues[0].stDec.usLen, 0);
    EXPECT_EQ(b.jb()->pstPm->ucForce, 1);
    EXPECT_TRUE(jbtest::LogHas(jbtest::TakeLog(), "Decode_Error stDecPrm.ulOutputLength = 17281"));
    // The next frame of a sane size plays.
    b.decoder.forceOutLen = 0;
    ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(2, 960, 960, 2)), 0);
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    EXPECT_EQ(len, 480);
    EXPECT_EQ(pcm[0], 2);
    // Channels lie one after the other, not interleaved: the second channel starts at pcm[len],
    // here pcm[480]. Both carry 2, the number of the packet.
    EXPECT_EQ(pcm[480], 2);
}

TEST(JbPlayout, DecoderFailureForcesTheNextPacket)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0), 0);
    b.decoder.fail = true;
    ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(1, 0)), 0);
    i16 *pcm = nullptr;
    u16 len = 0;
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), JVQ_JB_ERR_FAIL);
    EXPECT_EQ(b.jb()->pstPm->ucForce, 1);
    // A packet that fails to decode has left the store and is freed all the same.
    EXPECT_EQ(jbtest::LivePackets(), 0u);
}

// While compression is asked for, WSOLA shortens the next 20 ms: a steady
// (silent to the VAD) stream loses exactly 5 ms, and the check succeeds.
TEST(JbPlayout, CompressionShortensTheStep)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0), 0);
    for (u16 i = 0; i < 4; ++i) {
        ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(static_cast<u16>(1 + i), i * 320u)), 0);
    }
    i16 *pcm = nullptr;
    u16 len = 0;
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    // The first check decodes packet 1 into 320 samples, and the two blocks after it drain them.
    // The next check must then fetch a new step, and that is the one compressed.
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    // Sets the request directly, in place of the delay control. It comes right before the check so
    // that no other call can change the mode in between.
    b.jb()->usAJBMode = JB_AJB_MODE_COMPRESS;
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    const std::vector<std::string> log = jbtest::TakeLog();
    EXPECT_FALSE(jbtest::LogHas(log, "TSM COMPRESS running error"));
    EXPECT_TRUE(jbtest::LogHas(log, "compress [channel : 0] [outLen : 240]"));
    // 320 - 80 = 240 samples: 5 ms at 16 kHz are removed from the step of 20 ms.
    EXPECT_EQ(b.jb()->pstPcm->astQueues[0].stPlay.usLen, 240);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    // The compressed step is packet 2, so packet 1 was played whole before it.
    EXPECT_EQ(pcm[0], 2);
    EXPECT_EQ(b.jb()->pstPcm->ulTsmChnCount[0], 1u);
    EXPECT_EQ(b.jb()->pstPcm->TSMDataSample[0], 80u);
}

// Under a steady compress request the budget holds: a step that would pass
// it plays unscaled, and compression resumes once the removed share falls
// back below the budget.
TEST(JbPlayout, CompressionResumesBelowItsBudget)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0), 0);
    i16 *pcm = nullptr;
    u16 len = 0;
    u16 sn = 1;
    for (int i = 0; i < 4; ++i, ++sn) {
        ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(sn, (sn - 1u) * 320u)), 0);
    }
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    std::vector<u32> compressedAt;
    for (int tick = 0; tick < 80; ++tick) {
        // Each round stores 20 ms and plays 10 ms, so the store grows throughout and no step is a
        // concealment.
        ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(sn, (sn - 1u) * 320u)), 0);
        ++sn;
        const u32 before = b.jb()->pstPcm->ulTsmChnCount[0];
        // Set again in every round, so the request stays steady whatever the calls of the last
        // round left in the field.
        b.jb()->usAJBMode = JB_AJB_MODE_COMPRESS;
        ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0) << tick;
        ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
        if (b.jb()->pstPcm->ulTsmChnCount[0] != before) {
            compressedAt.push_back(static_cast<u32>(tick));
        }
        // 25 is the share of a single compressed step, 80 of 320 samples, and so the highest value
        // one step can give.
        ASSERT_LE(b.jb()->pstPcm->ausCompressPct[0], 25) << tick;
    }
    // Each compression of this steady stream removes 5 ms of 20 (25 %); with a
    // 10 % budget about every third step is compressed, through to the end.
    ASSERT_GE(compressedAt.size(), 3u);
    // Without this a budget that is used up once and never recovers could still pass with three
    // early compressions.
    EXPECT_GT(compressedAt.back(), 60u);
    // The share is removed samples over samples offered. One compression in three steps gives 80 /
    // 960 = 8.3 %, inside the band around 10 %.
    const double share = 100.0 * b.jb()->pstPcm->aulCompressRemoved[0] / b.jb()->pstPcm->aulCompressIn[0];
    EXPECT_GT(share, 7.0);
    EXPECT_LT(share, 13.0);
}

// With two channels both are compressed alike: the next block is audio on
// both, not the silence block.
TEST(JbPlayout, CompressionFillsEveryChannel)
{
    Buffer b;
    ASSERT_EQ(b.Init(16000, 2, 0), 0);
    for (u16 i = 0; i < 4; ++i) {
        ASSERT_EQ(JVQ_JB_AddPacket(b.jb(), L16(static_cast<u16>(1 + i), i * 320u, 320, 2)), 0);
    }
    i16 *pcm = nullptr;
    u16 len = 0;
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    ASSERT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    b.jb()->usAJBMode = JB_AJB_MODE_COMPRESS;
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), 0);
    // Both channels must come out at the same length, since one block takes the same number of
    // samples from each.
    EXPECT_EQ(b.jb()->pstPcm->astQueues[0].stPlay.usLen, 240);
    EXPECT_EQ(b.jb()->pstPcm->astQueues[1].stPlay.usLen, 240);
    EXPECT_EQ(b.jb()->pstPcm->ulTsmChnCount[1], 1u);
    ASSERT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), 0);
    EXPECT_NE(pcm, b.jb()->asSilence);
    EXPECT_EQ(pcm[0], 2);
    // With 160 samples per channel, pcm[160] is the first sample of the second channel.
    EXPECT_EQ(pcm[160], 2);
}

// AI concealment switched on without an AI instance: the library is not
// asked, every step is the decoder's, and the AI history keeps one record
// per packet only until its samples are taken.
TEST(JbPlayout, AiSwitchWithoutInstanceConcealsWithTheDecoder)
{
    ASSERT_EQ(JVQ_JB_GetAiPlcHandle(), nullptr);
    Buffer b;
    ASSERT_EQ(b.Init(16000, 1, 0, AJB_ADAPTIVE_MODE, 4000, JVQ_JB_PLC_AI), 0);
    u32 plc = 0;
    ASSERT_EQ(JVQ_JB_GetPlcType(b.jb(), &plc), 0);
    // The configured type stays AI even though no instance exists; falling back does not rewrite
    // the setting.
    EXPECT_EQ(plc, JVQ_JB_PLC_AI);
    EXPECT_EQ(JVQ_JB_SetAiPlcSwitch(1), 1u);
    (void)jbtest::TakeLog();
    std::vector<jbtest::Arrival> s;
    for (u32 i = 0; i < 10; ++i) {
        // Packet 4 is left out, and the others arrive every second tick, one per 20 ms.
        if (i != 4) {
            s.push_back({2 * i, static_cast<u16>(i), i * 320u, 9});
        }
    }
    const jbtest::PlayResult r = jbtest::Play(b, s, 24, 320);
    // The switch takes no buffer argument and outlives this one, so it is turned off again. The
    // next test expects to find it at 0.
    EXPECT_EQ(JVQ_JB_SetAiPlcSwitch(0), 0u);
    EXPECT_EQ(r.shortBlocks, 0u);
    EXPECT_TRUE(r.checkResults.empty());
    const std::vector<i32> &calls = b.decoder.calls;
    // Looks at the first nine calls alone, because the 24 ticks run past the 200 ms of the stream
    // and may conceal at its end.
    EXPECT_EQ(std::count(calls.begin(), calls.begin() + 9, -1), 1);
    const std::vector<std::string> log = jbtest::TakeLog();
    EXPECT_TRUE(jbtest::LogHas(log, "AiPlc Apply is fail, err = -1"));
    EXPECT_LE(b.jb()->pstPcm->astQueues[0].stAi.usLen, 320 + 4);
}

// Without the AI library every buffer created tries to open it again, the
// engine's log says once that it is missing, and a buffer of PLC type 2
// conceals with the decoder.
TEST(JbPlayout, AbsentAiLibraryIsReportedOnceAndTheDecoderConceals)
{
    const std::string missing = "load libnuvi_audiocore_aiplc.so failed";
    {
        // This buffer is gone before the next two are created, so the single log line must hold
        // across separate lifetimes as well as for buffers that exist together.
        Buffer first;
        EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), nullptr);
    }
    // The count spans the whole run, so it is 1 however many buffers earlier tests have created.
    EXPECT_EQ(EngineLinesWith(missing), 1u);
    EXPECT_EQ(EngineLinesWith("Falling back to opus PLC"), 1u);
    Buffer b;
    Buffer other;
    ASSERT_EQ(b.Init(48000, 1, 0, AJB_ADAPTIVE_MODE, 4000, JVQ_JB_PLC_AI), 0);
    EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), nullptr);
    EXPECT_EQ(JVQ_JB_GetAiPlcSwitch(), 0u);
    std::vector<jbtest::Arrival> s;
    for (u32 i = 0; i < 10; ++i) {
        // Two single losses, 3 and 6, with packets between them, give two separate concealments
        // among the first ten decoder calls.
        if (i != 3 && i != 6) {
            s.push_back({2 * i, static_cast<u16>(i), i * 960u, 9});
        }
    }
    const jbtest::PlayResult r = jbtest::Play(b, s, 24, 960);
    EXPECT_EQ(r.shortBlocks, 0u);
    const std::vector<i32> &calls = b.decoder.calls;
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(std::count(calls.begin(), calls.begin() + 10, -1), 2);
    EXPECT_EQ(EngineLinesWith(missing), 1u);
}

// Concealment moves the play-out timestamp once for the stream, not once
// per channel: three lost packets take three concealment steps in stereo
// as in mono, and nothing after them comes too late.
TEST(JbPlayout, ConcealmentChargedOncePerStream)
{
    for (u16 channels : {1, 2}) {
        SCOPED_TRACE(channels);
        Buffer b;
        ASSERT_EQ(b.Init(16000, channels), 0);
        std::vector<jbtest::Arrival> s;
        for (u32 i = 0; i < 20; ++i) {
            // Packets 8, 9 and 10 are missing, a gap of 60 ms.
            if (i < 8 || i > 10) {
                s.push_back({2 * i, static_cast<u16>(i), i * 320u, 9});
            }
        }
        const jbtest::PlayResult r = jbtest::Play(b, s, 60, 320);
        EXPECT_EQ(r.shortBlocks, 0u);
        const std::vector<i32> &calls = b.decoder.calls;
        // Counting stops at the last packet, 19, so concealments after the end of the stream do
        // not enter the sum.
        const auto last = std::find(calls.begin(), calls.end(), 19);
        ASSERT_NE(last, calls.end());
        // Concealment asks the decoder once per channel, three calls in mono and six in stereo,
        // whereas the line below finds 17 packet decodes for either, one per packet.
        EXPECT_EQ(std::count(calls.begin(), last, -1), 3 * channels);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](i32 c) { return c >= 0; }), 17);
        // If each channel moved the timestamp, stereo would advance by six packet lengths instead
        // of three, and packets after the gap would be dropped as late.
        EXPECT_EQ(b.Run().ulJBTotalLostPacketNum, 0u);
    }
}

struct BandwidthCase {
    u8 toc;
    u32 code;
};

TEST(JbPlayout, OpusBandwidthFromTheTocByte)
{
    // The top five bits of the byte select the Opus configuration, and 1101 to 1105 are the
    // library's codes from narrowband to fullband. 0x60 >> 3 is 12, superwideband. From 0x80 on
    // the modes are CELT, which has no mediumband, so the codes go from 1101 to 1103.
    const BandwidthCase cases[] = {{0x00, 1101}, {0x08, 1101}, {0x20, 1102}, {0x40, 1103}, {0x60, 1104},
                                   {0x70, 1105}, {0x78, 1105},     {0x80, 1101}, {0x90, 1101}, {0xA0, 1103}, {0xC0, 1104},
                                   {0xE0, 1105}, {0xF8, 1105}};
    for (const BandwidthCase &c : cases) {
        EXPECT_EQ(JVQ_JB_Opus_Packet_Get_Bandwidth(&c.toc), c.code) << static_cast<int>(c.toc);
    }
}

TEST(JbConf, ConversionsAndNullRecords)
{
    JbConf conf;
    ASSERT_EQ(JVQ_JB_Conf_Create(nullptr, &conf), 0);
    JVQ_JB_Conf_Init(&conf, 48000);
    EXPECT_EQ(JVQ_JB_Conf_SampleConvToTime(&conf, 960), 20);
    // A negative count keeps its sign, so differences between timestamps can be converted too.
    EXPECT_EQ(JVQ_JB_Conf_SampleConvToTime(&conf, -960), -20);
    EXPECT_EQ(JVQ_JB_Conf_TimeConvToSample(&conf, 20), 960);
    EXPECT_EQ(JVQ_JB_Conf_TimeConvToSample(nullptr, 20), -1);
    EXPECT_EQ(JVQ_JB_Conf_GetFrequency(nullptr), -1);
    EXPECT_EQ(JVQ_JB_Conf_Create(nullptr, nullptr), -1);
    JVQ_JB_Conf_WrNewlyUsedTs(&conf, 0xFFFFFFF0u);
    JVQ_JB_Conf_ModifyNewlyUsedTs(&conf, 0x20);
    // The timestamp wraps at 32 bits: 0xFFFFFFF0 + 0x20 leaves 0x10.
    EXPECT_EQ(JVQ_JB_Conf_RdNewlyUsedTs(&conf), 0x10u);
    // There is no result to compare; the step passes if the call returns without touching the null
    // record.
    JVQ_JB_Conf_ModifyNewlyUsedTs(nullptr, 1);
    EXPECT_EQ(JVQ_JB_Conf_RdPackTimeLen(&conf), 80u);
    EXPECT_EQ(JVQ_JB_Conf_RdInitCompressRate(&conf), 10);
    EXPECT_EQ(JVQ_JB_Conf_RdHistyPacketBufState(&conf), 1);
    // In whole numbers 999 Hz is 0 samples per millisecond, which cannot serve as a divisor; the
    // conversion has to yield 0.
    conf.ulFrequency = 999;
    EXPECT_EQ(JVQ_JB_Conf_SampleConvToTime(&conf, 960), 0);
}

}  // namespace
