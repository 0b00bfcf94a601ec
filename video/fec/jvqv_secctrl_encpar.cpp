/*
 * jvqv_secctrl_fun, second half: applies the selections of
 * jvqv_secctrl_fun.cpp to a send channel's EC encoder (TND, STND, RS) or
 * Sec6 sender and to the channel (expected bit rate, slice size), and
 * reports the bit rate left for video with the frame rate to main control
 * and the codec. Runs on the stream-processing tasks that own the channel.
 */
#include "jvqv_secctrl_internal.h"
#include "jvqv_sec6_enc.h"

namespace {

using secctrl::kMaxSendChn;
using secctrl::SecSemGuard;

constexpr u32 kEcTndMode = VID_EC_MODE_TND;
constexpr u32 kEcStndMode = VID_EC_MODE_STND;
constexpr u32 kEcRsMode = VID_EC_MODE_RS;
constexpr u32 kBigPictureMbs = 4000;
constexpr u32 kBigPictureRate = 3500000;
// Big pictures get this length in JVQVSecH263SetTndPar; the other three TND callers of PickTnd
// pass GetMaxNaluLenFromXml() instead.
constexpr u32 kH263SetterPktLen = 1200;
constexpr u32 kStndMultiFrmMs = 90;
// JVQVSecReportBitandFrmRate subtracts this from a length that is at least JVQV_SEC_MIN_SLICE. It
// must stay below that minimum, or the reported rate drops to zero or the unsigned difference
// wraps.
constexpr u32 kPacketHeaderBytes = 50;
constexpr u32 kNoOverheadSlice = 1000;
constexpr u32 kOverheadCallRate = 2048000;
constexpr u32 kZirAuxLimitPercent = 90;
constexpr u32 kStmTypeMain = 0;
constexpr u32 kH263PlusPackMode = 1;
/* Parameter sets of the Sec6 sender: one per frame class, then the plain set the send path uses. */
constexpr u32 kSec6Lpf = 0;
constexpr u32 kSec6Mpf = 1;
constexpr u32 kSec6Spf = 2;
constexpr u32 kSec6Npf = 3;
constexpr u32 kSec6Plain = SEC6_FRM_REF_DEFAULT;

u32 ChnNo(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return chn->stChnPublic.udwChnID;
}

u32 Min(u32 a, u32 b)
{
    return a < b ? a : b;
}

// The product is formed in 64 bits because a 32-bit one would wrap: 60000000 at 80 percent passes
// through 4800000000 before the division brings it back to 48000000. The result is rounded down.
u32 Percent(u32 v, u32 percent)
{
    return static_cast<u32>(static_cast<u64>(v) * percent / 100u);
}

u32 OpenFlag(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    return chn->SecCtrlEncMng.SecOpenFlag;
}

// Both limits must be reached. 1920x1080 gives 2073600 / 256 = 8100 macroblocks and counts as big
// from 3500000 bit/s on; 1280x720 gives 3600 and does not count at any bit rate.
bool IsBigPicture(const tagJVQV_STMPROC_ENC_CONFIG_S &c)
{
    const u64 mbs = static_cast<u64>(c.udwImgWidth) * c.udwImgHeight / 256u;
    return mbs >= kBigPictureMbs && c.udwEncBitRate >= kBigPictureRate;
}

// Calls the encoder through its function table and passes its result on. The handle itself is not
// tested here, so a caller must rule out null first. No semaphore is taken either; callers that
// need it hold it around the call.
u32 EncControl(void *handle, u32 mask, tagEcEncInitParams *p)
{
    // pSecEncHandle also holds the Sec6 sender, which JVQVSecSet6DynamicEncPar casts to another
    // type. This cast fits just the EC encoder's handle, so a Sec6 sender must not be passed in.
    auto *h = static_cast<tagEcEncHandle *>(handle);
    if (h->pFxns == nullptr || h->pFxns->EcEncControl == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    return h->pFxns->EcEncControl(handle, mask, p);
}

void SetTrace(tagEcEncInitParams *p)
{
    // The cast switches off the compiler's check of the signature, so a change to EcTraceFn or to
    // the log function will not be reported here.
    p->pfnTrace = reinterpret_cast<EcTraceFn>(NuviVideoLogSshTracePrintf);
    p->TraceLevel = JVQV_SEC_DEBUG_LEVEL;
}

/* The twelve frame-reference words; in H.264 baseline multi-slice mode the normal cut is the encoder's. */
void SetFrameRefs(const JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecChnMngInfo &in, tagEcEncInitParams *p)
{
    p->udwLpfDataNum = in.LpfDataNum;
    p->udwLpfChkNum = in.LpfChkNum;
    p->udwLpfCutLen = in.LpfCutLen;
    p->udwMpfDataNum = in.MpfDataNum;
    p->udwMpfChkNum = in.MpfChkNum;
    p->udwMpfCutLen = in.MpfCutLen;
    p->udwSpfDataNum = in.SpfDataNum;
    p->udwSpfChkNum = in.SpfChkNum;
    p->udwSpfCutLen = in.SpfCutLen;
    p->udwNpfDataNum = in.NpfDataNum;
    p->udwNpfChkNum = in.NpfChkNum;
    p->udwNpfCutLen = JVQV_IsH264BPMultiSliceModle(chn) == 1 ? chn->stEncConfig.udwMaxSliceSize : in.NpfCutLen;
}

/* The RS record fields shared by the static and the dynamic setter. */
void FillRsRecord(const JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecChnMngInfo &in, tagEcEncInitParams *p)
{
    // EncRealMaxSliceSize has to be up to date before this runs, because it becomes the slice
    // length below. Both callers start from a zeroed record, so whatever is not filled stays zero.
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    p->udwChanNo = ChnNo(chn);
    p->udwOpenFlag = OpenFlag(chn);
    p->udwVidPtl = c.udwEncProto;
    p->eEcMode = kEcRsMode;
    p->udwVidBand = in.udwAdjBitRate;
    p->uwMultiFrm = in.MultiFrm;
    SetFrameRefs(chn, in, p);
    SetTrace(p);
    p->udwIsSvc = c.bIsSvc;
    // Strategy 0 means one data/check pair for all frames, taken from the normal class. With
    // another strategy these fields stay zero, and the caller picks the control mask that goes
    // with the per-class words instead.
    if (in.RefStrategy == 0) {
        p->uwSliceCutFlag = 1;
        // This is the size already limited for the channel, while udwNpfCutLen above carries the
        // table's or the encoder's own value; the two can differ.
        p->uwSliceLen = chn->EncRealMaxSliceSize;
        p->uwRSDataNum = static_cast<u16>(in.NpfDataNum);
        p->uwRSChkNum = static_cast<u16>(in.NpfChkNum);
    }
}

/* What a TND lookup of the channel's bit rate and frame rate gives. */
struct TndPick {
    u32 pktLen = 0;
    u32 pktNum = 0;
    u32 mat1 = 0;
    u32 mat2 = 0;
    u32 ava = 0;
    // Starts as an error so that a pick that never reached the table lookup cannot pass for a good
    // one.
    u32 ret = JVQV_ERR;
};

// Goes from rate to packet length, from length to packets per frame, and from that count to a
// matrix row. For 1000000 bit/s at 30 frames/s the length is 464 (given a NALU limit above that),
// the count 1000000 / (464 * 30 * 8) + 1 = 9, and row 9 or the table's last row is used.
TndPick PickTnd(const JVQV_STMPROC_SEND_CHN_S *chn, bool h263, u32 bigLen, bool limitToMtu)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    TndPick t;
    t.pktLen = h263 ? JVQVSecH263GetPktLen(c.udwEncBitRate, c.udwEncFrmRate)
                    : JVQVSecH264GetPktLen(c.udwEncBitRate, c.udwEncFrmRate);
    // The replacement comes before the MTU limit, so a big picture's length is limited too when
    // limitToMtu is set.
    if (IsBigPicture(c)) {
        t.pktLen = bigLen;
    }
    if (limitToMtu) {
        t.pktLen = Min(t.pktLen, JVQV_GetValidMTU(0, chn));
    }
    // The count must be taken from the final length; computed any earlier, it would select a
    // matrix for packets of another size. A frame rate of 0 gives the default count.
    t.pktNum = JVQVSecGetTndPktNum(c.udwEncBitRate, t.pktLen, c.udwEncFrmRate);
    // With these non-null outputs the lookup finds a row for any count, since counts beyond the
    // table use its last row.
    t.ret = h263 ? JVQVSecH263GetTNDPar(t.pktNum, &t.mat1, &t.mat2, &t.ava)
                 : JVQVSecH264GetTNDPar(t.pktNum, &t.mat1, &t.mat2, &t.ava);
    return t;
}

/* The checks every filler makes first; tnd selects the TND texts. */
bool FillerArgsOk(const JVQV_STMPROC_SEND_CHN_S *chn, const tagEcEncInitParams *params, bool h263, bool tnd)
{
    // The null tests come first because the range test reads the channel number through the
    // pointer. kMaxSendChn itself is accepted.
    if (chn == nullptr) {
        JVQV_SECFUN_LOG(h263 ? "pstStmProcSendChn Null!\n" : "error! pstStmProcSendChn Null!\n");
        return false;
    }
    if (params == nullptr) {
        JVQV_SECFUN_LOG(h263 ? "pEcEncParams Null!\n" : "error! pEcEncParams Null!\n");
        return false;
    }
    if (ChnNo(chn) > kMaxSendChn) {
        if (tnd) {
            JVQV_SECFUN_LOG("error udwChnId: %d!\r\n", static_cast<int>(ChnNo(chn)));
        } else {
            JVQV_SECFUN_LOG("error udwChnId: %d!\n", static_cast<int>(ChnNo(chn)));
        }
        return false;
    }
    return true;
}

// Number of frames in 90 ms, rounded up by the added 999: 30 frames/s gives 3699 / 1000 = 3, and
// 15 frames/s gives 2349 / 1000 = 2. A frame rate of 0 gives 0.
u32 StndMultiFrm(u32 frameRate)
{
    return static_cast<u32>((static_cast<u64>(kStndMultiFrmMs) * frameRate + 999u) / 1000u);
}

// Dividing by 1000 first cancels the per-mille factor but drops the part below 1000 bit/s: 512700
// with 250 per mille gives 512 * 750 = 384000. The row's value must not exceed 1000, because the
// difference is cast to unsigned.
u32 StndExpected(u32 bitRate, const JvqvSecStndRow &row)
{
    return static_cast<u32>(static_cast<u64>(bitRate / 1000u) * static_cast<u32>(1000 - row.sdwRednPerMille));
}

// Reports what the channel holds at this moment, so EncRealFrmRate and EncReportBitrate must be
// written before the call. The receiver gets the words by position: codec channel, 0, frame rate,
// bit rate.
u32 SendAppReport(const JVQV_STMPROC_SEND_CHN_S *chn)
{
    const u32 body[4] = {chn->stChnPublic.udwChnCdcNo, 0, chn->EncRealFrmRate, chn->EncReportBitrate};
    JVQV_STMPROC_MSG_S up{};
    up.udwBufId = JVQV_STMPROC_BUF_MSG;
    up.udwHasBuf = 1;
    up.usMsgID = VID_SUB_UPDATE_ENC_PARAMS;
    return JVQVStmProcChnSendMsgToAPP(&up, 0, body, sizeof(body));
}

// Carries its values in the message parameters and has no body, hence the buffer type NONE. It
// addresses the encoder by udwEncNo, cut to 16 bits, where the other two messages use udwChnCdcNo.
u32 SendZirAux(const JVQV_STMPROC_SEND_CHN_S *chn, u32 zirRate)
{
    JVQV_STMPROC_MSG_S m{};
    m.udwBufId = JVQV_STMPROC_BUF_NONE;
    m.udwHasBuf = 0;
    m.usMsgID = VID_SUB_SEC_SET_BR_TO_AIRAUX;
    m.usSubMsgID = static_cast<u16>(chn->stEncConfig.udwEncNo);
    m.ulParam1 = chn->EncRealFrmRate;
    m.ulParam2 = zirRate;
    return JVQVStmProcChnSendMsgToAPP(&m, 0, nullptr, 0);
}


/* The setters' checks: a channel, and a send channel's number (rangeText gets the number). */
bool SetterArgsOk(const JVQV_STMPROC_SEND_CHN_S *chn, const char *nullText, const char *rangeText)
{
    if (chn == nullptr) {
        // Printed through "%s", so a percent sign in the text would not be read as a format.
        JVQV_SECFUN_LOG("%s", nullText);
        return false;
    }
    if (ChnNo(chn) > kMaxSendChn) {
        // rangeText is itself the format string and must contain exactly one int conversion.
        JVQV_SECFUN_LOG(rangeText, static_cast<int>(ChnNo(chn)));
        return false;
    }
    return true;
}

/* The TND control call of a setter, without the FEC semaphore; 0 when there is no encoder yet. */
u32 TndControl(const JVQV_STMPROC_SEND_CHN_S *chn, u32 protocol, u32 mat1)
{
    void *h = chn->SecCtrlEncMng.pSecEncHandle;
    // A missing encoder is not an error for TND: the setter has already stored the rate and packet
    // size in the channel. The STND and RS setters return JVQV_ERR in the same case.
    if (h == nullptr) {
        return JVQV_OK;
    }
    tagEcEncInitParams p{};
    p.udwOpenFlag = OpenFlag(chn);
    p.udwVidPtl = protocol;
    p.eEcMode = kEcTndMode;
    p.eTndMatIdx = static_cast<i32>(mat1);
    p.udwVidBand = chn->stEncConfig.udwEncBitRate;
    SetTrace(&p);
    return EncControl(h, JVQV_SEC_MASK_TND, &p);
}

}  // namespace

namespace secctrl {

// One message serves two purposes: the rate report sends frame rate and bit rate, the RS functions
// send a reference strategy. Words without a value are passed as JVQV_INVALID_U32, except that
// JVQVSecH264SetRsEncPar passes 0 as the bit rate.
u32 SendEncParams(const JVQV_STMPROC_SEND_CHN_S *chn, u32 cpu, u32 frameRate, u32 bitRate, u32 refStrategy)
{
    tagJVQV_STMPROC_ENC_PARAM_S body{};
    body.udwEncNo = chn->stChnPublic.udwChnCdcNo;
    body.udwEncFrmRate = frameRate;
    body.udwBitRate = bitRate;
    body.udwSecEncRefNo = refStrategy;
    JVQV_STMPROC_MSG_S m{};
    m.udwSenderTaskId = TASKIDX_VSPC;
    m.udwReceiverTaskId = TASKIDX_VCODEC;
    m.udwBufId = JVQV_STMPROC_BUF_MSG;
    m.udwHasBuf = 1;
    m.usMsgID = MSG_STMPROC_M3_SET_SEC_ENC_PARAMS;
    return JVQVStmProcAdaptSendMsg(&m, cpu, &body, sizeof(body));
}

}  // namespace secctrl

extern "C" {

// Fills the record for creating a TND encoder and stores the rate left for video in the channel.
// When it fails, neither the record nor the channel has been changed.
u32 JVQVSecH263TndInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params)
{
    if (!FillerArgsOk(chn, params, true, true)) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const TndPick t = PickTnd(chn, true, GetMaxNaluLenFromXml(), false);
    if (t.ret != 0) {
        return JVQV_ERR;
    }
    // The row's percentage is the share kept for video: 2000000 bit/s with 80 leaves 1600000. This
    // is stored whatever the open flag is, unlike in the H.264 fillers.
    chn->EncRealBitRate = Percent(c.udwEncBitRate, t.ava);
    // The codec numbers its callbacks by this channel number.
    params->udwChanNo = ChnNo(chn);
    params->udwOpenFlag = OpenFlag(chn);
    params->udwVidPtl = JVQV_SEC_PROTO_H263;
    params->udwH263Plus = c.udwRTPPacketMode == kH263PlusPackMode ? 1u : 0u;
    params->eEcMode = kEcTndMode;
    params->eTndMatIdx = static_cast<i32>(t.mat1);
    params->udwVidBand = c.udwEncBitRate;
    SetTrace(params);
    JVQV_LOG(JVQV_LOG_INFO, "udwChnId %u, udwConfBT %u, udwAvaRage %u, udwExperBT %u, sdwMBs %d, udwOpenFlag %u.",
             ChnNo(chn), c.udwEncBitRate, t.ava, chn->EncRealBitRate,
             static_cast<int>(static_cast<u64>(c.udwImgWidth) * c.udwImgHeight / 256u), OpenFlag(chn));
    return JVQV_OK;
}

// Differs from the H.263 filler in two ways: the channel's rate is reduced just when the open flag
// is 1, and the encoder is given that channel rate as its band instead of the configured one.
u32 JVQVSecH264TndInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params)
{
    if (!FillerArgsOk(chn, params, false, true)) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const TndPick t = PickTnd(chn, false, GetMaxNaluLenFromXml(), false);
    if (t.ret != 0) {
        return JVQV_ERR;
    }
    // With FEC closed no redundancy is sent, so the channel's rate stays as it was, and udwVidBand
    // below passes on that earlier value.
    if (OpenFlag(chn) == 1) {
        chn->EncRealBitRate = Percent(c.udwEncBitRate, t.ava);
    }
    params->udwChanNo = ChnNo(chn);
    params->udwOpenFlag = OpenFlag(chn);
    params->udwVidPtl = JVQV_SEC_PROTO_H264;
    params->eEcMode = kEcTndMode;
    params->eTndMatIdx = static_cast<i32>(t.mat1);
    params->udwVidBand = chn->EncRealBitRate;
    SetTrace(params);
    return JVQV_OK;
}

// Finds the STND row by configured bit rate and copies its matrix, saturation and slice length. A
// rate outside the rows is an error and leaves record and channel untouched.
u32 JVQVSecH264STndInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params)
{
    if (!FillerArgsOk(chn, params, false, false)) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const JvqvSecStndRow *row = JVQVSecGetStndRow(c.udwEncBitRate);
    if (row == nullptr) {
        JVQV_SECFUN_LOG("error! get matrix udwEncBitRate = %d udwi=%d\r\n", static_cast<int>(c.udwEncBitRate),
                        static_cast<int>(JVQV_SEC_STND_ROWS));
        return JVQV_ERR;
    }
    // In baseline multi-slice mode the encoder already cuts its slices, so its own size replaces
    // the row's. Unlike JVQVSecH264SetSTndPar, this filler does not limit the result to the MTU.
    const u32 slice =
        JVQV_IsH264BPMultiSliceModle(chn) == 1 ? c.udwMaxSliceSize : static_cast<u32>(row->udwSliceLen);
    if (OpenFlag(chn) == 1) {
        // Has to precede the filling below, which reads EncRealBitRate as the band.
        chn->EncRealBitRate = StndExpected(c.udwEncBitRate, *row);
    }
    params->udwChanNo = ChnNo(chn);
    params->udwOpenFlag = OpenFlag(chn);
    params->udwVidPtl = JVQV_SEC_PROTO_H264;
    params->eEcMode = kEcStndMode;
    params->udwVidBand = chn->EncRealBitRate;
    params->uwSliceCutFlag = 1;
    params->uwSliceLen = slice;
    params->uwMultiFrm = StndMultiFrm(c.udwEncFrmRate);
    params->ucStndMatIdx = row->eStndMatIdx;
    params->ucStndMatSat = static_cast<u32>(row->udwMatSaturation);
    SetTrace(params);
    return JVQV_OK;
}

// Chooses between the dynamic and the static RS tables, fills the encoder record from the result,
// and tells the codec about a reference strategy if the row asks for one.
u32 JVQVSecH264RsInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params)
{
    if (!FillerArgsOk(chn, params, false, false)) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const u32 fr = chn->EncRealFrmRate;
    // Average bytes per frame, the dynamic lookup's key: 1000000 bit/s at 30 frames/s gives 33333
    // bits, or 4166 bytes. With a frame rate of 0 a whole second's bytes stand in, which avoids a
    // division by zero.
    const u32 ave = fr != 0 ? (c.udwEncBitRate / fr) / 8u : c.udwEncBitRate / 8u;
    JvqvSecChnMngInfo info{};
    info.udwBitRate = c.udwEncBitRate;
    // The lookups may lower the level for low bit rates. They do so in this local copy, so the
    // channel keeps the level it was given.
    info.udwLostLevel = chn->SecCtrlEncMng.LostLevel;
    info.udwChnNo = ChnNo(chn);
    u32 ret;
    if (JVQVStmProcIsSecDynamicRs(chn) == 1) {
        // There is no current frame yet, so its size is 0, the redundancy offset is 0 and the
        // I-frame flag is clear. A row then matches only if its udwKeyB is 0.
        const JvqvSecDynKey key{ave, 0, 0, c.udwSecCap, 0};
        ret = JVQVSecGetDynamicEncPar(&info, &key);
    } else {
        ret = JVQVSecH264GetRsEncPar(&info, fr, c.bIsSTG);
    }
    if (ret != 0) {
        JVQV_SECFUN_LOG("error! sdwRet = %d\n", static_cast<int>(ret));
        return JVQV_ERR;
    }
    params->udwChanNo = ChnNo(chn);
    params->udwOpenFlag = OpenFlag(chn);
    params->udwVidPtl = c.udwEncProto;
    params->eEcMode = kEcRsMode;
    params->uwSliceCutFlag = 1;
    params->uwSliceLen = info.NpfCutLen;
    params->uwMultiFrm = info.MultiFrm;
    params->uwRSDataNum = static_cast<u16>(info.NpfDataNum);
    params->uwRSChkNum = static_cast<u16>(info.NpfChkNum);
    SetFrameRefs(chn, info, params);
    SetTrace(params);
    params->udwEncOutType = JVQVStmProcIsSec3DynamicRs(chn) == 1 ? JVQV_SEC_DYN_RS_MARKER : 0u;
    params->udwIsSvc = c.bIsSvc;
    if (OpenFlag(chn) == 1) {
        chn->EncRealBitRate = info.udwAdjBitRate;
    }
    // The codec of this channel runs on the channel's CPU.
    if (info.RefStrategy != 0 &&
        secctrl::SendEncParams(chn, c.udwEncCpuId, JVQV_INVALID_U32, JVQV_INVALID_U32, info.RefStrategy) != 0) {
        JVQV_SECFUN_LOG("sen msg to  enc failed. udwChnId %d.\n", static_cast<int>(ChnNo(chn)));
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwOpenFlag[%d]!\n", static_cast<int>(OpenFlag(chn)));
    return JVQV_OK;
}

// Selects a filler by protocol, then by mode. H.264 accepts TND, STND, RS and Sec6, the last two
// sharing the RS filler; H.263 accepts TND alone; H.265 goes to the RS filler whatever ecMode
// holds. Null arguments are caught in the fillers.
u32 JVQVSecInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params, u32 ecMode, u32 protocol)
{
    u32 ret;
    if (protocol == JVQV_SEC_PROTO_H264) {
        if (ecMode == JVQV_SEC_CAP_TND) {
            ret = JVQVSecH264TndInitParam(chn, params);
        } else if (ecMode == JVQV_SEC_CAP_STND) {
            ret = JVQVSecH264STndInitParam(chn, params);
        } else if (ecMode == JVQV_SEC_CAP_RS || ecMode == JVQV_SEC_CAP_SEC6) {
            ret = JVQVSecH264RsInitParam(chn, params);
        } else {
            JVQV_SECFUN_LOG("error! unknow H264 sec mode!\n");
            return JVQV_ERR;
        }
    } else if (protocol == JVQV_SEC_PROTO_H263) {
        if (ecMode != JVQV_SEC_CAP_TND) {
            JVQV_SECFUN_LOG("error! unknow H263 sec mode!\n");
            return JVQV_ERR;
        }
        ret = JVQVSecH263TndInitParam(chn, params);
    } else if (protocol == JVQV_SEC_PROTO_H265) {
        (void)JVQVSecH264RsInitParam(chn, params);
        return JVQV_OK;
    } else {
        JVQV_SECFUN_LOG("error! unknow video protocol!\n");
        return JVQV_ERR;
    }
    if (ret != 0) {
        // Logged for a failure of any H.264 or H.263 filler, despite the wording, so the text does
        // not tell which mode was asked for.
        JVQV_SECFUN_LOG("Tnd init param failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Reselects the TND matrix after a change of rate or frame rate. Here the packet length is limited
// to the MTU before the matrix is picked, so the result can differ from what the init filler chose
// for the same configuration.
u32 JVQVSecH263SetTndPar(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (!SetterArgsOk(chn, "pstStmProcSendChn is Null!\n", "error udwChnId: %d!\r\n")) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const TndPick t = PickTnd(chn, true, kH263SetterPktLen, true);
    if (t.ret != 0) {
        JVQV_SECFUN_LOG("JVQVSecH263SetTndPar call VIDM_GetTNDPar err udwChnId: %u TndMatNo1: %u TndMatNo2: %u Fr: %u!\n",
                        ChnNo(chn), t.mat1, t.mat2, c.udwEncFrmRate);
        return JVQV_ERR;
    }
    // Rate and packet length are stored before the encoder is called, and they remain in the
    // channel if that call fails.
    chn->EncRealBitRate = Percent(c.udwEncBitRate, t.ava);
    // PickTnd has already applied the MTU; taking the minimum again covers an MTU that has fallen
    // since that read.
    chn->stRawStmInfo.H263MaxPktLen = Min(t.pktLen, JVQV_GetValidMTU(0, chn));
    const u32 ret = TndControl(chn, JVQV_SEC_PROTO_H263, t.mat1);
    if (ret != 0) {
        JVQV_SECFUN_LOG("EcEncControl error! sdwRet: %d!\r", static_cast<int>(ret));
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "udwChnId %u, udwEncRealBitRate %u, TndMatNo1 %u, TndMatNo2 %u, udwFrmRate %u, udwEncBitRate %u, "
                  "udwAvaRage %u, udwExperBT %u.\n",
                  ChnNo(chn), chn->EncRealBitRate, t.mat1, t.mat2, c.udwEncFrmRate, c.udwEncBitRate, t.ava,
                  chn->EncRealBitRate);
    return JVQV_OK;
}

// Picks the matrix from the unlimited packet length and applies the MTU afterwards, to the slice
// size alone. The channel's rate is reduced here even if the open flag is not 1.
u32 JVQVSecH264SetTndPar(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (!SetterArgsOk(chn, "pstStmProcSendChn is Null!\n", "error udwChnId: %d!\r\n")) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const TndPick t = PickTnd(chn, false, GetMaxNaluLenFromXml(), false);
    if (t.ret != 0) {
        JVQV_SECFUN_LOG("JVQVSecH264GetTNDPar error! udwChnId %u, udwExperBT %u, udwTndMatNo1 %u, udwTndMatNo2 %u, "
                        "udwFrmRate %u!\n",
                        ChnNo(chn), chn->EncRealBitRate, t.mat1, t.mat2, c.udwEncFrmRate);
        return JVQV_ERR;
    }
    chn->EncRealBitRate = Percent(c.udwEncBitRate, t.ava);
    // In multi-slice mode the encoder's configured slice size is taken as it is, with no MTU
    // limit.
    chn->EncRealMaxSliceSize = JVQV_IsH264BPMultiSliceModle(chn) == 1 ? c.udwMaxSliceSize
                                                                       : Min(JVQV_GetValidMTU(0, chn), t.pktLen);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "RealMaxSliceSize[%u], udwPktLen[%u]", chn->EncRealMaxSliceSize, t.pktLen);
    const u32 ret = TndControl(chn, JVQV_SEC_PROTO_H264, t.mat1);
    if (ret != 0) {
        JVQV_SECFUN_LOG("EcEncControl error! sdwRet: %d!", static_cast<int>(ret));
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "Set Ok! udwChnId %u, udwExperBT %u, udwTndMatNo1 %u, udwTndMatNo2 %u, udwFrmRate %u.",
                  ChnNo(chn), chn->EncRealBitRate, t.mat1, t.mat2, c.udwEncFrmRate);
    return JVQV_OK;
}

// Updates the channel first and the encoder second. If the encoder is missing or refuses, the
// function reports failure, but the new slice size and rate stay in the channel.
u32 JVQVSecH264SetSTndPar(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (!SetterArgsOk(chn, "pstStmProcSendChn is Null!\n", "JVQVSecH264SetSTndPar:error udwChnId: %d!\n")) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    const JvqvSecStndRow *row = JVQVSecGetStndRow(c.udwEncBitRate);
    if (row == nullptr) {
        JVQV_SECFUN_LOG("error! get matrix udwBT = %d udwi=%d\r\n", static_cast<int>(c.udwEncBitRate),
                        static_cast<int>(JVQV_SEC_STND_ROWS));
        return JVQV_ERR;
    }
    const u32 slice =
        JVQV_IsH264BPMultiSliceModle(chn) == 1 ? c.udwMaxSliceSize : static_cast<u32>(row->udwSliceLen);
    // Stored before the record is built, because both the trace and uwSliceLen read it from the
    // channel.
    chn->EncRealMaxSliceSize = Min(slice, JVQV_GetValidMTU(0, chn));
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwEncRealMaxSliceSize[%u], udwSliceLen[%u]", chn->EncRealMaxSliceSize, slice);
    chn->EncRealBitRate = StndExpected(c.udwEncBitRate, *row);
    tagEcEncInitParams p{};
    p.udwChanNo = ChnNo(chn);
    p.udwOpenFlag = OpenFlag(chn);
    p.udwVidPtl = JVQV_SEC_PROTO_H264;
    p.eEcMode = kEcStndMode;
    // The configured rate is passed here, whereas JVQVSecH264STndInitParam passes the rate left
    // after redundancy.
    p.udwVidBand = c.udwEncBitRate;
    p.uwSliceCutFlag = 1;
    p.uwSliceLen = chn->EncRealMaxSliceSize;
    p.uwMultiFrm = StndMultiFrm(c.udwEncFrmRate);
    p.ucStndMatIdx = row->eStndMatIdx;
    p.ucStndMatSat = static_cast<u32>(row->udwMatSaturation);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG,
                  "ecEncParams udwi=%d,eStndMatIdx=%u,udwSliceLen = %d,udwMultiFrm = %d,udwMatSaturation=%d,"
                  "udwVidBand=%d,udwOpenFlag = %d\r\n",
                  row->sdwId, static_cast<u32>(p.ucStndMatIdx), static_cast<int>(p.uwSliceLen),
                  static_cast<int>(p.uwMultiFrm), static_cast<int>(p.ucStndMatSat), static_cast<int>(p.udwVidBand),
                  static_cast<int>(p.udwOpenFlag));
    void *h = chn->SecCtrlEncMng.pSecEncHandle;
    if (h == nullptr) {
        JVQV_SECFUN_LOG("error! ecEncHandle =NULL udwChnNo=%d!\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    u32 ret;
    {
        // The inner braces limit the guard to the control call, so the semaphore is not held while
        // the result is logged.
        SecSemGuard lock;
        ret = EncControl(h, JVQV_SEC_MASK_STND, &p);
    }
    if (ret != 0) {
        JVQV_SECFUN_LOG("error! EcEncControl(ECENC_SET_STND_MAT|ECENC_SET_SLICE_LEN) sdwRet(%d)!\n",
                        static_cast<int>(ret));
        // Hands back the encoder's own code, so callers should test for non-zero and not compare
        // with JVQV_ERR.
        return ret;
    }
    return JVQV_OK;
}

// Applies a row of the static RS tables. The handle and the lookup are checked before anything is
// written, so those failures leave the channel as it was; a failed control call comes after slice
// size and rate have been stored.
u32 JVQVSecH264SetRsEncPar(JVQV_STMPROC_SEND_CHN_S *chn)
{
    if (!SetterArgsOk(chn, "error! pstStmProcSendChn is Null!\n", "error! udwChnNo: %d!\n")) {
        return JVQV_ERR;
    }
    void *h = chn->SecCtrlEncMng.pSecEncHandle;
    if (h == nullptr) {
        JVQV_SECFUN_LOG("error! ecEncHandle =NULL udwChnNo=%d!\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    JvqvSecChnMngInfo info{};
    info.udwBitRate = c.udwEncBitRate;
    info.udwLostLevel = chn->SecCtrlEncMng.LostLevel;
    info.udwChnNo = ChnNo(chn);
    const u32 got = JVQVSecH264GetRsEncPar(&info, chn->EncRealFrmRate, c.bIsSTG);
    if (got != 0) {
        JVQV_SECFUN_LOG("get rs param err! chn(%d) Ret(%d) BR(%u) LostRate(%u)\n", static_cast<int>(ChnNo(chn)),
                        static_cast<int>(got), c.udwEncBitRate, c.udwLostRate);
        return JVQV_ERR;
    }
    // Must come before FillRsRecord, which copies this size into the record for strategy 0.
    chn->EncRealMaxSliceSize = Min(JVQV_GetValidMTU(0, chn), info.NpfCutLen);
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwEncRealMaxSliceSize[%u], udwNpfCutLen[%u]", chn->EncRealMaxSliceSize,
                  info.NpfCutLen);
    tagEcEncInitParams p{};
    FillRsRecord(chn, info, &p);
    if (OpenFlag(chn) == 1) {
        chn->EncRealBitRate = info.udwAdjBitRate;
    }
    // The mask has to match the fields FillRsRecord filled: the single data/check pair for
    // strategy 0, the per-class words otherwise.
    const u32 mask = info.RefStrategy == 0 ? JVQV_SEC_MASK_RS : JVQV_SEC_MASK_RS_REF;
    if (info.RefStrategy == 0) {
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwSliceLen[%u]", p.uwSliceLen);
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwTndCmdMask(0x%x), udwRefStrategy(%u)!\n", mask, info.RefStrategy);
    u32 ret;
    {
        SecSemGuard lock;
        ret = EncControl(h, mask, &p);
    }
    if (ret != 0) {
        JVQV_SECFUN_LOG("set sec3.0 para err, sdwRet(0x%x)!\n", ret);
        return JVQV_ERR;
    }
    // Sent after the encoder has accepted the parameters, so the codec is not told of a strategy
    // the encoder refused. A failed message is only logged.
    if (info.RefStrategy != 0 && secctrl::SendEncParams(chn, c.udwEncCpuId, JVQV_INVALID_U32, 0, info.RefStrategy) != 0) {
        JVQV_SECFUN_LOG("sen msg to  enc failed. udwChnNo %d.", static_cast<int>(ChnNo(chn)));
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "udwOpenFlag[%d]!\n", static_cast<int>(OpenFlag(chn)));
    return JVQV_OK;
}

// Pushes a dynamic row into the EC encoder. Neither pointer is tested: JVQVSecSetDynamicEncPar has
// checked the channel, looked up the row and set the slice size before it calls this.
u32 JVQVSecSet3DynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecChnMngInfo *info)
{
    void *h = chn->SecCtrlEncMng.pSecEncHandle;
    if (h == nullptr) {
        JVQV_SECFUN_LOG("error! ecEncHandle =NULL udwChnNo=%d!\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    tagEcEncInitParams p{};
    FillRsRecord(chn, *info, &p);
    // The static setter leaves this field zero; here the marker goes with the dynamic masks chosen
    // below.
    p.udwEncOutType = JVQV_SEC_DYN_RS_MARKER;
    const u32 mask = info->RefStrategy == 0 ? JVQV_SEC_MASK_DYN_RS : JVQV_SEC_MASK_DYN_RS_REF;
    u32 ret;
    {
        SecSemGuard lock;
        ret = EncControl(h, mask, &p);
    }
    if (ret != 0) {
        JVQV_SECFUN_LOG("set sec3.0 para err, sdwRet(0x%x)!\n", ret);
        return ret;
    }
    return JVQV_OK;
}

// Sec6 counterpart of the function above, with the same preconditions. It changes the sender's
// current parameters instead of building a fresh record.
u32 JVQVSecSet6DynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecChnMngInfo *info)
{
    auto *sender = static_cast<JvqvSec6EncAdapt *>(chn->SecCtrlEncMng.pSecEncHandle);
    if (sender == nullptr) {
        JVQV_SECFUN_LOG("error! sec6EncHandle =NULL udwChnNo=%d!\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    // Held until the function returns, so that reading, changing and writing back the parameters
    // is one step for other holders of the semaphore. Releasing it in between could lose their
    // update.
    SecSemGuard lock;
    TagSec6EncControlParam p{};
    (void)sender->GetSec6Param(&p);
    p.isOpenFlag = OpenFlag(chn);
    p.multiFrm = info->MultiFrm;
    p.dataNum[kSec6Lpf] = info->LpfDataNum;
    p.dataNum[kSec6Mpf] = info->MpfDataNum;
    p.dataNum[kSec6Spf] = info->SpfDataNum;
    p.dataNum[kSec6Npf] = info->NpfDataNum;
    p.chkNum[kSec6Lpf] = info->LpfChkNum;
    p.chkNum[kSec6Mpf] = info->MpfChkNum;
    p.chkNum[kSec6Spf] = info->SpfChkNum;
    p.chkNum[kSec6Npf] = info->NpfChkNum;
    p.cutLen[kSec6Lpf] = info->LpfCutLen;
    p.cutLen[kSec6Mpf] = info->MpfCutLen;
    p.cutLen[kSec6Spf] = info->SpfCutLen;
    p.cutLen[kSec6Npf] = info->NpfCutLen;
    // With a reference strategy the plain set keeps what was read from the sender. With strategy 0
    // it gets the normal class's counts, and its cut length is the channel's slice size, not the
    // row's.
    if (info->RefStrategy == 0) {
        p.sliceCutFlag = 1;
        p.dataNum[kSec6Plain] = info->NpfDataNum;
        p.chkNum[kSec6Plain] = info->NpfChkNum;
        p.cutLen[kSec6Plain] = chn->EncRealMaxSliceSize;
    }
    // Written before the sender is asked, so these two fields hold the new values even when
    // SetSec6Param fails.
    chn->SecCtrlEncMng.DynRsDataNum = info->NpfDataNum;
    chn->SecCtrlEncMng.MultiFrm = info->MultiFrm;
    const u32 ret = sender->SetSec6Param(&p);
    if (ret != 0) {
        JVQV_SECFUN_LOG("set sec6.0 para err, sdwRet(0x%x)!\n", ret);
        return ret;
    }
    return JVQV_OK;
}

// Picks a dynamic row for the current frame and updates the channel's rate and slice size. With
// apply set it also passes the row to the EC encoder or the Sec6 sender, depending on udwSecCap.
u32 JVQVSecSetDynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, u32 curBytes, u32 apply, u32 isIFrame)
{
    if (!SetterArgsOk(chn, "error! pstStmProcSendChn is Null!\n", "error! udwChnNo: %d!\n")) {
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    JVQV_STMPROC_SEC_ENC_MNG_S &sec = chn->SecCtrlEncMng;
    const u32 fr = chn->EncRealFrmRate;
    // This is the rate left by the previous selection, so each result feeds the next lookup.
    // 800000 bit/s at 25 frames/s gives an average of 4000 bytes per frame.
    const u32 expected = chn->EncRealBitRate;
    sec.AveBytes = fr != 0 ? (expected / fr) / 8u : expected / 8u;
    JvqvSecChnMngInfo info{};
    info.udwBitRate = c.udwEncBitRate;
    info.udwLostLevel = sec.LostLevel;
    info.udwChnNo = ChnNo(chn);
    // The initializer goes by position. DynRednRate arrives as the signed offset that the lookup
    // adds to the row's redundancy rate.
    const JvqvSecDynKey key{sec.AveBytes, curBytes, sec.DynRednRate, c.udwSecCap, isIFrame};
    const u32 got = JVQVSecGetDynamicEncPar(&info, &key);
    // A failed lookup leaves the rate, slice size and applied parameters alone; AveBytes has
    // already been refreshed.
    if (got != 0) {
        JVQV_SECFUN_LOG("error! Can not get rs par udwChnNo: %d, sdwRet:%d, udwEncBitRate(%u), LostLevel(%u)!\n",
                        static_cast<int>(ChnNo(chn)), static_cast<int>(got), c.udwEncBitRate, sec.LostLevel);
        return JVQV_ERR;
    }
    const u32 mtu = JVQV_GetValidMTU(0, chn);
    // A row whose cut length fits the MTU is used as it stands, except for Sec6, whose size is
    // worked out from the frame's actual bytes. A longer cut falls back to the MTU in both cases.
    if (info.NpfCutLen <= mtu) {
        chn->EncRealMaxSliceSize = c.udwSecCap == JVQV_SEC_CAP_SEC6
                                       ? JVQVSecGetFuACutLen(ChnNo(chn), c.udwEncBitRate, curBytes)
                                       : info.NpfCutLen;
    } else {
        chn->EncRealMaxSliceSize = mtu;
    }
    if (OpenFlag(chn) == 1) {
        chn->EncRealBitRate = info.udwAdjBitRate;
    }
    // The rate in force; the redundancy cycle reports it when it differs from the last reported one.
    sec.NewRednRate = info.udwRednRate;
    // Without apply, DynRsDataNum and MultiFrm keep their previous values, since the new row has
    // not been handed to the encoder.
    if (apply == 0) {
        return JVQV_OK;
    }
    sec.DynRsDataNum = info.NpfDataNum;
    sec.MultiFrm = info.MultiFrm;
    // The same capability must have decided what pSecEncHandle points to, as each branch casts it
    // to a different type.
    const u32 ret = c.udwSecCap == JVQV_SEC_CAP_SEC6 ? JVQVSecSet6DynamicEncPar(chn, &info)
                                                     : JVQVSecSet3DynamicEncPar(chn, &info);
    if (ret != 0) {
        JVQV_SECFUN_LOG("set sec para err, sdwRet(0x%x)!\n", ret);
        return ret;
    }
    return JVQV_OK;
}

// Settles the frame rate, works out the bit rate net of packet headers where that matters, and
// tells main control first. Then either the ZirAux path or the codec is told, not both.
u32 JVQVSecReportBitandFrmRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 reportZirAux, u32 adjustFrameRate)
{
    if (chn == nullptr) {
        JVQV_SECFUN_LOG("error! pstStmProcSendChn is NULL.\n");
        return JVQV_ERR;
    }
    const tagJVQV_STMPROC_ENC_CONFIG_S &c = chn->stEncConfig;
    if (adjustFrameRate != 0) {
        const u32 fr = JVQVStmProcAdjustFrameRate(chn);
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "AdjFrmRate %u %u. RealBitrate = %u\n", fr, chn->EncFrmRateInit,
                      chn->EncRealBitRate);
        // The adjusted rate may not exceed the initial one. A result of 0 is dropped and the
        // previous frame rate stays in force.
        const u32 rate = Min(chn->EncFrmRateInit, fr);
        if (rate != 0) {
            chn->EncRealFrmRate = rate;
        }
    }
    const u32 expected = chn->EncRealBitRate;
    const u32 slice = chn->EncRealMaxSliceSize;
    // The lower bound keeps the divisor and the subtraction below sound when the slice size is
    // still 0 or very small.
    const u32 len = slice > JVQV_SEC_MIN_SLICE ? slice : JVQV_SEC_MIN_SLICE;
    chn->EncReportBitrate = expected;
    // Headers are deducted for band-limited flow control, calls above 2048000 bit/s, the main
    // stream, or any capability other than RS and Sec6. One of these is enough.
    const bool overhead = c.FlowCtrlMode == JVQV_SEC_BAND_LIMIT || c.udwCallBitRate > kOverheadCallRate ||
                          c.udwStmType == kStmTypeMain ||
                          (c.udwSecCap != JVQV_SEC_CAP_RS && c.udwSecCap != JVQV_SEC_CAP_SEC6);
    // Headers weigh more in small packets, so slices of 1000 bytes or more skip the deduction.
    // With a length of 800, 1000000 bit/s becomes 750 * 1000000 / 800 = 937500. The product needs
    // 64 bits.
    if (slice < kNoOverheadSlice && overhead) {
        // The deduction changes the rate, so the ZirAux path is told even if the caller did not
        // ask for it.
        reportZirAux = 1;
        chn->EncReportBitrate = static_cast<u32>(static_cast<u64>(len - kPacketHeaderBytes) * expected / len);
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "set udwRtpLen= %u MaxSlice = %u ReportBitrate = %u bReportAiraux =%u!\n", len,
                  slice, chn->EncReportBitrate, reportZirAux);
    // If main control cannot be reached the function stops here, and the codec or ZirAux path
    // keeps its previous rate.
    const u32 sent = SendAppReport(chn);
    if (sent != 0) {
        JVQV_SECFUN_LOG("error! udwRet %d!\n", static_cast<int>(sent));
        return JVQV_ERR;
    }
    if (c.udwStmType == JVQV_SEC_STM_ZIR_AUX) {
        // Exactly 1 asks for the report; any other value ends successfully without sending.
        if (reportZirAux != 1) {
            return JVQV_OK;
        }
        u32 zir = chn->EncReportBitrate;
        // Band limiting leaves 10 percent in reserve: 1000000 becomes 900000. The reduced value is
        // what gets compared and remembered.
        if (c.FlowCtrlMode == JVQV_SEC_BAND_LIMIT) {
            zir = Percent(zir, kZirAuxLimitPercent);
        }
        if (zir == chn->EncZirAuxBitrate) {
            return JVQV_OK;
        }
        // Remembered once sent, so that a failed send is tried again with the next report.
        if (SendZirAux(chn, zir) != 0) {
            JVQV_SECFUN_LOG("send Chg Fr&Br msg to VSCTL Failed. udwChnID %d\n", static_cast<int>(ChnNo(chn)));
            return JVQV_ERR;
        }
        chn->EncZirAuxBitrate = zir;
        JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "set ZirAux Fr(%u) Br(%u) OK!\n", chn->EncRealFrmRate, zir);
        return JVQV_OK;
    }
    // The strategy word is marked invalid because this message is about rates; strategies are sent
    // by the RS functions.
    if (secctrl::SendEncParams(chn, c.udwEncCpuId, chn->EncRealFrmRate, chn->EncReportBitrate, JVQV_INVALID_U32) != 0) {
        JVQV_SECFUN_LOG("send msg to  enc failed. udwChnID %d.\n", static_cast<int>(ChnNo(chn)));
        return JVQV_ERR;
    }
    JVQV_SP_TRACE(JVQV_TRACE_DEBUG, "set OK!\n");
    return JVQV_OK;
}

}  // extern "C"
