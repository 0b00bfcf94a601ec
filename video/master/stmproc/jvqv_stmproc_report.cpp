/*
 * jvqv_stmproc_report: the codec's encoder and decoder status reports and
 * format report on their way to main control, with the statistics they
 * drive (log snapshots, FEC recovery and decoder error summaries), and the
 * I-frame request and report messages that VSPR passes on.
 */
#include <cstring>

#include "jvqv_stmproc_internal.h"

// Two snapshots per encoder number, taken at reports 15 and 30 of a round. The third is made when
// the line is printed, so it needs no slot.
JVQV_STMPROC_ENC_LOG_S g_encLogRecord[JVQV_STMPROC_SEND_CHN_NUM][2] = {};
// One snapshot per decoder number, taken halfway between two log lines and printed as the earlier
// half of the next one.
JVQV_STMPROC_DEC_LOG_S g_decLogRecord[JVQV_STMPROC_DEC_NO_NUM] = {};

namespace {

using stmproc::PayloadOf;
using stmproc::ReturnPayload;

// Encoder reports are counted in rounds of 45: snapshots at 15 and 30, then one line with all
// three states at 45.
constexpr u32 kEncSnapAt = 15;
constexpr u32 kEncLogAt = 45;
constexpr u32 kDecSnapEvery = 15;
constexpr u32 kDecLogEvery = 30;
// A multiple of both 15 and 30, so restarting the count here keeps the snapshot and log rhythm
// unbroken. The log text calls this span ten minutes, which fits one report every two seconds.
constexpr u32 kDecSummaryEvery = 300;
constexpr u32 kZirStmType = 2;
constexpr u64 kRecoverFailCode = 0x40200000007ull;
// Word index in the decoder report where the error counters begin, in the order that
// JVQVStmProcRecordDecErr prints them.
constexpr u32 kDecErrAt = 26;
// Word index of the delay counts: seven classes for the image, then the same seven for the stream.
constexpr u32 kDecTimeAt = 48;
constexpr u32 kTimeClasses = 7;
/* The printed delay classes among the seven: 100, 200, 300, 500 and 1000 ms. */
constexpr u32 kPrintedClass[5] = {0, 1, 2, 4, 5};

// The value takes two words, at and at + 1, in host byte order. A memcpy is used because a word
// array need not be aligned for a 64-bit store, and writing through a cast pointer would break the
// aliasing rules.
void PutU64(u32 *words, u32 at, u64 value)
{
    std::memcpy(words + at, &value, sizeof(value));
}

/* The counter growth since prev, one less across a wrap. */
u32 Delta(u32 cur, u32 prev)
{
    return cur >= prev ? cur - prev : cur - prev - 1u;
}

// Joins the codec's figures from the report words with the settings and I-frame request count held
// by the channel. It has to see the words as the codec sent them, because the report function
// later overwrites some of them.
JVQV_STMPROC_ENC_LOG_S EncSnapshot(const JVQV_STMPROC_SEND_CHN_S &chn, const u32 *s)
{
    JVQV_STMPROC_ENC_LOG_S r{};
    r.udwStmType = chn.stEncConfig.udwStmType;
    r.udwWidth = s[9];
    r.udwHeight = s[10];
    r.udwFrmRate = s[7];
    r.udwBitRate = s[8];
    r.udwSecCap = chn.stEncConfig.udwSecCap;
    r.udwIReqNum = chn.udwIReqNum;
    r.udwIFrameNum = s[15];
    r.udwColorGamut = s[30];
    r.udwRR = s[28];
    JVQV_GetLogTime(r.acTime, sizeof(r.acTime));
    return r;
}

// The format and ENC_LOG_ARGS form a pair: a field added to one needs its counterpart at the same
// place in the other. The log line uses the pair three times.
#define ENC_LOG_FMT "%s StmType[%u] [W,H]=[%u,%u] FR[%u] BR[%u] Sec[%u] IReq[%u] IEnc[%u] CG[%u] RR[%u]"
#define ENC_LOG_ARGS(r)                                                                                        \
    (r).acTime, (r).udwStmType, (r).udwWidth, (r).udwHeight, (r).udwFrmRate, (r).udwBitRate, (r).udwSecCap, \
        (r).udwIReqNum, (r).udwIFrameNum, (r).udwColorGamut, (r).udwRR

void EncStatistics(JVQV_STMPROC_SEND_CHN_S *chn, u32 encNo, const u32 *s)
{
    chn->udwEncReportCnt++;
    // Without a slot for this number nothing is stored or printed; the count still restarts at 45
    // as it does for the others.
    if (encNo >= JVQV_STMPROC_SEND_CHN_NUM) {
        if (chn->udwEncReportCnt >= kEncLogAt) {
            chn->udwEncReportCnt = 0;
        }
        return;
    }
    JVQV_STMPROC_ENC_LOG_S *slots = g_encLogRecord[encNo];
    // Exact matches, so a slot is written once per round; both have been refreshed by the time
    // report 45 prints them.
    if (chn->udwEncReportCnt == kEncSnapAt) {
        slots[0] = EncSnapshot(*chn, s);
    } else if (chn->udwEncReportCnt == 2 * kEncSnapAt) {
        slots[1] = EncSnapshot(*chn, s);
    } else if (chn->udwEncReportCnt >= kEncLogAt) {
        const JVQV_STMPROC_ENC_LOG_S now = EncSnapshot(*chn, s);
        JVQV_LOG(JVQV_LOG_INFO, "EncNo[%u] " ENC_LOG_FMT "     " ENC_LOG_FMT "     " ENC_LOG_FMT, encNo,
                 ENC_LOG_ARGS(slots[0]), ENC_LOG_ARGS(slots[1]), ENC_LOG_ARGS(now));
        chn->udwEncReportCnt = 0;
    }
}

/* The FEC timing and byte counts that a status report carries from words at on. */
void PutEncSec(const JVQV_STMPROC_SEND_CHN_S &chn, u32 *s, u32 at)
{
    // Fills nine words from at on. The encoder report passes 20 and gets words 20 to 28; the ZIR
    // report passes 6 and gets words 6 to 14. The two 64-bit counts take two words each, at + 4
    // and at + 6.
    const JVQV_STMPROC_SEC_ENC_MNG_S &m = chn.SecCtrlEncMng;
    s[at] = m.SecMaxTime;
    s[at + 1] = m.SecMinTime;
    s[at + 2] = m.SecMeanTime;
    s[at + 3] = m.SecCurTime;
    PutU64(s, at + 4, chn.stRawStmInfo.EncTotleSize);
    PutU64(s, at + 6, m.SecRedBytes);
    s[at + 8] = m.SecTotilTime;  // the redundancy value kept behind the byte count
}

// Like EncSnapshot for the receiving side: the word positions are those of the decoder report,
// while the stream type, FEC setting and request count come from the channel.
JVQV_STMPROC_DEC_LOG_S DecSnapshot(const JVQV_STMPROC_RECV_CHN_S &chn, const u32 *s)
{
    JVQV_STMPROC_DEC_LOG_S r{};
    r.udwStmType = chn.stDecConfig.udwStmType;
    r.udwWidth = s[8];
    r.udwHeight = s[9];
    r.udwViFrmRate = s[4];
    r.udwVoFrmRate = s[5];
    r.udwVpFrmRate = s[6];
    r.udwBitRate = s[3];
    r.udwColorDepth = s[44];
    r.udwColorGamut = s[45];
    r.udwDynamicRange = s[46];
    r.udwSecCap = chn.stDecConfig.udwSecCap;
    r.udwIRequestNum = chn.IRequestNum;
    r.udwIFrameNum = s[13];
    // The length is that of the destination, so the report must carry that many words from
    // kDecTimeAt on.
    std::memcpy(r.audwTime, s + kDecTimeAt, sizeof(r.audwTime));
    JVQV_GetLogTime(r.acTime, sizeof(r.acTime));
    return r;
}

#define DEC_LOG_FMT                                                                                   \
    "%s StmType[%u] [W,H]=[%u,%u] ViFR[%u] VoFR[%u] VpFR[%u] BR[%u] CD[%u] CG[%u]DR[%u] Sec[%u] IReq[%u] " \
    "IDec[%u] Time[Img-Stm]:100[%d-%d] 200[%d-%d] 300[%d-%d] 500[%d-%d] 1s[%d-%d]"
// Prints one delay class as an image and stream pair. For k = 3 the class is 4, so it reads
// audwTime[4] and audwTime[4 + 7], that is audwTime[11].
#define DEC_TIME(r, k) (r).audwTime[kPrintedClass[k]], (r).audwTime[kTimeClasses + kPrintedClass[k]]
#define DEC_LOG_ARGS(r)                                                                                            \
    (r).acTime, (r).udwStmType, (r).udwWidth, (r).udwHeight, (r).udwViFrmRate, (r).udwVoFrmRate, (r).udwVpFrmRate, \
        (r).udwBitRate, (r).udwColorDepth, (r).udwColorGamut, (r).udwDynamicRange, (r).udwSecCap,                 \
        (r).udwIRequestNum, (r).udwIFrameNum, DEC_TIME(r, 0), DEC_TIME(r, 1), DEC_TIME(r, 2), DEC_TIME(r, 3),      \
        DEC_TIME(r, 4)

u32 PassReportToApp(JVQV_STMPROC_MSG_S *msg, const void *payload, u32 len)
{
    // The send gets a copy of the message, so whatever it changes there, msg still describes the
    // payload that the caller must hand to ReturnPayload.
    JVQV_STMPROC_MSG_S out = *msg;
    return JVQVStmProcChnSendMsgToAPP(&out, 0, payload, len);
}

JVQV_STMPROC_RECV_CHN_S *DecChannelOf(u32 decNo)
{
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(decNo);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get a send channel mgnt. udwDecNo %d.\n", decNo);
    }
    return chn;
}

}  // namespace

extern "C" {

bool JVQVStmProcIsAbleToDealSporadicLoss(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstSendChn is Null!\n");
        return false;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    // Both conditions must hold. An H.265 encoder meets the second one whatever its H.264 profile
    // field contains; a null channel counts as not able.
    return (c.udwSecCap == 3 || c.udwSecCap == 5) &&
           (c.udwH264EncProfile == 100 || c.udwEncProto == RFC3984_PROTO_H265);
}

// Completes the codec's encoder report with the channel's own figures and sends it on. The payload
// is given back on the path that ends in JVQV_OK; on an error return it has not been given back
// here.
u32 JVQVStmProcReportEncStatue(JVQV_STMPROC_MSG_S *msg)
{
    const u32 len = JVQV_STMPROC_ENC_STATUS_WORDS * sizeof(u32);
    auto *s = PayloadOf<u32[JVQV_STMPROC_ENC_STATUS_WORDS]>(msg);
    if (s == nullptr) {
        return JVQV_ERR;
    }
    u32 *w = *s;
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(w[0]);
    if (chn == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "can't get a send channel mgnt. udwEncNo %d.\n", w[0]);
        return JVQV_ERR;
    }
    // Has to run before PutEncSec: the snapshot reads RR from word 28, and PutEncSec with at = 20
    // overwrites that word with its ninth value. The trace that follows prints word 28 and depends
    // on the same order.
    EncStatistics(chn, w[0], w);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "EncNo %d, Pt %d, Fmt %d, ViFR %d, RFR %d, RBR %d, Wd %d, Ht %d, Gamut %d, RR %d",
                  w[0], w[1], w[2], w[3], w[7], w[8], w[9], w[10], w[30], w[28]);
    // From here on the payload is edited in place: these words leave with the channel's configured
    // rates, whatever the codec had put there.
    w[6] = chn->stEncConfig.EncOrigBitRate;
    w[17] = chn->stEncConfig.udwMaxBitRate;
    w[18] = chn->stEncConfig.udwMinBitRate;
    PutEncSec(*chn, w, 20);
    w[29] = chn->SecCtrlEncMng.secOverTimeCnt;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "RedBytesOut[%llu] SecMaxTime[%u] SecMinTime[%u] SecCurTime[%u] secOverTimeCnt[%u]",
                  static_cast<unsigned long long>(chn->SecCtrlEncMng.SecRedBytes), w[20], w[21], w[23], w[29]);
    // A failed send is only logged. The report is then dropped, its payload is given back, and the
    // caller sees success.
    if (PassReportToApp(msg, w, len) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to send enc statue msg to APP, udwEncNo %d.\n", w[0]);
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

// This report's channel is found by searching: the first active send channel with stream type 2
// lends its encoder number and FEC figures. When none matches, nothing is sent, but the payload is
// still given back and the result is JVQV_OK.
u32 JVQVStmProcReportZirEncStatue(JVQV_STMPROC_MSG_S *msg)
{
    if (msg == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Got null msg pointer.\n");
        return JVQV_ERR;
    }
    auto *s = PayloadOf<u32[JVQV_STMPROC_ZIR_STATUS_WORDS]>(msg);
    if (s == nullptr) {
        return JVQV_ERR;
    }
    u32 *w = *s;
    for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
        const JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgntByIdx(i);
        if (chn == nullptr || chn->stChnPublic.udwChnIsActive != 1 || chn->stEncConfig.udwStmType != kZirStmType) {
            continue;
        }
        // Word 0 is filled in here; it tells the receiver which encoder the report belongs to.
        w[0] = chn->stChnPublic.udwChnCdcNo;
        PutEncSec(*chn, w, 6);
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Width=%d, Height=%d, IFrameCount=%d!", w[1], w[2], w[3]);
        if (PassReportToApp(msg, w, JVQV_STMPROC_ZIR_STATUS_WORDS * sizeof(u32)) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "fail to send zir statue msg to APP, udwEncNo %d.\n", w[0]);
        }
        // One report goes out at most once, even if several channels would match.
        break;
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

u32 JVQVStmProcReportDecFormat(JVQV_STMPROC_MSG_S *msg)
{
    JVQV_INFO_TRACE("-----------------before JVQVStmProcReportDecFormat--------------------");
    auto *p = PayloadOf<tagJVQV_STMPROC_DEC_PARAM_S>(msg);
    if (p == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "pstDecParams is NULL\n");
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("after JVQVStmProcReportDecFormat udwDecNo=%d", p->udwDecNo);
    // Traces the codec number of each receive channel before the lookup, so that a failed lookup
    // can be compared with what was there.
    for (u32 i = 0; i < JVQV_STMPROC_RECV_CHN_NUM; ++i) {
        JVQV_INFO_TRACE("print_report_codecId, i=%d, chnNo=%d----------\n", i,
                        g_stmProcRecvChnMgnt.astRecvChn[i].stChnPublic.udwChnCdcNo);
    }
    JVQV_STMPROC_RECV_CHN_S *chn = DecChannelOf(p->udwDecNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    // Stored before the message is sent, so the channel keeps the new format and frame rate even
    // if main control could not be told.
    chn->udwCurDecFormat = p->udwImgFormat;
    chn->udwCurDecFrmRate = p->udwDecFrameRate;
    JVQV_INFO_TRACE("udwDecNo %d account new format %d, fr %d, Width %d, Height %d, ColorD %d, ColorG %d, DynamicR %d!\n",
                    p->udwDecNo, p->udwImgFormat, p->udwDecFrameRate, p->udwImgWidth, p->udwImgHeight,
                    p->imgColorDepth, p->imgColorGamut, p->imgDynamicRange);
    const u32 ret = PassReportToApp(msg, p, sizeof(*p));
    JVQV_INFO_TRACE("-----------------after JVQVStmProcReportDecFormat ulRet=%d--------------------", ret);
    // Unlike the encoder report, a failed send is returned as an error, and the payload is not
    // given back here.
    if (ret != 0) {
        JVQV_INFO_TRACE("fail to send new dec format to APP, udwDecNo %u", p->udwDecNo);
        return JVQV_ERR;
    }
    ReturnPayload(msg);
    JVQV_INFO_TRACE("-----------------after JVQVStmProcReportDecFormat--------------------");
    return JVQV_OK;
}

// Logs how far each error counter has moved between two reports. A channel whose frame number is
// still 0 is skipped, as are null arguments.
void JVQVStmProcRecordDecErr(u32 decNo, const u32 *prev, const u32 *cur, const JVQV_STMPROC_RECV_CHN_S *chn)
{
    if (prev == nullptr || cur == nullptr || chn == nullptr || chn->stRunInfo.udwFrameNo == 0) {
        return;
    }
    u32 d[JVQV_STMPROC_DEC_ERR_NUM];
    for (u32 i = 0; i < JVQV_STMPROC_DEC_ERR_NUM; ++i) {
        d[i] = Delta(cur[i], prev[i]);
    }
// One format for both the trace and the log. It names eleven counters by position, so the order of
// the error words in the report must match these labels.
#define DEC_ERR_FMT                                                                                                 \
    "last 10 minute, decoder[%d] fault:[SPS->%u][PPS->%u][SliceHdr->%u][MissRef->%u][VPS->%u][Fatal->%u][MB->%u]" \
    "[Slice->%u][Lost->%u][ReqI->%u][Other->%u]"
    JVQV_INFO_TRACE(DEC_ERR_FMT, decNo, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10]);
    JVQV_LOG(JVQV_LOG_INFO, DEC_ERR_FMT, decNo, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10]);
#undef DEC_ERR_FMT
}

// Driven by the decoder's reports, not by a timer of its own: one call per report, with the
// channel's count setting the pace. Reports 15, 45, 75 store a snapshot, 30, 60, 90 print it next
// to the current state, and 300 adds the summaries and restarts the count.
void JVQVStmProcDecTimerTask(const u32 *s)
{
    if (s == nullptr) {
        return;
    }
    const u32 decNo = s[0];
    JVQV_STMPROC_RECV_CHN_S *chn = JVQVStmProcGetOneRecvChnMgnt(decNo);
    if (chn == nullptr) {
        return;
    }
    const u32 n = ++chn->udwStatReportCnt;
    // Must be tested before the multiple of 15: report 30 satisfies both, and taking a snapshot
    // there would overwrite the one about to be printed.
    if (n % kDecLogEvery == 0) {
        if (chn->stRunInfo.udwFrameNo != 0 && decNo < JVQV_STMPROC_DEC_NO_NUM) {
            const JVQV_STMPROC_DEC_LOG_S now = DecSnapshot(*chn, s);
            JVQV_LOG(JVQV_LOG_INFO, "DecNo[%u] " DEC_LOG_FMT "    " DEC_LOG_FMT, decNo,
                     DEC_LOG_ARGS(g_decLogRecord[decNo]), DEC_LOG_ARGS(now));
        }
    } else if (n % kDecSnapEvery == 0 && decNo < JVQV_STMPROC_DEC_NO_NUM) {
        g_decLogRecord[decNo] = DecSnapshot(*chn, s);
    }
    // The channel's first report also passes here, to set the base for the recovery failures, so
    // the next summary counts from that point instead of from an older value.
    if (n % kDecSummaryEvery == 0 || chn->bErrStatInit != 1) {
        const u32 d = Delta(chn->udwSecRecoverFail, chn->udwPreRecoverFail);
        chn->udwPreRecoverFail = chn->udwSecRecoverFail;
        // Stored even when it is zero, so the field describes the latest summary and not the last
        // one that had failures.
        chn->udwRecoverFailDelta = d;
        if (d != 0) {
            JVQV_LOG(JVQV_LOG_INFO, "The last ten minutes,after sec decoder[%d] recoverfail is [%u][%s]", decNo, d,
                     JVQV_ErrPrint(kRecoverFailCode));
        }
        chn->bErrStatInit = 1;
    }
    if (n % kDecSummaryEvery == 0) {
        JVQVStmProcRecordDecErr(decNo, chn->astPreDecErr, s + kDecErrAt, chn);
        // The old values may be replaced only after the differences are logged; the other order
        // would make them all zero.
        std::memcpy(chn->astPreDecErr, s + kDecErrAt, sizeof(chn->astPreDecErr));
        chn->udwStatReportCnt = 0;
    }
}

// The decoder counterpart of JVQVStmProcReportEncStatue. Statistics are taken from the report
// first, then the channel's FEC decoding figures are written into it and it is sent on.
u32 JVQVStmProcReportDecStatue(JVQV_STMPROC_MSG_S *msg)
{
    auto *s = PayloadOf<u32[JVQV_STMPROC_DEC_STATUS_WORDS]>(msg);
    if (s == nullptr) {
        return JVQV_ERR;
    }
    u32 *w = *s;
    JVQV_STMPROC_RECV_CHN_S *chn = DecChannelOf(w[0]);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    JVQVStmProcDecTimerTask(w);
    // The receive task writes these while the report is made.
    JVQV_STMPROC_SEC_DEC_MNG_S &m = chn->SecCtrlDecMng;
    // Each atomic load gives a whole value, but the four are read one after another: the maximum
    // may already include a packet that the mean read later or earlier does not match.
    w[22] = __atomic_load_n(&m.SecMaxTime, __ATOMIC_RELAXED);
    w[23] = __atomic_load_n(&m.SecMinTime, __ATOMIC_RELAXED);
    w[24] = __atomic_load_n(&m.SecMeanTime, __ATOMIC_RELAXED);
    w[25] = __atomic_load_n(&m.SecCurTime, __ATOMIC_RELAXED);
    // Occupies words 38 and 39; the 64-bit atomic load prevents a mix of an old and a new half.
    PutU64(w, 38, __atomic_load_n(&m.udwSecSeiBytes, __ATOMIC_RELAXED));
    w[42] = m.udwRsv;
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "udwDecNo %d, Pt %d, Fmt %d, ViFR %d, VoFR %d, VpFR %d, RBR %d, Wd %d, Ht %d, CD %d, CG %d, DR %d, "
                  "Err %d!\n",
                  w[0], w[1], w[2], w[4], w[5], w[6], w[3], w[8], w[9], w[44], w[45], w[46], w[15]);
    const u32 ret = PassReportToApp(msg, w, JVQV_STMPROC_DEC_STATUS_WORDS * sizeof(u32));
    // The error goes to the caller and the payload is not given back here, unlike in the encoder
    // report, which logs the failure and returns JVQV_OK.
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to send enc statue msg to APP, udwDecNo %d.\n", w[0]);
        return ret;
    }
    ReturnPayload(msg);
    return JVQV_OK;
}

u32 JVQVStmProcTransReqIFrame(JVQV_STMPROC_MSG_S *msg)
{
    // Here ulParam1 is the decoder number itself and not a payload address, so there is nothing to
    // give back.
    const u32 decNo = static_cast<u32>(msg->ulParam1);
    JVQV_STMPROC_RECV_CHN_S *chn = DecChannelOf(decNo);
    if (chn == nullptr) {
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive IFrame Request.udwDecNo %d.\n", decNo);
    // The request is entered in the channel before it is sent, so one that could not be delivered
    // still counts. DecSnapshot prints IRequestNum as IReq.
    chn->bIFrameReported = 0;
    (void)JVQV_GetSysTimeEx(&chn->stLastIReqTime);
    chn->IRequestNum++;
    JVQV_STMPROC_MSG_S out = *msg;
    const u32 ret = JVQVStmProcChnSendMsgToAPP(&out, 0, nullptr, 0);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to send IFrame Request to APP, udwDecNo %d.\n", decNo);
    }
    return ret;
}

// Forwards the message unchanged apart from using a copy. The channel is looked up only to reject
// an unknown decoder number; none of its fields is changed here.
u32 JVQVStmProcTransDecReportRecvIFrame(JVQV_STMPROC_MSG_S *msg)
{
    const u32 decNo = static_cast<u32>(msg->ulParam1);
    if (DecChannelOf(decNo) == nullptr) {
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Receive IFrame Report.udwDecNo %d.\n", decNo);
    JVQV_STMPROC_MSG_S out = *msg;
    const u32 ret = JVQVStmProcChnSendMsgToAPP(&out, 0, nullptr, 0);
    if (ret != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "fail to Report Receive IFrame Msg to APP, udwDecNo %d.\n", decNo);
    }
    return ret;
}

}  // extern "C"
