/*
 * Decode output and decoder reports: the callbacks the decoder plug-in calls
 * on its own threads (a picture, a finished decode, an error, the stream
 * format, an annotation picture, a re-create done) and the reports they
 * send: pictures to the OS adaptation, format reports to VSPC, I-frame
 * requests and decoded-I-frame notices to VSPR, re-create and annotation
 * events to VCTL. The callbacks take no decoder semaphore.
 */
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "jvqv_codec_dec_internal.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"

using namespace jvqvdec;

namespace {

std::atomic<u32 (*)(u32, u32, void *)> g_osHandOver{ JVQV_DecSendOSOneFrame };
/* The packet path, the 100 ms timer and the plug-in's error callback ask at
 * once: one request or notice at a time keeps each limiter's time and send
 * together. */
std::mutex g_iFrameLock;

constexpr u32 kFrameTypeI = 2;
constexpr u32 kFrameTypeIdr = 3;
constexpr u32 kDefaultFrameRate = 60;
constexpr u32 kReportMinSize = 64;
constexpr u32 kReportMaxSize = 3840;
constexpr u32 kDefaultDepth = 2;
constexpr u32 kDefaultGamut = 1;
constexpr u32 kDefaultRange = 0;
constexpr u32 kErrFlagType = 0x4000000Cu;
constexpr u32 kOtherErrType = 11;
/* Debug dots of the output path. */
constexpr u32 kDotOutputIn = 450;
constexpr u32 kDotOutputSent = 451;

bool IsIFrame(u32 frameType) { return frameType == kFrameTypeI || frameType == kFrameTypeIdr; }

/* The format callback's colour maps, built once. */
struct ColorMaps {
    std::map<u32, u32> depth{ { 2, 2 }, { 3, 3 } };
    std::map<u32, u32> gamut{ { 0, 0 }, { 1, 1 }, { 2, 2 } };
    std::map<u32, u32> range{ { 0, 0 }, { 1, 1 } };
};
const ColorMaps &Maps()
{
    static const ColorMaps maps;  // a thread-safe one-time initialisation
    return maps;
}

/* An active record of a decoder index, or null with the traces of the callbacks. */
JVQV_CODEC_DEC_INFO_S *ActiveRecord(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (rec == nullptr) {
        DEC_NULL_REPORT("decInfo");
        return nullptr;
    }
    if (Ld(rec->bIsActive) == 0) {
        DEC_WARN_TRACE("Dec[%u] bIsActive is false!", decIdx);
        return nullptr;
    }
    return rec;
}

/* Stores the five new values as the reported ones and sends the report with
 * sub id 1; bNeedReport is cleared only when it went. */
void ReportNewFormat(JVQV_CODEC_DEC_INFO_S *rec, u32 w, u32 h, u32 depth, u32 gamut, u32 range)
{
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    St(st.ulWidth, w);
    St(st.ulHeight, h);
    St(st.colorDepth, depth);
    St(st.colorGamut, gamut);
    St(st.dynamicRange, range);
    const u32 ret = JVQV_CodecRePortDecFormat(rec, 1);
    if (ret == JVQV_OK) {
        St(st.bNeedReport, 0u);
    } else {
        DEC_ERR_TRACE("DecNo[%u] report dec format failed! ret[0x%08x]", rec->udwDecNo, ret);
    }
}

/* A size outside 64..3840 is only warned about. */
void WarnOddSize(u32 decNo, u32 w, u32 h)
{
    if (w < kReportMinSize || w > kReportMaxSize || h < kReportMinSize || h > kReportMaxSize) {
        DEC_WARN_TRACE("Dec[%u] report format[%u, %u]!", decNo, w, h);
    }
}

void JvqvReportDecInfo(const NuviVideoDecOutArgs *picture, JVQV_CODEC_DEC_INFO_S *rec)
{
    if (picture == nullptr || rec == nullptr) {
        DEC_NULL_REPORT(picture == nullptr ? "decImgInfo" : "decInfo");
        return;
    }
    const u32 decNo = Ld(rec->udwDecNo);
    /* The record's width and height are signed. */
    const i32 sw = static_cast<i32>(picture->width);
    const i32 sh = static_cast<i32>(picture->height);
    u32 w = sw < 0 ? 0 : static_cast<u32>(sw);
    u32 h = sh < 0 ? 0 : static_cast<u32>(sh);
    WarnOddSize(decNo, w, h);
    u32 depth = kDefaultDepth;
    u32 gamut = kDefaultGamut;
    u32 range = kDefaultRange;
    JVQV_CodecHandleColorInfo(decNo, picture, &depth, &gamut, &range);
    (void)JVQV_CodecAdjustSpecialDecFormat(&w, &h);
    const JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    if (!JVQV_CodecDecIsNeedReport(&st, w, h, depth, gamut, range)) {
        return;
    }
    DEC_INFO_TRACE("DecNo[%u] [W, H, colorD, colorG, dynamicR], NEW[%d, %d, %d, %d, %d] OLD[%d, %d, %d, %d, %d]", decNo,
                   static_cast<int>(w), static_cast<int>(h), static_cast<int>(depth), static_cast<int>(gamut),
                   static_cast<int>(range), static_cast<int>(Ld(st.ulWidth)), static_cast<int>(Ld(st.ulHeight)),
                   static_cast<int>(Ld(st.colorDepth)), static_cast<int>(Ld(st.colorGamut)),
                   static_cast<int>(Ld(st.dynamicRange)));
    ReportNewFormat(rec, w, h, depth, gamut, range);
}

void JvqvReportDecFormat(const NuviVideoDecFormatInfo *format, JVQV_CODEC_DEC_INFO_S *rec)
{
    const u32 decNo = Ld(rec->udwDecNo);
    u32 w = static_cast<u32>(format->width);
    u32 h = static_cast<u32>(format->height);
    WarnOddSize(decNo, w, h);
    u32 depth = kDefaultDepth;
    u32 gamut = kDefaultGamut;
    u32 range = kDefaultRange;
    JVQV_CodecHandleFmtInfo(decNo, format, &depth, &gamut, &range);
    (void)JVQV_CodecAdjustSpecialDecFormat(&w, &h);
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    DEC_INFO_TRACE("DecNo[%u] [W, H, colorD, colorG, dynamicR], NEW[%d, %d, %d, %d, %d] OLD[%d, %d, %d, %d, %d]", decNo,
                   static_cast<int>(w), static_cast<int>(h), static_cast<int>(depth), static_cast<int>(gamut),
                   static_cast<int>(range), static_cast<int>(Ld(st.ulWidth)), static_cast<int>(Ld(st.ulHeight)),
                   static_cast<int>(Ld(st.colorDepth)), static_cast<int>(Ld(st.colorGamut)),
                   static_cast<int>(Ld(st.dynamicRange)));
    const bool due = JVQV_CodecDecIsNeedReport(&st, w, h, depth, gamut, range);
    if (!due && format->profile == Ld(st.profile)) {
        return;
    }
    DEC_INFO_TRACE(
        "DecNo[%u] [W, H, colorD, colorG, dynamicR, profile],NEW[%d, %d, %d, %d, %d, %d] OLD[%d, %d, %d, %d, %d, %d]",
        decNo, static_cast<int>(w), static_cast<int>(h), static_cast<int>(depth), static_cast<int>(gamut),
        static_cast<int>(range), static_cast<int>(format->profile), static_cast<int>(Ld(st.ulWidth)),
        static_cast<int>(Ld(st.ulHeight)), static_cast<int>(Ld(st.colorDepth)), static_cast<int>(Ld(st.colorGamut)),
        static_cast<int>(Ld(st.dynamicRange)), static_cast<int>(Ld(st.profile)));
    St(st.profile, format->profile);
    if (due) {
        ReportNewFormat(rec, w, h, depth, gamut, range);
    } else {
        St(st.ulWidth, w);
        St(st.ulHeight, h);
        St(st.colorDepth, depth);
        St(st.colorGamut, gamut);
        St(st.dynamicRange, range);
    }
}

/* The record of an I-frame request or notice, or null (traced). */
JVQV_CODEC_DEC_INFO_S *LimiterRecord(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = RecordAt(decIdx);
    if (rec == nullptr) {
        DEC_ERR_TRACE("Get Dec Mgnt Err!DecIdx[%u]", decIdx);
    }
    return rec;
}

/* A value message to VSPR with the decoder number and the local CPU id. */
u32 SendToVspr(u16 msgId, u32 decNo)
{
    return SendFromCodec(TASKIDX_VSPR, msgId, 0, decNo, JVQV_GetLocalCpuId(), 0, JVQV_ROUTE_PLAIN);
}

}  // namespace

extern "C" {

void JvqvCodecDecSetOsHandOver(u32 (*handOver)(u32 imgType, u32 osDecPort, void *picture))
{
    g_osHandOver = handOver != nullptr ? handOver : JVQV_DecSendOSOneFrame;
}

bool JVQV_CodecDecIsNeedReport(const JVQV_CODEC_DEC_STAT_S *decStatic, u32 width, u32 height, u32 depth, u32 gamut,
                               u32 range)
{
    if (decStatic == nullptr) {
        DEC_NULL_REPORT("decStatic");
        return false;
    }
    return width != Ld(decStatic->ulWidth) || height != Ld(decStatic->ulHeight) ||
           depth != Ld(decStatic->colorDepth) || gamut != Ld(decStatic->colorGamut) ||
           range != Ld(decStatic->dynamicRange) || Ld(decStatic->bNeedReport) == 1;
}

void JVQV_CodecHandleColorInfo(u32 decNo, const NuviVideoDecOutArgs *picture, u32 *depth, u32 *gamut, u32 *range)
{
    if (picture == nullptr || depth == nullptr || gamut == nullptr || range == nullptr) {
        DEC_NULL_REPORT("decImgInfo");
        return;
    }
    if (picture->colorDepth == 2 || picture->colorDepth == 3) {
        *depth = picture->colorDepth;
    } else {
        DEC_WARN_TRACE("Dec[%u] report decColorDepth[%u]!", decNo, picture->colorDepth);
    }
    if (picture->colorGamut <= 2) {
        *gamut = picture->colorGamut;
    } else {
        DEC_WARN_TRACE("Dec[%u] report decColorGamut[%u]!", decNo, picture->colorGamut);
    }
    if (picture->dynamicRange <= 1) {
        *range = picture->dynamicRange;
    } else {
        DEC_WARN_TRACE("Dec[%u] report decDynamicRange[%u]!", decNo, picture->dynamicRange);
    }
}

void JVQV_CodecHandleFmtInfo(u32 decNo, const NuviVideoDecFormatInfo *format, u32 *depth, u32 *gamut, u32 *range)
{
    if (format == nullptr || depth == nullptr || gamut == nullptr || range == nullptr) {
        DEC_NULL_REPORT("decFmtInfo");
        return;
    }
    const ColorMaps &m = Maps();
    auto pick = [](const std::map<u32, u32> &map, u32 value, u32 fallback, bool *found) {
        const auto it = map.find(value);
        *found = it != map.end();
        return *found ? it->second : fallback;
    };
    bool found = false;
    *depth = pick(m.depth, format->colorDepth, kDefaultDepth, &found);
    if (!found) {
        DEC_WARN_TRACE("Dec[%u] report decColorDepth[%d]!", decNo, static_cast<int>(format->colorDepth));
    }
    *gamut = pick(m.gamut, format->colorGamut, kDefaultGamut, &found);
    if (!found) {
        DEC_WARN_TRACE("Dec[%u] report decColorGamut[%d]!", decNo, static_cast<int>(format->colorGamut));
    }
    *range = pick(m.range, format->dynamicRange, kDefaultRange, &found);
    if (!found) {
        DEC_WARN_TRACE("Dec[%u] report dynamicRange[%d]!", decNo, static_cast<int>(format->dynamicRange));
    }
}

u32 JVQV_CodecRePortDecFormat(JVQV_CODEC_DEC_INFO_S *decMgnt, u16 subMsgId)
{
    if (decMgnt == nullptr) {
        DEC_NULL_REPORT("decMgnt");
        return JVQV_ERR;
    }
    const u32 decNo = decMgnt->udwDecNo;
    auto *ack = static_cast<JVQV_DEC_ACK_PARAMS_S *>(JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, sizeof(JVQV_DEC_ACK_PARAMS_S)));
    if (ack == nullptr) {
        DEC_ERR_TRACE("DecNo %d get pAckDecParams buffer error!", static_cast<int>(decNo));
        return JVQV_ERR;
    }
    /* The receiver reads the whole record: words not listed go as 0. */
    std::memset(ack, 0, sizeof(*ack));
    const JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
    const u32 w = Ld(st.ulWidth);
    const u32 h = Ld(st.ulHeight);
    const u32 rate = Ld(st.ulRealFr);
    u32 *word = ack->word;
    word[JVQV_DEC_ACK_DEC_NO] = decNo;
    word[JVQV_DEC_ACK_FORMAT] = JVQV_CodecGetFormatByWH(w, h);
    word[JVQV_DEC_ACK_WIDTH] = w;
    word[JVQV_DEC_ACK_HEIGHT] = h;
    word[JVQV_DEC_ACK_ZERO] = 0;
    word[JVQV_DEC_ACK_FRAME_RATE] = rate != 0 ? rate : kDefaultFrameRate;
    word[JVQV_DEC_ACK_QWORD] = 0;
    word[JVQV_DEC_ACK_QWORD + 1] = 0;
    word[JVQV_DEC_ACK_CPU_ID] = JVQV_GetLocalCpuId();
    word[JVQV_DEC_ACK_COLOR_DEPTH] = Ld(st.colorDepth);
    word[JVQV_DEC_ACK_COLOR_GAMUT] = Ld(st.colorGamut);
    word[JVQV_DEC_ACK_DYNAMIC_RANGE] = Ld(st.dynamicRange);
    /* The buffer belongs to the receiver once sent: the trace reads a copy. */
    const JVQV_DEC_ACK_PARAMS_S sent = *ack;
    if (SendFromCodec(TASKIDX_VSPC, VID_SUB_REPORT_DEC_FORMAT, subMsgId, reinterpret_cast<u64>(ack), sizeof(*ack), 1,
                      JVQV_CODEC_BUF_MSG) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(ack, sizeof(*ack), JVQV_CODEC_BUF_MSG);
        DEC_ERR_TRACE("DecNo %d report format fail!", static_cast<int>(decNo));
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("DecNo %d report format Success! RealW[%u] RealH[%u] FR[%u] colorD[%u] colorG[%u] DynamicR[%u]",
                   static_cast<int>(decNo), w, h, sent.word[JVQV_DEC_ACK_FRAME_RATE],
                   sent.word[JVQV_DEC_ACK_COLOR_DEPTH], sent.word[JVQV_DEC_ACK_COLOR_GAMUT],
                   sent.word[JVQV_DEC_ACK_DYNAMIC_RANGE]);
    return JVQV_OK;
}

u32 JVQV_CodecDecOutput(u32 decIdx, NuviVideoDecOutArgs *picture)
{
    if (picture == nullptr) {
        DEC_NULL_REPORT("pDecImgInfo");
        return JVQV_ERR;
    }
    if (decIdx == JVQV_CODEC_WP_DEC_FIRST || decIdx == JVQV_CODEC_WP_DEC_LAST) {
        return JVQV_CodecWallpaperDecOutput(decIdx, picture);
    }
    if (decIdx > JVQV_CODEC_WP_DEC_LAST) {
        DEC_LIMIT_REPORT("channelID", decIdx);
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (Ld(rec->bIsActive) == 0) {
        DEC_WARN_TRACE("Dec[%u] bIsActive is false!", decIdx);
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(kDotOutputIn);
    const u32 decNo = Ld(rec->udwDecNo);
    DEC_DEBUG_TRACE("Output dec img start, DecNo[%u]", decNo);
    const bool runTime = Ld(g_bCodecRunTime) != 0;
    if (runTime) {
        JVQV_CodecCalcDecImgTimeDiff(&rec->stTiming);
    }
    JvqvReportDecInfo(picture, rec);
    if (Add(rec->stStat.ulVPOutNum, 1u) == 1) {
        DEC_INFO_TRACE("Dec[%u] send first decoder img to os.", decNo);
    }
    (void)Add(rec->stStat.ulOutInPeriod, 1u);
    OS_S_VIDEO_CODEC_IMG_INFO *img = picture->imgInfo;
    if (img != nullptr) {
        img->codecType = rec->stDecAdaptInfo.decParam.eCodecType;
        img->frameRate = Ld(rec->stStat.ulRealFr);
    }
    const u32 begin = JvqvCodecDecNow();
    const u32 ret = g_osHandOver.load(std::memory_order_relaxed)(rec->stProcCfgInfo.udwImageType,
                                                                 rec->stProcCfgInfo.udwOsDecPort, img);
    if (runTime) {
        JVQV_CodecCalcDecImgSendTime(&rec->stTiming, Elapsed(JvqvCodecDecNow(), begin));
    }
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("DecNo[%u] JVQV_DecSendOSOneFrame failed! ret[0x%08x]", decNo, ret);
        return ret;
    }
    JVQV_TestDotAdd(kDotOutputSent);
    DEC_DEBUG_TRACE("Output dec img succeed, DecNo[%u]", decNo);
    return JVQV_OK;
}

u32 JVQV_ReportDecFormat(u32 decIdx, NuviVideoDecFormatInfo *format)
{
    if (format == nullptr) {
        DEC_NULL_REPORT("decFmtInfo");
        return JVQV_ERR;
    }
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_REPORT("channelID", decIdx);
        return JVQV_ERR;
    }
    if (format->bAnnoIFrame != 0 &&
        SendFromCodec(TASKIDX_VCTL, VID_SUB_ANNOTATION_IFRAME_READY, 0, decIdx, 0, 0, JVQV_CODEC_BUF_MSG) != JVQV_OK) {
        DEC_ERR_TRACE("report annotation decode I frame event fail!");
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = ActiveRecord(decIdx);
    if (rec == nullptr) {
        return JVQV_ERR;
    }
    if (Ld(g_bCodecRunTime) != 0) {
        JVQV_CodecCalcDecImgTimeDiff(&rec->stTiming);
    }
    JvqvReportDecFormat(format, rec);
    return JVQV_OK;
}

void JVQV_ReportDecFinish(u32 decIdx, u32 frameType, u32 decSuccess)
{
    if (decIdx == JVQV_CODEC_WP_DEC_FIRST || decIdx == JVQV_CODEC_WP_DEC_LAST) {
        return;
    }
    if (decIdx > JVQV_CODEC_WP_DEC_LAST) {
        DEC_ERR_TRACE("Wrong DecIdx[%u] eFrameType[%u] decSuccess[%u]!", decIdx, frameType, decSuccess);
        return;
    }
    JVQV_CODEC_DEC_INFO_S *rec = ActiveRecord(decIdx);
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    (void)Add(st.ulFinishInPeriod, 1u);
    const bool iFrame = IsIFrame(frameType);
    if (decSuccess == 0) {
        (void)Add(st.ulDecErrNum, 1u);
        if (!iFrame) {
            return;
        }
        (void)Add(st.ulErrINum, 1u);
    } else {
        (void)Add(st.ulDecOkNum, 1u);
        if (!iFrame) {
            return;
        }
        (void)Add(st.ulOkINum, 1u);
    }
    if (rec->stProcCfgInfo.udwDecProto == JVQV_CODEC_DEC_PROTO_H263) {
        JVQV_CodecDecReportIFrame(decIdx);
        St(st.bIFrameReq, 0u);
    }
}

void JVQV_CodecDecReportIFrame(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = LimiterRecord(decIdx);
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    std::lock_guard<std::mutex> lock(g_iFrameLock);
    const u32 now = JvqvCodecDecNow();
    if (Elapsed(now, Ld(st.ulLastReportIFrameTime)) < JVQV_CODEC_DEC_IFRAME_NOTICE_MS) {
        return;
    }
    const u32 decNo = Ld(rec->udwDecNo);
    if (SendToVspr(VID_SUB_DEC_DECODED_IFRAME, decNo) != JVQV_OK) {
        DEC_ERR_TRACE("DecNo %d Receive IDR Frame, but report Fail!", static_cast<int>(decNo));
        return;
    }
    St(st.ulLastReportIFrameTime, now);
    (void)Add(st.ulReportIFrameCnt, 1u);
    DEC_INFO_TRACE("Report DecNo %d decode IDR Frame!", static_cast<int>(decNo));
}

void JVQV_CodecIFrameReq(u32 decIdx, u32 bError)
{
    JVQV_CODEC_DEC_INFO_S *rec = LimiterRecord(decIdx);
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    std::lock_guard<std::mutex> lock(g_iFrameLock);
    const u32 now = JvqvCodecDecNow();
    if (Elapsed(now, Ld(st.ulLastIFrameReqTime)) < JVQV_CODEC_DEC_IFRAME_REQ_MS) {
        if (bError != 0) {
            St(st.bIFrameReq, 1u);
        }
        return;
    }
    if (bError == 0 && Ld(st.bIFrameReq) != 1) {
        return;
    }
    const u32 decNo = Ld(rec->udwDecNo);
    const u32 ret = SendToVspr(VID_SUB_DEC_REQ_IFRAME, decNo);
    if (ret != JVQV_OK) {
        DEC_ERR_TRACE("DecNo %d Requst I Frame fail!", static_cast<int>(decNo));
        return;
    }
    St(st.bIFrameReq, 1u);
    St(st.ulLastIFrameReqTime, now);
    JVQV_S_SYSTIME t;
    std::memset(&t, 0, sizeof(t));
    (void)JVQV_GetSysTimeEx(&t);
    st.stLastUpdateIFTime = t;  // guarded by g_iFrameLock
    DEC_INFO_TRACE("Fast Update I Req: DecNo = %d, result = %d, bError = %d", static_cast<int>(decNo),
                   static_cast<int>(ret), static_cast<int>(bError));
}

void JVQV_CodecReportDecError(u32 decIdx, u32 errType)
{
    JVQV_CODEC_DEC_INFO_S *rec = RecordAt(decIdx);
    if (rec == nullptr) {
        DEC_NULL_REPORT("pstDecMgnt");
        return;
    }
    JVQV_CODEC_DEC_ERR_CNT_S &c = rec->stStat.stErrCnt;
    u32 *const byType[] = { &c.DecSPSErrCnt,      &c.DecPPSErrCnt,      &c.DecSliceHdrErrCnt,
                            &c.DecMissRefFrCnt,   &c.DecVPSErrCnt,      &c.DecFatalErrCnt,
                            &c.DecMBSyntaxErrCnt, &c.DecMissSliceErrCnt, &c.DecPrevLostErrCnt };
    if (errType >= 1 && errType <= 9) {
        (void)Add(*byType[errType - 1], 1u);
    } else if (errType == 10 || errType == 0x1000000Au || errType == NUVI_VIDEO_DEC_EVENT_REQ_IFRAME ||
               errType == 0x4000000Au) {
        (void)Add(c.DecRequestIFrame, 1u);
    } else if (errType == kOtherErrType) {
        (void)Add(c.DecOtherErrCnt, 1u);
    } else if (errType == kErrFlagType) {
        St(rec->stStat.bErrFlag4000000C, 1u);
    }
}

void JVQV_DecNotifyError(u32 decIdx, u32 errType)
{
    if (decIdx == JVQV_CODEC_WP_DEC_FIRST || decIdx == JVQV_CODEC_WP_DEC_LAST) {
        JVQV_WallpaperDecNotifyError(decIdx, errType);
        return;
    }
    if (decIdx > JVQV_CODEC_WP_DEC_LAST) {
        DEC_ERR_TRACE("Wrong DecNo[%u] decErrType[0x%x]!", decIdx, errType);
        return;
    }
    if (ActiveRecord(decIdx) == nullptr) {
        return;
    }
    JVQV_CodecReportDecError(decIdx, errType);
    if (errType == 0) {
        return;
    }
    DEC_ERR_TRACE("DecNo[%u] report dec err[0x%x]!!!", decIdx, errType);
    JVQV_CodecIFrameReq(decIdx, 1);
}

u32 JVQV_ReportReCreateDone(u32 channelId)
{
    JVQV_LOG(JVQV_LOG_INFO, "report reCreate send msg in, channelId[%u]", channelId);
    if (SendFromCodec(TASKIDX_VCTL, VID_SUB_DEC_RECREATE_DONE, 0, 0, channelId, 0, 0) != JVQV_OK) {
        DEC_ERR_TRACE("DecNo %d report format fail!", static_cast<int>(channelId));
        return JVQV_ERR;
    }
    JVQV_LOG(JVQV_LOG_INFO, "report reCreate send msg end, channelId[%u]", channelId);
    return JVQV_OK;
}

u32 JVQV_CodecAnnoImgNotifyOutput(u32 decIdx, u32 width, u32 height, void *annoBuff)
{
    (void)decIdx;
    if (annoBuff == nullptr) {
        DEC_NULL_REPORT("annoBuff");
        return JVQV_ERR;
    }
    DEC_INFO_TRACE("report anno image success width[%u] height[%u]", width, height);
    return JVQV_OK;
}

}  // extern "C"
