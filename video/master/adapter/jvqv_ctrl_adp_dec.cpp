/*
 * The adapter interface for decoders: main control's client requests on a
 * receive stream (0..27). The decoder's parameters live in its receive-stream
 * record under the conference semaphore; deletion, FEC changes and the local
 * loss rate go to main control as inner messages, and a running decoder whose
 * new parameters need a new one is recreated through the decoder operations.
 * The head adaptation of a receive stream from its client parameters sits
 * here too, beside the record it reads.
 */
#include <cmath>
#include <cstring>

#include "jvqv_ctrl_adp_dec.h"
#include "jvqv_codec_format.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_dec.h"
#include "os_queue.h"

// This macro and the next expand their arguments twice, once for each trace, so an argument with a
// side effect such as an increment would take effect twice.
#define DEC_LOG_ERR(...)                          \
    do {                                          \
        ADP_ERR(__VA_ARGS__);                     \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__);    \
    } while (0)
#define DEC_LOG_INFO(...)                         \
    do {                                          \
        ADP_INFO(__VA_ARGS__);                    \
        JVQV_LOG(JVQV_LOG_INFO, __VA_ARGS__);     \
    } while (0)

namespace {

/* Words 0-14 of the client parameters are stored; the colour gamut and the last word are only traced. */
constexpr size_t kStoredDecParamBytes = 15 * sizeof(u32);
// Two rules hang on this codec value: a new payload type alone makes JVQ_V_Decoder_SetParams
// recreate a running decoder, and the head adaptation picks RfcNum by payload type.
constexpr u32 kClientCodecSvcChange = 9;
constexpr u32 kClientCodecScc = 13;
constexpr u32 kH263PtQcif = 34;

/* Holds the conference semaphore for a scope. */
class ConfLock {
public:
    ConfLock() { JVQV_sm_p(&m_stJvqvMcConfSem); }
    ~ConfLock() { JVQV_sm_v(&m_stJvqvMcConfSem); }
    // Copying is ruled out because a copy's destructor would release the semaphore a second time
    // for a single take.
    ConfLock(const ConfLock &) = delete;
    ConfLock &operator=(const ConfLock &) = delete;
};

void PrintZirAuxDots(const char *what)
{
    DEC_LOG_INFO("ZIR_AUX %s JVQV dot!", what);
    NuviVideoPrintfDot(g_ulJvqvtest, JVQV_TEST_DOT_NUM);
}

/* A float loss rate in percent as the integer main control takes: × 100, truncated; nothing below 0. */
u32 LossRateWord(float percent)
{
    // For example 12.5 percent becomes 1250, and 0.004 percent becomes 0.4 and is then cut to 0.
    const float scaled = percent * 100.0f;
    // Written as a negated comparison on purpose: each ordered comparison with NaN is false, so
    // NaN takes this branch, which a plain test for scaled <= 0 would let through.
    if (!(scaled > 0.0f)) {
        return 0;  // NaN, negative or zero
    }
    // As a float the constant rounds up to 4294967296. Converting a float of that size or more to
    // u32 is undefined in C++, so such values are replaced by the largest u32 before the cast.
    return scaled >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<u32>(scaled);
}

// The statistics are a plain byte block addressed by offset. Copying with memcpy works at any
// alignment, but the offset is not checked, so each caller must keep the offset plus the value's
// size inside the block.
void PutU32(JVQ_V_DEC_CHR_STATISTICS *s, size_t at, u32 v) { std::memcpy(s->bytes + at, &v, sizeof(v)); }
void PutU64(JVQ_V_DEC_CHR_STATISTICS *s, size_t at, u64 v) { std::memcpy(s->bytes + at, &v, sizeof(v)); }

// Writes the block at fixed byte offsets that form the layout its readers rely on, so moving one
// moves a field for them. Offsets with no write, such as 60 to 67 and 80 to 127, keep whatever the
// caller's buffer held. Width and height at 8 and 12 are filled in by
// JVQ_V_Decoder_GetChrStatistics beforehand.
void FillChrCounters(const VIDEO_S_STM_DEC_INFO &rec, const VIDEO_S_STM_DEC_CFG &cfg, JVQ_V_DEC_CHR_STATISTICS *s)
{
    const JVQV_STM_DEC_STAT_S &st = rec.stat;
    // Goes to the 64-bit places at 24, 32, 168 and 176, which take no counter from the record.
    const u64 allOnes = ~0ull;
    PutU32(s, 16, 1);
    PutU64(s, 24, allOnes);
    PutU64(s, 32, allOnes);
    PutU32(s, 40, st.MaxChannelDecodeDelay);
    PutU32(s, 44, st.MinChannelDecodeDelay);
    PutU32(s, 48, st.MeanChannelDecodeDelay);
    PutU32(s, 52, st.CurrentChannelDecodeDelay);
    // The one value that comes from the stream's configuration instead of its statistics, which is
    // why the caller has to look up both records.
    PutU32(s, 56, cfg.ReqIfrmOK);
    PutU32(s, 68, st.ParseSrtpFailNext);
    PutU32(s, 72, st.DecErrorCnt);
    PutU32(s, 76, st.NoDecDataCnt);
    PutU64(s, 128, st.RcvFrameCounts);
    PutU64(s, 136, st.DecFrameCounts);
    PutU64(s, 144, st.DecBytesOut);
    PutU64(s, 152, st.RcvFirFrameCount);
    PutU64(s, 160, st.RcvRedBytes);
    PutU64(s, 168, allOnes);
    PutU64(s, 176, allOnes);
    PutU64(s, 184, st.ChannelDecodeOverTimeCnt);
    PutU64(s, 192, st.DecNonKeyFrameSize);
    PutU64(s, 200, st.DecNonKeyFrameCnt);
    PutU64(s, 208, st.DecKeyFrameSize);
    PutU64(s, 216, st.DecKeyFrameCnt);
}

}  // namespace

extern "C" {

// Only reserves a stream number and prepares its record; no decoder runs yet. The parameters come
// with JVQ_V_Decoder_SetParams and the start with JVQ_V_Decoder_Start. The caller's number is
// written on success only.
u32 JVQ_V_Decoder_Create(u32 *decStmNo, u32 bExternalRecv)
{
    if (decStmNo == nullptr) {
        DEC_LOG_ERR("decStmNo is null!");
        return JVQV_ERR;
    }
    u32 n = VIDEO_STREAM_NO_BUTT;
    {
        // Finding a free number and marking it enabled happen in one hold of the semaphore, so two
        // callers creating at the same time cannot be given the same stream.
        ConfLock hold;
        n = JVQV_StmDec_GetFreeStmNoPtr();
        if (n == VIDEO_STREAM_NO_BUTT) {
            DEC_LOG_ERR("Get Free Dec Stm Fail!");
            return JVQV_ERR;
        }
        VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
        if (rec == nullptr) {
            DEC_LOG_ERR("Get Dec Stm Info Fail!");
            return JVQV_ERR;
        }
        JVQV_Stm_SetEnableIcon(n, 1);
        rec->stmNoWord = n;
        rec->bExternalRecv = bExternalRecv;
        rec->udwCreateWord = 0;
        VIDEO_S_STREAM_INFO *common = JVQV_StmDec_GetStmNoPtr(n);
        if (common == nullptr) {
            DEC_LOG_ERR("Get vidStrmInfo Fail!");
            return JVQV_ERR;
        }
        // JVQ_V_Decoder_SetParams later passes this pointer as the decoder handle, so it has to be
        // set before a running decoder can be recreated.
        rec->pstStreamInfo = common;
    }
    *decStmNo = n;
    DEC_LOG_INFO("Create Decoder Success. ulDecStmNo[%u]", n);
    return JVQV_OK;
}

// The two failures have their own codes, so a caller can tell a stream without a record from a
// deletion that could not be posted.
u32 JVQ_V_Decoder_Delete(u32 decStmNo)
{
    u32 ret = JVQV_OK;
    {
        ConfLock hold;
        VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
        if (rec == nullptr) {
            DEC_LOG_ERR("Get Dec Stm Info Fail!");
            return JVQV_ERR_DEC_DEL_NO_STM;
        }
        // A virtual stream is reset right here under the semaphore. The others are deleted by VCTL
        // when it handles the message, so their decoder may still exist when this function
        // returns.
        if (rec->decParams.bIsVirtual == 0) {
            if (AdpPostToVctl(VIDEO_DEL_DEC_STM, 0, decStmNo, 0) != JVQV_OK) {
                DEC_LOG_ERR("Send VIDEO_DEL_DEC_STM Fail!DecStmNo[%u]", decStmNo);
                ret = JVQV_ERR_DEC_DEL_SEND;
            }
            if (rec->decParams.eStmType == JVQV_STM_TYPE_ZIR_AUX) {
                PrintZirAuxDots("delete");
            }
        } else {
            JVQV_StmDec_Initial(decStmNo);
            DEC_LOG_INFO("Initial virtual stm dec info ulDecStreamNo[%u]", decStmNo);
        }
        // Cleared on both paths, so a later user of the stream number does not start with the
        // counters of this one.
        std::memset(&rec->stat, 0, sizeof(rec->stat));
    }
    if (ret == JVQV_OK) {
        DEC_LOG_INFO("Delete Dec Stream[%u] Success!", decStmNo);
    }
    return ret;
}

// Stores the client's parameters and decides what a running decoder needs: nothing, a message
// about the changed loss protection, or a new decoder. With no decoder running the parameters
// simply wait in the record for the start.
u32 JVQ_V_Decoder_SetParams(u32 decStmNo, const JVQ_V_DEC_PARAMS *params)
{
    if (params == nullptr) {
        DEC_LOG_ERR("Input pstParams is NULL!");
        return JVQV_ERR;
    }
    const JVQ_V_DEC_PARAMS &p = *params;
    DEC_LOG_INFO("Dec SetParams [%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u]", decStmNo, p.bDataChannel,
                 p.eCodecType, p.uiPayloadType, p.uiMaxWidth, p.uiMaxHeight, p.bRenderBaseTS, p.bErrorConcealment,
                 p.eAntiPktLoss, p.eStmType, p.bIsVirtual, p.bIsSvc, p.eSvcResType, p.uiSsrc, p.colorGamut, p.udwRsv16);
    if (p.eStmType == JVQV_STM_TYPE_ZIR_AUX) {
        PrintZirAuxDots("create");
    }
    // The number is checked before the semaphore is taken and before it is used to look up a
    // record.
    if (decStmNo >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("ulDecIndex", decStmNo, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return JVQV_ERR;
    }
    // Held until the function returns, across the posts and the call to JVQ_V_Decoder_ReCreate, so
    // the comparison with the old parameters, the store and the recreate request form one step for
    // other holders.
    ConfLock hold;
    VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (rec == nullptr) {
        DEC_LOG_ERR("Get Dec Stm Info Fail!decStmNo(%u)", decStmNo);
        return JVQV_ERR;
    }
    const u32 portNo = JVQV_StmDec_GetPortNo(decStmNo);
    VIDEO_S_DEC_PORT_INFO *port = JVQV_Dec_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        DEC_LOG_ERR("Get Dec port  Info Fail!decStmNo(%u)", decStmNo);
        return JVQV_ERR;
    }
    // The client's data channel flag and stream type together give the internal type, which is
    // kept in both the port and the record, so the two must be updated together.
    const u32 stmType = JVQV_Stm_StreamTypeAdapt(p.bDataChannel, p.eStmType);
    port->StreamType = stmType;
    __atomic_store_n(&rec->StreamType, stmType, __ATOMIC_RELAXED);  // VIO's tasks read it

    // Has to be asked before the memcpy below overwrites the record, as it weighs the old
    // parameters against the new ones. The same holds for the payload type and loss protection
    // comparisons that follow.
    const bool mustRecreate = JVQV_McGetDecRecreateFlag(rec, params);
    const bool active = JVQV_Dec_IsReady(portNo);
    bool recreate = false;
    u32 ret = JVQV_OK;
    // Checked first, so for this codec a payload type going from 34 to 96, for instance, asks for
    // a new decoder even when the general check does not.
    if (p.eCodecType == kClientCodecSvcChange && p.uiPayloadType != rec->decParams.uiPayloadType) {
        DEC_LOG_INFO("decStmNo[%u] codecType %d change payload from %u to %u.", decStmNo,
                     static_cast<int>(p.eCodecType), rec->decParams.uiPayloadType, p.uiPayloadType);
        recreate = true;
    } else if (!mustRecreate && active) {
        // Reached only for a running decoder that can stay. The change travels as a message with
        // the stream number in the sub word and the new mode in p1, and an unchanged mode sends
        // nothing.
        if (p.eAntiPktLoss != rec->decParams.eAntiPktLoss) {
            ret = AdpPostToVctl(VIDEO_TND_CAPACITY_OC_DEC, static_cast<u16>(decStmNo), p.eAntiPktLoss, 0);
            if (ret == JVQV_OK) {
                DEC_LOG_INFO("Send VIDEO_TND_CAPACITY_OC_DEC success! decStmNo[%u] eAntiPktLoss[%u]", decStmNo,
                             p.eAntiPktLoss);
            } else {
                DEC_LOG_ERR("Send VIDEO_TND_CAPACITY_OC_DEC Fail!DecStmNo[%u]", decStmNo);
            }
        }
    } else {
        // Either a new decoder is required or none is running. In the second case the flag has no
        // effect, because the recreate below also asks for an active decoder.
        recreate = mustRecreate;
    }
    // Copies the first 15 words, 60 bytes, so whatever lies behind them in the record keeps its
    // value.
    std::memcpy(&rec->decParams, params, kStoredDecParamBytes);
    // JVQ_V_Decoder_Start and JVQ_V_Decoder_SetStartParams refuse a stream until this flag is 1.
    rec->DecParamsFlag = 1;
    ADP_INFO("codecType=%d pt=%d w=%d h=%d sec=%d svc=%d stm=%d", static_cast<int>(p.eCodecType),
             static_cast<int>(p.uiPayloadType), static_cast<int>(p.uiMaxWidth), static_cast<int>(p.uiMaxHeight),
             static_cast<int>(p.eAntiPktLoss), static_cast<int>(p.bIsSvc), static_cast<int>(p.eStmType));
    // Comes after the store because the message carries only the stream number and a mode; the new
    // parameters have to be in the record by the time VCTL handles it.
    if (active && recreate) {
        // The handle is a pointer to the stream number, so the common stream record is passed with
        // its first word read as that number. That word must stay at the front of the structure.
        const u32 r = JVQ_V_Decoder_ReCreate(reinterpret_cast<const u32 *>(rec->pstStreamInfo), 1);
        if (r == JVQV_OK) {
            DEC_LOG_INFO("JVQ_V_Decoder_ReCreate success. lRet[%d]", static_cast<int>(r));
        } else {
            DEC_LOG_ERR("JVQ_V_Decoder_ReCreate fail! lRet[%d]", static_cast<int>(r));
            // A failed recreate is reported to the caller, although the new parameters are already
            // stored.
            ret = r;
        }
    }
    return ret;
}

// Only stores the two words. No message is sent, so a decoder that is already running is not told
// about them by this call.
u32 JVQ_V_Decoder_SetParamsEx(u32 decStmNo, const JVQ_V_DEC_PARAMS_EX *params)
{
    if (params == nullptr) {
        DEC_LOG_ERR("Input pstParams is NULL!");
        return JVQV_ERR;
    }
    if (decStmNo >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("ulDecIndex", decStmNo, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return JVQV_ERR;
    }
    ConfLock hold;
    VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (rec == nullptr || JVQV_Dec_GetPortInfoPtr(JVQV_StmDec_GetPortNo(decStmNo)) == nullptr) {
        DEC_LOG_ERR("Get Dec Stm Info Fail!decStmNo(%u)", decStmNo);
        return JVQV_ERR;
    }
    // The copy below takes its length from the record's member, so this stops the build if the
    // client structure and the stored one ever differ in size.
    static_assert(sizeof(rec->decParamsEx) == sizeof(*params), "two words");
    std::memcpy(&rec->decParamsEx, params, sizeof(rec->decParamsEx));
    return JVQV_OK;
}

// The handle must be in the record before JVQ_V_Decoder_Start, which reads it there and sends it
// to VCTL. In callback mode the queue is not attached and the handle is only stored.
u32 JVQ_V_Decoder_SetQueHandle(u32 decStmNo, u32 queueHandle)
{
    if (decStmNo >= JVQV_DEC_PORT_BUTT) {
        ADP_LIMIT("decStmNo", decStmNo, "JVQV_DEC_PORT_BUTT", JVQV_DEC_PORT_BUTT);
        return JVQV_ERR;
    }
    VIDEO_S_STM_DEC_INFO *rec = nullptr;
    {
        ConfLock hold;
        rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    }
    if (rec == nullptr) {
        DEC_LOG_ERR("Get Dec Stm Info Fail!decStmNo(%u)", decStmNo);
        return JVQV_ERR;
    }
    // The attach runs outside the semaphore; it may wait on the queue's owner.
    if (JVQV_McIsUseCallback() == 0 && OsShmAdvancedInitQueue(queueHandle, "VIDEO") != 0) {
        DEC_LOG_ERR("OsShmAdvancedInitQueue decStmNo[%u] QueHandle[%u] fail", decStmNo, queueHandle);
        return JVQV_ERR;
    }
    // Taken a second time for the write alone. A failed attach returns before this point, so the
    // record then keeps its former handle.
    ConfLock hold;
    rec->queueHandle = queueHandle;
    return JVQV_OK;
}

u32 JVQ_V_Decoder_GetParams(const u32 *hDecHandle, JVQ_V_DEC_PARAMS *params)
{
    if (hDecHandle == nullptr) {
        DEC_LOG_ERR("Input hDecHandle is NULL!");
        return JVQV_ERR;
    }
    if (params == nullptr) {
        DEC_LOG_ERR("Input pstParams is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hDecHandle;
    JVQV_LOG(JVQV_LOG_INFO, "Input ulDecStreamNo[%u]", n);
    ConfLock hold;
    const VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
    if (rec == nullptr) {
        DEC_LOG_ERR("Get Dec Stm Info Fail!ulDecStreamNo(%u)", n);
        return JVQV_ERR;
    }
    const JVQ_V_DEC_PARAMS &s = rec->decParams;
    // Copies from the start of the structure up to and including eStmType, and bIsSvc is then
    // added by itself. The remaining members of the caller's structure are left as they were, so
    // adding or moving members ahead of eStmType changes what is returned.
    std::memcpy(params, &s, offsetof(JVQ_V_DEC_PARAMS, eStmType) + sizeof(s.eStmType));
    params->bIsSvc = s.bIsSvc;
    JVQV_LOG(JVQV_LOG_INFO,
             "Outout ulDecStreamNo[%u], bDataChannel[%u], eCodecType[%u], uiPayloadType[%u], uiMaxWidth[%u], "
             "uiMaxHeight[%u], bRenderBaseTS[%u], bErrorConcealment[%u], eAntiPktLoss[%u]",
             n, s.bDataChannel, s.eCodecType, s.uiPayloadType, s.uiMaxWidth, s.uiMaxHeight, s.bRenderBaseTS,
             s.bErrorConcealment, s.eAntiPktLoss);
    return JVQV_OK;
}

// Reading the statistics has a side effect: each successful query also reports the local loss rate
// to main control, so how often a client asks decides how often VCTL gets it.
u32 JVQ_V_Decoder_GetRecvStatistics(const u32 *hDecHandle, JVQ_V_DEC_RECV_STATISTICS *stat)
{
    if (hDecHandle == nullptr) {
        DEC_LOG_ERR("hDecHandle is NULL!");
        return JVQV_ERR;
    }
    if (stat == nullptr) {
        DEC_LOG_ERR("pstStat is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hDecHandle;
    ConfLock hold;
    const VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
    if (rec == nullptr) {
        DEC_LOG_ERR("Get JVQ_V_DEC_RECV_STATISTICS Fail!ulDecStreamNo(%u)", n);
        return JVQV_ERR;
    }
    const u32 *w = rec->stat.recv;
    float loss = 0.0f;
    float fr = 0.0f;
    // The statistics are kept as 32-bit words, two of which hold the bits of a float. memcpy
    // brings the bits over unchanged, where a cast of the word would convert its integer value.
    std::memcpy(&loss, &w[JVQV_DEC_RECV_LOSS_RATE], sizeof(loss));
    std::memcpy(&fr, &w[JVQV_DEC_RECV_FRAME_RATE], sizeof(fr));
    // A failed post is only traced, since the statistics themselves are still good and are
    // returned all the same.
    if (AdpPostToVctl(VIDEO_LOC_LOSTRATE, static_cast<u16>(n), LossRateWord(loss), 0) != JVQV_OK) {
        ADP_ERR("Send VIDEO_LOC_LOSTRATE Fail!DecStmNo[%u]", n);
    }
    static_assert(sizeof(stat->bytes) == sizeof(rec->stat.recv), "sixteen words");
    std::memcpy(stat->bytes, w, sizeof(stat->bytes));
    ADP_INFO("StreamNo(%u), BR(%u) FR(%f) W%u) H(%u) PT(%u) Loss(%f) lossNum(%u) Jit(%u) profile(%d)", n,
             w[JVQV_DEC_RECV_BIT_RATE], static_cast<double>(fr), w[JVQV_DEC_RECV_WIDTH], w[JVQV_DEC_RECV_HEIGHT],
             w[JVQV_DEC_RECV_PT], static_cast<double>(loss), w[JVQV_DEC_RECV_LOST_NUM], w[JVQV_DEC_RECV_JITTER],
             static_cast<int>(w[JVQV_DEC_RECV_PROFILE]));
    return JVQV_OK;
}

u32 JVQ_V_Decoder_GetChrStatistics(const u32 *hDecHandle, JVQ_V_DEC_CHR_STATISTICS *stat)
{
    if (hDecHandle == nullptr) {
        DEC_LOG_ERR("hDecHandle is NULL!");
        return JVQV_ERR;
    }
    if (stat == nullptr) {
        DEC_LOG_ERR("pstDecStatistics is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hDecHandle;
    ConfLock hold;
    const VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(n);
    const u32 portNo = JVQV_StmDec_GetPortNo(n);
    // Unlike JVQ_V_Decoder_GetRecvStatistics this needs a decoder that is ready, so a stream that
    // was created but not started gets an error.
    if (rec == nullptr || JVQV_Dec_GetPortInfoPtr(portNo) == nullptr || !JVQV_Dec_IsReady(portNo)) {
        DEC_LOG_ERR("Get JVQ_V_DEC_CHR_STATISTICS Fail!ulDecStreamNo(%u)", n);
        return JVQV_ERR;
    }
    PutU32(stat, 8, rec->stat.recv[JVQV_DEC_RECV_WIDTH]);
    PutU32(stat, 12, rec->stat.recv[JVQV_DEC_RECV_HEIGHT]);
    // Width and height have been written by now, so the caller should rely on the block only when
    // the answer is JVQV_OK.
    const VIDEO_S_STM_DEC_CFG *cfg = JVQV_StmDec_GetStmCfgInfoPtr(n);
    if (cfg == nullptr) {
        DEC_LOG_ERR("Get VIDEO_S_STM_DEC_CFG Fail!ulDecStreamNo(%u)", n);
        return JVQV_ERR;
    }
    FillChrCounters(*rec, *cfg, stat);
    return JVQV_OK;
}

// Works out the head of the receive-stream record from the stored client parameters, so
// JVQ_V_Decoder_SetParams has to come first. It takes no lock itself; the caller must hold the
// conference semaphore.
u32 JVQV_StmDec_GetDecStmInfoAdapt(u32 decStmNo)
{
    VIDEO_S_STM_DEC_INFO *rec = JVQV_StmDec_GetStmInfoPtr(decStmNo);
    if (rec == nullptr) {
        ADP_NULL("pstStmDecInfoPtr");
        return JVQV_ERR;
    }
    const JVQ_V_DEC_PARAMS &p = rec->decParams;
    rec->ulStreamNo = decStmNo;
    rec->StreamType = JVQV_Stm_StreamTypeAdapt(p.bDataChannel, p.eStmType);
    rec->ChannelNo = decStmNo;
    // The client's codec value is kept beside the adapted one, because the adaptation to Protocol
    // is a separate mapping and the SCC flag is taken from the client's value.
    rec->clientCodecType = p.eCodecType;
    rec->Protocol = JVQV_Stm_CodecTypeAdapt(p.eCodecType);
    rec->bSccFlag = p.eCodecType == kClientCodecScc ? 1 : 0;
    rec->Format = JVQV_CodecGetFormatByWH(p.uiMaxWidth, p.uiMaxHeight);
    rec->FrameRate = 60;
    // 5 is the default. Only codec 9 replaces it: with payload type 34 it becomes 0 and with any
    // other payload type 1.
    rec->RfcNum = 5;
    if (p.eCodecType == kClientCodecSvcChange) {
        rec->RfcNum = p.uiPayloadType == kH263PtQcif ? 0 : 1;
    }
    rec->SecMode = JVQV_Stm_SecCapAdapt(p.eAntiPktLoss);
    rec->H265Profile = 1;
    rec->H264Level = 51;
    rec->H264Profile = 66;
    // Both protocols get the client's single payload type; Protocol tells which of the two counts.
    rec->H264PT = p.uiPayloadType;
    rec->H263PT = p.uiPayloadType;
    rec->SetPktChk = 0;
    rec->IsDecField = 0;
    rec->TIPCommFlag = 0;
    rec->udwRefWord = 0;
    rec->DecRefFrmCnt = 1;
    rec->udwConstOne = 1;
    rec->AddExtraByte = 0;
    rec->udwExtraWord = 0;
    rec->bSTG = p.bIsSTG;
    rec->bRemoteGw = p.bIsRemoteLyncGw;
    rec->bIsSvc = p.bIsSvc;
    rec->eSvcResType = p.eSvcResType;
    // A test switch other than 0 overrides the client's choice, for the main stream only. It must
    // stay below the assignment of bIsSvc, which would otherwise undo it.
    if (g_bTestIsSvcCodec != 0 && rec->StreamType == JVQV_STM_TYPE_MAIN) {
        rec->bIsSvc = g_bTestIsSvcCodec;
    }
    rec->decColorGamut = p.colorGamut;
    // Fetched anew at each adaptation, so a record picks up the feedback function that is current
    // at that moment.
    rec->pCallbackFunc = JvqvFeedbackVio();
    return JVQV_OK;
}

}  // extern "C"
