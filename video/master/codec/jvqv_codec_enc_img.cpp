/*
 * The encoder picture path on VENCIMG: a picture message (0x2042) finds the
 * active encoder of its image type, passes the checks and the per-picture
 * upkeep, and goes to the plug-in after a parameter push. Every path gives
 * the picture header back, and the OS picture too unless the plug-in took it.
 */
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_enc_internal.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"

using namespace jvqvenc;

extern "C" {
u32 g_bCloseEnc = 0;
u32 g_bCodecRunTime = 0;
}

namespace {

constexpr u32 kAuxDropImgNum = 120;
constexpr u32 kAuxDropMs = 2000;
constexpr u32 kTransferLimitMs = 100;
constexpr u32 kMaxFrameRate = 60;
constexpr u32 kErrNullHeader = 0x80000101u;
constexpr u32 kErrReturnWithOs = 0x80000103u;
constexpr u32 kErrReturnHeader = 0x80000104u;

void CalcEncImgMsgTransfer(JVQV_CODEC_TRANSFER_RING_S *ring, u32 value)
{
    /* Relaxed stores: the debug printers read the histories from their own thread. */
    const u32 i = Ld(ring->udwNext) % JVQV_CODEC_RUN_RING;
    St(ring->audwValue[i], value);
    St(ring->udwNext, i + 1);
}

void CalcTimeDiff(JVQV_CODEC_DIFF_RING_S *ring)
{
    const u32 c = Ld(ring->udwCount) % JVQV_CODEC_RUN_RING;
    const u32 now = JvqvCodecEncNow();
    if (c % 2 == 0) {
        St(ring->udwEvenTime, now);
    } else {
        St(ring->udwOddTime, now);
    }
    const u32 even = Ld(ring->udwEvenTime);
    const u32 odd = Ld(ring->udwOddTime);
    St(ring->audwDiff[c], even > odd ? even - odd : odd - even);
    St(ring->udwCount, c + 1);
}

/* 1 when an auxiliary encoder drops this picture during its start delay. */
u32 AuxDelay(JVQV_CODEC_ENC_INFO_S *enc)
{
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    if (JVQV_CodecGetIsAuxDelay() != 1 || cfg.udwStmType != 1 || Ld(enc->stStat.ulImgNum) >= kAuxDropImgNum) {
        return 0;
    }
    const u32 now = JvqvCodecEncNow();
    enc->udwEncTime = Elapsed(now, Ld(enc->udwActiveTime));
    if (enc->udwEncTime >= kAuxDropMs || cfg.bInnerReCreate != 0) {
        return 0;
    }
    const u32 discards = Add(enc->stStat.ulDiscardNum, 1u);
    ENC_ERR_TRACE("EncIdx[%u] TempTime[%u] ActiveTime[%u] EncTime[%u] DiscardFrmNum[%u] dropImgNum[%u] dropImgTime[%u]!",
                  enc->ulEncIdx, now, Ld(enc->udwActiveTime), enc->udwEncTime, discards, kAuxDropImgNum, kAuxDropMs);
    return 1;
}

void RefreshEncBrAndFr(JVQV_CODEC_ENC_INFO_S *enc)
{
    NuviVideoCodecPublicParam &pub = enc->encParams.encParam.publicParam;
    u32 b = enc->stProcCfgInfo.udwEncBitRate;
    const u32 type = enc->udwCodecType;
    const u32 low = type == 0 ? 16000u : JVQV_CODEC_MIN_BIT_RATE;
    if (type <= 1) {
        b = b < low ? low : (b > JVQV_CODEC_MAX_BIT_RATE_CAP ? JVQV_CODEC_MAX_BIT_RATE_CAP : b);
    }
    if (b / 1000u != pub.bitRate) {
        ENC_INFO_TRACE("EncIdx[%u] Change Bitrate! OldBT[%u] NewBT[%u]", enc->ulEncIdx, pub.bitRate, b / 1000u);
        pub.bitRate = b / 1000u;
        const u32 max = b * 3u / 2u;
        pub.maxBitRate = max > JVQV_CODEC_MAX_BIT_RATE_CAP ? JVQV_CODEC_MAX_BIT_RATE_CAP : max;
    }
    if (pub.frameRate != enc->stProcCfgInfo.udwEncFrmRate) {
        ENC_INFO_TRACE("EncIdx[%u] Change udwEncFrmRate!OldFR[%u] NewFR[%u]", enc->ulEncIdx, pub.frameRate,
                       enc->stProcCfgInfo.udwEncFrmRate);
        pub.frameRate = enc->stProcCfgInfo.udwEncFrmRate;
    }
}

u32 CheckEncImgParam(JVQV_CODEC_ENC_INFO_S *enc, const JVQV_ENC_IMG_HEADER_S *hdr)
{
    if (enc->encParams.encHandle == nullptr) {
        ENC_NULL_REPORT("encInfo->encParams.encHandle");
        return JVQV_ERR;
    }
    if (enc->stProcCfgInfo.udwImgType != hdr->udwImgType) {
        ENC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "encInfo->stProcCfgInfo.udwImgType",
                      enc->stProcCfgInfo.udwImgType, hdr->udwImgType);
        return JVQV_ERR;
    }
    if (enc->stProcCfgInfo.udwEncLinkNum != hdr->udwEncLinkNum) {
        ENC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "encInfo->stProcCfgInfo.udwEncLinkNum",
                      enc->stProcCfgInfo.udwEncLinkNum, hdr->udwEncLinkNum);
        return JVQV_ERR;
    }
    enc->encParams.encParam.publicParam.curImage = hdr->pOsImg;
    if (AuxDelay(enc) == 1) {
        return JVQV_ERR;
    }
    JVQV_CodecEncRCStateMonitor(enc);
    JVQV_CodecFastUpdateRsp(enc->ulEncIdx, 0);
    RefreshEncBrAndFr(enc);
    return JVQV_OK;
}

void ResetForceIdr(JVQV_CODEC_ENC_INFO_S *enc)
{
    NuviVideoCodecPublicParam &pub = enc->encParams.encParam.publicParam;
    if (Ld(pub.forceIdr) == 1) {
        St(pub.forceIdr, 0u);
        (void)Add(enc->stStat.ulIFrameSucNum, 1u);
    }
}

u32 EncOneImg(const JVQV_ENC_IMG_HEADER_S *hdr)
{
    const u32 t0 = JvqvCodecEncNow();
    const u32 idx = JVQV_CodecGetReadyEncIdxByEncNo(hdr->udwEncNo);
    if (idx >= JVQV_CODEC_ENC_NUM) {
        ENC_LIMIT_REPORT("encIdx", idx);
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(idx);
    if (Ld(enc->bIsActive) != 1) {
        ENC_ERR_REPORT("Encoder[%u] is not Active!", idx);
        return JVQV_ERR;
    }
    ENC_DEBUG_TRACE("Encoder[%u] encode one image start", idx);
    if (CheckEncImgParam(enc, hdr) != 0) {
        ENC_ERR_TRACE("JVQV_CodecCheckEncImgParam err");
        return JVQV_ERR;
    }
    ENC_DEBUG_TRACE("Encoder update before process one image, EncIdx[%u]", idx);
    u32 r = JVQV_CodeczOrizaEncParamUpdate(enc->ulEncIdx);
    if (r != 0) {
        ENC_ERR_TRACE("Encoder update before process one image, EncIdx[%u], err[0x%08x]", idx, r);
        return r;
    }
    r = JVQV_CodeczOrizaEncOneImg(enc->ulEncIdx, hdr->pOsImg);
    if (r == 0) {
        ResetForceIdr(enc);
        St(enc->stStat.ulEncTime, Elapsed(JvqvCodecEncNow(), t0));
        return JVQV_OK;
    }
    if (r == JVQV_CODEC_ENC_DROPPED_1 || r == JVQV_CODEC_ENC_DROPPED_2) {
        (void)Add(enc->stStat.ulDiscardNum, 1u);
    } else {
        (void)Add(enc->stStat.ulEncErrCount, 1u);
    }
    ENC_ERR_TRACE("Encoder process one image, EncIdx[%u], err[0x%08x]", idx, r);
    return r;
}

void GiveBack(JVQV_ENC_IMG_HEADER_S *hdr, u32 withOsImg)
{
    if (JVQV_CodecEncReturnImgBuf(hdr, withOsImg) != 0) {
        ENC_ERR_REPORT("Return Img Buffer Fail!");
    }
}

}  // namespace

extern "C" {

u32 JVQV_CodecEncReturnImgBuf(void *header, u32 withOsImg)
{
    if (header == nullptr) {
        ENC_NULL_REPORT("pImgHeader");
        return kErrNullHeader;
    }
    const u32 size = JVQV_GetHeapSizeByBuffType(JVQV_CODEC_BUF_IMG_HEADER);
    if (size == 0) {
        ENC_ERR_TRACE("invalid heapSize[%u]", size);
        return JVQV_ERR;
    }
    auto *hdr = static_cast<JVQV_ENC_IMG_HEADER_S *>(header);
    if (withOsImg == 1) {
        JVQV_TestDotAdd(400);
        if (JvqvCodecEncReleaseOsImg(hdr->udwImgType, hdr->pOsImg) != 0) {
            JVQV_TestDotAdd(504);
            ENC_ERR_TRACE("JVQV_ReleaseOsInputBuffer return failed!");
        }
        JVQV_TestDotAdd(401);
        if (JVQV_ReturnBuffer(header, size, JVQV_CODEC_BUF_IMG_HEADER) == 1) {
            JVQV_TestDotAdd(402);
            return JVQV_OK;
        }
        ENC_ERR_TRACE("return QIHE Buffer failed!");
        return kErrReturnWithOs;
    }
    JVQV_TestDotAdd(403);
    if (JVQV_ReturnBuffer(header, size, JVQV_CODEC_BUF_IMG_HEADER) == 1) {
        JVQV_TestDotAdd(430);
        return JVQV_OK;
    }
    ENC_INFO_TRACE("return QIHEE Buffer failed!");
    return kErrReturnHeader;
}

u32 JVQV_CodecDealEncImgMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    auto *hdr = reinterpret_cast<JVQV_ENC_IMG_HEADER_S *>(msg->ulParam1);
    if (hdr == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg->ulParam1");
        return JVQV_ERR;
    }
    if (msg->ulParam2 < sizeof(JVQV_ENC_IMG_HEADER_S)) {
        ENC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "userMsg->ulParam2", msg->ulParam2,
                      static_cast<u32>(sizeof(JVQV_ENC_IMG_HEADER_S)));
        GiveBack(hdr, 0);
        return JVQV_ERR;
    }
    const u32 idx = JVQV_CodecGetActiveEncNoByImgNo(msg->usSubMsgID);
    if (idx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_TRACE("encIdx[%u] exceeds the limit[%u]", idx, JVQV_CODEC_ENC_NUM);
        GiveBack(hdr, 1);
        return JVQV_ERR;
    }
    if (g_bCloseEnc == 1) {
        GiveBack(hdr, 1);
        ENC_ERR_TRACE("g_bCloseEnc[%u] ImgNo[%u] EncIdx[%u]", g_bCloseEnc, static_cast<u32>(msg->usSubMsgID), idx);
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetEncSemByIdx(idx);
    if (sem == nullptr) {
        GiveBack(hdr, 1);
        ENC_ERR_TRACE("EncIdx[%u]'s encSem is null!", idx);
        return JVQV_ERR;
    }
    JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(idx);
    u32 ret = JVQV_ERR;
    JVQV_sm_p(sem);
    const tagJVQV_STMPROC_ENC_CONFIG_S &cfg = enc->stProcCfgInfo;
    const u32 outFr = enc->encParams.encParam.publicParam.frameRate;
    if (Ld(enc->bIsDeleting) == 1) {
        GiveBack(hdr, 1);
        ENC_ERR_TRACE("EncIdx[%u] is bIsDeleting[%u]!", idx, Ld(enc->bIsDeleting));
    } else {
        hdr->udwEncNo = cfg.udwEncNo;
        if (Ld(enc->stStat.ulImgNum) == 0) {
            JVQV_LOG(JVQV_LOG_INFO, "Enc[%u] receive first encoder img from os.", idx);
        }
        (void)Add(enc->stStat.ulImgNum, 1u);
        (void)Add(enc->stStat.ulVPInFrm, 1u);
        if (cfg.udwOSFrameRate < 1 || cfg.udwOSFrameRate > kMaxFrameRate || outFr < 1 || outFr > kMaxFrameRate) {
            GiveBack(hdr, 1);
            JVQV_DEBUG_LOG("InputFR[%u] or OutFR[%u] Error!", cfg.udwOSFrameRate, outFr);
            ENC_ERR_TRACE("InputFR[%u] or OutFR[%u] Error!", cfg.udwOSFrameRate, outFr);
        } else {
            const u32 transfer = Elapsed(JvqvCodecEncNow(), hdr->udwSendTime);
            if (transfer > kTransferLimitMs && Ld(enc->bIsReady) == 1) {
                JVQV_DEBUG_LOG("ImgNo[%u], EncIdx[%u], TransferTime[%u] is out line!", hdr->udwImgType, idx, transfer);
                ENC_ERR_TRACE("ImgNo[%u], EncIdx[%u], TransferTime[%u] is out line!", hdr->udwImgType, idx, transfer);
            }
            if (g_bCodecRunTime != 0) {
                CalcEncImgMsgTransfer(&enc->pstEncRunInfo.stTransfer, transfer);
                CalcTimeDiff(&enc->pstEncRunInfo.stImgDiff);
            }
            ret = EncOneImg(hdr);
            if (ret == 0) {
                ENC_DEBUG_TRACE("Encoder[%u] encode one image success!", idx);
                GiveBack(hdr, 0);
            } else {
                ENC_ERR_TRACE("JVQV_CodecEncOneImg failed, ret = 0x%x", ret);
                GiveBack(hdr, 1);
            }
        }
    }
    JVQV_sm_v(sem);
    return ret;
}

void JvqvCodecCalcEncStmTimeDiff(JVQV_CODEC_ENC_RUN_INFO_S *runInfo)
{
    if (runInfo != nullptr) {
        CalcTimeDiff(&runInfo->stStmDiff);
    }
}

bool JVQV_Codec_IsFrameSkip(u32 inFrameRate, u32 outFrameRate, u32 n)
{
    if (outFrameRate >= inFrameRate) {
        return false;
    }
    return ((inFrameRate - outFrameRate) * n) % inFrameRate >= outFrameRate;
}

}  // extern "C"

extern "C" u32 JVQV_CodecDealEncMjpegImgMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    auto *hdr = reinterpret_cast<JVQV_ENC_IMG_HEADER_S *>(msg->ulParam1);
    if (hdr == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg->ulParam1");
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(220);
    const u32 ret = JvqvCodecEncOneWebCapMjpegImg(msg);
    JVQV_TestDotAdd(ret == 0 ? 429 : 221);
    GiveBack(hdr, ret == 0 ? 0 : 1);
    return ret;
}
