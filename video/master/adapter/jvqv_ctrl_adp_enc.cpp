/*
 * The encoder half of the adapter interface. Main control calls these for
 * every client request on a send stream (96..107); they keep the encoder's
 * configuration in its send-stream record under the conference semaphore
 * and turn changes a running encoder must see into inner messages to VCTL
 * (or VIO for the deletion), whose handlers drive the codec tasks.
 */
#include <cmath>
#include <cstring>

#include "jvqv_ctrl_adp.h"
#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "os_queue.h"
#include "vio_interface.h"

namespace {

/* Error codes the traces carry (12 hexadecimal digits). */
constexpr u64 kErrNullParam = 0x40100000025ull;
// Used where a stream number leads to no send-stream record.
constexpr u64 kErrNoStmRecord = 0x40100000002ull;
// The same number as kErrNullParam, written in decimal and signed because the H.263 setter prints
// it with %lld.
constexpr long long kErrNullParamDec = 4402341478437LL;

// For a running encoder fed from this source or from the next one, a changed size, priority or
// frame rate alone does not lead to ModifyFormat.
constexpr u32 kSourceWhiteboard = 31;
constexpr u32 kSourceAppShare = 28;
// If the old or the new picture is narrower than this or lower than kSmallHeight, a format change
// takes the same recreate call as a codec change.
constexpr u32 kSmallWidth = 320;
constexpr u32 kSmallHeight = 180;
constexpr u32 kCodecH263 = 2;
constexpr u32 kStatTraceEvery = 50;
constexpr u32 kAllOnes32 = 0xFFFFFFFFu;
constexpr u64 kAllOnes64 = 0xFFFFFFFFFFFFFFFFull;
// The division drops the remainder, so 1999 bit/s is reported as 1 kbit/s and anything below 1000
// as 0.
constexpr u32 kBitsPerKbit = 1000;
constexpr float kMaxLossRate = 100.0f;
constexpr u32 kMaxLossHundredths = 9999;

u32 g_statCalls = 0;  // unguarded: a trace limiter only

// The stream number goes into the 16-bit sub word, which leaves both payload words free for the
// values. Send streams are numbered 96 to 107, so nothing is lost in the cast.
u32 SendToVctl(u16 id, u32 stmNo, u64 p1, u64 p2 = 0)
{
    return AdpSendLocal(TASKIDX_VCTL, TASKIDX_VCTL, id, static_cast<u16>(stmNo), p1, p2);
}

/* The running encoder's copy S takes the new parameters N piece by piece. */
void ModifyCodecType(u32 n, VIDEO_S_STM_ENC_INFO &e, const JVQ_V_ENC_PARAMS &nw)
{
    // Only the members assigned below move to the running copy; the others keep their old values.
    // They are written before the recreate, because that call is handed just the stream number and
    // two flags and not the parameters.
    JVQ_V_ENC_PARAMS &s = e.stEncParams;
    JVQV_LOG(JVQV_LOG_INFO, "codecType change: Old[%d]->New[%d]", static_cast<int>(s.eCodecType),
             static_cast<int>(nw.eCodecType));
    s.eCodecType = nw.eCodecType;
    s.uiWidth = nw.uiWidth;
    s.uiHeight = nw.uiHeight;
    s.BitRate = nw.BitRate;
    s.isDtFmtCfg = nw.isDtFmtCfg;
    s.dtFmtCap = nw.dtFmtCap;
    s.fFrameRate = nw.fFrameRate;
    // A profile of 0 means that the client gave none, so the stored H.264 profile stays. For
    // codecs other than 0 and 1 the value is ignored here, as the target is the H.264 parameter
    // set.
    if (nw.uiProfile != 0 && (nw.eCodecType == 0 || nw.eCodecType == 1)) {
        e.stH264Params.eProfile = nw.uiProfile;
    }
    // A failure is traced and goes no further: this function returns nothing, so
    // JVQ_V_Encoder_SetParams still answers JVQV_OK.
    const u32 ret = JVQV_McDealEncReCreate(n, 1, 0);
    if (ret != 0) {
        ADP_ERR("EncStm[%u] Change codecType Fail! ret[%u] eCodeType[%u]", n, ret, nw.eCodecType);
    }
}

void ModifyBitRate(u32 n, VIDEO_S_STM_ENC_INFO &e, const JVQ_V_ENC_PARAMS &nw)
{
    JVQ_V_ENC_PARAMS &s = e.stEncParams;
    ADP_INFO("EncStm[%u] Change BitRate Old[%u]->New[%u].", n, s.BitRate, nw.BitRate);
    // For this stream type the new rate is also announced through a notification, ahead of the
    // message to VCTL. The notification gets the address of a local variable along with its size.
    if (s.StmType == JVQ_V_STM_ZIR_AUX) {
        const u32 bitRate = nw.BitRate;
        (void)VideoSendNotifyMsg(VIDEO_NOTIFY_ZIR_AUX_BITRATE, 0, 0, &bitRate, sizeof(bitRate));
    }
    s.BitRate = nw.BitRate;
    if (SendToVctl(VIDEO_SET_ENC_BITRATE, n, nw.BitRate) != 0) {
        ADP_ERR("Send VIDEO_SET_ENC_BITRATE Fail!EncStmNo[%u]", n);
    }
}

// Handles a lower frame rate without touching the encoder's format. ModifyEncParams calls it only
// when the rate falls by more than 0.1.
void ModifyFrameRate(u32 n, JVQ_V_ENC_PARAMS &s, const JVQ_V_ENC_PARAMS &nw)
{
    if (nw.StmType == JVQ_V_STM_ZIR_AUX) {
        return;  // a format change for the zir auxiliary stream
    }
    ADP_INFO("EncStm[%u] drop Fr Old[%f]->New[%f].", n, static_cast<double>(s.fFrameRate),
             static_cast<double>(nw.fFrameRate));
    // Storing the rate here also keeps FormatChanged, which runs later, from seeing this drop as a
    // difference.
    s.fFrameRate = nw.fFrameRate;
    // The message takes whole frames per second, so 7.5 is sent as 7 while the record keeps 7.5.
    if (SendToVctl(VIDEO_SET_IMAGE_QUALITY, n, static_cast<u32>(nw.fFrameRate)) != 0) {
        ADP_ERR("Send VIDEO_SET_IMAGE_QUALITY Fail!EncStmNo[%u]", n);
    }
}

bool FormatChanged(const JVQ_V_ENC_PARAMS &s, const JVQ_V_ENC_PARAMS &nw)
{
    // Frame rates are floats, so differences within 0.1 count as equal: going from 30 to 30.05 is
    // no change, from 25 to 30 is one. A drop counts as a format change only for the auxiliary
    // stream named below; for the others ModifyFrameRate has dealt with it.
    const float step = 0.1f;
    return (nw.StmType == JVQ_V_STM_ZIR_AUX && nw.fFrameRate < s.fFrameRate - step) || nw.uiWidth != s.uiWidth ||
           nw.uiHeight != s.uiHeight || nw.eEffectPriority != s.eEffectPriority ||
           nw.fFrameRate > s.fFrameRate + step;
}

void ModifyFormat(u32 n, JVQ_V_ENC_PARAMS &s, const JVQ_V_ENC_PARAMS &nw, bool capChanged)
{
    // Traced first, while the record still holds the old values that the line prints.
    JVQV_LOG(JVQV_LOG_INFO,
             "EncStm[%u] Change Format Old[%u-%u]->New[%u-%u],eEffectPriority Old[%u]->New[%u], Fr Old[%f]->New[%f].",
             n, s.uiWidth, s.uiHeight, nw.uiWidth, nw.uiHeight, s.eEffectPriority, nw.eEffectPriority,
             static_cast<double>(s.fFrameRate), static_cast<double>(nw.fFrameRate));
    s.eEffectPriority = nw.eEffectPriority;
    s.fFrameRate = nw.fFrameRate;
    // Looks at the old and the new size, so it must be worked out before the new size is stored.
    // Going from 1280x720 to 160x90 counts as small, and so does the way back; going from 1280x720
    // to 640x360 does not.
    const bool small = s.uiWidth < kSmallWidth || nw.uiWidth < kSmallWidth || s.uiHeight < kSmallHeight ||
                       nw.uiHeight < kSmallHeight;
    u32 ret;
    s.uiWidth = nw.uiWidth;
    s.uiHeight = nw.uiHeight;
    // The data format members are taken over on this path only. The other path leaves them alone,
    // which loses nothing when capChanged is false because no configured capability differs then.
    if (small || capChanged || nw.eCodecType == kCodecH263) {
        s.isDtFmtCfg = nw.isDtFmtCfg;
        s.dtFmtCap = nw.dtFmtCap;
        ret = JVQV_McDealEncReCreate(n, 1, 0);
    } else {
        // The lighter case, with both sizes at or above the limits, the same capability and a
        // codec other than H.263. The colour gamut change uses the same pair of flags.
        ret = JVQV_McDealEncReCreate(n, 0, 1);
    }
    if (ret != 0) {
        ADP_ERR("EncStm[%u] Change Format Fail!ret[%u] NewFormat[%u-%u] NewEffect[%u] NewFr[%f].", n, ret, nw.uiWidth,
                nw.uiHeight, nw.eEffectPriority, static_cast<double>(nw.fFrameRate));
    }
}

/* The live change of a running encoder; the conference semaphore is held. */
void ModifyEncParams(u32 n, VIDEO_S_STM_ENC_INFO &e, const JVQ_V_ENC_PARAMS &nw)
{
    // The order of the steps matters, because each one stores what it handled and the later tests
    // compare against the record. Differences that no step tests for, such as a new KeyInterval,
    // are not taken over while the encoder runs.
    JVQ_V_ENC_PARAMS &s = e.stEncParams;
    // A new codec brings size, bit rate and frame rate along in one recreate, so the single steps
    // below are skipped. They would otherwise send messages for an encoder that is being replaced
    // anyway.
    if (nw.eCodecType != s.eCodecType) {
        ModifyCodecType(n, e, nw);
        return;
    }
    if (nw.BitRate != s.BitRate) {
        ModifyBitRate(n, e, nw);
    }
    // Must run before FormatChanged. For a drop from 30 to 15 it stores 15, and the later
    // comparison then finds no difference and the encoder is kept. On the ZIR_AUX stream it
    // returns at once, so the same drop reaches ModifyFormat instead.
    if (static_cast<double>(nw.fFrameRate) + 0.1 < static_cast<double>(s.fFrameRate)) {
        ModifyFrameRate(n, s, nw);
    }
    if (nw.AntiPktLoss != s.AntiPktLoss) {
        s.AntiPktLoss = nw.AntiPktLoss;
        if (SendToVctl(VIDEO_TND_CAPACITY_OC, n, nw.AntiPktLoss) != 0) {
            ADP_ERR("Send VIDEO_TND_CAPACITY_OC Fail!EncStmNo[%u]", n);
        }
    }
    ADP_INFO("srcDtFmtCap:0x%lux, dstDfFmtCap:0x%lux", static_cast<unsigned long>(s.dtFmtCap),
             static_cast<unsigned long>(nw.dtFmtCap));
    const bool formatChanged = FormatChanged(s, nw);
    // The capability counts only if the client marks it as configured; otherwise a differing value
    // in dtFmtCap is ignored.
    const bool capChanged = nw.isDtFmtCfg != 0 && nw.dtFmtCap != s.dtFmtCap;
    // A changed capability goes through for all sources. A changed format alone is held back for
    // whiteboard and application sharing, and the record then keeps the old size as well.
    if (capChanged || (formatChanged && JvqvMcGetFlagNotNeedRecreateSourceType(n) == 0)) {
        ModifyFormat(n, s, nw, capChanged);
    }
    if (nw.colorGamut != s.colorGamut) {
        ADP_INFO("EncStm[%u] Change colorGamut Old[%d]->New[%d].", n, static_cast<int>(s.colorGamut),
                 static_cast<int>(nw.colorGamut));
        // Stored and handled apart from the format, so a request that changes both size and colour
        // gamut asks for a recreate twice.
        s.colorGamut = nw.colorGamut;
        const u32 ret = JVQV_McDealEncReCreate(n, 0, 1);
        if (ret != 0) {
            ADP_ERR("EncStm[%u] Change Format Fail!ret[%u] colorGamut[%u].", n, ret, nw.colorGamut);
        }
    }
}

/* The loss rate of the far end forwarded to main control; NaN and negative rates are refused like large ones. */
void ModifyFecParams(u32 n, const JVQ_V_FEC_PARAMS &fec)
{
    const float rate = fec.lLostRate;
    // Covers 0 to 100 percent with both ends allowed. NaN needs its own test because both
    // comparisons are false for it. The range also guarantees that the product below fits into an
    // i32.
    if (std::isnan(rate) || rate < 0.0f || rate > kMaxLossRate) {
        ADP_ERR("Recv LostRate Exception!LostRate[%f]", static_cast<double>(rate));
        return;
    }
    // Percent becomes hundredths of a percent, cut to a whole number: 12.5 gives 1250 and 0.5
    // gives 50.
    const u32 hundredths = static_cast<u32>(static_cast<i32>(rate * 100.0f));
    if (hundredths > kMaxLossHundredths) {
        ADP_ERR("invalid %s: %u.", "lLostRate", hundredths);
    }
    JVQV_TRACE(JVQV_TRACE_DEBUG, "ulEncStreamNo(%u), lLostRate(%d) constLostNum(%u)", n, static_cast<int>(hundredths),
               fec.constLostNum);
    // The first payload word carries the rate and the second the count of consecutive losses as
    // the client gave it. A failed post is traced only.
    if (SendToVctl(VIDEO_REM_LOSTRATE, n, hundredths, fec.constLostNum) != 0) {
        ADP_ERR("Send VIDEO_REM_LOSTRATE Fail!EncStmNo[%u]", n);
    }
}

/* Under the semaphore: run fn on the stream's record, or trace missing and answer 1. */
template <typename F>
u32 OnRecord(u32 n, const char *missing, F fn)
{
    // Lives until the function returns, so fn runs with the semaphore held. Code passed in must
    // therefore be short and must not wait for another task that needs the semaphore.
    AdpConfLock lock;
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
    if (e == nullptr) {
        lock.Release();
        // The text is used as the format string and gets the stream number as its only argument,
        // so it must contain exactly one %u.
        ADP_ERR(missing, n);
        return JVQV_ERR;
    }
    fn(*e);
    return JVQV_OK;
}

/* The codec-parameter getters: check handle and record, copy under the semaphore. The missing-record text
 * takes the stream number and, where it has one, the error code. */
template <typename P, typename F>
u32 ReadByHandle(const u32 *hEncHandle, P *params, const char *missing, F copy)
{
    // Either pointer missing gives the same answer; the trace names the handle first when both are
    // null.
    if (hEncHandle == nullptr || params == nullptr) {
        ADP_NULL(hEncHandle == nullptr ? "hEncHandle" : "pstParams");
        return JVQV_ERR;
    }
    // A handle is a pointer to the stream number and is read before the lock is taken, so it must
    // stay valid for the duration of the call.
    const u32 n = *hEncHandle;
    AdpConfLock lock;
    const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
    if (e == nullptr) {
        lock.Release();
        // Two arguments are passed in every case. A text with only %u is fine as well, since
        // printf-style formatting ignores surplus arguments. That is how the H.264 and H.265
        // getters share this with the H.263 one, whose text also has %s.
        ADP_ERR(missing, n, JVQV_ErrPrint(kErrNoStmRecord));
        return JVQV_ERR;
    }
    copy(*e);
    return JVQV_OK;
}

/* The H.264 words the stream keeps: the first six and the last two. */
void CopyStoredH264(JVQ_V_H264_PARAMS &to, const JVQ_V_H264_PARAMS &from)
{
    // Serves both directions, client to record and record to client. Members not listed here keep
    // their value in the target, so a getter's caller finds them as it left them, and a new member
    // has to be added here to be stored at all.
    to.eRtpType = from.eRtpType;
    to.eProfile = from.eProfile;
    to.uiSliceBytes = from.uiSliceBytes;
    to.uiPeakRatio = from.uiPeakRatio;
    to.uiScalePNum = from.uiScalePNum;
    to.bEnableEmptyFrame = from.bEnableEmptyFrame;
    to.uiLevel = from.uiLevel;
    to.uiSliceMode = from.uiSliceMode;
}

// A template because the H.264 and H.265 structures are separate types that share these six member
// names.
template <typename P>
void TraceCodecParams(const P &p)
{
    ADP_INFO("eRtpType[%u] eProfile[%u] uiSliceBytes[%u] uiPeakRatio[%u] uiScalePNum[%u] bEnableEmptyFrame[%u]",
             p.eRtpType, p.eProfile, p.uiSliceBytes, p.uiPeakRatio, p.uiScalePNum, p.bEnableEmptyFrame);
}

}  // namespace

extern "C" {

// Answers 1 when a change of size, priority or frame rate must leave the running encoder in place,
// and 0 otherwise, including for a number outside the send streams and for a stream that is not
// enabled. It takes no lock; ModifyEncParams calls it with the semaphore already held.
u32 JvqvMcGetFlagNotNeedRecreateSourceType(u32 encStmNo)
{
    // The range test comes first, so the enable state is not asked for a number that is no send
    // stream.
    if (!AdpIsEncStm(encStmNo) || JVQV_Stm_IsEnabled(encStmNo) == 0) {
        return 0;
    }
    const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    const u32 src = e->udwStreamNoSrc;
    if (src != kSourceWhiteboard && src != kSourceAppShare) {
        return 0;
    }
    ADP_INFO("whiteboard or app share is not recreate encoder!encStreamNo[%u] srcStreamNo[%u]", encStmNo, src);
    return 1;
}

// Reserves a send stream and prepares its record without starting an encoder. The codec parameters
// follow through the setters below.
u32 JVQ_V_Encoder_Create(u32 *encStmNo, u32 bExternalSend, u32 eChannelType)
{
    if (encStmNo == nullptr) {
        ADP_ERR("encStmNo is null!");
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_Encoder_Create Begin, bExternalSend[%u], eChannelType[%u]", bExternalSend,
             eChannelType);
    // Held from the search to the last write, so two creations at the same time cannot end up with
    // the same free number.
    AdpConfLock lock;
    const u32 n = JVQV_StmEnc_GetFreeStmNoPtr();
    if (n == VIDEO_STREAM_NO_BUTT) {
        lock.Release();
        ADP_ERR("Get Free Enc Stm Fail!");
        return JVQV_ERR;
    }
    *encStmNo = n;
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
    if (e == nullptr) {
        lock.Release();
        ADP_ERR("Get Enc Stm  Info Fail!");
        return JVQV_ERR;
    }
    VIDEO_S_STREAM_INFO *info = JVQV_StmEnc_GetStmNoPtr(n);
    if (info == nullptr) {
        lock.Release();
        ADP_ERR("Get vidStrmInfo Fail!");
        return JVQV_ERR;
    }
    // The stream is marked as in use only after both lookups have succeeded, so a creation that
    // fails on the way leaves the number free for the next one.
    JVQV_Stm_SetEnableIcon(n, 1);
    e->ulStreamNo = n;
    e->bExternalSend = bExternalSend;
    e->udwChannelType = eChannelType;
    e->pstStreamInfo = info;
    e->ulWork64 = 0;
    e->udwWork32 = 0;
    return JVQV_OK;
}

// Goes to VIO and not to VCTL, and the number travels in the first payload word instead of the sub
// word. The encoder may still exist on return. The result is the code of the send itself, so a
// failure need not equal JVQV_ERR.
u32 JVQ_V_Encoder_Delete(u32 encStmNo)
{
    const u32 ret = AdpSendLocal(TASKIDX_VCTL, TASKIDX_VIO, VIO_E_MSG_DELETE_ENCODER, 0, encStmNo, 0);
    if (ret != 0) {
        ADP_ERR("Send VIO_E_MSG_DELETE_ENCODER Fail!ulEncStmNo[%u]", encStmNo);
    }
    ADP_INFO("Delete Enc Stream[%u]!", encStmNo);
    return ret;
}

u32 JVQ_V_Encoder_ForceKeyFrame(const u32 *hEncHandle)
{
    if (hEncHandle == nullptr) {
        ADP_ERR("Input phEncHandle is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hEncHandle;
    JVQV_LOG(JVQV_LOG_INFO, "JVQ_V_Encoder_ForceKeyFrame Begin, ulEncStreamNo[%u]", n);
    // The port lookup doubles as the check of the stream number: no port means that the handle is
    // refused.
    VIDEO_S_ENC_PORT_INFO *port = JVQV_Enc_GetPortInfoPtr(JVQV_StmEnc_GetPortNo(n));
    if (port == nullptr) {
        ADP_ERR("Null EncPort ptr! Input EncStmNo is invalid!");
        return JVQV_ERR;
    }
    // Counted before the post, so requests whose message fails are included.
    // JVQ_V_Encoder_GetChrStatistics reports the number as its first port counter.
    port->ForceKeyFrameNum++;
    if (SendToVctl(VIDEO_FASTUPDATE, n, 0) != 0) {
        ADP_ERR("Send VIDEO_FASTUPDATE Fail!ulEncStmNo[%u]", n);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// Like the H.264 and H.265 setters it stores the parameters and raises a flag without sending a
// message, so a running encoder is not told of the change by this call.
u32 JVQ_V_Encoder_SetH263Params(u32 encStmNo, const JVQ_V_H263_PARAMS *params)
{
    if (params == nullptr) {
        ADP_ERR("Input pstParams is NULL![%lld]", kErrNullParamDec);
        return JVQV_ERR;
    }
    ADP_INFO("SetH263Params [%u %u %u]", encStmNo, static_cast<u32>(params->multiGobMode), params->h263AuxFmt);
    return OnRecord(encStmNo, "Get Enc Stm Info Fail!encStreamNo(%u)", [&](VIDEO_S_STM_ENC_INFO &e) {
        e.stH263Params.multiGobMode = params->multiGobMode;
        e.stH263Params.h263AuxFmt = params->h263AuxFmt;
        // JVQ_V_Encoder_SetParams raises the flags for H.264 and H.265 by itself but not this one,
        // so for H.263 this setter has to be called.
        e.H263ParamsFlag = 1;
    });
}

u32 JVQ_V_Encoder_SetH264Params(u32 encStmNo, const JVQ_V_H264_PARAMS *params)
{
    if (params == nullptr) {
        ADP_ERR("Input pstParams is NULL!");
        return JVQV_ERR;
    }
    ADP_INFO("SetH264Params [%u %d %d %u %u %u %u]", encStmNo, static_cast<int>(params->eRtpType),
             static_cast<int>(params->eProfile), params->uiSliceBytes, params->uiPeakRatio, params->uiScalePNum,
             params->bEnableEmptyFrame);
    return OnRecord(encStmNo, "Get Enc Stm Info Fail!ulEncStreamNo(%u)", [&](VIDEO_S_STM_ENC_INFO &e) {
        // Stores the selected members only, where the H.265 setter below copies its whole
        // structure.
        CopyStoredH264(e.stH264Params, *params);
        e.H264ParamsFlag = 1;
    });
}

u32 JVQ_V_Encoder_SetH265Params(u32 encStmNo, const JVQ_V_H265_PARAMS *params)
{
    if (params == nullptr) {
        ADP_ERR("Input H265 pstParams is NULL!");
        return JVQV_ERR;
    }
    ADP_INFO("SetH265Params [%u %u %u %u %u %u %u]", encStmNo, params->eRtpType, params->eProfile,
             params->uiSliceBytes, params->uiPeakRatio, params->uiScalePNum, params->bEnableEmptyFrame);
    return OnRecord(encStmNo, "Get Enc Stm Info Fail!ulEncStreamNo(%u)", [&](VIDEO_S_STM_ENC_INFO &e) {
        // The whole structure is taken over, so members added to it later are stored without a
        // change here.
        e.stH265Params = *params;
        e.H265ParamsFlag = 1;
        ADP_INFO("rpt=%d profile=%d level=%d slice=%d", static_cast<int>(params->eRtpType),
                 static_cast<int>(params->eProfile), static_cast<int>(params->level), static_cast<int>(params->slice));
    });
}

u32 JVQ_V_Encoder_GetH263Params(const u32 *hEncHandle, JVQ_V_H263_PARAMS *params)
{
    const u32 ret = ReadByHandle(hEncHandle, params, "Get Enc Stm JVQ_V_H263_PARAMS Fail!ulEncStreamNo = %u [%s]",
                                 [&](const VIDEO_S_STM_ENC_INFO &e) {
                                     params->multiGobMode = e.stH263Params.multiGobMode;
                                     params->h263AuxFmt = e.stH263Params.h263AuxFmt;
                                 });
    // The output is traced only on success and after the semaphore has been released. On failure
    // params may be null or unfilled and must not be read.
    if (ret == JVQV_OK) {
        ADP_INFO("Output multiGobMode[%d], h263AuxFmt[%d]", static_cast<int>(params->multiGobMode),
                 static_cast<int>(params->h263AuxFmt));
    }
    return ret;
}

u32 JVQ_V_Encoder_GetH264Params(const u32 *hEncHandle, JVQ_V_H264_PARAMS *params)
{
    // Returns the same selection of members that the setter stores; the caller's other members
    // stay untouched.
    const u32 ret = ReadByHandle(hEncHandle, params, "Get Enc Stm JVQ_V_H264_PARAMS Fail!ulEncStreamNo = %u",
                                 [&](const VIDEO_S_STM_ENC_INFO &e) { CopyStoredH264(*params, e.stH264Params); });
    if (ret == JVQV_OK) {
        TraceCodecParams(*params);
    }
    return ret;
}

u32 JVQ_V_Encoder_GetH265Params(const u32 *hEncHandle, JVQ_V_H265_PARAMS *params)
{
    // Copies the full structure, so nothing the caller had in it before survives a successful
    // call.
    const u32 ret = ReadByHandle(hEncHandle, params, "Get Enc Stm JVQ_V_H265_PARAMS Fail!ulEncStreamNo = %u",
                                 [&](const VIDEO_S_STM_ENC_INFO &e) { *params = e.stH265Params; });
    if (ret == JVQV_OK) {
        TraceCodecParams(*params);
    }
    return ret;
}

u32 JVQ_V_Encoder_SetPreProcessParams(u32 encStmNo, const JVQ_V_PRE_PROCESS_PARAMS *params)
{
    if (params == nullptr) {
        ADP_NULL("pstParams");
        return JVQV_ERR;
    }
    return OnRecord(encStmNo, "Get Enc Stm Info Fail!ulEncStreamNo(%u)", [&](VIDEO_S_STM_ENC_INFO &e) {
        // Taken over whole and only stored; the flag tells readers of the record that the values
        // have been set.
        e.stPreParams = *params;
        e.PreParamsFlag = 1;
    });
}

u32 JVQ_V_Encoder_SetQueHandle(u32 encStmNo, u32 queHandle)
{
    AdpConfLock lock;
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        return JVQV_ERR;
    }
    // In callback mode the queue is not attached and the handle is just stored. Otherwise the
    // attach must succeed first, so a failure leaves the former handle in the record.
    if (!g_useCallback.load() && OsShmAdvancedInitQueue(queHandle, "VIDEO") != 0) {
        lock.Release();
        ADP_ERR("OsShmAdvancedInitQueue encStmNo[%u] QueHandle[%u] fail", encStmNo, queHandle);
        return JVQV_ERR;
    }
    e->queueHandle = queHandle;
    return JVQV_OK;
}

// The first call, and each call before the encoder is connected, replaces the stored parameters as
// a whole. Once parameters are set and the encoder is connected, the new ones are compared with
// the record and only the differences are applied.
u32 JVQ_V_Encoder_SetParams(u32 encStmNo, const JVQ_V_ENC_PARAMS *params)
{
    if (params == nullptr) {
        ADP_ERR("Input pstParams is NULL!");
        return JVQV_ERR;
    }
    const JVQ_V_ENC_PARAMS &p = *params;
    ADP_INFO("encStmNo[%u], EncStreamNo[%u], DataChannel[%d], CodecType[%d], PayloadType[%u],EncQuality[%u], "
             "EffectPriority[%d], ResolutionLevel[%u], KeyInterval[%u],[W = %u,H = %u, fr = %f], eRCType[%d], "
             "BitRate[%u], MaxBitRate[%u], SendBitRate[%u]",
             encStmNo, encStmNo, static_cast<int>(p.bDataChannel), static_cast<int>(p.eCodecType), p.uiPayloadType,
             p.EncQuality, static_cast<int>(p.eEffectPriority), p.ResolutionLevel, p.KeyInterval, p.uiWidth,
             p.uiHeight, static_cast<double>(p.fFrameRate), static_cast<int>(p.eRCType), p.BitRate, p.MaxBitRate,
             p.uiSendBitRate);
    ADP_INFO("encStmNo[%u], EncStreamNo[%u], MaxPktLen[%u], AntiPktLoss[%d], StmType[%d], Virtual[%d],STG[%d], "
             "Svc[%d], SvcResType[%d], Ssrc[%u], RtpExtHeader[%d], ChannelMode[%d]",
             encStmNo, encStmNo, p.MaxPktLen, static_cast<int>(p.AntiPktLoss), static_cast<int>(p.StmType),
             static_cast<int>(p.Virtual), static_cast<int>(p.STG), static_cast<int>(p.bIsSvc),
             static_cast<int>(p.SvcResType), p.uiSsrc, static_cast<int>(p.RtpExtHeader),
             static_cast<int>(p.ChannelMode));
    JVQV_LOG(JVQV_LOG_DEBUG, "EncStream [%u %d %d %u %u %f %u %d %d %lu]", encStmNo, static_cast<int>(p.eCodecType),
             static_cast<int>(p.eEffectPriority), p.uiWidth, p.uiHeight, static_cast<double>(p.fFrameRate), p.BitRate,
             static_cast<int>(p.AntiPktLoss), static_cast<int>(p.StmType), static_cast<unsigned long>(p.dtFmtCap));
    return OnRecord(encStmNo, "Get Enc Stm Info Fail!ulEncStreamNo(%u)", [&](VIDEO_S_STM_ENC_INFO &e) {
        // Both flags are needed: without earlier parameters there is nothing to compare with, and
        // without a connected encoder there is nothing to change while it runs.
        if (e.EncParamsFlag == 1 && e.bConnect == 1) {
            ADP_INFO("Modify enc params. ulEncStreamNo(%u)", encStmNo);
            ModifyEncParams(encStmNo, e, p);
            return;
        }
        e.stEncParams = p;
        // Raised although no codec parameters have come with this call, so H.264 and H.265 count
        // as set even if their own setters were never used.
        e.H264ParamsFlag = 1;
        e.H265ParamsFlag = 1;
        e.EncParamsFlag = 1;
        e.bFirstSetFlag = 1;
        // Brought down to 0 or 1: only exactly 1 turns it on, so a 2 from the client gives 0.
        // JVQ_V_Encoder_SetParamsEx reads this flag and therefore has to be called after the
        // parameters are set.
        e.bIsSvc = p.bIsSvc == 1 ? 1 : 0;
        ADP_INFO("Set enc params. ulEncStreamNo(%u)", encStmNo);
    });
}

u32 JVQ_V_Encoder_GetParams(u32 encStmNo, JVQ_V_ENC_PARAMS *params)
{
    if (params == nullptr) {
        ADP_ERR("pstParams is NULL!");
        return JVQV_ERR;
    }
    ADP_INFO("JVQ_V_Encoder_GetParams Begin, encStmNo[%u], ulEncStreamNo[%u]", encStmNo, encStmNo);
    // Returns the record's copy, which for a running encoder is what ModifyEncParams has taken
    // over and not necessarily what the client last sent.
    const u32 ret = OnRecord(encStmNo, "Get JVQ_V_ENC_PARAMS Info Fail!ulEncStreamNo = %u",
                             [&](VIDEO_S_STM_ENC_INFO &e) { *params = e.stEncParams; });
    if (ret == JVQV_OK) {
        ADP_INFO("Output bDataChannel[%u], uiPayloadType[%u], uiWidth[%u], uiHeight[%u], fFrameRate[%f], "
                 "uiSendBitRate[%u], bIsSvc[%u], uiSsrc[%u]",
                 params->bDataChannel, params->uiPayloadType, params->uiWidth, params->uiHeight,
                 static_cast<double>(params->fFrameRate), params->uiSendBitRate, params->bIsSvc, params->uiSsrc);
    }
    return ret;
}

u32 JVQ_V_Encoder_SetParamsEx(u32 encStmNo, const JVQ_V_ENC_PARAMS_EX *params)
{
    if (params == nullptr) {
        ADP_ERR("Input pstParamsEx is NULL![%s]", JVQV_ErrPrint(kErrNullParam));
        return JVQV_ERR;
    }
    ADP_INFO("Encoder SetParamsEx [%u-%u-%u-%u-%u-%u]", params->uiTotalBitrate, params->ulRtpFlowCtrlMode,
             params->frAdaptMode, params->uiCarried, static_cast<u32>(params->isAuxDelay),
             static_cast<u32>(params->enableSkipFrame));
    // Taken before the three engine-wide setters, which need no lock of their own. Their values
    // apply to the whole engine and not just to this stream, so with several streams the latest
    // call decides. Their results are dropped, so a refused value does not stop the store below.
    AdpConfLock lock;
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        lock.Release();
        ADP_ERR("Set Enc ParamEx Fail![%s]", JVQV_ErrPrint(kErrNoStmRecord));
        return JVQV_ERR;
    }
    (void)JVQ_V_SetFrAdaptMode(params->frAdaptMode);
    (void)JVQ_V_Encoder_SetIsAuxDelay(params->isAuxDelay);
    (void)JVQ_V_SetRtpFlowCtrlMode(params->ulRtpFlowCtrlMode);
    JVQ_V_ENC_PARAMS_EX &s = e->stParamsEx;
    s.uiTotalBitrate = params->uiTotalBitrate;
    s.ulRtpFlowCtrlMode = params->ulRtpFlowCtrlMode;
    s.frAdaptMode = params->frAdaptMode;
    s.uiCarried = params->uiCarried;
    s.isAuxDelay = params->isAuxDelay;
    // Frame skipping is not combined with SVC: on such a stream the client's wish is replaced by
    // 0, and JVQ_V_Encoder_GetParamsEx then returns that 0.
    s.enableSkipFrame = e->bIsSvc == 0 ? params->enableSkipFrame : 0;
    ADP_INFO("Set enableSkipFrame[%d] SVC[%d]", static_cast<int>(s.enableSkipFrame), static_cast<int>(e->bIsSvc));
    e->bEncParamsExFlag = 1;
    return JVQV_OK;
}

u32 JVQ_V_Encoder_GetParamsEx(u32 encStmNo, JVQ_V_ENC_PARAMS_EX *params)
{
    if (params == nullptr) {
        ADP_ERR("Input pstParamsEx is NULL![%s]", JVQV_ErrPrint(kErrNullParam));
        return JVQV_ERR;
    }
    const u32 ret = OnRecord(encStmNo, "Get Enc Stm Info Fail!ulEncStreamNo(%u)", [&](VIDEO_S_STM_ENC_INFO &e) {
        const JVQ_V_ENC_PARAMS_EX &s = e.stParamsEx;
        // Five members are returned. uiCarried is stored by the setter but not handed back, so the
        // caller's value for it stays as it was.
        params->uiTotalBitrate = s.uiTotalBitrate;
        params->ulRtpFlowCtrlMode = s.ulRtpFlowCtrlMode;
        params->frAdaptMode = s.frAdaptMode;
        params->isAuxDelay = s.isAuxDelay;
        params->enableSkipFrame = s.enableSkipFrame;
    });
    if (ret == JVQV_OK) {
        JVQV_LOG(JVQV_LOG_INFO, "Output uiTotalBitrate[%u] ulRtpFlowCtrlMode[%u] frAdaptMode[%u] isAuxDelay[%u]",
                 params->uiTotalBitrate, params->ulRtpFlowCtrlMode, params->frAdaptMode,
                 static_cast<u32>(params->isAuxDelay));
    }
    return ret;
}

u32 JVQ_V_Encoder_SetFecParams(u32 encStmNo, const JVQ_V_FEC_PARAMS *params)
{
    ADP_INFO("---------- recv set fec param encStmNo=%d ----------", static_cast<int>(encStmNo));
    if (params == nullptr) {
        ADP_NULL("pstParams");
        return JVQV_ERR;
    }
    VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        ADP_ERR("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return JVQV_ERR;
    }
    // Stored for each valid call, also when the loss rate is not passed on below, so the record
    // holds the latest report.
    e->stFecParams = *params;
    e->FecSetFlag = 1;
    // With no protection capability on the stream the far end's loss rate would change nothing, so
    // no message is sent and the call still counts as a success.
    if (e->udwSecCap == 0) {
        JVQV_TRACE(JVQV_TRACE_DEBUG, "stmNO[%u] secCap[%u]. There is no need to notify the loss rate!", encStmNo,
                   e->udwSecCap);
        return JVQV_OK;
    }
    // The answer stays JVQV_OK even if the rate is refused or its post fails, as ModifyFecParams
    // only traces both.
    ModifyFecParams(encStmNo, *params);
    return JVQV_OK;
}

u32 JVQ_V_Encoder_GetStatistics(const u32 *hEncHandle, JVQ_V_ENC_STATISTICS *stat)
{
    if (hEncHandle == nullptr) {
        ADP_ERR("hEncHandle is NULL!");
        return JVQV_ERR;
    }
    if (stat == nullptr) {
        ADP_ERR("pstStatistics is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hEncHandle;
    // The counter runs from 0 to 49 and then wraps, so the line appears on calls 1, 51, 101 and so
    // on. It is shared by all streams, so the number traced is that of whichever stream happens to
    // ask at that moment.
    if (g_statCalls == 0) {
        ADP_INFO("JVQ_V_Encoder_GetStatistics Begin, ulEncStreamNo[%u]", n);
    }
    g_statCalls = (g_statCalls + 1) % kStatTraceEvery;
    return OnRecord(n, "Get JVQ_V_ENC_STATISTICS Info Fail!ulEncStreamNo = %u", [&](VIDEO_S_STM_ENC_INFO &e) {
        // Protects the memcpy below: the client structure is filled word for word from the
        // record's array, so both must have the same size and the same order.
        static_assert(sizeof(e.statistics) == sizeof(*stat), "fifteen statistics words");
        std::memcpy(stat, e.statistics, sizeof(*stat));
        ADP_INFO("EncStreamNo(%u), BR(%u), FR(%u), Width(%u), Height(%u), colorGamut(%u)", n, stat->RealBR,
                 stat->RealFR, stat->RealWidth, stat->RealHeight, stat->colorGamut);
    });
}

u32 JVQ_V_Encoder_GetChrStatistics(const u32 *hEncHandle, JVQ_V_ENC_CHR_STATISTICS *stat)
{
    if (hEncHandle == nullptr) {
        ADP_ERR("hEncHandle is NULL!");
        return JVQV_ERR;
    }
    if (stat == nullptr) {
        ADP_ERR("input JVQ_V_ENC_CHR_STATISTICS is NULL!");
        return JVQV_ERR;
    }
    const u32 n = *hEncHandle;
    AdpConfLock lock;
    const VIDEO_S_STM_ENC_INFO *e = JVQV_StmEnc_GetStmInfoPtr(n);
    if (e == nullptr) {
        lock.Release();
        ADP_ERR("Get JVQ_V_ENC_PARAMS Info Fail!ulEncStreamNo = %u", n);
        return JVQV_ERR;
    }
    const u32 portNo = JVQV_StmEnc_GetPortNo(n);
    const VIDEO_S_ENC_PORT_INFO *port = JVQV_Enc_GetPortInfoPtr(portNo);
    // The counters are handed out only for an encoder that is ready. A stream that was created but
    // has no running encoder gets an error, and the caller's structure has not been written to by
    // then.
    if (port == nullptr || JVQV_Enc_IsReady(portNo) != 1) {
        lock.Release();
        ADP_ERR("Get VIDEO_S_ENC_PORT_INFO Fail!ulEncStreamNo = %u", n);
        return JVQV_ERR;
    }
    // The counters come from two places, the quality block of the stream record and the encoder's
    // port. The semaphore is held until return.
    const JVQV_ENC_QUALITY_COUNTERS &q = e->stQuality;
    JVQ_V_ENC_CHR_STATISTICS &o = *stat;
    o.auiStmCounter[0] = q.auiChr[0];
    o.auiStmCounter[1] = q.auiChr[1];
    o.auiPortCounter[0] = port->ForceKeyFrameNum;
    o.auiPortCounter[1] = port->IFrmReqTotal;
    o.auiPortCounter[2] = port->IFrmReqNum[0];
    o.uiOne = 1;
    o.KeyRedRate = q.KeyRedRate;
    o.RefRedRate = q.RefRedRate;
    o.NoRefRedRate = q.NoRefRedRate;
    // The three encoder rates are kept in bit/s and reported in kbit/s, so 1536000 comes out as
    // 1536.
    o.MaxBitRate = q.MaxBitRate / kBitsPerKbit;
    o.MinBitRate = q.MinBitRate / kBitsPerKbit;
    o.EncCurBitRate = q.EncCurBitRate / kBitsPerKbit;
    // All ones fill the places for which this function has no counter. They are written out
    // instead of left alone, so the caller does not read old buffer contents there.
    for (u32 &w : o.auiOnes0) {
        w = kAllOnes32;
    }
    // On this stream type the two values below are reported as all ones instead of the stored
    // numbers, so a reader must not add them up or take them for very large counts.
    const bool zirAux = port->ulStreamType == JVQ_V_STM_ZIR_AUX;
    o.SendFirReq = zirAux ? kAllOnes32 : q.SendFirReq;
    o.SndFirFrmKey = zirAux ? kAllOnes32 : q.SndFirFrmKey;
    o.auiOnes1[0] = kAllOnes32;
    o.auiOnes1[1] = kAllOnes32;
    o.SndFirFrmCnt = q.SndFirFrmCnt;
    o.MaxDelay = q.MaxDelay;
    o.MinDelay = q.MinDelay;
    o.MeanDelay = q.MeanDelay;
    o.CurrentDelay = q.CurrentDelay;
    o.EncFrmCnts = q.EncFrmCnts;
    o.SendFrmCnts = q.SendFrmCnts;
    o.EncBytesOut = q.EncBytesOut;
    // Comes from the same words that JVQ_V_Encoder_GetStatistics copies out, but is divided by
    // 1000 here, so the two functions report this rate in different units.
    o.RealBR = e->statistics[4] / kBitsPerKbit;
    o.RedBytesOut = q.RedBytesOut;
    o.aulOnes2[0] = kAllOnes64;
    o.aulOnes2[1] = kAllOnes64;
    o.ChannelEncodeOverTimeCnt = q.ChannelEncodeOverTimeCnt;
    o.aulOnes3[0] = kAllOnes64;
    o.aulOnes3[1] = kAllOnes64;
    return JVQV_OK;
}

}  // extern "C"
