/*
 * The decode packet path on VDECSTM: a received frame (0x601D) is checked
 * against its decoder's sequence state (parameter sets, key frames, frame
 * counter, frame_num, picture order) and handed to the plug-in in place; a
 * loss, a gap or a failure asks the far end for an I frame.
 */
#include <cstring>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_dec_internal.h"
#include "jvqv_codec_param_set.h"
#include "jvqv_codec_parser.h"

using jvqvdec::Add;
using jvqvdec::Elapsed;
using jvqvdec::Ld;
using jvqvdec::St;

u32 g_udwJVQVSAVEDecSTM = 0;

namespace {

constexpr u32 kProtoH264Search = 2u;
constexpr u32 kProtoH265Search = 3u;
constexpr u32 kProtoH265 = 3u;
constexpr u32 kStartCodeLen = 4u;
constexpr u32 kDiscardSuper = 1u;
constexpr u32 kDiscardOff = 2u;
constexpr u32 kDiscardMaxWidth = 640u;
constexpr u32 kLayerMinRate = 20u;
constexpr u32 kSuperMinRate = 10u;
constexpr u32 kSuperHighRate = 28u;

/* Debug dots of the path's decisions. */
constexpr u32 kDotPktIn = 160u;
constexpr u32 kDotPktDecoded = 161u;
constexpr u32 kDotPktRefused = 162u;

/* A frame refused on the H.264/H.265 paths: an I-frame request and a count. */
u32 Refuse(u32 decIdx, JVQV_CODEC_DEC_INFO_S *rec)
{
    JVQV_CodecIFrameReq(decIdx, 1);
    (void)Add(rec->stStat.ulDiscardNum, 1u);
    JVQV_TestDotAdd(kDotPktRefused);
    return JVQV_ERR;
}

/* The freeze and display gates of a frame that is not a key frame. */
u32 PassNonKeyFrame(u32 decIdx, JVQV_CODEC_DEC_INFO_S *rec)
{
    const u32 decNo = Ld(rec->udwDecNo);
    const bool complete = Ld(rec->stStat.ulIDRcompleteFlag) == 1;
    if (JvqvCodecDecIsFreezeOutput(&rec->stProcCfgInfo)) {
        if ((complete && Ld(g_ulJvqvRecvFullIFrame[decNo]) != 0) || rec->stProcCfgInfo.bIsSvc != 0) {
            return JVQV_OK;
        }
        DEC_ERR_TRACE("decIdx[%u] IDR is not Completed, discard P Frame.", decIdx);
        return Refuse(decIdx, rec);
    }
    if (complete && Ld(g_ulJvqvCodecRecvFullIFrame[decNo]) != 0) {
        return JVQV_OK;
    }
    DEC_ERR_TRACE("decIdx[%u] do not receive first Completed IDR, discard P Frame.", decIdx);
    return Refuse(decIdx, rec);
}

/* A complete key frame: both complete-I-frame flags and the counters. */
void AcceptKeyFrame(JVQV_CODEC_DEC_INFO_S *rec)
{
    const u32 decNo = Ld(rec->udwDecNo);
    St(g_ulJvqvRecvFullIFrame[decNo], 1u);
    St(g_ulJvqvCodecRecvFullIFrame[decNo], 1u);
    DEC_INFO_TRACE("Set Dec[%u] Flag to g_ulJvqvRecvFullIFrame %u g_ulJvqvRecvFullIFrame %u", decNo,
                   Ld(g_ulJvqvRecvFullIFrame[decNo]), Ld(g_ulJvqvCodecRecvFullIFrame[decNo]));
    (void)Add(rec->stStat.ulNormalINum, 1u);
}

/* The key facts of a key frame, parsed from the whole frame. */
void KeepIfrmInfo(JVQV_CODEC_DEC_INFO_S *rec, H26XParser &parser, const u8 *frame, u32 len)
{
    NuviVideoCodecIfrmInfo info{};
    if (parser.Decode(frame, len) == 0) {
        (void)parser.GetIfrmInfo(info);
    }
    rec->stStat.stIfrmInfo = info;
}

/* The plug-in call and what follows it. */
u32 Decode(u32 decIdx, JVQV_CODEC_DEC_INFO_S *rec, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *frame, u32 len, u32 t0)
{
    (void)Add(rec->stStat.ulBitsInPeriod, 8u * len);
    (void)Add(rec->stStat.ullRecvBytes, static_cast<u64>(len));
    const u32 ret = JVQV_CodeczOrizaDecOneStream(decIdx, frame, len, rawInfo->udwTimeStamp);
    if (ret == 0) {
        JVQV_CodecIFrameReq(decIdx, 0);
        St(rec->stStat.ulDecFreq, Elapsed(JvqvCodecDecNow(), t0));
        JVQV_TestDotAdd(kDotPktDecoded);
    } else {
        JVQV_CodecIFrameReq(decIdx, 1);
        DEC_ERR_TRACE("DecIdx[%u] Decoder Error!", decIdx);
    }
    return ret;
}

void SaveFrame(const u8 *frame, u32 len, u32 decIdx)
{
    if (Ld(g_udwJVQVSAVEDecSTM) == 1) {
        JVQV_CodecSaveRawStm(frame, static_cast<i32>(len), 0, 0, decIdx);
    }
}

/* A frame shorter than its 4-byte start code and NAL header is refused. */
bool TooShort(u32 decIdx, JVQV_CODEC_DEC_INFO_S *rec, u32 len, u32 headerLen)
{
    if (len >= kStartCodeLen + headerLen) {
        return false;
    }
    DEC_ERR_TRACE("DecIdx[%u] frame too short! stmLen[%u]", decIdx, len);
    (void)Refuse(decIdx, rec);
    return true;
}

/* The active record of a decoder index, or null (traced). */
JVQV_CODEC_DEC_INFO_S *HandlerRecord(u32 decIdx)
{
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decIdx", decIdx);
        return nullptr;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (rec == nullptr) {
        DEC_NULL_REPORT("decMgnt");
    }
    return rec;
}

/* The refusal of a frame without its parameter sets. */
u32 NoParamSets(JVQV_CODEC_DEC_INFO_S *rec, u32 nalType)
{
    if (Ld(rec->bFstIFrm) != 0 && Ld(rec->stStat.bWaitParamSet) == 0) {
        return JVQV_OK;
    }
    JVQV_CodecIFrameReq(rec->udwDecIdx, 1);
    DEC_WARN_TRACE("Dec[%u] have no sps/pps nalType[%u]", Ld(rec->udwDecNo), nalType);
    JVQV_LOG(JVQV_LOG_WARNING, "Dec[%u] have no sps/pps nalType[%u]", Ld(rec->udwDecNo), nalType);
    return JVQV_ERR;
}

/* A new sequence header: the parameter-set state starts again. */
void StartSequence(JVQV_CODEC_DEC_INFO_S *rec)
{
    St(rec->stStat.bWaitParamSet, 0u);
    if (Ld(rec->bFstIFrm) == 0) {
        DEC_INFO_TRACE("Dec[%u] decode IDR Frame first!", Ld(rec->udwDecNo));
    }
    St(rec->bFstIFrm, 1u);
    (void)Add(rec->stStat.ulDecINum, 1u);
}

u32 Pow2(u32 log2) { return log2 < 32u ? 1u << log2 : 0u; }

/* A key frame on the H.264 or H.265 path, once its check has passed. */
void TakeKeyFrameStart(u32 decIdx, JVQV_CODEC_DEC_INFO_S *rec)
{
    JVQV_CodecDecReportIFrame(decIdx);
    St(rec->stStat.bIFrameReq, 0u);
}

}  // namespace

extern "C" {

i32 JVQV_CodecFindNalTypeFirstStart(const u8 *buf, u32 len, u32 nalType, u32 proto, u32 *zeroCount)
{
    if (buf == nullptr) {
        DEC_NULL_REPORT("buffer");
        return -1;
    }
    if (len < 5u) {
        DEC_ERR_TRACE("input params err stmLen[%u]!", len);
        return -1;
    }
    if (proto != kProtoH264Search && proto != kProtoH265Search) {
        DEC_ERR_TRACE("unsupported proto[%d]!", static_cast<int>(proto));
        return -1;
    }
    const u32 limit = JVQV_GetQueueSizeByQueueID(JVQV_CODEC_DEC_PKT_BUF_TYPE);
    u32 zeros = 0;
    for (u32 i = 0; i + 2u <= len && i + 2u <= limit; i++) {
        const u8 b = buf[i];
        if (b == 0) {
            zeros = zeros < 3u ? zeros + 1u : 3u;
            continue;
        }
        if (b == 1 && zeros >= 2u) {
            const u8 h = buf[i + 1];
            const u32 type = proto == kProtoH264Search ? (h & 0x1Fu) : ((h & 0x7Eu) >> 1);
            if (type == nalType) {
                if (zeroCount != nullptr) {
                    *zeroCount = zeros;
                }
                DEC_INFO_TRACE("Find NalType[%u] Success!", nalType);
                return static_cast<i32>(i - zeros);
            }
        }
        zeros = 0;
    }
    DEC_ERR_TRACE("Can not Find NalType[%u]!", nalType);
    return -1;
}

void JVQV_CodecCheckLostPack(JVQV_CODEC_DEC_INFO_S *decMgnt, u32 frameNo)
{
    JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
    if (frameNo != 1u) {
        const u32 pre = st.ulPreFrmNo;
        const u32 distance = frameNo < pre ? frameNo - 1u - pre : frameNo - pre;
        if (distance != 1u) {
            (void)Add(st.ulLostPkNum, distance - 1u);
            JVQV_CodecIFrameReq(decMgnt->udwDecIdx, 1);
            DEC_ERR_TRACE("DecIdx %d check stream is lost packet!ulFrmNo[%u], PreNo[%u]",
                          static_cast<int>(decMgnt->udwDecIdx), frameNo, pre);
        }
    }
    st.ulPreFrmNo = frameNo;
}

bool JVQV_CodecDecIsNeedDiscardH264EnhancdLayer(const u8 *rawStream, u32 len)
{
    return len > 4u && (rawStream[4] & 0x60u) == 0;
}

bool JVQV_CodecDecIsNeedDiscardH265EnhancdLayer(const u8 *rawStream, u32 len)
{
    return len > 5u && (rawStream[5] & 0x07u) == 3u;
}

bool JVQV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(const u8 *rawStream, u32 len, u32 frameRate)
{
    if (len <= 5u) {
        return false;
    }
    const u32 tid = rawStream[5] & 0x07u;
    return frameRate < kSuperHighRate ? tid >= 3u : tid >= 2u;
}

bool JVQV_CodecDecIsNeedDiscardEnhanceLayer(const JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *rawStream, u32 len)
{
    const u32 mode = Ld(g_jvqvDecDiscardFrameFlag);
    const u32 fr = Ld(decMgnt->stStat.ulDecFR);
    const u32 proto = decMgnt->stProcCfgInfo.udwDecProto;
    if (decMgnt->stProcCfgInfo.bIsSvc == 0 || mode == kDiscardOff || Ld(decMgnt->stStat.ulWidth) > kDiscardMaxWidth) {
        return false;
    }
    if (proto != JVQV_CODEC_DEC_PROTO_H264 && proto != kProtoH265) {
        return false;
    }
    const bool h265 = proto == kProtoH265;
    if (mode == 0u) {
        if (fr < kLayerMinRate) {
            return false;
        }
        return h265 ? JVQV_CodecDecIsNeedDiscardH265EnhancdLayer(rawStream, len)
                    : JVQV_CodecDecIsNeedDiscardH264EnhancdLayer(rawStream, len);
    }
    if (mode == kDiscardSuper) {
        if (fr < kSuperMinRate) {
            return false;
        }
        return h265 ? JVQV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(rawStream, len, fr)
                    : JVQV_CodecDecIsNeedDiscardH264EnhancdLayer(rawStream, len);
    }
    return h265 ? true : JVQV_CodecDecIsNeedDiscardH264EnhancdLayer(rawStream, len);
}

u32 JVQV_CodecDealH263DecPacket(u32 decIdx, u8 *rawStream, u32 len)
{
    const u32 t0 = JvqvCodecDecNow();
    JVQV_CODEC_DEC_INFO_S *rec = HandlerRecord(decIdx);
    if (rec == nullptr) {
        return JVQV_ERR;
    }
    SaveFrame(rawStream, len, decIdx);
    (void)Add(rec->stStat.ullRecvBytes, static_cast<u64>(len));
    (void)Add(rec->stStat.ulBitsInPeriod, 8u * len);
    if (JVQV_CodeczOrizaDecOneStream(decIdx, rawStream, len, 0) != 0) {
        (void)Add(rec->stStat.ulDecErrNum, 1u);
        DEC_ERR_TRACE("JVQV_H263CodecDecode failed! DecIdx[%u]", decIdx);
        return JVQV_ERR;
    }
    JVQV_CodecIFrameReq(decIdx, 0);
    St(rec->stStat.ulDecFreq, Elapsed(JvqvCodecDecNow(), t0));
    return JVQV_OK;
}

u32 JVQV_CodecCheckH264DecPacket(JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *nal, u32 len)
{
    const u32 decNo = Ld(decMgnt->udwDecNo);
    if (Ld(decMgnt->bIsActive) == 0) {
        DEC_ERR_TRACE("Dec Mgnt is not active!DecIdx[%u], DecNo[%u]", decMgnt->udwDecIdx, decNo);
        return JVQV_ERR;
    }
    const u32 nalType = nal[0] & 0x1Fu;
    if (nalType == 7u) {
        JVQV_CODEC_H264_SPS_S sps{};
        const u32 ret = JVQV_CodecH264GetSeqParamSet(nal, len, &sps);
        if (ret != 0) {
            DEC_ERR_TRACE("DecNo[%u] get seq param set fail!lRet[0x%08x]", decNo, ret);
            JVQV_CodecIFrameReq(decMgnt->udwDecIdx, 1);
            return JVQV_ERR;
        }
        StartSequence(decMgnt);
        JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
        st.ulProfileIdc = sps.profile_idc;
        st.ulPocType = sps.pic_order_cnt_type;
        st.ulMaxPocLsb = Pow2(sps.log2_max_pic_order_cnt_lsb_minus4 + 4u);
        st.ulPrePocMsb = 0;
        st.ulPrePocLsb = 0;
        DEC_INFO_TRACE("profile_idc[%d] pocType[%d] maxPocLsb[%d] log2_max_pic_order_cnt_lsb_minus4[%d]",
                       static_cast<int>(st.ulProfileIdc), static_cast<int>(st.ulPocType),
                       static_cast<int>(st.ulMaxPocLsb), static_cast<int>(sps.log2_max_pic_order_cnt_lsb_minus4));
        return JVQV_OK;
    }
    if (nalType == 8u) {
        JVQV_CODEC_H264_PPS_S pps{};
        const u32 ret = JVQV_CodecH264GetPicParamSet(&pps, nal, len);
        if (ret != 0) {
            DEC_ERR_TRACE("DecNo[%u] get pps param set fail!lRet[0x%08x]", decNo, ret);
            JVQV_CodecIFrameReq(decMgnt->udwDecIdx, 1);
            return JVQV_ERR;
        }
        return JVQV_OK;
    }
    return NoParamSets(decMgnt, nalType);
}

u32 JVQV_CodecCheckH265DecPacket(JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *nal)
{
    if (Ld(decMgnt->bIsActive) == 0) {
        DEC_ERR_TRACE("Dec Mgnt is not active!DecIdx[%u], DecNo[%u]", decMgnt->udwDecIdx, Ld(decMgnt->udwDecNo));
        return JVQV_ERR;
    }
    const u32 nalType = (nal[0] >> 1) & 0x3Fu;
    if (nalType == 32u) {
        StartSequence(decMgnt);
        return JVQV_OK;
    }
    return NoParamSets(decMgnt, nalType);
}

u32 JVQV_CodecCheckIDR(JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo, const u8 *rawStream,
                       u32 len)
{
    const u32 decIdx = decMgnt->udwDecIdx;
    JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
    if (static_cast<u64>(len) <= static_cast<u64>(rawInfo->usSpsLen) + rawInfo->usPpsLen + 12u) {
        DEC_ERR_TRACE("DecIdx[%u] input Len Error!Sps[%u] Pps[%u] StmLen[%u]", decIdx, rawInfo->usSpsLen,
                      rawInfo->usPpsLen, len);
        return JVQV_ERR;
    }
    const i32 sps = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 7u, kProtoH264Search, nullptr);
    if (sps < 0) {
        DEC_ERR_TRACE("DecIdx[%u] NalType has no SPS! stmLen[%u]", decIdx, len);
        return JVQV_ERR;
    }
    if (sps != 0) {
        St(st.ulIDRcompleteFlag, 0u);
        DEC_ERR_TRACE("DecIdx[%u] receive incomplete IDR Frame, first nal not SPS, spsStart[%u]!", decIdx,
                      static_cast<u32>(sps));
        return JVQV_ERR;
    }
    const i32 pps = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 8u, kProtoH264Search, nullptr);
    if (pps < 0) {
        St(st.ulIDRcompleteFlag, 0u);
        DEC_ERR_TRACE("DecIdx[%u] receive incomplete IDR Frame, PPS not found!", decIdx);
        return JVQV_ERR;
    }
    const i32 idr = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 5u, kProtoH264Search, nullptr);
    if (idr < 0) {
        St(st.ulIDRcompleteFlag, 0u);
        DEC_ERR_TRACE("DecIdx[%u] receive incomplete IDR Frame, IDR not found!", decIdx);
        return JVQV_ERR;
    }
    St(st.ulIDRcompleteFlag, 1u);
    DEC_INFO_TRACE("DecIdx[%u] receive IDR Frame stmLen[%u] spsStart[%u] ppsStart[%u] idrStart[%u]!", decIdx, len,
                   static_cast<u32>(sps), static_cast<u32>(pps), static_cast<u32>(idr));
    return JVQV_OK;
}

u32 JVQV_CodecH265CheckIDR(JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo, const u8 *rawStream,
                           u32 len)
{
    const u32 decIdx = decMgnt->udwDecIdx;
    if (static_cast<u64>(len) <=
        static_cast<u64>(rawInfo->usVpsLen) + rawInfo->usSpsLen + rawInfo->usPpsLen + 16u) {
        DEC_ERR_TRACE("DecIdx[%u] input Len Error!Vps[%u] Sps[%u] Pps[%u] stmLen[%u]", decIdx, rawInfo->usVpsLen,
                      rawInfo->usSpsLen, rawInfo->usPpsLen, len);
        return JVQV_ERR;
    }
    St(decMgnt->stStat.ulIDRcompleteFlag, 0u);
    const i32 vps = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 32u, kProtoH265Search, nullptr);
    if (vps < 0) {
        DEC_ERR_TRACE("DecIdx[%u] NalType has no VPS! stmLen[%u]", decIdx, len);
        return JVQV_ERR;
    }
    if (vps != 0) {
        DEC_ERR_TRACE("DecIdx[%u] vpsStart[%u] != 0! stmLen[%u]", decIdx, static_cast<u32>(vps), len);
        return JVQV_ERR;
    }
    const i32 sps = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 33u, kProtoH265Search, nullptr);
    if (sps < 0) {
        DEC_ERR_TRACE("DecIdx[%u] NalType has no SPS! stmLen[%u]", decIdx, len);
        return JVQV_ERR;
    }
    const i32 pps = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 34u, kProtoH265Search, nullptr);
    if (pps < 0) {
        DEC_ERR_TRACE("DecIdx[%u] NalType has no PPS! stmLen[%u]", decIdx, len);
        return JVQV_ERR;
    }
    i32 idr = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 19u, kProtoH265Search, nullptr);
    if (idr < 0) {
        idr = JVQV_CodecFindNalTypeFirstStart(rawStream, len, 20u, kProtoH265Search, nullptr);
    }
    if (idr < 0) {
        DEC_ERR_TRACE("DecIdx[%u] NalType has no IDR! stmLen[%u]", decIdx, len);
        return JVQV_ERR;
    }
    St(decMgnt->stStat.ulIDRcompleteFlag, 1u);
    DEC_INFO_TRACE("DecIdx[%u] recv IDR stmLen[%u] vpsStart[%u] spsStart[%u] ppsStart[%u] idrStart[%u]!", decIdx, len,
                   static_cast<u32>(vps), static_cast<u32>(sps), static_cast<u32>(pps), static_cast<u32>(idr));
    return JVQV_OK;
}

u32 JVQV_CodecCheckFrameNumContinuoues(u32 decIdx, JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *rawStream, u32 len)
{
    JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
    const NuviVideoCodecIfrmInfo &info = st.stIfrmInfo;
    if (info.allowGapsInFrmNum != 0) {
        return JVQV_OK;
    }
    JVQV_H264_SLICE_HEADER header{};
    JVQV_CodecGet264SliceHeader(&header, decIdx, &info, rawStream, len);
    const u32 fn = header.frame_num;
    const u32 max = Pow2(info.bitsInFrmNum) - 1u;
    const u32 prev = st.ulPreFrameNum;
    if (prev == JVQV_CODEC_FRAME_NUM_WAIT) {
        JVQV_CodecIFrameReq(decIdx, 1);
        DEC_WARN_TRACE("decIdx[%u] wait for I frame, drop this frame[%d]", decIdx, static_cast<int>(fn));
        return JVQV_ERR;
    }
    if (fn == prev + 1u || (fn == 0 && prev == max)) {
        st.ulPreFrameNum = fn;
        return JVQV_OK;
    }
    DEC_ERR_TRACE("decIdx[%u] lost frame, prevFrameNum[%d] frameNum[%d].", decIdx, static_cast<int>(prev),
                  static_cast<int>(fn));
    JVQV_CodecIFrameReq(decIdx, 1);
    (void)Add(st.ulDecErrNum, 1u);
    if (JvqvCodecDecIsFreezeOutput(&decMgnt->stProcCfgInfo)) {
        st.ulPreFrameNum = JVQV_CODEC_FRAME_NUM_WAIT;
        return JVQV_ERR;
    }
    DEC_WARN_TRACE("decIdx[%u] lost frame, but still display frame", decIdx);
    return JVQV_OK;
}

void JVQV_CodecCheckPocContinuoues(u32 decIdx, JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *rawStream, u32 len)
{
    JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
    const u32 proto = decMgnt->stProcCfgInfo.udwDecProto;
    if (proto == JVQV_CODEC_DEC_PROTO_H263) {
        return;
    }
    const bool h264 = proto == JVQV_CODEC_DEC_PROTO_H264;
    u32 lsb = 0;
    if (h264) {
        JVQV_H264_SLICE_HEADER header{};
        JVQV_CodecGet264SliceHeader(&header, decIdx, &st.stIfrmInfo, rawStream, len);
        lsb = header.pic_order_cnt_lsb;
    } else {
        JVQV_H265_SLICE_HEADER header{};
        JVQV_CodecGet265SliceHeader(&header, decIdx, &st.stIfrmInfo, rawStream, len);
        lsb = header.slice_pic_order_cnt_lsb;
    }
    const bool active = !h264 || st.ulPocType == 0;
    const u32 prevMsb = st.ulPrePocMsb;
    const u32 prevLsb = st.ulPrePocLsb;
    const u32 max = st.ulMaxPocLsb;
    u32 msb = prevMsb;
    if (lsb < prevLsb && prevLsb - lsb >= max / 2u) {
        msb = prevMsb + max;
    } else if (lsb > prevLsb && lsb - prevLsb > max / 2u) {
        msb = prevMsb - max;
    }
    const u32 prevPoc = prevMsb + prevLsb;
    const u32 poc = msb + lsb;
    st.ulPrePocMsb = msb;
    st.ulPrePocLsb = lsb;
    if (active && poc != 0 && poc < prevPoc) {
        JVQV_CodecIFrameReq(decIdx, 1);
        DEC_ERR_REPORT("POC Flip, req I Frame. prePoc[%u] curPoc[%u] decIdx[%u]", prevPoc, poc, decIdx);
    }
    DEC_DEBUG_TRACE("prePoc[%u] curPoc[%u] curPocLsb[%u] curPocMsb[%u] decIdx[%u]", prevPoc, poc, lsb, msb, decIdx);
}

u32 JVQV_CodecDealH264DecPacket(u32 decIdx, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream, u32 len)
{
    const u32 t0 = JvqvCodecDecNow();
    JVQV_CODEC_DEC_INFO_S *rec = HandlerRecord(decIdx);
    if (rec == nullptr || TooShort(decIdx, rec, len, 1u)) {
        return JVQV_ERR;
    }
    const u32 nalType = rawStream[kStartCodeLen] & 0x1Fu;
    if (JVQV_CodecCheckH264DecPacket(rec, rawStream + kStartCodeLen, len - kStartCodeLen) != 0) {
        DEC_ERR_TRACE("JVQV_CodecCheckH264DecPacket failed! DecIdx[%u], DecNo[%u]", decIdx, Ld(rec->udwDecNo));
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    if (nalType == 7u) {
        TakeKeyFrameStart(decIdx, rec);
        if (JVQV_CodecCheckIDR(rec, rawInfo, rawStream, len) != 0) {
            DEC_ERR_TRACE("decIdx[%u] receive IDR Frame not complete ", decIdx);
            return Refuse(decIdx, rec);
        }
        AcceptKeyFrame(rec);
        (void)Add(st.ullIFrameBytes, static_cast<u64>(len));
        st.ulPreFrameNum = 0;
        H264Parser parser;
        KeepIfrmInfo(rec, parser, rawStream, len);
    } else {
        if (PassNonKeyFrame(decIdx, rec) != 0) {
            return JVQV_ERR;
        }
        if (rec->stProcCfgInfo.udwStmType == 2u) {
            const u32 ret = JVQV_CodecCheckFrameNumContinuoues(decIdx, rec, rawStream, len);
            if (ret != 0) {
                return ret;
            }
        }
        JVQV_CodecCheckPocContinuoues(decIdx, rec, rawStream, len);
    }
    SaveFrame(rawStream, len, decIdx);
    return Decode(decIdx, rec, rawInfo, rawStream, len, t0);
}

u32 JVQV_CodecDealH265DecPacket(u32 decIdx, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream, u32 len)
{
    const u32 t0 = JvqvCodecDecNow();
    JVQV_CODEC_DEC_INFO_S *rec = HandlerRecord(decIdx);
    if (rec == nullptr || TooShort(decIdx, rec, len, 2u)) {
        return JVQV_ERR;
    }
    const u32 nalType = (rawStream[kStartCodeLen] >> 1) & 0x3Fu;
    SaveFrame(rawStream, len, decIdx);
    if (JVQV_CodecCheckH265DecPacket(rec, rawStream + kStartCodeLen) != 0) {
        DEC_ERR_TRACE("JVQV_CodecCheckH264DecPacket failed! DecIdx[%u], DecNo[%u]", decIdx, Ld(rec->udwDecNo));
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    if (nalType == 32u) {
        TakeKeyFrameStart(decIdx, rec);
        if (JVQV_CodecH265CheckIDR(rec, rawInfo, rawStream, len) != 0) {
            DEC_ERR_TRACE("DecIdx[%u] receive IDR Frame not complete ", decIdx);
            return Refuse(decIdx, rec);
        }
        AcceptKeyFrame(rec);
        H265Parser parser;
        KeepIfrmInfo(rec, parser, rawStream, len);
        const u32 log2Minus4 = parser.GetLog2MaxPocLsbMinus4();
        st.ulMaxPocLsb = Pow2(log2Minus4 + 4u);
        st.ulPrePocMsb = 0;
        st.ulPrePocLsb = 0;
        DEC_INFO_TRACE("maxPocLsb[%d] log2_max_pic_order_cnt_lsb_minus4[%d]", static_cast<int>(st.ulMaxPocLsb),
                       static_cast<int>(log2Minus4));
    } else {
        JVQV_CodecCheckPocContinuoues(decIdx, rec, rawStream, len);
        if (PassNonKeyFrame(decIdx, rec) != 0) {
            return JVQV_ERR;
        }
    }
    return Decode(decIdx, rec, rawInfo, rawStream, len, t0);
}

u32 JVQV_CodecDecPacketByProto(u32 decIdx, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream, u32 len)
{
    if (rawInfo == nullptr || rawStream == nullptr) {
        DEC_NULL_REPORT(rawInfo == nullptr ? "rawInfo" : "rawStream");
        return JVQV_ERR;
    }
    JVQV_CODEC_DEC_INFO_S *rec = decIdx < JVQV_CODEC_DEC_NUM ? JVQV_CodecGetDecMgntByIdx(decIdx) : nullptr;
    if (rec == nullptr) {
        DEC_NULL_REPORT("decMgnt");
        return JVQV_ERR;
    }
    const u32 decNo = Ld(rec->udwDecNo);
    if (decNo >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decNo", decNo);
        return JVQV_ERR;
    }
    if (Ld(rec->bStartFlag) != 1u) {
        DEC_ERR_TRACE("Dec[%u] start flag is false", decNo);
        return JVQV_ERR;
    }
    JVQV_CodecCheckLostPack(rec, rawInfo->udwFrameNo);
    if (JVQV_CodecDecIsNeedDiscardEnhanceLayer(rec, rawStream, len)) {
        return JVQV_OK;
    }
    JVQV_CodecDealCalcRealPackets(decNo);
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    if (Ld(st.bFRByTSDiffFlag) == 0) {
        St(st.ulFRByTSDiff,
           JVQV_CodecGetFrameRateByTimeStampDiff(rawInfo->udwTsDiff, rec->stProcCfgInfo.udwDecViFrameRate, 0, 1));
        St(st.bFRByTSDiffFlag, 1u);
        St(st.ulDecFR, JVQV_CodecChooseCorrectFrame(decIdx));
        if (JVQV_CodecRePortDecFormat(rec, 0) != JVQV_OK) {
            JVQV_DEBUG_LOG("decIdx[%u] JVQV_CodecRePortDecFormat Error!", decIdx);
            DEC_ERR_TRACE("decIdx[%u] JVQV_CodecRePortDecFormat Error!", decIdx);
        }
    } else {
        JVQV_CodecCheckDecFRByTimeStamp(rec, rawInfo->udwTsDiff);
    }
    for (u32 &entry : g_ulJvqvEcDecErr[decNo]) {
        if (Ld(entry) == rawInfo->udwTimeStamp) {
            St(entry, JVQV_CODEC_EC_ERR_USED);
            JVQV_CodecIFrameReq(decIdx, 1);
            DEC_ERR_TRACE("decIdx[%u] Current frame[%u] EcDec err, return!", decIdx, rawInfo->udwTimeStamp);
            return JVQV_ERR;
        }
    }
    const u32 proto = rec->stProcCfgInfo.udwDecProto;
    u32 ret = 0;
    if (proto == JVQV_CODEC_DEC_PROTO_H263) {
        ret = JVQV_CodecDealH263DecPacket(decIdx, rawStream, len);
    } else if (proto == JVQV_CODEC_DEC_PROTO_H264) {
        ret = JVQV_CodecDealH264DecPacket(decIdx, rawInfo, rawStream, len);
    } else {
        ret = JVQV_CodecDealH265DecPacket(decIdx, rawInfo, rawStream, len);
    }
    if (ret != 0) {
        DEC_ERR_TRACE("deal dec packet fail!pro[%u] ret[%u]", proto, ret);
    }
    return ret;
}

void JVQV_CodecRepeatDecoderDo(u32 decIdx, JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo,
                               u8 *rawStream, u32 len)
{
    const u32 proto = decMgnt->stProcCfgInfo.udwDecProto;
    for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
        if (i == decIdx) {
            continue;
        }
        JVQV_CODEC_DEC_INFO_S *target = JVQV_CodecGetDecMgntByIdx(i);
        if (Ld(target->bIsActive) == 0 || Ld(target->isDecodering) != 1u || Ld(target->bIsDeleting) != 0 ||
            target->stProcCfgInfo.udwStmType != 0 || target->stProcCfgInfo.udwDecProto != proto) {
            continue;
        }
        if (Ld(decMgnt->isRepeating) == 0) {
            St(g_ulJvqvCodecRecvFullIFrame[Ld(target->udwDecNo) % JVQV_CODEC_DEC_NUM], 0u);
            St(g_ulJvqvCodecRecvFullIFrame[Ld(decMgnt->udwDecNo) % JVQV_CODEC_DEC_NUM], 0u);
            St(decMgnt->isRepeating, 1u);
        }
        (void)JVQV_CodecDecPacketByProto(i, rawInfo, rawStream, len);
    }
}

u32 JVQV_CodecIsRepeatDecoder(JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream,
                              u32 len)
{
    if (JVQV_CodecGetIsRepeatDec() == 0) {
        JVQV_CodecSetRepeatDecPort(JVQV_CODEC_DEC_NUM);
        St(decMgnt->isRepeating, 0u);
        return 0;
    }
    if (decMgnt->stProcCfgInfo.udwStmType != 0) {
        St(decMgnt->isRepeating, 0u);
        return 0;
    }
    const u32 decIdx = decMgnt->udwDecIdx;
    OsSem *sem = JVQV_CodecGetRepeatDecSem();
    JVQV_sm_p(sem);
    if (JVQV_CodecGetRepeatDecPort() == JVQV_CODEC_DEC_NUM) {
        JVQV_CodecSetRepeatDecPort(decIdx);
        St(decMgnt->isRepeating, 0u);
    }
    const bool source = JVQV_CodecGetRepeatDecPort() == decIdx;
    if (source) {
        JVQV_CodecRepeatDecoderDo(decIdx, decMgnt, rawInfo, rawStream, len);
    }
    JVQV_sm_v(sem);
    return source ? 0u : 1u;
}

u32 JVQV_CodecDealDecPacketMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        DEC_NULL_REPORT(msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return JVQV_ERR;
    }
    u8 *buf = reinterpret_cast<u8 *>(msg->ulParam1);
    const u32 used = static_cast<u32>(msg->ulParam2);
    const auto giveBack = [&] {
        (void)JVQV_ReturnBuffer(buf, used, JVQV_CODEC_DEC_PKT_BUF_TYPE);
    };
    JVQV_TestDotAdd(kDotPktIn);
    /* The used length must lie inside the buffer before anything is read. */
    const u32 bufSize = JVQV_GetQueueSizeByQueueID(JVQV_CODEC_DEC_PKT_BUF_TYPE);
    if (msg->ulParam2 <= JVQV_CODEC_DEC_PKT_HEAD_LEN || msg->ulParam2 > bufSize) {
        DEC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ulParam2", static_cast<u32>(msg->ulParam2), bufSize);
        giveBack();
        return JVQV_ERR;
    }
    JVQV_STMPROC_RAW_STM_HEAD_S head;
    std::memcpy(&head, buf, sizeof(head));
    const u32 decIdx = JVQV_CodecGetDecIdxByDecNo(head.udwDecNo);
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        giveBack();
        return JVQV_ERR;
    }
    const u32 len = used - JVQV_CODEC_DEC_PKT_HEAD_LEN;
    JVQV_CodecDealCalcRecvPackets(head.udwDecNo);
    DEC_INFO_TRACE("Recv Frame Data stmLen=%d decNo=%d", static_cast<int>(len), static_cast<int>(head.udwDecNo));
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (Ld(rec->bIsDeleting) == 1u) {
        DEC_ERR_TRACE("decIdx[%u] is bIsDeleting[%u]!", decIdx, Ld(rec->bIsDeleting));
        giveBack();
        return JVQV_ERR;
    }
    OsSem *sem = JVQV_CodecGetDecSemByIdx(decIdx);
    JVQV_sm_p(sem);
    St(rec->isDecodering, 1u);
    if (Ld(g_bCodecRunTime) != 0) {
        JVQV_CodecCalcDecStmTimeDiff(&rec->stTiming);
    }
    if (Ld(g_bCloseDec) == 0) {
        JVQV_DEC_RAW_INFO_S rawInfo;
        std::memcpy(&rawInfo, buf + 8, sizeof(rawInfo));
        u8 *rawStream = buf + JVQV_CODEC_DEC_PKT_HEAD_LEN;
        if (JVQV_CodecIsRepeatDecoder(rec, &rawInfo, rawStream, len) != 1u) {
            (void)JVQV_CodecDecPacketByProto(decIdx, &rawInfo, rawStream, len);
        }
    }
    giveBack();
    JVQV_sm_v(sem);
    return JVQV_OK;
}

}  // extern "C"
