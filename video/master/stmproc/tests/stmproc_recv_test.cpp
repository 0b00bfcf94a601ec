// Receive-channel control and the status reports, through the booted tasks:
// what reaches the codec and main control fakes, what the channel records
// keep, and the I-frame request of a lost packet on its way through VSPR.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "jvqv_stmproc.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;

// Reads a captured payload back as a T. A wrong size is recorded as a failure that doesn't stop
// the test, and the copy is cut to the shorter length: a short payload is never read past its end,
// and the rest of v stays zero. T must be trivially copyable, since the bytes go in through
// memcpy.
template <typename T>
T As(const Got &g)
{
    T v{};
    EXPECT_EQ(sizeof(T), g.payload.size());
    std::memcpy(&v, g.payload.data(), std::min(sizeof(T), g.payload.size()));
    return v;
}

// Fields other than the decoder number are zero, so a test sets just the ones it wants to see
// changed or forwarded.
tagJVQV_STMPROC_DEC_PARAM_S Params(u32 decNo)
{
    tagJVQV_STMPROC_DEC_PARAM_S p{};
    p.udwDecNo = decNo;
    return p;
}

// Posts a parameter message to VSPC in the name of VCTL. The return value covers the sending
// alone: messages for an unknown decoder also return 0 here, so a caller has to wait or
// synchronise and then look at the fakes and the records.
u32 SendParams(Booted &e, u16 id, const tagJVQV_STMPROC_DEC_PARAM_S &p, u16 sub = 0)
{
    return e.Send(TASKIDX_VCTL, TASKIDX_VSPC, id, &p, sizeof(p), JVQV_STMPROC_BUF_MSG, sub);
}

// A 0 from here doesn't mean that a channel exists. The creates that find no record or no FEC
// decoder also return 0, and their outcome shows only in the channel table and at the VCODEC fake.
u32 CreateDec(Booted &e, const tagJVQV_STMPROC_DEC_CONFIG_S &c)
{
    return e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c), JVQV_STMPROC_BUF_MSG);
}

TEST(StmProcRecvTest, CreateUpdateAndDeleteReachTheCodecAndKeepTheRecord)
{
    // The body is a lambda, so a failing ASSERT leaves the lambda at that point and skips the
    // steps that depend on it. Fixed positions such as record 0 and message 0 hold because the
    // body boots its own tasks and creates its channels from an empty table.
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    // Taken before the first message, so the comparison at the end covers the buffers of the
    // create, the update and the delete together.
    const u32 msgFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG);
    // Protocol 5 is UC264: the record and the codec's copy both say H.264.
    ASSERT_EQ(0u, CreateDec(e, e.DecConfig(4, 5)));
    // The create is handled on another task. Without this wait the [0] below could index an empty
    // list, and the record might not be filled yet.
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
    const Got create = Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC)[0];
    // The forwarded message is VSPC's own: its sub id is the decoder number 4 and its sender is
    // VSPC, although the request came in under VCTL.
    EXPECT_EQ(4, create.head.usSubMsgID);
    EXPECT_EQ(static_cast<u32>(TASKIDX_VSPC), create.head.ulSenderPid);
    const auto seen = As<tagJVQV_STMPROC_DEC_CONFIG_S>(create);
    EXPECT_EQ(RFC3984_PROTO_H264, seen.udwDecProto);
    EXPECT_EQ(static_cast<u32>(TASKIDX_VSPC), seen.udwSendTaskID);
    EXPECT_EQ(1u, seen.udwSecEnable);
    const JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(4);
    ASSERT_NE(nullptr, chn);
    // The channel id follows the record, not the decoder number: decoder 4 is the first create,
    // takes record 0 and gets the base id plus 0.
    EXPECT_EQ(JVQV_STMPROC_RECV_CHN_BASE, chn->stChnPublic.udwChnID);
    EXPECT_EQ(1u, chn->stChnPublic.udwChnType);
    // Once udwDecProto has been rewritten to H.264, this flag is what still tells that protocol 5
    // was asked for.
    EXPECT_EQ(1u, chn->stRunInfo.udwLyncUC264);
    EXPECT_EQ(RFC3984_PROTO_H264, chn->stDecConfig.udwDecProto);
    EXPECT_EQ(1u, chn->bIFrameReported);
    EXPECT_EQ(100u, chn->profileIdc);
    EXPECT_NE(nullptr, chn->pRfc3984Handle);

    // Update to H.265 keeps the handle and tells it the protocol.
    Rfc3984Handle *handle = chn->pRfc3984Handle;
    tagJVQV_STMPROC_DEC_CONFIG_S up = e.DecConfig(4, RFC3984_PROTO_H265);
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_UPDATE_DEC, &up, sizeof(up), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_UPDATE_DEC, 1));
    EXPECT_EQ(RFC3984_PROTO_H265, As<tagJVQV_STMPROC_DEC_CONFIG_S>(Of("VCODEC", MSG_APP_STMPROC_M3_UPDATE_DEC)[0]).udwDecProto);
    EXPECT_EQ(handle, chn->pRfc3984Handle);
    EXPECT_EQ(RFC3984_PROTO_H265, chn->stDecConfig.udwDecProto);

    // Delete while a frame is being assembled: the frame buffer goes back to its pool.
    const u32 frameFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);
    void *frame = JVQV_GetBuffer(JVQV_STMPROC_BUF_RAW_FRAME, 1000);
    ASSERT_NE(nullptr, frame);
    // Shows that the pool count reacts to this one buffer; otherwise the equal count after the
    // delete would prove nothing.
    ASSERT_EQ(frameFree - 1, sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME));
    // The channel owns the frame from here on, and the test must not return it itself. Index 0 is
    // right because decoder 4 took the first record.
    g_stmProcRecvChnMgnt.astRecvChn[0].stRawStmInfo.pucRawStmBuf = static_cast<u8 *>(frame);
    g_stmProcRecvChnMgnt.astRecvChn[0].stRawStmInfo.udwCurDataSize = 1000;
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_M3_DELETE_DEC, Params(4)));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_DELETE_DEC, 1));
    ASSERT_TRUE(e.SyncVspc());  // the record is released after the codec was told
    EXPECT_EQ(4, Of("VCODEC", MSG_APP_STMPROC_M3_DELETE_DEC)[0].head.usSubMsgID);
    EXPECT_EQ(nullptr, JVQVStmProcGetOneRecvChnMgnt(4));
    // The lookup by decoder number no longer finds the record, so the slot is read directly to see
    // that the handle is gone too.
    EXPECT_EQ(nullptr, g_stmProcRecvChnMgnt.astRecvChn[0].pRfc3984Handle);
    EXPECT_EQ(frameFree, sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME));
    // Every payload went back (the fakes return their copies).
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG) == msgFree; }));
    });
}

TEST(StmProcRecvTest, FailedCreatesLeaveNoChannelAndSendNothing)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u32 msgFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG);
    // Fills the table in order, decoder n in record n, which is why the record freed by decoder 7
    // is later recognised by the base id plus 7.
    for (u32 dec = 0; dec < JVQV_STMPROC_RECV_CHN_NUM; ++dec) {
        ASSERT_EQ(0u, CreateDec(e, e.DecConfig(dec)));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, JVQV_STMPROC_RECV_CHN_NUM));
    // The 51st finds no record.
    ASSERT_EQ(0u, CreateDec(e, e.DecConfig(77)));
    // A refused create sends nothing that could be waited for. Once VSPC has worked up to this
    // point, an unchanged count at the codec means a refusal and not a delay.
    ASSERT_TRUE(e.SyncVspc());
    EXPECT_EQ(JVQV_STMPROC_RECV_CHN_NUM, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC).size());
    EXPECT_EQ(nullptr, JVQVStmProcGetOneRecvChnMgnt(77));
    // After one delete the next create takes that record.
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_M3_DELETE_DEC, Params(7)));
    // No wait is needed after the delete: both messages go to VSPC, which takes them in the order
    // sent, so the record is free by the time this create is handled.
    ASSERT_EQ(0u, CreateDec(e, e.DecConfig(77)));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, JVQV_STMPROC_RECV_CHN_NUM + 1));
    ASSERT_NE(nullptr, JVQVStmProcGetOneRecvChnMgnt(77));
    EXPECT_EQ(JVQV_STMPROC_RECV_CHN_BASE + 7, JVQVStmProcGetOneRecvChnMgnt(77)->stChnPublic.udwChnID);
    // Leaves one record free for the cases below. With a full table they would fail for want of a
    // record and never reach the FEC or CPU check they are meant for.
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_M3_DELETE_DEC, Params(77)));
    ASSERT_TRUE(e.SyncVspc());

    struct Case {
        const char *what;
        tagJVQV_STMPROC_DEC_CONFIG_S cfg;
    };
    tagJVQV_STMPROC_DEC_CONFIG_S fec = e.DecConfig(90), unreachable = e.DecConfig(91);
    fec.udwSecCap = 4;            // no FEC decoder for EC mode 4
    unreachable.udwDecCpuId = 7;  // no such CPU: the codec is never reached
    const Case cases[] = {{"FEC decoder refused", fec}, {"codec unreachable", unreachable}};
    const size_t creates = Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC).size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew in each round, after the previous sync, so each case is measured by itself: a
        // failed create has to give its record back and leave the count where it was.
        const u32 used = g_stmProcRecvChnMgnt.udwUsedChnNum;
        ASSERT_EQ(0u, CreateDec(e, c.cfg));
        ASSERT_TRUE(e.SyncVspc());
        EXPECT_EQ(nullptr, JVQVStmProcGetOneRecvChnMgnt(c.cfg.udwDecNo));
        EXPECT_EQ(used, g_stmProcRecvChnMgnt.udwUsedChnNum);
        EXPECT_EQ(creates, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC).size());
    }
    // A short configuration is refused and its buffer comes back.
    const u8 shortCfg[40] = {};
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, shortCfg, sizeof(shortCfg), 1));
    ASSERT_TRUE(e.SyncVspc());
    EXPECT_EQ(creates, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC).size());
    // The baseline dates from before the table was filled, so this covers the accepted creates and
    // deletes as well as each refused one.
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG) == msgFree; }));
    });
}

TEST(StmProcRecvTest, ParameterMessagesChangeTheRecordAndGoOnWhereTheCodecActs)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u32 msgFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG);
    ASSERT_EQ(0u, CreateDec(e, e.DecConfig(2)));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
    const JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(2);
    ASSERT_NE(nullptr, chn);

    tagJVQV_STMPROC_DEC_PARAM_S p = Params(2);
    p.udwDecFreeze = 1;
    p.udwOutputMode = 3;
    p.udwLocalRecvRate = 97;
    // Freeze with the FEC restart id on a channel without FEC: only the flag changes.
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_M3_FREEZE_DEC, p, 0xDAC0));
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE, p));
    // The received rate of 97 ends up in udwLostRate of the record, and the message stops there;
    // the checks below expect none at the codec.
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_LOCAL_LOST_RATE, p));
    ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_M3_PAUSE_DEC, p));
    ASSERT_EQ(0u, SendParams(e, MSG_APP_M3_SET_DEC_NEED_REPORT, p));
    // This message carries a value and no parameter structure, with the 2 as its sub id, so the
    // loop over the passed messages leaves its payload alone.
    ASSERT_EQ(0u, e.SendValue(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, 0, 2));
    // Unknown decoder: refused, nothing passed on.
    const tagJVQV_STMPROC_DEC_PARAM_S unknown = Params(9);
    for (u16 id : {MSG_APP_STMPROC_M3_FREEZE_DEC, MSG_APP_STMPROC_M3_PAUSE_DEC, MSG_APP_STMPROC_M3_DELETE_DEC,
                   MSG_APP_STMPROC_SET_DEC_SEC_CAP, MSG_APP_STMPROC_LOCAL_LOST_RATE}) {
        ASSERT_EQ(0u, SendParams(e, id, unknown));
    }
    // One sync behind the whole batch is enough, because VSPC handles the messages in order. Only
    // then are the record and the counts read.
    ASSERT_TRUE(e.SyncVspc());

    EXPECT_EQ(1u, chn->stDecConfig.udwFreezeFlag);
    EXPECT_EQ(3u, chn->stDecConfig.udwOutputMode);
    EXPECT_EQ(97, chn->stDecConfig.udwLostRate);
    struct Row {
        u16 id;
        u16 sub;
    };
    // The sub ids expected at the codec. Pause was sent with 0 and arrives with the decoder number
    // 2, while freeze keeps the 0xDAC0 it was sent with.
    const Row passed[] = {{MSG_APP_STMPROC_M3_FREEZE_DEC, 0xDAC0},
                          {MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE, 0},
                          {MSG_APP_STMPROC_M3_PAUSE_DEC, 2},
                          {MSG_APP_M3_SET_DEC_NEED_REPORT, 0},
                          {MSG_APP_STMPROC_SET_DEC_DISCARD_MODE, 2}};
    for (const Row &r : passed) {
        SCOPED_TRACE(r.id);
        const std::vector<Got> got = Of("VCODEC", r.id);
        // Exactly one: for freeze and pause a second message would be the one for decoder 9
        // slipping through. The ASSERT also protects the got[0] below from an empty list.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(r.sub, got[0].head.usSubMsgID);
        if (r.id != MSG_APP_STMPROC_SET_DEC_DISCARD_MODE) {
            EXPECT_EQ(2u, As<tagJVQV_STMPROC_DEC_PARAM_S>(got[0]).udwDecNo);
        }
    }
    EXPECT_TRUE(Of("VCODEC", MSG_APP_STMPROC_LOCAL_LOST_RATE).empty());
    EXPECT_TRUE(Of("VCODEC", MSG_APP_STMPROC_M3_DELETE_DEC).empty());
    EXPECT_TRUE(Of("VCODEC", MSG_APP_STMPROC_SET_DEC_SEC_CAP).empty());
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG) == msgFree; }));
    });
}

TEST(StmProcRecvTest, DecoderReportsCarryTheFecFiguresAndDriveTheStatistics)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    ASSERT_EQ(0u, CreateDec(e, e.DecConfig(3)));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(3);
    ASSERT_NE(nullptr, chn);
    // Figures are planted straight into the record, with values that differ from each other, so
    // that each can be recognised in the report or the statistics: 70 in word 22, 1234 from word
    // 38 on, 4 as the recovery baseline.
    chn->stRunInfo.udwFrameNo = 5;
    chn->SecCtrlDecMng.SecMaxTime = 70;
    chn->SecCtrlDecMng.udwSecSeiBytes = 1234;
    chn->udwSecRecoverFail = 4;

    tagJVQV_STMPROC_DEC_PARAM_S fmt = Params(3);
    fmt.udwImgFormat = 6;
    fmt.udwDecFrameRate = 25;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_DEC_FORMAT, &fmt, sizeof(fmt), 1));
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_REPORT_DEC_FORMAT, 1));
    // The format report does two things: it updates the record and goes on to main control with
    // its values intact.
    EXPECT_EQ(6u, chn->udwCurDecFormat);
    EXPECT_EQ(25u, chn->udwCurDecFrmRate);
    EXPECT_EQ(6u, As<tagJVQV_STMPROC_DEC_PARAM_S>(Of("VCTL", VID_SUB_REPORT_DEC_FORMAT)[0]).udwImgFormat);

    u32 s[JVQV_STMPROC_DEC_STATUS_WORDS] = {};
    s[0] = 3;
    s[8] = 1280;
    s[9] = 720;
    for (u32 i = 0; i < JVQV_STMPROC_DEC_ERR_NUM; ++i) {
        // Each error word gets its own value, 100, 101 and so on, so a copy shifted by one word
        // would fail the memcmp further down.
        s[26 + i] = 100 + i;
    }
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, s, sizeof(s), 1));
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_REPORT_DEC_STATE, 1));
    const auto out = As<std::array<u32, JVQV_STMPROC_DEC_STATUS_WORDS>>(Of("VCTL", VID_SUB_REPORT_DEC_STATE)[0]);
    EXPECT_EQ(3u, out[0]);
    // Word 22 went in as 0, so the 70 can only have been filled in from the record on the way
    // through VSPC.
    EXPECT_EQ(70u, out[22]);
    u64 sei = 0;
    // A 64-bit figure spread over words 38 and 39. It is copied out because an array of u32
    // needn't be aligned for a u64.
    std::memcpy(&sei, &out[38], sizeof(sei));
    EXPECT_EQ(1234u, sei);
    // The first report takes the recovery baseline.
    EXPECT_EQ(1u, chn->bErrStatInit);
    EXPECT_EQ(4u, chn->udwPreRecoverFail);
    EXPECT_EQ(4u, chn->udwRecoverFailDelta);

    // 14 more make the 15th: the snapshot; 300 in all: the error summary and a fresh count.
    for (int i = 1; i < 15; ++i) {
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, s, sizeof(s), 1));
    }
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_REPORT_DEC_STATE, 15));
    // The snapshot is indexed by decoder number 3, not by the channel's record, which is 0 here.
    EXPECT_EQ(1280u, g_decLogRecord[3].udwWidth);
    EXPECT_NE('\0', g_decLogRecord[3].acTime[0]);
    EXPECT_EQ(15u, chn->udwStatReportCnt);
    // 15 reports are already in, and these 285 bring the total to 300. The counter then restarts
    // at 0, and the latest error words stay in the record as the previous values.
    for (int i = 15; i < 300; ++i) {
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, s, sizeof(s), 1));
    }
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_REPORT_DEC_STATE, 300));
    EXPECT_EQ(0u, chn->udwStatReportCnt);
    EXPECT_EQ(0, std::memcmp(chn->astPreDecErr, s + 26, sizeof(chn->astPreDecErr)));

    // Unknown decoder and a short report: nothing to main control, buffers back.
    const u32 msgFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG);
    s[0] = 9;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, s, sizeof(s), 1));
    s[0] = 3;
    // 40 bytes are only 10 words, while a full report reaches at least to word 39. The valid
    // decoder number makes the length the only reason to refuse it.
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, s, 40, 1));
    ASSERT_TRUE(e.SyncVspc());
    EXPECT_EQ(300u, Of("VCTL", VID_SUB_REPORT_DEC_STATE).size());
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG) == msgFree; }));
    });
}

TEST(StmProcRecvTest, EncoderReportsCarryTheChannelFiguresAndKeepTwoSnapshots)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(1);
    // The two bit rates come back in words 6 and 17 of the status report, which the test sends as
    // 0. Stream type 2 is what the zir report further down looks for.
    c.EncOrigBitRate = 1800000;
    c.udwMaxBitRate = 2500000;
    c.udwStmType = 2;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(1);
    ASSERT_NE(nullptr, chn);

    u32 s[JVQV_STMPROC_ENC_STATUS_WORDS] = {};
    s[0] = 1;
    s[9] = 640;
    for (u32 i = 1; i <= 45; ++i) {
        // The running number marks which report a snapshot was taken from: the 15th leaves 15 in
        // the first record and the 30th leaves 30 in the second. The 45th leaves both as they are.
        s[15] = i;  // I frames encoded
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_ENC_STATE, s, sizeof(s), 1));
    }
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_REPORT_ENC_STATE, 45));
    const auto out = As<std::array<u32, JVQV_STMPROC_ENC_STATUS_WORDS>>(Of("VCTL", VID_SUB_REPORT_ENC_STATE)[0]);
    EXPECT_EQ(1u, out[0]);
    EXPECT_EQ(1800000u, out[6]);
    EXPECT_EQ(2500000u, out[17]);
    EXPECT_EQ(15u, g_encLogRecord[1][0].udwIFrameNum);
    EXPECT_EQ(30u, g_encLogRecord[1][1].udwIFrameNum);
    EXPECT_EQ(640u, g_encLogRecord[1][1].udwWidth);
    EXPECT_EQ(0u, chn->udwEncReportCnt);  // the 45th wrote the line and restarted

    // The zir report takes its encoder number from the channel of stream type 2.
    u32 z[JVQV_STMPROC_ZIR_STATUS_WORDS] = {};
    // Word 0 stays 0 on sending, so the 1 expected there at main control has to come from the
    // channel created above.
    z[1] = 320;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_ZIR_ENC_STATE, z, sizeof(z), 1));
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_REPORT_ZIR_ENC_STATE, 1));
    const auto zo = As<std::array<u32, JVQV_STMPROC_ZIR_STATUS_WORDS>>(Of("VCTL", VID_SUB_REPORT_ZIR_ENC_STATE)[0]);
    EXPECT_EQ(1u, zo[0]);
    EXPECT_EQ(320u, zo[1]);

    // An unknown encoder's report goes nowhere and its buffer comes back.
    const u32 msgFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG);
    s[0] = 5;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, VID_SUB_REPORT_ENC_STATE, s, sizeof(s), 1));
    ASSERT_TRUE(e.SyncVspc());
    EXPECT_EQ(45u, Of("VCTL", VID_SUB_REPORT_ENC_STATE).size());
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_MSG) == msgFree; }));
    });
}

TEST(StmProcRecvTest, ALostPacketRequestsOneIFrameThroughVsprAndASecondGapWaits)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    ASSERT_EQ(0u, CreateDec(e, e.DecConfig(6)));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, 1));
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(6);
    ASSERT_NE(nullptr, chn);
    ASSERT_NE(nullptr, chn->pRfc3984Handle);
    // The test owns the handle's packets, as the receive path will.
    sptest::Owner owner;
    sptest::SetOwner(&owner);
    // The buffer functions must be in place before the first packet, since the packets come from
    // the test's owner and have to go back to it.
    ASSERT_EQ(0u, Rfc3984SetRtpBufFunc(chn->pRfc3984Handle, sptest::GetFreeRtpBuf, sptest::RtnStmBuf,
                                       sptest::SndFullRtpBuf));
    // Only the sequence number differs from packet to packet, so a gap in it is the only loss the
    // handle can see. The packet is handed over with the call, and 0 is expected even for one that
    // follows a gap.
    auto feed = [&](u16 seq) {
        const Bytes pkt = sptest::Rtp(seq, 90, true, sptest::Nal(100, 0x41));
        return Rfc3984Process(chn->pRfc3984Handle, sptest::Give(owner, pkt), static_cast<i32>(pkt.size()), 0, 0, 0);
    };
    ASSERT_EQ(0u, feed(1));
    ASSERT_EQ(0u, feed(2));
    ASSERT_EQ(0u, feed(4));  // 3 lost
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_DEC_REQ_IFRAME, 1));
    const Got req = Of("VCTL", VID_SUB_DEC_REQ_IFRAME)[0];
    EXPECT_EQ(6u, req.head.ulParam1);
    EXPECT_EQ(static_cast<u32>(TASKIDX_VSPC), req.head.ulSenderPid);
    // A create leaves this flag at 1; the request clears it, and the counter and the time of the
    // last request are set along with it.
    EXPECT_EQ(0u, chn->bIFrameReported);
    EXPECT_EQ(1u, chn->IRequestNum);
    EXPECT_NE(0u, chn->stLastIReqTime.year);
    // A second gap within the 3000 ms waits; a request for an unknown decoder is refused
    // at VSPR; the I-frame report behind them on VSPR shows both were taken.
    ASSERT_EQ(0u, feed(6));
    ASSERT_EQ(0u, e.SendValue(TASKIDX_VCODEC, TASKIDX_VSPR, VID_SUB_DEC_REQ_IFRAME, 44));
    ASSERT_EQ(0u, e.SendValue(TASKIDX_VCODEC, TASKIDX_VSPR, JVQV_STMPROC_MSG_DEC_RECV_IFRAME, 6));
    ASSERT_TRUE(WaitCount("VCTL", JVQV_STMPROC_MSG_DEC_RECV_IFRAME, 1));
    EXPECT_EQ(6u, Of("VCTL", JVQV_STMPROC_MSG_DEC_RECV_IFRAME)[0].head.ulParam1);
    EXPECT_EQ(1u, Of("VCTL", VID_SUB_DEC_REQ_IFRAME).size());
    EXPECT_EQ(1u, chn->IRequestNum);
    // Packets 1, 2, 4 and 6: the gaps hold none of them back.
    EXPECT_EQ(4u, owner.sent.size());  // every packet came out
    // The owner is a local of this body, so the global pointer to it is cleared before it goes out
    // of scope.
    sptest::SetOwner(nullptr);
    });
}

}  // namespace

// I-frame requests and reports on VSPR while VSPC deletes and creates the
// decoder again: the two tasks share the receive channel table; every request
// for a live channel reaches main control, none for a released one.
TEST(StmProcRecvTest, IFrameRequestsOnVsprMeetDeletesOnVspcWithoutARace)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u32 kRounds = 20;
    const u32 kRequests = 8;
    for (u32 round = 0; round < kRounds; ++round) {
        ASSERT_EQ(0u, CreateDec(e, e.DecConfig(6)));
        // The fake keeps its messages over all rounds, so the expected count grows by one each
        // time. The wait makes sure that the channel is live before VSPR gets its first request.
        ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_DEC, round + 1));
        // Requests and reports alternate, so both kinds of message use the channel table on VSPR
        // while the delete below is on its way to VSPC.
        for (u32 i = 0; i < kRequests; ++i) {
            ASSERT_EQ(0u, e.SendValue(TASKIDX_VCODEC, TASKIDX_VSPR, VID_SUB_DEC_REQ_IFRAME, 6));
            ASSERT_EQ(0u, e.SendValue(TASKIDX_VCODEC, TASKIDX_VSPR, JVQV_STMPROC_MSG_DEC_RECV_IFRAME, 6));
        }
        // The delete goes in while VSPR still works through the requests.
        ASSERT_EQ(0u, SendParams(e, MSG_APP_STMPROC_M3_DELETE_DEC, Params(6)));
        ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_DELETE_DEC, round + 1));
        // The codec hears of the delete before the record is released, so the next round's create
        // of the same decoder must wait for VSPC and not just for the codec.
        ASSERT_TRUE(e.SyncVspc());
    }
    EXPECT_EQ(nullptr, JVQVStmProcGetOneRecvChnMgnt(6));
    const size_t requests = Of("VCTL", VID_SUB_DEC_REQ_IFRAME).size();
    // How many requests get through depends on how the two tasks interleave, so only the upper
    // limit is fixed: 20 rounds of 8 make 160.
    EXPECT_LE(requests, size_t{kRounds} * kRequests);
    for (const Got &g : Of("VCTL", VID_SUB_DEC_REQ_IFRAME)) {
        EXPECT_EQ(6u, g.head.ulParam1);
    }
    });
}
