// Stream processing's debug side through the booted tasks: the capture
// points that copy packets to the engine's capture task, the hand-over of an
// assembled frame to the decoder-stream task, and the debug commands over
// VSPC's message record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "jvqv_ctrl_records.h"
#include "jvqv_stmproc.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::FakeTask;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;

// Buffer type of the capture copies. Tests compare this pool's free count before and after to show
// that no copy keeps its buffer.
constexpr u32 kCapBufType = 4;

// The engine's tasks write these words on their own threads while a test reads them, hence the
// atomic load. Relaxed order makes only the word itself consistent, so a test first waits for a
// message or for the value it expects.
u32 Load(const u32 *word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

// Sets one point's switch directly, without the debug command and without touching the total
// switch. The store is atomic because a task may be testing the switch at that moment.
void SetState(JVQV_S_STM_CAP_POINT &p, u32 on)
{
    __atomic_store_n(&p.udwState, on, __ATOMIC_RELAXED);
}

// A 0x6020 record of encoder encNo with one unit of n bytes behind a start code.
Bytes OneUnitFrame(u32 encNo, u32 ts, size_t n)
{
    // The record is the head, a 4-byte start code and the unit. udwStmDataSize counts the start
    // code but not the head: a unit of 3000 bytes gives 3004.
    JVQV_STMPROC_ENC_RAW_STM_S head{};
    head.udwEncNo = encNo;
    head.udwTimeStamp = ts;
    const Bytes unit = sptest::Nal(n, 0x41);
    head.udwStmDataSize = static_cast<u32>(unit.size() + 4);
    Bytes rec(sizeof(head));
    std::memcpy(rec.data(), &head, sizeof(head));
    rec.insert(rec.end(), {0, 0, 0, 1});
    rec.insert(rec.end(), unit.begin(), unit.end());
    return rec;
}

// The create reaches VCODEC through VSPC, so once the fake has it the encoder's channel can be
// looked up and fed. The wait is for a total of one create, so a second call in the same test
// would not wait for its own. A failed ASSERT leaves only this helper; the calling test goes on.
void CreateEnc(Booted &e, u32 encNo)
{
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(encNo);
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
}

struct Capture {
    JVQV_S_CAPTURE_PACKET head;
    Bytes data;
};

// Splits a recorded capture message into head and packet bytes. A payload shorter than the head
// fails the test and gives an empty Capture instead of reading past the end.
Capture CaptureOf(const Got &g)
{
    Capture c{};
    EXPECT_GE(g.payload.size(), sizeof(c.head));
    if (g.payload.size() >= sizeof(c.head)) {
        std::memcpy(&c.head, g.payload.data(), sizeof(c.head));
        c.data.assign(g.payload.begin() + sizeof(c.head), g.payload.end());
    }
    return c;
}

TEST(StmProcCaptureTest, SendPacketsAreCopiedAtBothPointsWhileTheyAreOn)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    FakeTask vcap("VCAP");
    CreateEnc(e, 2);
    const JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(2);
    ASSERT_NE(nullptr, chn);
    // Capture ports are numbered by this channel ID, not by encoder number 2.
    const u32 chnId = chn->stChnPublic.udwChnID;

    // Off: packets go out and nothing is copied.
    const Bytes frame = OneUnitFrame(2, 0, 3000);  // three FU-A packets
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, frame.data(),
                         static_cast<u32>(frame.size()), JVQV_STMPROC_BUF_ENC_FRAME));
    // All three packets must be out before the points are switched on. A late packet of this frame
    // would otherwise be copied too and break the count of six below.
    ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, 3));

    SetState(g_stStmCapPoint.stEncBeforeSec, 1);
    SetState(g_stStmCapPoint.stEncAfterSec, 1);
    const Bytes next = OneUnitFrame(2, 3000, 3000);
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, next.data(),
                         static_cast<u32>(next.size()), JVQV_STMPROC_BUF_ENC_FRAME));
    ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, 6));
    ASSERT_TRUE(WaitCount("VCAP", VID_SUB_SENDOUT_PACKET, 6));
    const std::vector<Got> caps = Of("VCAP", VID_SUB_SENDOUT_PACKET);
    ASSERT_EQ(6u, caps.size());  // nothing of the first frame
    const std::vector<Got> sent = Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP);
    // One task makes the copies, so the two of a packet lie side by side in VCAP's list. Packet i
    // = 1 is sent[4], with caps[2] from before the FEC and caps[3] from after it.
    for (size_t i = 0; i < 3; ++i) {
        const Bytes &pkt = sent[3 + i].payload;
        // VLCM gets the packet with its trailer and the copies are taken without it, so the
        // trailer is cut off before comparing.
        const Bytes rtp(pkt.begin(), pkt.end() - JVQV_STMPROC_TRAILER_LEN);
        // Each packet before the FEC, then after it (no FEC: the same bytes, before the trailer).
        for (size_t k = 0; k < 2; ++k) {
            const Got &g = caps[2 * i + k];
            EXPECT_EQ(static_cast<u32>(TASKIDX_VSPS), g.head.ulSenderPid);
            EXPECT_EQ(kCapBufType, g.bufType);
            const Capture c = CaptureOf(g);
            EXPECT_EQ((k == 0 ? 9400u : 9500u) + chnId, c.head.udwPort);
            EXPECT_EQ(rtp.size(), c.head.udwLength);
            EXPECT_EQ(rtp, c.data);
        }
    }
    // Three packets passed each point while it was on, so each counts three good copies and no
    // failure. The first frame adds to neither counter.
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return Load(&g_stStmCapPoint.stEncAfterSec.udwOkNum) == 3; }));
    EXPECT_EQ(3u, Load(&g_stStmCapPoint.stEncBeforeSec.udwOkNum));
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stEncBeforeSec.udwFailNum));
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stEncAfterSec.udwFailNum));
    });
}

TEST(StmProcCaptureTest, TheCaptureTaskCountsEachCopyAndGivesItsBufferBack)
{
    nuvi::testing::ExpectChildPasses([] {
    // Here the engine's own capture task takes the copies, so no fake VCAP is started. The results
    // show only in its counters and in the buffer pool.
    Booted e(true);
    CreateEnc(e, 5);
    // These starting values are read before the point goes on, so the checks below see only what
    // the four copies add.
    const u32 free4 = sptest::FreeBuffers(kCapBufType);
    const u32 recvDot = g_ulJvqvtest[20], doneDot = g_ulJvqvtest[33];
    SetState(g_stStmCapPoint.stEncAfterSec, 1);
    for (u32 f = 0; f < 4; ++f) {
        // A 500-byte unit fits one packet, so four frames make four packets and, with one point
        // on, four copies.
        const Bytes frame = OneUnitFrame(5, 3000 * f, 500);
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, frame.data(),
                             static_cast<u32>(frame.size()), JVQV_STMPROC_BUF_ENC_FRAME));
    }
    ASSERT_TRUE(WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, 4));
    EXPECT_TRUE(nuvi::testing::WaitFor(
        [&] { return __atomic_load_n(&g_ulJvqvtest[33], __ATOMIC_RELAXED) == doneDot + 4; }));
    EXPECT_EQ(recvDot + 4, __atomic_load_n(&g_ulJvqvtest[20], __ATOMIC_RELAXED));
    // The pool is polled, since the capture task gives the last buffer back on its own thread. A
    // copy whose buffer never returned would keep the count below free4 until the wait runs out.
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(kCapBufType) == free4; }));
    EXPECT_EQ(4u, Load(&g_stStmCapPoint.stEncAfterSec.udwOkNum));
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stEncBeforeSec.udwOkNum));
    });
}

TEST(StmProcCaptureTest, CaptureEntryRefusesBadCallsAndCountsFailedCopies)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    u8 pkt[40] = {0x80, 96};
    // Bad calls: no copy, nothing counted.
    SetState(g_stStmCapPoint.stDecBeforeSec, 1);
    EXPECT_EQ(1u, JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_DEC_BEFORE_SEC, 0, nullptr, sizeof(pkt)));
    EXPECT_EQ(1u, JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_DEC_BEFORE_SEC, 0, pkt, 0));
    // 9800 is the port base that the stmout status prints for point 0, but this entry does not
    // accept it.
    EXPECT_EQ(1u, JVQVStmProcAdaptStmCapture(9800, 0, pkt, sizeof(pkt)));
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stDecBeforeSec.udwOkNum) + Load(&g_stStmCapPoint.stDecBeforeSec.udwFailNum));
    // The copy's own checks.
    struct {
        u32 sender;
        u16 port;
        const void *data;
        u32 len;
    } refused[] = {{TASKIDX_VSPR, 9600, nullptr, 40}, {TASKIDX_VSPR, 9600, pkt, 0},
                   {TASKIDX_BUTT, 9600, pkt, 40}, {TASKIDX_VSPR, 0, pkt, 40}};
    const u32 free4 = sptest::FreeBuffers(kCapBufType);
    for (const auto &r : refused) {
        EXPECT_EQ(1u, JVQV_CpyStm2StmCaptureTask(r.sender, r.port, r.data, r.len)) << r.sender << " " << r.port;
    }
    // No capture task: the copy fails, its buffer goes back, the point counts a failure.
    EXPECT_EQ(1u, JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_DEC_BEFORE_SEC, 3, pkt, sizeof(pkt)));
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.stDecBeforeSec.udwFailNum));
    EXPECT_EQ(free4, sptest::FreeBuffers(kCapBufType));

    // The receive side's three points, each with its port and the receive task as sender; an off point copies nothing.
    FakeTask vcap("VCAP");
    SetState(g_stStmCapPoint.stDecAfterSec, 1);
    SetState(g_stStmCapPoint.stDecAfterDiscard, 1);
    const u16 ports[] = {JVQV_STMPROC_CAP_DEC_BEFORE_SEC, JVQV_STMPROC_CAP_DEC_AFTER_SEC,
                         JVQV_STMPROC_CAP_DEC_AFTER_DISCARD};
    for (u16 port : ports) {
        // The calls run on the test's own thread, so the counters are final when they return and
        // the checks below read them without waiting.
        EXPECT_EQ(0u, JVQVStmProcAdaptStmCapture(port, 14, pkt, sizeof(pkt)));
    }
    SetState(g_stStmCapPoint.stDecAfterDiscard, 0);
    // An off point reports success without copying. VCAP therefore ends with three messages, and
    // this point's counter stays at 1.
    EXPECT_EQ(0u, JVQVStmProcAdaptStmCapture(JVQV_STMPROC_CAP_DEC_AFTER_DISCARD, 14, pkt, sizeof(pkt)));
    ASSERT_TRUE(WaitCount("VCAP", VID_SUB_SENDOUT_PACKET, 3));
    const std::vector<Got> caps = Of("VCAP", VID_SUB_SENDOUT_PACKET);
    ASSERT_EQ(3u, caps.size());
    for (size_t i = 0; i < 3; ++i) {
        // The sender is VSPR although the test made the call: the capture entry takes no sender
        // argument.
        EXPECT_EQ(static_cast<u32>(TASKIDX_VSPR), caps[i].head.ulSenderPid);
        const Capture c = CaptureOf(caps[i]);
        EXPECT_EQ(ports[i] + 14u, c.head.udwPort);
        EXPECT_EQ(Bytes(pkt, pkt + sizeof(pkt)), c.data);
    }
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.stDecBeforeSec.udwOkNum));
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.stDecAfterSec.udwOkNum));
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.stDecAfterDiscard.udwOkNum));
    });
}

// Only posts the create. The caller waits for it at VCODEC before it looks up the channel.
u32 CreateDec(Booted &e, u32 decNo, u32 proto = RFC3984_PROTO_H264)
{
    const tagJVQV_STMPROC_DEC_CONFIG_S c = e.DecConfig(decNo, proto);
    return e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), JVQV_STMPROC_BUF_MSG);
}

// A frame buffer of the channel holding a head's room and body.
void FillFrame(JVQV_STMPROC_RECV_CHN_S *chn, const Bytes &body)
{
    u32 want = JVQV_GetHeapSizeByBuffType(JVQV_STMPROC_BUF_RAW_FRAME);  // the staged pool's frames
    u8 *buf = static_cast<u8 *>(chn->pfnGetBuf(&want, JVQV_STMPROC_BUF_RAW_FRAME));
    ASSERT_NE(nullptr, buf);
    // The head's room is filled with 0xEE so that a field the hand-over forgets to write shows up.
    // udwRsv0, for one, must arrive as 0.
    std::memset(buf, 0xEE, sizeof(JVQV_STMPROC_RAW_STM_HEAD_S));
    std::memcpy(buf + sizeof(JVQV_STMPROC_RAW_STM_HEAD_S), body.data(), body.size());
    chn->stRawStmInfo.pucRawStmBuf = buf;
    chn->stRawStmInfo.udwCurDataSize = static_cast<u32>(sizeof(JVQV_STMPROC_RAW_STM_HEAD_S) + body.size());
}

TEST(StmProcRawStmTest, AnAssembledFrameGoesToTheDecoderBehindItsHead)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    ASSERT_EQ(0u, CreateDec(e, 6, RFC3984_PROTO_H265));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(6);
    ASSERT_NE(nullptr, chn);
    const u32 free5 = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);
    const Bytes body = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0, 0, 0, 1, 0x26, 0x01, 0xAF};

    // No decoder task yet: the send fails and the buffer goes back.
    FillFrame(chn, body);
    // The channel gives up the buffer on failure too. Its pointer must be cleared, or the same
    // buffer could go back to the pool twice.
    EXPECT_EQ(1u, JVQVStmProcSendRawStm2Dec(chn, 40));
    EXPECT_EQ(nullptr, chn->stRawStmInfo.pucRawStmBuf);
    EXPECT_EQ(free5, sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME));
    // An empty frame is not sent; its buffer goes back with a length its pool takes.
    constexpr u32 kReturnTooLongDot = 6;
    const u32 tooLong = __atomic_load_n(&g_ulJvqvtest[kReturnTooLongDot], __ATOMIC_RELAXED);
    FillFrame(chn, body);
    chn->stRawStmInfo.udwCurDataSize = 0;
    EXPECT_EQ(1u, JVQVStmProcSendRawStm2Dec(chn, 40));
    EXPECT_EQ(free5, sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME));
    EXPECT_EQ(tooLong, __atomic_load_n(&g_ulJvqvtest[kReturnTooLongDot], __ATOMIC_RELAXED));
    // The call before has already taken the buffer away, so the channel has none here.
    EXPECT_EQ(1u, JVQVStmProcSendRawStm2Dec(chn, 40));  // no frame buffer at all
    EXPECT_EQ(1u, JVQVStmProcSendRawStm2Dec(nullptr, 40));

    FakeTask dec("VDECSTM");
    // The two frames differ in time stamp (90000, then 93000) and in time difference (33, then
    // 34), so a head with values left over from the frame before would show. The three parameter
    // set lengths differ from each other, so a swap would show as well.
    for (u32 f = 0; f < 2; ++f) {
        FillFrame(chn, body);
        JVQV_STMPROC_RECV_RAW_INFO_S &raw = chn->stRawStmInfo;
        raw.udwCurFrmTimeStamp = 90000 + 3000 * f;
        raw.udwCurFrmMark = 1;
        raw.udwVpsLen = 24;
        raw.udwSpsLen = 40;
        raw.udwPpsLen = 7;
        ASSERT_EQ(0u, JVQVStmProcSendRawStm2Dec(chn, 33 + f));
        // After a good send the buffer belongs to VDECSTM, and the channel must no longer point to
        // it.
        EXPECT_EQ(nullptr, raw.pucRawStmBuf);
    }
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 2));
    const std::vector<Got> got = Of("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME);
    // Failed and refused hand-overs did not count as frames; the two sent are numbered 1 and 2.
    const u32 failedSend = 1;
    for (u32 f = 0; f < 2; ++f) {
        const Got &g = got[f];
        EXPECT_EQ(static_cast<u32>(TASKIDX_VSPR), g.head.ulSenderPid);
        EXPECT_EQ(JVQV_STMPROC_BUF_RAW_FRAME, g.bufType);
        ASSERT_EQ(sizeof(JVQV_STMPROC_RAW_STM_HEAD_S) + body.size(), g.payload.size());
        JVQV_STMPROC_RAW_STM_HEAD_S head{};
        std::memcpy(&head, g.payload.data(), sizeof(head));
        EXPECT_EQ(6u, head.udwDecNo);
        EXPECT_EQ(0u, head.udwRsv0);
        EXPECT_EQ(90000u + 3000 * f, head.udwTimeStamp);
        EXPECT_EQ(1u, head.udwMark);
        EXPECT_EQ(33u + f, head.udwTsDiff);
        // The numbers expected are 2 and 3, from 1 + 0 + 1 and 1 + 1 + 1. The send that failed for
        // want of VDECSTM took one number; the calls with an empty frame, no buffer and no channel
        // took none.
        EXPECT_EQ(failedSend + f + 1, head.udwFrameNo);
        EXPECT_EQ(40, head.usSpsLen);
        EXPECT_EQ(7, head.usPpsLen);
        EXPECT_EQ(24, head.usVpsLen);
        EXPECT_EQ(body, Bytes(g.payload.begin() + sizeof(head), g.payload.end()));
    }
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME) == free5; }));

    // Debug flag 3 counts each hand-over in the frame counter.
    EXPECT_EQ(0u, chn->stRunInfo.bRecodeStarted);
    u32 *flags = JVQV_GetDbgFlage();
    // The flags are shared with the engine's tasks, so this one is on for a single hand-over and
    // cleared right after it.
    flags[3] = 1;
    FillFrame(chn, body);
    ASSERT_EQ(0u, JVQVStmProcSendRawStm2Dec(chn, 0));
    flags[3] = 0;
    EXPECT_EQ(1u, chn->stRunInfo.bRecodeStarted);
    EXPECT_EQ(1u, chn->stRunInfo.audwRecodePktNum[chn->stRunInfo.udwRecodeIdx]);
    // The wait counts from the start of the test: two frames from the loop and this one.
    ASSERT_TRUE(WaitCount("VDECSTM", JVQV_STMPROC_MSG_DEC_FRAME, 3));
    });
}

TEST(StmProcDebugTest, TheRecordShowsTheNewestControlMessagesAndTheDecoderCreateItCarried)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    ASSERT_EQ(0u, CreateDec(e, 4));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
    // A frequent id is not recorded.
    tagJVQV_STMPROC_DEC_PARAM_S rate{};
    rate.udwDecNo = 4;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_LOCAL_LOST_RATE, &rate, sizeof(rate), 1));
    // The sync shows that VSPC has taken the loss-rate message, so the record can be read. The
    // sync itself is recorded and becomes the newest entry.
    ASSERT_TRUE(e.SyncVspc());
    const JVQV_STMPROC_MSG_RECORD_S *r = JvqvStmprocGetMsgRecord();
    ASSERT_NE(nullptr, r);
    // The total is read instead of fixed, as the sync adds entries of its own. The create and one
    // sync make at least two.
    const u32 sum = r->udwMsgCnt;
    ASSERT_GE(sum, 2u);
    (void)sptest::TakeDebugSends();

    // Two entries are just enough for the sync and the create. A recorded loss-rate message would
    // lie between them and push the create out of the printout.
    ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsg, {"2"}));
    const std::string out = sptest::TakeDebugText();
    const std::string first = "SumCount is " + std::to_string(sum) + ", now print 2 msgs.\n";
    ASSERT_EQ(0u, out.rfind(first, 0)) << out;
    // The last number before the time is the content entry. The sync has 4294967295 (0xFFFFFFFF)
    // there, while the create has 0, the entry printed further down. The time is checked for its
    // form only.
    const std::regex sync(R"( *\d+ \(  1\)VCTL   \(  5\)VSPC   MSG_APP_STMPROC_CREATE_WP_DEC +0x0 +0x0 +0x0 +4294967295  )"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\n)");
    // The create's buffer address changes from run to run, so any hex value will do. 0xd8 is
    // fixed: 216 bytes.
    const std::regex create(R"( *\d+ \(  1\)VCTL   \(  5\)VSPC   MSG_APP_STMPROC_M3_CREATE_DEC +0x0 +0x[0-9a-f]+ +0xd8 +0  )"
                            R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\n)");
    const size_t head = out.find("content |      time  \n");
    ASSERT_NE(std::string::npos, head) << out;
    // The message rows start right behind the column headings. The first line is the newest
    // message and the rest must be the create alone.
    const std::string lines = out.substr(head + std::strlen("content |      time  \n"));
    const size_t nl = lines.find('\n');
    ASSERT_NE(std::string::npos, nl);
    EXPECT_TRUE(std::regex_match(lines.substr(0, nl + 1), sync)) << lines;  // newest first
    EXPECT_TRUE(std::regex_match(lines.substr(nl + 1), create)) << lines;
    EXPECT_EQ(std::string::npos, out.find("LOCAL_LOST_RATE"));

    // The create's content entry 0 holds the decoder configuration as sent.
    ASSERT_EQ(0u, sptest::DebugCmd(JVQVStmProcDbgPrintMsgContent, {"0"}));
    const std::string content = sptest::TakeDebugText();
    EXPECT_TRUE(std::regex_search(content, std::regex(R"(udwDecNo +: 4\n)"))) << content;
    EXPECT_TRUE(std::regex_search(content, std::regex(R"(udwDecProto +: 2\n)"))) << content;
    EXPECT_TRUE(std::regex_search(content, std::regex(R"(udwH264DecPT +: 96\n)"))) << content;
    });
}

// The "stmout" status line of a point, as the command shows it.
std::string PointLine(const char *name, u32 point, u32 base, const char *side, const char *state, u32 ok, u32 failed)
{
    return std::string(name) + " [" + std::to_string(point) + "]: Port(" + std::to_string(base) + "+" + side +
           "Port) state(" + state + ") Cap_OK_Num(" + std::to_string(ok) + ") Cap_Failed_Num(" +
           std::to_string(failed) + ")\r\n";
}

// The status text opens with this usage, so the tests look for it at position 0 of the send, or
// right behind a reply that comes first.
const char kStmoutUsage[] =
    "example:\ndefault                 --- Show all Cap point info\n"
    "stmout SETIP ip         --- Set capture PC's address & Port\n"
    "stmout ON|OFF           --- Total Switch to enable or disbale capture\n"
    "stmout [0~2,5~10] ON|OFF --- Choose which stm point to capture\n";

TEST(StmoutCaptureTest, PointSixOnDuringAnEncodeCountsEachCopyAtTheCaptureTask)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e(true);
    CreateEnc(e, 2);
    // Taken before a point goes on; the pool and both counters are later compared with these
    // values.
    const u32 free4 = sptest::FreeBuffers(kCapBufType);
    const u32 recvDot = g_ulJvqvtest[20], doneDot = g_ulJvqvtest[33];
    (void)sptest::TakeDebugSends();
    // Switching a point on also switches the total on: the status at the end shows the total ON
    // though no command here sets it directly.
    ASSERT_EQ(0u, sptest::DebugCmd(JvqvDbgVidstmout, {"6", "ON"}));
    EXPECT_EQ(std::vector<std::string>{"Set Cap Point 6 to \"ON\" state\r\n"}, sptest::TakeDebugSends());

    // Point 7 is switched on and off by the command while the packets pass it.
    std::atomic<bool> sending{true};
    // Leaves point 7 OFF as its last act, so the status below has a known state to compare however
    // the toggling ended.
    std::thread toggler([&] {
        for (u32 i = 0; sending.load(); ++i) {
            (void)sptest::DebugCmd(JvqvDbgVidstmout, {"7", i % 2 == 0 ? "ON" : "OFF"});
            std::this_thread::yield();
        }
        (void)sptest::DebugCmd(JvqvDbgVidstmout, {"7", "OFF"});
    });
    constexpr u32 kFrames = 3;
    for (u32 f = 0; f < kFrames; ++f) {
        const Bytes frame = OneUnitFrame(2, 3000 * f, 2000);  // two packets each
        // EXPECT and not ASSERT while the toggler runs: an ASSERT would leave the function with
        // the thread still joinable, and its destructor would end the process.
        EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, frame.data(),
                             static_cast<u32>(frame.size()), JVQV_STMPROC_BUF_ENC_FRAME));
    }
    // The result is kept and asserted only after the join, for the same reason.
    const bool allSent = WaitCount("VLCM", JVQV_STMPROC_MSG_SEND_RTP, 2 * kFrames);
    sending = false;
    toggler.join();
    ASSERT_TRUE(allSent);
    const u32 copies = 2 * kFrames;
    EXPECT_EQ(copies, Load(&g_stStmCapPoint.stEncBeforeSec.udwOkNum));
    // How many packets found point 7 on depends on timing, anything from 0 to 6, so later checks
    // use the number read here. With 2, for example, both capture counters must rise by 6 + 2 = 8.
    const u32 toggled = Load(&g_stStmCapPoint.stEncAfterSec.udwOkNum);
    EXPECT_LE(toggled, copies);
    EXPECT_TRUE(nuvi::testing::WaitFor(
        [&] { return __atomic_load_n(&g_ulJvqvtest[33], __ATOMIC_RELAXED) == doneDot + copies + toggled; }));
    EXPECT_EQ(recvDot + copies + toggled, __atomic_load_n(&g_ulJvqvtest[20], __ATOMIC_RELAXED));
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stEncBeforeSec.udwFailNum) + Load(&g_stStmCapPoint.stEncAfterSec.udwFailNum));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(kCapBufType) == free4; }));
    (void)sptest::TakeDebugSends();

    ASSERT_EQ(0u, sptest::DebugCmd(JvqvDbgVidstmout, {}));
    const std::vector<std::string> sends = sptest::TakeDebugSends();
    // Usage and status must come in a single send.
    ASSERT_EQ(1u, sends.size());
    const std::string &status = sends[0];
    EXPECT_EQ(0u, status.rfind(kStmoutUsage, 0)) << status;
    for (const std::string &line :
         {std::string("Total Control Switch      : ON\r\n"),
          PointLine("JVQV_ENC_SOCKSEND_BEFOR_SEC", 6, 9400, "Enc", "ON", copies, 0),
          PointLine("JVQV_ENC_SOCKSEND_AFTER_SEC", 7, 9500, "Enc", "OFF", toggled, 0),
          PointLine("JVQV_DEC_SOCKSEND_AFTER_DISCARD", 10, 9900, "Dec", "OFF", 0, 0)}) {
        EXPECT_NE(std::string::npos, status.find(line)) << line << status;
    }
    });
}

TEST(StmoutCaptureTest, EachCopyIsTheCaptureMessageOfItsHeadAndBytes)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    FakeTask vcap("VCAP");
    CreateEnc(e, 3);
    ASSERT_EQ(0u, sptest::DebugCmd(JvqvDbgVidstmout, {"6", "on"}));
    const Bytes frame = OneUnitFrame(3, 0, 3000);
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, frame.data(),
                         static_cast<u32>(frame.size()), JVQV_STMPROC_BUF_ENC_FRAME));
    ASSERT_TRUE(WaitCount("VCAP", VID_SUB_SENDOUT_PACKET, 3));
    for (const Got &g : Of("VCAP", VID_SUB_SENDOUT_PACKET)) {
        const Capture c = CaptureOf(g);
        EXPECT_EQ(kCapBufType, g.bufType);
        EXPECT_EQ(0u, g.head.usSubMsgID);
        // Parameter 2 is the whole message length, the 16-byte head plus the packet: a 1000-byte
        // packet would give 1016.
        EXPECT_EQ(16u + c.head.udwLength, g.head.ulParam2);
        EXPECT_EQ(c.head.udwLength, c.data.size());
    }

    // Lengths whose copy would wrap or outgrow a buffer of type 4 are refused and take no buffer.
    const u32 free4 = sptest::FreeBuffers(kCapBufType);
    // The largest packet that still fits a buffer together with the 16-byte head. pkt is one byte
    // longer, so the room + 1 case also names memory that exists.
    const u32 room = JVQV_GetHeapSizeByBuffType(kCapBufType) - 16;
    std::vector<u8> pkt(room + 1, 0x33);
    struct Case {
        u32 len;
        u32 expect;
    };
    // In 32 bits the first two lengths plus 16 wrap to 8 and 0, which would pass a check of the
    // sum against the buffer size. They must be refused before any byte is read, since pkt is far
    // shorter. room fills a buffer to its last byte and is accepted.
    const Case cases[] = {{0xFFFFFFF8u, 1}, {0xFFFFFFF0u, 1}, {room + 1, 1}, {room, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.expect, JVQV_CpyStm2StmCaptureTask(TASKIDX_VSPS, 9401, pkt.data(), c.len)) << c.len;
    }
    // Three copies from the frame and the one accepted length make four; the refused lengths must
    // not reach VCAP.
    ASSERT_TRUE(WaitCount("VCAP", VID_SUB_SENDOUT_PACKET, 4));
    const std::vector<Got> caps = Of("VCAP", VID_SUB_SENDOUT_PACKET);
    ASSERT_EQ(4u, caps.size());
    EXPECT_EQ(16u + room, caps[3].head.ulParam2);
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(kCapBufType) == free4; }));
    });
}

TEST(StmoutCommandTest, WordsSwitchThePointsAndReply)
{
    nuvi::testing::ExpectChildPasses([] {
    struct Case {
        const char *name;
        std::vector<std::string> words;
        u32 result;
        std::string reply;  // the whole send; "+status" appends the usage and status text
    };
    // The rows run in order on the same switches, so what one sets stays for the next. "total off"
    // has to be last, because the checks after the loop look at what it cleared and what it left.
    const std::vector<Case> cases = {
        {"a point on", {"6", "ON"}, 0, "Set Cap Point 6 to \"ON\" state\r\n"},
        {"words in any case", {"11", "on"}, 0, "Set Cap Point 11 to \"ON\" state\r\n"},
        {"point 12", {"12", "On"}, 0, "Set Cap Point 12 to \"ON\" state\r\n"},
        {"point 0", {"0", "ON"}, 0, "Set Cap Point 0 to \"ON\" state\r\n"},
        {"a point off", {"7", "OFF"}, 0, "Set Cap Point 7 to \"OFF\" state\r\n"},
        {"a number without a point", {"2", "ON"}, 0, "Set Cap Point 2 to \"ON\" state\r\n+status"},
        {"not a number", {"x6", "ON"}, 1, ""},
        {"total on", {"on"}, 0, "Set m_bJvqvEnableSendData to \"ON\" state Success!\n"},
        {"capture address", {"SETIP", "10.1.2.3"}, 0, "SETIP 10.1.2.3 Success!\r\n"},
        {"no words", {}, 0, "+status"},
        {"unknown word", {"show"}, 0, "+status"},
        {"three words", {"6", "ON", "x"}, 0, "+status"},
        {"total off", {"OFF"}, 0, "Set m_bJvqvEnableSendData to \"OFF\" state Success!\n"},
    };
    (void)sptest::TakeDebugSends();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, sptest::DebugCmd(JvqvDbgVidstmout, c.words));
        const std::vector<std::string> sends = sptest::TakeDebugSends();
        // An empty reply means that nothing at all may be sent, which goes with result 1 for "x6".
        if (c.reply.empty()) {
            EXPECT_TRUE(sends.empty());
            continue;
        }
        ASSERT_EQ(1u, sends.size());
        // What stands before "+status" must open the send, with the usage right behind it. For the
        // row with "2" that is the "Set Cap Point 2" line; for a bare "+status" it is nothing, so
        // the usage comes first.
        const size_t plus = c.reply.find("+status");
        if (plus == std::string::npos) {
            EXPECT_EQ(c.reply, sends[0]);
            continue;
        }
        const std::string head = c.reply.substr(0, plus);
        EXPECT_EQ(0u, sends[0].rfind(head + kStmoutUsage, 0)) << sends[0];
        EXPECT_NE(std::string::npos, sends[0].find("Msg to StmCapTask is      : VID_SUB_SENDOUT_PACKET\r\n"));
        if (c.words.size() == 2) {
            // The number has no point, but "ON" still sets the total switch.
            EXPECT_NE(std::string::npos, sends[0].find("Total Control Switch      : ON\r\n")) << sends[0];
        }
    }
    // "OFF" cleared points 0 and 6 to 10 and the total switch; 11 and 12 keep their state.
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stDecRmStm.udwState));
    EXPECT_EQ(0u, Load(&g_stStmCapPoint.stEncBeforeSec.udwState));
    EXPECT_EQ(0u, Load(&m_bJvqvEnableSendData));
    // The reserved entries 0 and 1 are points 11 and 12, switched on by the second and third rows.
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.astRsv[0].udwState));
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.astRsv[1].udwState));

    // Point numbers: those of the table take the state, the others change nothing.
    for (u32 point : {0u, 1u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
        EXPECT_EQ(0u, DbgVidstmoutPort(point, 0)) << point;
    }
    // The gap from 2 to 4, the first number past the table and the largest u32 are refused.
    for (u32 point : {2u, 3u, 4u, 13u, 0xFFFFFFFFu}) {
        EXPECT_EQ(1u, DbgVidstmoutPort(point, 1)) << point;
    }
    // The refused calls asked for state 1, yet the total switch is still off. The call for point 1
    // below is accepted and turns it on.
    EXPECT_EQ(0u, Load(&m_bJvqvEnableSendData));
    EXPECT_EQ(0u, DbgVidstmoutPort(1, 1));
    EXPECT_EQ(1u, Load(&g_stStmCapPoint.udwPoint1State));
    EXPECT_EQ(1u, Load(&m_bJvqvEnableSendData));

    // The status at an offset: refused beyond the output buffer, else sent from the buffer's start.
    EXPECT_EQ(1u, JvqvDbgVidStmoutErrorTrace(3, 4, JVQV_DBG_OUT_LEN + 1));
    EXPECT_EQ(1u, JvqvDbgVidStmoutErrorTrace(3, 4, -1));
    EXPECT_TRUE(sptest::TakeDebugSends().empty());
    EXPECT_EQ(0u, JvqvDbgVidStmoutErrorTrace(3, 4, 0));
    const std::vector<std::string> sends = sptest::TakeDebugSends();
    ASSERT_EQ(1u, sends.size());
    EXPECT_EQ(0u, sends[0].rfind(kStmoutUsage, 0));
    // Points 5 and 0 took no copies in this test, so their lines show zero counts. Their port
    // bases, 9128 and 9800, do not follow the order of the point numbers.
    EXPECT_NE(std::string::npos,
              sends[0].find(PointLine("JVQV_ENC_SOCKSEND_DEAL_LC_STM", 5, 9128, "Enc", "OFF", 0, 0)));
    EXPECT_NE(std::string::npos,
              sends[0].find(PointLine("JVQV_DEC_SOCKSEND_DEAL_RM_STM", 0, 9800, "Dec", "OFF", 0, 0)));
    });
}

}  // namespace
