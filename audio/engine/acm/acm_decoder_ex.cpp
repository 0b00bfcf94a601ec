/*
 * The decoder's combination rows, one per codec family: the library each
 * row fetches its operation table from, its creation, the words it writes
 * into the codec information record, how a payload is cut into the
 * library's decode calls, and the concealment instances of the common
 * engine (PCM is acm_pcm_decoder.cpp).
 *
 * A table is taken only when every slot the decoder's calling sequence uses
 * is filled. A payload is cut into whole frames only; no call writes past
 * the channel's temporary buffer: a payload whose frames would not fit is
 * refused before it is decoded.
 */
#include <math.h>
#include <string.h>

#include "acm_dec_seam.h"
#include "acm_decoder_internal.h"
#include "acm_pcm_decoder.h"
#include "aud_common.h"
#include "aud_dyn_library.h"

namespace {

// Makes the calling function return code when ptr is null. The trace prints the argument as it is
// spelled at the call, and the do/while wrapper lets the macro stand as a single statement after
// an if.
#define DEC_CHECK_PTR(ptr, code)                                                                                       \
    do {                                                                                                               \
        if ((ptr) == nullptr) {                                                                                        \
            ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, #ptr);                                   \
            return (code);                                                                                             \
        }                                                                                                              \
    } while (0)

// AcmCommonDecode refuses more frames than this, and the counts array in AcmCommonDecProc is sized
// by it. Divided into kProcBufSamples it gives each frame a share of 512 / 4 = 128 samples, so
// raising one constant alone shrinks that share.
constexpr u32 kMaxFramesPerPacket = 4;
constexpr u32 kProcBufSamples = 512;
constexpr u32 kAacldPackModeMax = 5;
// Pack times are floats in milliseconds. Anything up to this value counts as zero, so it is never
// used as a divisor.
constexpr float kPackTimeEpsilon = 1e-5f;
/* The AAC-LD row's second temporary buffer. */
constexpr u32 kAacldTmp1Offset = 13184;
// The second buffer ends exactly where the AAC-LD object ends: 13184 + 49280 = 62464, the objBytes
// of row 3. Change the offset, this size and that row together.
constexpr u32 kAacldTmp1Bytes = 49280;

/* What a library row is: its library, the name its traces use, its object
 * memory and temporary buffer, the bytes and most samples (per channel) of
 * one frame for the rows cut into frames. */
struct CodecRow {
    // Key for DynLibraryGetAddrByName. It is null in the PCM row, which has its own functions in
    // m_astDecComb and never uses the lookup here.
    const char *libName;
    const char *name;
    // Size of the whole object block, with the temporary buffers counted in, because those buffers
    // are carved out of the object and not allocated apart.
    u32 objBytes;
    u32 tmpBytes;
    // Zero where the frame size isn't fixed by the row. Only the rows decoded by AcmFramedDecode
    // read this field and frameSamples.
    u32 frameBytes;
    u32 frameSamples;
};

// The index is the template argument R of the functions below and also the position in
// m_astDecComb, so both tables must keep the same order. In the library rows objBytes is 640 plus
// the temporary buffers: 2944 = 640 + 2304 for G.711, and 62464 = 640 + 12544 + 49280 for AAC-LD.
// A larger tmpBytes therefore needs an equally larger objBytes.
const CodecRow kRows[ACM_CODEC_ROWS] = {
    {ACM_CODEC_NAME_G711, "G711u", 2944, 2304, 80, 80},     /* 0 */
    {ACM_CODEC_NAME_G711, "G711a", 2944, 2304, 80, 80},     /* 1 */
    {ACM_CODEC_NAME_G722, "G722", 2944, 2304, 80, 160},     /* 2 */
    {ACM_CODEC_NAME_AACLD, "AACLD", 62464, 12544, 0, 512},  /* 3 */
    {ACM_CODEC_NAME_G722X1C, "G7221c", 7040, 6400, 0, 640}, /* 4 */
    {ACM_CODEC_NAME_G729, "G729", 2944, 2304, 10, 80},      /* 5 */
    {ACM_CODEC_NAME_OPUS, "OPUS", 640, 0, 0, 0},            /* 6 */
    {nullptr, "PCM", 0, 0, 0, 0},                           /* 7 */
    {ACM_CODEC_NAME_G719, "G719", 7040, 6400, 162, 960},    /* 8 */
};

// Tells which protocols create their decoder through pCreateDecMem with the caller's malloc and
// free. The table check and the creation both ask this function, so the slot that was checked is
// the slot that gets called.
bool UsesAllocator(u32 protocol)
{
    // The range test relies on the G.722 protocol values lying next to each other in the
    // enumeration. A value inserted between the two ends would be taken for a G.722 rate.
    return (protocol >= AUD_E_PROTOCOL_G722_48K && protocol <= AUD_E_PROTOCOL_G722_64K) ||
           protocol == AUD_E_PROTOCOL_AAC_LD;
}

// Four slots are needed by every row. Of the two creation slots only the one this protocol will
// use has to be filled, so a library without pCreateDecMem still serves G.711.
bool TableServesDecoder(const AcmCodecOp *op, bool withAllocator)
{
    if (op->pGetDefaultInfo == nullptr || op->pDeleteDec == nullptr || op->pFuncDecCtrl == nullptr ||
        op->pFucDecode == nullptr) {
        return false;
    }
    return withAllocator ? op->pCreateDecMem != nullptr : op->pCreateDec != nullptr;
}

/* Samples from out to the end of the channel's temporary buffer; out is
 * there whenever the multi-call path calls a row. */
u32 RoomAt(const ACM_S_DEC_OBJ *obj, const i16 *out)
{
    // The result counts i16 samples, not bytes: a 2304-byte buffer holds 1152 samples, and with
    // out 320 samples in, 832 are left. A missing buffer, or a pointer outside it, gives 0, which
    // makes the callers' size checks refuse any output.
    const i16 *begin = static_cast<const i16 *>(obj->pvTmpBufAddr);
    if (begin == nullptr || obj->lTmpBufSize <= 0) {
        return 0;
    }
    const i16 *end = begin + static_cast<size_t>(obj->lTmpBufSize) / sizeof(i16);
    if (out < begin || out > end) {
        return 0;
    }
    return static_cast<u32>(end - out);
}

// Reads the packet indicator from the start of the untyped extra information. The copy avoids any
// demand on the pointer's alignment. The pointer isn't checked here, so each decode function tests
// it for null first.
u32 Indicator(const void *pExtInfo)
{
    u32 v = 0;
    memcpy(&v, pExtInfo, sizeof(v));
    return v;
}

/* One pFucDecode call: *samples the count the codec wrote. */
u32 DecodeOnce(const ACM_S_DEC_OBJ *obj, const u8 *in, u32 inBytes, i16 *out, u32 indicator, u32 *samples)
{
    ACM_S_DEC_PROC record;
    // Clearing the record makes the sample count 0 if the codec fails without writing one, so the
    // caller never adds up an uninitialised value.
    memset(&record, 0, sizeof(record));
    record.pwOutData = out;
    record.pucInData = in;
    record.ulInBytes = inBytes;
    const u32 ret = obj->pstCodecDecOp->pFucDecode(obj->pvDecoder, &record, indicator);
    *samples = record.ulOutSamples;
    return ret;
}

/* ---- memory, creation, deletion ---- */

template <int R> u32 AcmDecCodecGetChanLen(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo)
{
    // Finds the library's operation table and reports how large an object the caller has to
    // provide. This comes ahead of creation, which expects the table to be in the object already
    // as pstCodecDecOp.
    DEC_CHECK_PTR(pstDecPara, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstMemInfo, ACM_DEC_ERR_NULL);
    void *cell = nullptr;
    // The result is judged by cell alone. It starts as null, so a lookup that doesn't fill it ends
    // in the failure branch.
    DynLibraryGetAddrByName(&cell, kRows[R].libName);
    if (cell == nullptr ||
        !TableServesDecoder(static_cast<const AcmCodecOp *>(cell), UsesAllocator(pstDecPara->stDecInfo.enProtocol))) {
        ACM_DEC_ERR("[%s]get %s DeCoder addr failed\r\n", __func__, kRows[R].name);
        return ACM_DEC_ERR_FAIL;
    }
    // Cleared only once the table has been accepted, so a failed query leaves the caller's record
    // as it was. After success the concealment addresses and sizes in it are zero until a
    // concealment creation fills them.
    memset(pstMemInfo, 0, sizeof(*pstMemInfo));
    pstMemInfo->pvCodecOp = cell;
    pstMemInfo->lObjMemSize = static_cast<i32>(kRows[R].objBytes);
    return ACM_DEC_OK;
}

// Creates the library's decoder and then sets up the temporary buffer behind the object's head.
// The object block must be at least the objBytes reported by AcmDecCodecGetChanLen, since the
// buffer lies inside it.
u32 AcmCreateCommonDecoder(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *pstDecPara, u32 tmpBytes)
{
    const AcmCodecOp *op = obj->pstCodecDecOp;
    if (op == nullptr) {
        ACM_DEC_ERR("[%s]invalid Codec Operation Pointer\r\n", __func__);
        return ACM_DEC_ERR_FAIL;
    }
    u32 ret = 0;
    if (UsesAllocator(pstDecPara->stDecInfo.enProtocol)) {
        /* The codec allocates through these: both must be there. */
        if (pstDecPara->pfMalloc == nullptr || pstDecPara->pfFree == nullptr) {
            ACM_DEC_ERR("[%s]pCreateDec failed, iRet:0x%x", __func__, ACM_CODEC_ERR_NULL);
            return ACM_DEC_ERR_FAIL;
        }
        ret = op->pCreateDecMem(obj, pstDecPara->pfMalloc, pstDecPara->pfFree);
    } else {
        ret = op->pCreateDec(obj);
    }
    if (ret != ACM_CODEC_OK) {
        ACM_DEC_ERR("[%s]pCreateDec failed, iRet:0x%x", __func__, ret);
        return ACM_DEC_ERR_FAIL;
    }
    // A library may report success and still leave no decoder. Every later call passes pvDecoder
    // on, so that case is an error of its own here, though AcmCreateCodecDecoder folds it into
    // ACM_DEC_ERR_FAIL.
    if (obj->pvDecoder == nullptr) {
        return ACM_DEC_ERR_CREATE;
    }
    // RoomAt measures against these two fields. Until they are set it returns 0, and the decode
    // functions that check their room refuse every frame.
    obj->pvTmpBufAddr = reinterpret_cast<u8 *>(obj) + ACM_DEC_OBJ_HEAD_BYTES;
    obj->lTmpBufSize = static_cast<i32>(tmpBytes);
    return ACM_DEC_OK;
}

// The unnamed third parameter is there only so that the function fits its slot in m_astDecComb.
// All failures leave as ACM_DEC_ERR_FAIL; the exact cause is in the trace.
template <int R> u32 AcmCreateCodecDecoder(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_FAIL);
    DEC_CHECK_PTR(pstDecPara, ACM_DEC_ERR_FAIL);
    return AcmCreateCommonDecoder(obj, pstDecPara, kRows[R].tmpBytes) == ACM_DEC_OK ? ACM_DEC_OK : ACM_DEC_ERR_FAIL;
}

template <int R> u32 AcmDelCodecDecoder(ACM_S_DEC_OBJ *obj)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    if (obj->pstCodecDecOp == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    // The handle is cleared after deletion, so a second call deletes nothing and still returns
    // ACM_DEC_OK. The library's own result is dropped on purpose of the cast and doesn't change
    // the return value.
    if (obj->pvDecoder != nullptr) {
        (void)obj->pstCodecDecOp->pDeleteDec(obj->pvDecoder);
        obj->pvDecoder = nullptr;
    }
    ACM_DEC_INFO("[%s]AcmDel%sDecoder() suc.", __func__, kRows[R].name);
    return ACM_DEC_OK;
}

/* ---- parameters ---- */

/* pGetDefaultInfo, the row's words (fill), then command 2; *ctrl the
 * library's result. */
template <typename Fill> u32 SetCodecParams(ACM_S_DEC_OBJ *obj, ACM_S_CODEC_INFO *info, Fill fill, u32 *ctrl)
{
    // Each step runs only if the one before it succeeded, and ctrl is written on every path, so
    // callers can trace it without a check. Without an operation table it is ACM_CODEC_ERR_NULL.
    const AcmCodecOp *op = obj->pstCodecDecOp;
    if (op == nullptr) {
        *ctrl = ACM_CODEC_ERR_NULL;
        return ACM_DEC_ERR_FAIL;
    }
    // The defaults have to come first: fill then overwrites just the words its row cares about,
    // and the others keep the library's values. In the reverse order the row's settings could be
    // lost.
    u32 ret = op->pGetDefaultInfo(info);
    if (ret == ACM_CODEC_OK) {
        ret = fill(info);
    }
    if (ret == ACM_CODEC_OK) {
        ret = op->pFuncDecCtrl(obj->pvDecoder, ACM_CODEC_CTRL_SET, info);
    }
    *ctrl = ret;
    return (ret == ACM_CODEC_OK) ? ACM_DEC_OK : ACM_DEC_ERR_FAIL;
}

/* G.711 (both laws), G.722, G.729A and G.719: fixed words. */
template <int R> u32 AcmSetParamFixedDecoder(ACM_S_DEC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    // The row is known at compile time, so one body serves five codecs. G.729A and G.719 change
    // only ulDecMode and otherwise run on the library's defaults.
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstCodecInfo, ACM_DEC_ERR_NULL);
    const u32 kbps = obj->stDecInfo.enBitrate;
    u32 ctrl = 0;
    const u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [kbps](ACM_S_CODEC_INFO *info) {
            info->ulDecMode = 0;
            if (R == ACM_DEC_IDX_G711U) {
                info->ulG711Law = ACM_G711_LAW_MU;
            } else if (R == ACM_DEC_IDX_G711A) {
                info->ulMode = 1;
                info->ulG711Law = ACM_G711_LAW_A;
            } else if (R == ACM_DEC_IDX_G722) {
                info->ulMode = 1;
                info->ulEncMode = 0;
                info->ulDecMode = 1;
                // The channel holds the bitrate in kbit/s and the library's record takes bit/s: 64
                // becomes 64000.
                info->ulDecBitrate = kbps * 1000u;
                // The function name is written out because __func__ inside a lambda names the
                // lambda's call operator, not the function around it. The other parameter traces
                // inside lambdas do the same.
                ACM_DEC_INFO("[%s]pstCodecInfo->strDecMode.iBitrate:%d \r\n", "AcmSetParamG722Decoder",
                             static_cast<int>(info->ulDecBitrate));
            }
            return ACM_CODEC_OK;
        },
        &ctrl);
    const char *verb = (R == ACM_DEC_IDX_G711A) ? "Reset" : "Set";
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]%s Dec Params failed\r\n\n", __func__, verb);
        return ACM_DEC_ERR_FAIL;
    }
    ACM_DEC_INFO("[%s]%s Dec Params success\r\n", __func__, verb);
    return ACM_DEC_OK;
}

u32 AcmSetParamOpusDecoder(ACM_S_DEC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstCodecInfo, ACM_DEC_ERR_NULL);
    const ACM_S_DEC_INFO &d = obj->stDecInfo;
    const u32 frameLen = obj->ulFrameLen;
    u32 ctrl = 0;
    const u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [&](ACM_S_CODEC_INFO *info) {
            // 16000 is also the answer for every rate index other than 32K and 48K, so an
            // unexpected index is not reported as an error here.
            info->ulSampleRate = 16000;
            if (d.enSampleRate == ACM_RATE_IDX_32K) {
                info->ulSampleRate = 32000;
            } else if (d.enSampleRate == ACM_RATE_IDX_48K) {
                info->ulSampleRate = 48000;
            }
            info->ulChannels = d.enTrack;
            // The bitrate follows from the sample rate alone; the channel's enBitrate isn't
            // consulted. At 48 kHz it is 64000, at any other rate 24000.
            info->ulDecBitrate = (d.enSampleRate == ACM_RATE_IDX_48K) ? 64000u : 24000u;
            info->ulDecMode = (d.bEnablePlc != 0) ? 1u : 0u;
            info->ulDecFrameLen = frameLen;
            // ulEncBitrate is not set by this row, so the trace shows whatever pGetDefaultInfo
            // left in it.
            ACM_DEC_INFO("[%s]opus dec param chn:%d, samfreq:%d encbitRate:%d decBitrate:%d", "AcmSetParamOpusDecoder",
                         static_cast<int>(info->ulChannels), static_cast<int>(info->ulSampleRate),
                         static_cast<int>(info->ulEncBitrate), static_cast<int>(info->ulDecBitrate));
            return ACM_CODEC_OK;
        },
        &ctrl);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]Set Dec Params failed, iRet:[0x%x]\r\n", __func__, ctrl);
        return ACM_DEC_ERR_FAIL;
    }
    ACM_DEC_INFO("[%s]Set Dec Params success\r\n", __func__);
    return ACM_DEC_OK;
}

u32 AcmSetParamAacldDecoder(ACM_S_DEC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstCodecInfo, ACM_DEC_ERR_NULL);
    const ACM_S_DEC_INFO &d = obj->stDecInfo;
    u32 ctrl = 0;
    const u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [&](ACM_S_CODEC_INFO *info) {
            info->ulChannels = d.enTrack;
            // Larger pack modes are clamped instead of refused: 3 stays 3, while 7 becomes 5.
            info->ulAacldPackMode = (d.enPktMode < kAacldPackModeMax) ? d.enPktMode : kAacldPackModeMax;
            // Any index but 32K means 48000. AcmCreateAacldPlc makes the same choice for its
            // instances, and the two must agree or concealment would run at another rate than the
            // decoder.
            info->ulSampleRate = (d.enSampleRate == ACM_RATE_IDX_32K) ? 32000u : 48000u;
            // The same window test as in AcmAacldDecode, which sizes its buffers by the result.
            // Changing the lengths in one place only would make the room checks there wrong.
            info->ulDecFrameLen = (d.enWinType == 1) ? 480u : 512u;
            info->ulAacldDecSubFrames = d.ulSubFrameNum;
            // Written only when concealment is on. Otherwise the library's default stays, unlike
            // the Opus row, which writes 0 explicitly.
            if (d.bEnablePlc != 0) {
                info->ulDecMode = 1;
            }
            ACM_DEC_INFO("[%s]aacld dec param chn:%d, packmode:%d, samfreq:%d, framelen:%d, framenum:%d",
                         "AcmSetParamAacldDecoder", static_cast<int>(info->ulChannels),
                         static_cast<int>(info->ulAacldPackMode), static_cast<int>(info->ulSampleRate),
                         static_cast<int>(info->ulDecFrameLen), static_cast<int>(info->ulAacldDecSubFrames));
            return ACM_CODEC_OK;
        },
        &ctrl);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]Set Dec Params failed:0x%x........\r\n", __func__, ctrl);
        return ACM_DEC_ERR_FAIL;
    }
    ACM_DEC_INFO("[%s]Set Dec Params success\r\n", __func__);
    return ACM_DEC_OK;
}

u32 AcmSetParamG7221cDecoder(ACM_S_DEC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstCodecInfo, ACM_DEC_ERR_NULL);
    const ACM_S_DEC_INFO &d = obj->stDecInfo;
    // Bitrate and sample rate are checked before the library is touched, so a wrong setting leaves
    // both the decoder and the information record unchanged. The bitrate limit also matters to
    // AcmG7221cDecode, whose frame copy is sized for 48 kbit/s.
    if (d.enBitrate != 24 && d.enBitrate != 32 && d.enBitrate != 48) {
        ACM_DEC_ERR("[%s]G7221c Decoder Bitrate Error:%d \r\n", __func__, static_cast<int>(d.enBitrate));
        return ACM_DEC_ERR_FAIL;
    }
    u32 rate = 0;
    u32 frameLen = 0;
    // Both pairs describe a 20 ms frame: 320 / 16000 and 640 / 32000 are each 0.02 s.
    if (d.enSampleRate == ACM_RATE_IDX_16K) {
        rate = 16000;
        frameLen = 320;
    } else if (d.enSampleRate == ACM_RATE_IDX_32K) {
        rate = 32000;
        frameLen = 640;
    } else {
        ACM_DEC_ERR("[%s]G7221c Decoder SampleRate Error:%d \r\n", __func__, static_cast<int>(d.enSampleRate));
        return ACM_DEC_ERR_FAIL;
    }
    const u32 bitrate = d.enBitrate * 1000u;
    u32 ctrl = 0;
    const u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [&](ACM_S_CODEC_INFO *info) {
            info->ulDecBitrate = bitrate;
            info->ulSampleRate = rate;
            // AcmG7221cDecode reads ulDecFrameLen back from the object's codec information to work
            // out how much room each frame needs.
            info->ulDecFrameLen = frameLen;
            return ACM_CODEC_OK;
        },
        &ctrl);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]Set Dec G7221c Params failed:0x%x, Bitrate:%d, SamFreq:%d", __func__, ctrl,
                    static_cast<int>(bitrate), static_cast<int>(rate));
        return ACM_DEC_ERR_FAIL;
    }
    ACM_DEC_INFO("[%s]Set Dec G7221c Params success\r\n", __func__);
    return ACM_DEC_OK;
}

/* ---- decoding ---- */

/* AcmCommonDecProc: G.711 and G.729A, the frames through the channel's
 * first concealment instance when concealment is on. */
u32 AcmCommonDecProc(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulCnt, u32 ulOneFrameLen, i16 *out, u32 *pulOutSamples,
                     u32 indicator, u32 frameSamples)
{
    // All frames are decoded into this local buffer first, because concealment reads its input
    // here and writes its result to out. The caller must have limited ulCnt to 1 to 4: counts has
    // four places, and ulCnt - 1 below would wrap for 0.
    i16 decoded[kProcBufSamples];
    u32 counts[kMaxFramesPerPacket] = {0};
    u32 total = 0;
    for (u32 k = 0; k < ulCnt; k++) {
        u32 n = 0;
        // The decoder is called for a lost packet too, with the indicator telling it so. A count
        // above 128 ends the packet, which keeps total at no more than k * 128 when frame k
        // starts, so each frame begins with a full share of the buffer.
        if (DecodeOnce(obj, in + static_cast<size_t>(k) * ulOneFrameLen, ulOneFrameLen, decoded + total, indicator,
                       &n) != ACM_CODEC_OK ||
            n > kProcBufSamples / kMaxFramesPerPacket) {
            ACM_DEC_ERR("[%s]pCreateDec failed", __func__);
            return ACM_DEC_ERR_FAIL;
        }
        counts[k] = n;
        total += n;
    }
    // Without concealment the decoded samples go out in one block and the instance isn't touched.
    if (obj->stDecInfo.bEnablePlc == 0) {
        /* AcmCommonDecOutData */
        memcpy(out, decoded, static_cast<size_t>(total) * sizeof(i16));
        *pulOutSamples += total;
        return ACM_DEC_OK;
    }
    /* The instance writes its own frame (10 ms) at each frame's place: the
     * last one must fit too. */
    const float packMs = obj->stDecInfo.fPackTimeLen;
    // Scales the channel's frame to 10 ms, as AcmCreateCommonPlc did when it built the instance:
    // 160 samples in 20 ms give 160 * 10 / 20 = 80. A pack time of about zero gives 0, and the
    // row's frame length is used instead.
    const u32 frame10 =
        (packMs > kPackTimeEpsilon) ? static_cast<u32>(static_cast<float>(obj->ulFrameLen) * 10.0f / packMs) : 0u;
    const u32 plcFrame = (frame10 > frameSamples) ? frame10 : frameSamples;
    // Frames start frameSamples apart but each write may be plcFrame long, so only the last one
    // can reach further. With 4 frames of 80 and a plcFrame of 160 that is 3 * 80 + 160 = 400
    // samples. The 64-bit sum can't wrap.
    if (static_cast<u64>(ulCnt - 1) * frameSamples + plcFrame > RoomAt(obj, out)) {
        ACM_DEC_ERR("[%s]APLC_Apply() failed errCode(0x%x)!", __func__, ACM_CODEC_ERR_LENGTH);
        return ACM_DEC_ERR_FAIL;
    }
    void *plc = obj->apvPlcHandle[0];
    u32 pos = 0;
    u32 sum = 0;
    for (u32 k = 0; k < ulCnt; k++) {
        u16 produced = 0;
        // One indicator covers the whole packet, so its frames are all good or all lost. Every
        // value other than ACM_PACKET_RECEIVED counts as lost, and the instance then gets no input
        // and makes the frame up itself.
        const bool lost = indicator != ACM_PACKET_RECEIVED;
        const u32 ret =
            lost ? APLC_Apply(plc, APLC_FRAME_LOST, nullptr, 0, out + static_cast<size_t>(k) * frameSamples, &produced)
                 : APLC_Apply(plc, APLC_FRAME_GOOD, decoded + pos, static_cast<u16>(counts[k] > 0xFFFFu ? 0u : counts[k]),
                              out + static_cast<size_t>(k) * frameSamples, &produced);
        if (ret != 0) {
            ACM_DEC_ERR("[%s]APLC_Apply() failed errCode(0x%x)!", __func__, ret);
            return ACM_DEC_ERR_FAIL;
        }
        // Input advances by what the codec really wrote, whereas output moves in fixed steps of
        // frameSamples. The total reported is what the instance says it produced.
        pos += counts[k];
        sum += produced;
    }
    *pulOutSamples += sum;
    return ACM_DEC_OK;
}

// Cuts the payload into frames of fixed size and picks the path: G.711 and G.729A go through
// AcmCommonDecProc, the other framed codecs decode straight into out. ACM_DEC_OK means that all
// the frames were decoded.
u32 AcmCommonDecode(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulInBytes, i16 *out, u32 *pulOutSamples, u32 ulOneFrameLen,
                    u32 indicator, u32 frameSamples)
{
    if (obj->pstCodecDecOp == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    // Guards the division below against a row whose frame size is 0.
    if (ulOneFrameLen == 0) {
        return ACM_DEC_ERR_FAIL;
    }
    // Rounds down, so leftover bytes are ignored: 25 bytes of G.729A in 10-byte frames are 2
    // frames, and the last 5 bytes are not decoded.
    const u32 ulCnt = ulInBytes / ulOneFrameLen;
    /* What the frames may write must fit the buffer they are written to. */
    const u64 need = static_cast<u64>(ulCnt) * frameSamples * obj->stDecInfo.enTrack;
    // A payload shorter than one frame is refused, and so is one of more than four frames. Two
    // G.722 frames in mono need 2 * 160 = 320 of the 1152 samples and pass; four in stereo need
    // 1280 and are refused. At this point pulOutSamples hasn't been written yet.
    if (ulInBytes == 0 || ulCnt < 1 || ulCnt > kMaxFramesPerPacket || need > RoomAt(obj, out)) {
        ACM_DEC_ERR("[%s]dec in data length error, ulCnt:%d, ulInBytes:%d, ulOneFrameLen:%d", __func__,
                    static_cast<int>(ulCnt), static_cast<int>(ulInBytes), static_cast<int>(ulOneFrameLen));
        return ACM_DEC_ERR_FAIL;
    }
    *pulOutSamples = 0;
    const u32 protocol = obj->stDecInfo.enProtocol;
    if (protocol == AUD_E_PROTOCOL_G711U || protocol == AUD_E_PROTOCOL_G711A || protocol == AUD_E_PROTOCOL_G729A) {
        const u32 ret = AcmCommonDecProc(obj, in, ulCnt, ulOneFrameLen, out, pulOutSamples, indicator, frameSamples);
        if (ret != ACM_DEC_OK) {
            return ret;
        }
    } else {
        i16 *pos = out;
        for (u32 k = 0; k < ulCnt; k++) {
            u32 n = 0;
            // Each frame is written directly behind the one before. The limit on n keeps pos
            // within the room checked above, which assumed at most frameSamples per channel. If a
            // later frame fails, pulOutSamples still holds the count of the earlier ones.
            if (DecodeOnce(obj, in + static_cast<size_t>(k) * ulOneFrameLen, ulOneFrameLen, pos, indicator, &n) !=
                    ACM_CODEC_OK ||
                n > frameSamples * obj->stDecInfo.enTrack) {
                ACM_DEC_ERR("[%s]pCreateDec failed", __func__);
                return ACM_DEC_ERR_FAIL;
            }
            *pulOutSamples += n;
            pos += n;
        }
    }
    // Set only after every frame succeeded: a framed packet is always finished in one call, unlike
    // AAC-LD, where the codec decides.
    obj->bFrameDone = 1;
    return ACM_DEC_OK;
}

template <int R>
u32 AcmFramedDecode(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulInBytes, i16 *out, u32 *pulOutSamples, const void *ext)
{
    // ext must be tested here because Indicator reads through it. A lost packet also needs a
    // non-null in and at least one frame of bytes, since the same cutting applies to it.
    if (obj == nullptr || in == nullptr || out == nullptr || pulOutSamples == nullptr || ext == nullptr) {
        return ACM_DEC_ERR_FAIL;
    }
    return AcmCommonDecode(obj, in, ulInBytes, out, pulOutSamples, kRows[R].frameBytes, Indicator(ext),
                           kRows[R].frameSamples) == ACM_DEC_OK
               ? ACM_DEC_OK
               : ACM_DEC_ERR_FAIL;
}

u32 AcmG7221cDecode(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulInBytes, i16 *out, u32 *pulOutSamples, const void *ext)
{
    // A null payload is accepted only together with a length of 0, which then counts as an empty
    // packet.
    if (obj == nullptr || out == nullptr || pulOutSamples == nullptr || ext == nullptr ||
        obj->pstCodecDecOp == nullptr || (in == nullptr && ulInBytes != 0)) {
        return ACM_DEC_ERR_FAIL;
    }
    *pulOutSamples = 0;
    // Mode 0 means that the two bytes of each 16-bit word arrive swapped, so an odd length can't
    // be a valid payload in that mode.
    const bool inverted = obj->stDecInfo.enG7221CCodeMode == 0;
    if (inverted && (ulInBytes % 2) != 0) {
        ACM_DEC_ERR("[%s]G7221c ulInBytesG7221c is odd number, ulInBytes:%d", __func__, static_cast<int>(ulInBytes));
        return ACM_DEC_ERR_FAIL;
    }
    // A 20 ms frame holds bitrate / 50 bits, which is bitrate / 400 bytes: 24 kbit/s gives 60
    // bytes, 32 gives 80 and 48 gives 120.
    const u32 frameBytes = obj->stDecInfo.enBitrate * 1000u / 400u;
    // An empty packet succeeds with 0 samples and never reaches the library. The test for a zero
    // frame size also protects the division that follows.
    if (ulInBytes == 0 || frameBytes == 0) {
        obj->bFrameDone = 1;
        return ACM_DEC_OK;
    }
    // Leftover bytes are ignored, and a payload shorter than a frame gives 0 frames and succeeds
    // with no samples.
    const u32 frames = ulInBytes / frameBytes;
    // If the parameters haven't recorded a frame length, the larger of the two, 640, is assumed,
    // so the room is judged too strictly and not too loosely. At 640 the 3200-sample buffer takes
    // five mono frames.
    const u32 frameSamples = obj->stCodecInfo.ulDecFrameLen != 0 ? obj->stCodecInfo.ulDecFrameLen : 640u;
    if (static_cast<u64>(frames) * frameSamples * obj->stDecInfo.enTrack > RoomAt(obj, out)) {
        ACM_DEC_ERR("[%s]G7221c pFucDecode error:0x%x, ulInBytes:%d", __func__, ACM_CODEC_ERR_LENGTH,
                    static_cast<int>(ulInBytes));
        return ACM_DEC_ERR_FAIL;
    }
    const u32 indicator = Indicator(ext);
    // Large enough for the highest bitrate that AcmSetParamG7221cDecoder accepts: 48000 / 400 =
    // 120 bytes.
    u8 frame[120];
    for (u32 k = 0; k < frames; k++) {
        /* The payload stays as received: the byte pairs are swapped in a
         * copy of the frame. */
        const u8 *src = in + static_cast<size_t>(k) * frameBytes;
        memcpy(frame, src, frameBytes);
        if (inverted) {
            // Swaps neighbours, so bytes 12 34 56 78 become 34 12 78 56. All three frame sizes are
            // even, hence no byte is left without a partner.
            for (u32 i = 0; i + 1 < frameBytes; i += 2) {
                const u8 t = frame[i];
                frame[i] = frame[i + 1];
                frame[i + 1] = t;
            }
        }
        u32 n = 0;
        const u32 ret = DecodeOnce(obj, frame, frameBytes, out + *pulOutSamples, indicator, &n);
        // The same limit the room check assumed for each frame; going on after a larger count
        // would put the next frame beyond the checked space.
        if (ret != ACM_CODEC_OK || n > frameSamples * obj->stDecInfo.enTrack) {
            ACM_DEC_ERR("[%s]G7221c pFucDecode error:0x%x, ulInBytes:%d", __func__, ret, static_cast<int>(ulInBytes));
            return ACM_DEC_ERR_FAIL;
        }
        *pulOutSamples += n;
    }
    obj->bFrameDone = 1;
    return ACM_DEC_OK;
}

// Must pass before AcmAacldPlcDecode runs, which indexes the handles by channel and uses them
// without another check.
u32 AcmAacldPlcHandleCheck(const ACM_S_DEC_OBJ *obj)
{
    const u32 channels = obj->stDecInfo.enTrack;
    if (channels < 1 || channels > ACM_DEC_PLC_CHANNELS) {
        ACM_DEC_ERR("[%s]ulDecChn[%u] is invalid !", __func__, channels);
        return ACM_DEC_ERR_FAIL;
    }
    for (u32 c = 0; c < channels; c++) {
        if (obj->apvPlcHandle[c] == nullptr) {
            ACM_DEC_ERR("[%s]AAC_LD APLC_Apply aplc_handle[%u] is NULL!", __func__, c);
            return ACM_DEC_ERR_FAIL;
        }
    }
    return ACM_DEC_OK;
}

// A received packet is decoded into the second temporary buffer and then passed through each
// channel's instance into out. A lost packet skips the decoder altogether, and the instances make
// up all its subframes. The output is one block of frameLen samples per channel, not interleaved.
u32 AcmAacldPlcDecode(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulInBytes, i16 *out, u32 *pulOutSamples, u32 indicator,
                      u32 codecFrame)
{
    const u32 channels = obj->stDecInfo.enTrack;
    const u32 frameLen = obj->ulFrameLen;
    const u32 room = RoomAt(obj, out);
    u32 sum = 0;
    if (indicator == ACM_PACKET_RECEIVED) {
        i16 *work = static_cast<i16 *>(obj->pvTmpBufAddr1);
        // The work buffer exists only after AcmCreateAacldPlc has run. Its limit is in bytes, so
        // stereo with 512-sample frames needs 512 * 2 * 2 = 2048 of the 49280, while the limit on
        // out is in samples.
        if (work == nullptr ||
            static_cast<u64>(codecFrame) * channels * sizeof(i16) >
                static_cast<u64>(obj->lPlcTmpBufSize1 > 0 ? obj->lPlcTmpBufSize1 : 0) ||
            static_cast<u64>(frameLen) * channels > room) {
            return ACM_DEC_ERR_FAIL;
        }
        ACM_S_DEC_PROC record;
        memset(&record, 0, sizeof(record));
        record.pwOutData = work;
        record.ulOutSamples = codecFrame;
        record.pucInData = in;
        record.ulInBytes = ulInBytes;
        // Gives each channel its own stretch of the work buffer, since an instance takes the
        // samples of a single channel. With 512-sample frames channel 1 starts at sample 512.
        for (u32 c = 0; c < channels; c++) {
            record.apwChnOutData[c] = work + static_cast<size_t>(c) * codecFrame;
        }
        const u32 ret = obj->pstCodecDecOp->pFucDecode(obj->pvDecoder, &record, ACM_PACKET_RECEIVED);
        if (ret != ACM_CODEC_OK) {
            ACM_DEC_ERR("[%s]pFucDecode error:0x%x, ulInBytes:%d\n", __func__, ret, static_cast<int>(ulInBytes));
            return ACM_DEC_ERR_FAIL;
        }
        // The codec says whether the packet is used up. A value of 0 tells the caller that the
        // same packet still holds frames for further calls.
        obj->bFrameDone = (record.bPacketDone != 0) ? 1u : 0u;
        for (u32 c = 0; c < channels; c++) {
            u16 produced = 0;
            const u32 r = APLC_Apply(obj->apvPlcHandle[c], APLC_FRAME_GOOD, record.apwChnOutData[c], static_cast<u16>(codecFrame > 0xFFFFu ? 0u : codecFrame),
                                     out + static_cast<size_t>(c) * frameLen, &produced);
            if (r != 0) {
                *pulOutSamples = 0;
                ACM_DEC_ERR("[%s]APLC_Apply failed. Index[%u], ErrCode[0x%x]!", __func__, c, r);
                return ACM_DEC_ERR_FAIL;
            }
            sum += produced;
        }
    } else {
        // A lost packet would have carried this many frames for each channel, so all are replaced
        // in this one call, and bFrameDone is set without asking the codec.
        const u32 passes = obj->stDecInfo.ulSubFrameNum;
        // The 6272-sample buffer takes six stereo passes of 512 samples, 6144 in all; a seventh
        // would need 7168 and the packet is refused.
        if (static_cast<u64>(passes) * channels * frameLen > room) {
            return ACM_DEC_ERR_FAIL;
        }
        for (u32 t = 0; t < passes; t++) {
            for (u32 c = 0; c < channels; c++) {
                u16 produced = 0;
                // Blocks are ordered by pass and then by channel: with two channels and 512
                // samples, pass 1 of channel 1 starts at (1 * 2 + 1) * 512 = 1536.
                const u32 r = APLC_Apply(obj->apvPlcHandle[c], APLC_FRAME_LOST, nullptr, 0,
                                         out + (static_cast<size_t>(t) * channels + c) * frameLen, &produced);
                if (r != 0) {
                    *pulOutSamples = 0;
                    ACM_DEC_ERR("[%s]APLC_Apply failed. PlcTimes[%u], Chn[%u] ErrCode(0x%x)!", __func__, t, c, r);
                    return ACM_DEC_ERR_FAIL;
                }
                sum += produced;
            }
        }
        obj->bFrameDone = 1;
    }
    *pulOutSamples = sum;
    return ACM_DEC_OK;
}

u32 AcmAacldDecode(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulInBytes, i16 *out, u32 *pulOutSamples, const void *ext)
{
    if (obj == nullptr || pulOutSamples == nullptr || ext == nullptr || obj->pstCodecDecOp == nullptr) {
        return ACM_DEC_ERR_FAIL;
    }
    if (in == nullptr) {
        ACM_DEC_ERR("[%s]aacld input data point NULL", __func__);
        return ACM_DEC_ERR_FAIL;
    }
    if (out == nullptr) {
        ACM_DEC_ERR("[%s]aacld ouput data point NULL", __func__);
        return ACM_DEC_ERR_FAIL;
    }
    *pulOutSamples = 0;
    // Must follow the same rule as AcmSetParamAacldDecoder, which tells the library the frame
    // length that all the room checks here rely on.
    const u32 codecFrame = (obj->stDecInfo.enWinType == 1) ? 480u : 512u;
    const u32 indicator = Indicator(ext);
    // With concealment off, the library writes straight to out and gets the indicator, so handling
    // a loss is left to it. With concealment on, a lost packet never reaches the library.
    if (obj->stDecInfo.bEnablePlc == 0) {
        if (static_cast<u64>(codecFrame) * obj->stDecInfo.enTrack > RoomAt(obj, out)) {
            return ACM_DEC_ERR_FAIL;
        }
        ACM_S_DEC_PROC record;
        memset(&record, 0, sizeof(record));
        record.pwOutData = out;
        // Handed in as the frame length of one channel, and read back after the call as the number
        // of samples written. That double use is why DecodeOnce, which passes 0, isn't used here.
        record.ulOutSamples = codecFrame;
        record.pucInData = in;
        record.ulInBytes = ulInBytes;
        const u32 ret = obj->pstCodecDecOp->pFucDecode(obj->pvDecoder, &record, indicator);
        if (ret != ACM_CODEC_OK || record.ulOutSamples > codecFrame * obj->stDecInfo.enTrack) {
            ACM_DEC_ERR("[%s]pFucDecode error:0x%x, ulInBytes:%d\n", __func__, ret, static_cast<int>(ulInBytes));
            return ACM_DEC_ERR_FAIL;
        }
        *pulOutSamples = record.ulOutSamples;
        obj->bFrameDone = (record.bPacketDone != 0) ? 1u : 0u;
        return ACM_DEC_OK;
    }
    if (AcmAacldPlcHandleCheck(obj) != ACM_DEC_OK) {
        return ACM_DEC_ERR_FAIL;
    }
    return AcmAacldPlcDecode(obj, in, ulInBytes, out, pulOutSamples, indicator, codecFrame);
}

u32 AcmOpusDecode(ACM_S_DEC_OBJ *obj, const u8 *in, u32 ulInBytes, i16 *out, u32 *pulOutSamples, const void *ext)
{
    if (obj == nullptr || out == nullptr || pulOutSamples == nullptr || ext == nullptr ||
        obj->pstCodecDecOp == nullptr) {
        return ACM_DEC_ERR_FAIL;
    }
    u32 n = 0;
    // The payload goes to the library whole, in a single call, because this row has no fixed frame
    // size to cut by. A null in is passed on together with the indicator.
    const u32 ret = DecodeOnce(obj, in, ulInBytes, out, Indicator(ext), &n);
    if (ret != ACM_CODEC_OK) {
        ACM_DEC_ERR("[%s]OPUS pFucDecode error:0x%x, ulInBytes:%d, pvDecoder:0x?, pucInData:0x?\n", __func__, ret,
                    static_cast<int>(ulInBytes));
        *pulOutSamples = 0;
        return ACM_DEC_ERR_FAIL;
    }
    *pulOutSamples = n;
    obj->bFrameDone = 1;
    return ACM_DEC_OK;
}

/* ---- concealment ---- */

void FreePlcMemory(const ACM_S_DEC_OBJ *obj, void *mem)
{
    // Only memory that came from the channel's allocator is given back. Blocks supplied by the
    // caller stay the caller's, and null is ignored, as for the IMDCT block that only AAC-LD has.
    if (obj->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER && obj->pfFree != nullptr && mem != nullptr) {
        obj->pfFree(mem, __FILE__, __LINE__);
    }
}

/* Deletes the instances of channels [0, count) and frees their memory. */
void DropPlcInstances(ACM_S_DEC_OBJ *obj, ACM_S_DEC_MEM_INFO *memInfo, u32 count)
{
    // Used to undo a creation that failed midway. The instance goes first because it lives in the
    // block freed after it, and both records are cleared so that neither keeps an address already
    // freed.
    for (u32 c = 0; c < count && c < ACM_DEC_PLC_CHANNELS; c++) {
        if (obj->apvPlcHandle[c] != nullptr) {
            (void)APLC_Delete(obj->apvPlcHandle[c]);
            obj->apvPlcHandle[c] = nullptr;
        }
        FreePlcMemory(obj, obj->stMemInfo.pvPlcBaseMemAddr[c]);
        FreePlcMemory(obj, obj->stMemInfo.pIMDCTMemBase[c]);
        obj->stMemInfo.pvPlcBaseMemAddr[c] = nullptr;
        obj->stMemInfo.pIMDCTMemBase[c] = nullptr;
        if (memInfo != nullptr) {
            memInfo->pvPlcBaseMemAddr[c] = nullptr;
            memInfo->pIMDCTMemBase[c] = nullptr;
        }
    }
}

/* One block of concealment memory for channel c: the caller's or the
 * allocator's. */
u32 PlcBlock(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *para, u32 c, u32 size, bool imdct, void **out)
{
    // The allocator's block is exactly the size asked for. A caller's block must be at least that
    // size, and its size and address are read from the parameters, not from the object.
    if (para->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER) {
        *out = (para->pfMalloc != nullptr) ? para->pfMalloc(size, __FILE__, __LINE__) : nullptr;
        if (*out == nullptr) {
            if (imdct) {
                ACM_DEC_ERR("[%s]APLC: Alloc stPlcParam.pIMDCTMemBase failed.", __func__);
            } else {
                ACM_DEC_ERR("[%s]AUTO malloc mem failed! AllocMemSize[%u] .", __func__, size);
            }
            return ACM_DEC_ERR_MALLOC;
        }
        return ACM_DEC_OK;
    }
    const i32 given = imdct ? para->stMemInfo.lPlcMdctMemSize : para->stMemInfo.lPlcBaseMemSize;
    // The sign is tested before the cast, because a negative size would turn into a huge unsigned
    // one and pass.
    if (given < 0 || static_cast<u32>(given) < size) {
        ACM_DEC_ERR("[%s]USER lPlcBaseMemSize[%d] is invalid .", __func__, static_cast<int>(given));
        return ACM_DEC_ERR_MEM_SIZE;
    }
    *out = imdct ? para->stMemInfo.pIMDCTMemBase[c] : para->stMemInfo.pvPlcBaseMemAddr[c];
    if (*out == nullptr) {
        return ACM_DEC_ERR_MEM_ADDR;
    }
    (void)obj;
    return ACM_DEC_OK;
}

/* One instance per channel of the given type and memory sizes. */
u32 AcmPlcCreateInstances(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *para, ACM_S_DEC_MEM_INFO *memInfo, u32 type,
                          u32 rateHz, u32 frameLen, u32 baseSize, u32 imdctSize)
{
    // Creates the instances one channel at a time. If any step fails, those already made are taken
    // down again, so the caller gets either all of them or none. With 0 channels nothing is
    // created and the result is ACM_DEC_OK.
    const u32 channels = para->stDecInfo.enTrack;
    if (channels > ACM_DEC_PLC_CHANNELS) {
        return ACM_DEC_ERR_PLC_CHANNELS;
    }
    /* Deletion frees by the object's mode and functions. */
    obj->enAllocMemMode = para->enAllocMemMode;
    obj->pfMalloc = para->pfMalloc;
    obj->pfFree = para->pfFree;
    for (u32 c = 0; c < channels; c++) {
        void *base = nullptr;
        u32 ret = PlcBlock(obj, para, c, baseSize, false, &base);
        if (ret != ACM_DEC_OK) {
            // The count is c here because channel c owns nothing yet. Once its base block is
            // recorded in the object, the failure paths below pass c + 1 so that it is released
            // too.
            DropPlcInstances(obj, memInfo, c);
            return ret;
        }
        // Recorded before the instance exists: if APLC_Create fails, DropPlcInstances finds the
        // block through this field.
        obj->stMemInfo.pvPlcBaseMemAddr[c] = base;
        void *imdct = nullptr;
        if (type == APLC_MODE_AACLD) {
            ret = PlcBlock(obj, para, c, imdctSize, true, &imdct);
            if (ret != ACM_DEC_OK) {
                DropPlcInstances(obj, memInfo, c + 1);
                return ret;
            }
            obj->stMemInfo.pIMDCTMemBase[c] = imdct;
        }
        APLC_PARAMS params;
        memset(&params, 0, sizeof(params));
        params.udwSize = APLC_PARAMS_BYTES;
        params.udwWorkingRate = rateHz;
        params.uwFrameLen = static_cast<u16>(frameLen);
        params.uwSubFrames = 1;
        params.emCodecPT = type;
        // The engine is told in both modes that its memory is supplied. Whether the block came
        // from the allocator or from the caller matters only to PlcBlock and FreePlcMemory.
        params.emAllocMemMode = APLC_MEM_BY_CALLER;
        params.pWorkingMemBase = base;
        params.uwAllocalMemSizeByManual = baseSize;
        params.pIMDCTMemBase = imdct;
        params.sdwIMDCTMemBaseLen = static_cast<i32>(imdctSize);
        u32 err = 0;
        void *instance = APLC_Create(&params, &err);
        if (instance == nullptr) {
            DropPlcInstances(obj, memInfo, c + 1);
            ACM_DEC_ERR("[%s]APLC_Create failed. Protocol[%d], Plc-Index[%u] enErrCode[0x%08x]", __func__,
                        static_cast<int>(para->stDecInfo.enProtocol), c, err);
            return ACM_DEC_ERR_PLC_CHANNELS;
        }
        obj->apvPlcHandle[c] = instance;
        // The caller's record gets the addresses only once the channel's instance exists.
        memInfo->pvPlcBaseMemAddr[c] = base;
        memInfo->pIMDCTMemBase[c] = imdct;
    }
    return ACM_DEC_OK;
}

u32 AcmCreateAacldPlc(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *para, ACM_S_DEC_MEM_INFO *memInfo)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(para, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(memInfo, ACM_DEC_ERR_NULL);
    const u32 rateHz = (para->stDecInfo.enSampleRate == ACM_RATE_IDX_32K) ? 32000u : 48000u;
    u16 base = 0;
    u32 imdct = 0;
    // A length that doesn't fit in 16 bits is passed as 0. A plain cast would wrap it to a
    // believable value: 65616 would become 80. Errors of this query are returned with the engine's
    // own code.
    const u32 ret = APLC_GetWorkingMemSize(APLC_MODE_AACLD, static_cast<u16>(para->ulFrameLen > 0xFFFFu ? 0u : para->ulFrameLen), 1, rateHz, &base, &imdct);
    if (ret != 0) {
        ACM_DEC_ERR("[%s]APLC_GetWorkingMemSize failed. ErrCode(0x%x)", __func__, ret);
        return ret;
    }
    obj->stMemInfo.lPlcBaseMemSize = base;
    obj->stMemInfo.lPlcMdctMemSize = static_cast<i32>(imdct);
    memInfo->lPlcBaseMemSize = base;
    memInfo->lPlcMdctMemSize = static_cast<i32>(imdct);
    const u32 created =
        AcmPlcCreateInstances(obj, para, memInfo, APLC_MODE_AACLD, rateHz, para->ulFrameLen, base, imdct);
    if (created != ACM_DEC_OK) {
        return created;
    }
    // Set last, after all the instances exist. AcmAacldPlcDecode refuses received packets while
    // this pointer is null.
    obj->pvTmpBufAddr1 = reinterpret_cast<u8 *>(obj) + kAacldTmp1Offset;
    obj->lPlcTmpBufSize1 = static_cast<i32>(kAacldTmp1Bytes);
    ACM_DEC_INFO("[%s]Create AAC_LD APLC Success!\r\n", __func__);
    return ACM_DEC_OK;
}

// This row has no instance of its own. AcmG7221cDecode passes the loss indicator to the library
// instead, and the trace is the only effect here.
u32 AcmCreateG7221cPlc(ACM_S_DEC_OBJ *, const ACM_S_DEC_PARA *, ACM_S_DEC_MEM_INFO *)
{
    ACM_DEC_INFO("[%s]Create G7221 APLC Success!\r\n", "AcmCreateG7221cPlc");
    return ACM_DEC_OK;
}

u32 AcmNoPlcCreate(ACM_S_DEC_OBJ *, const ACM_S_DEC_PARA *, ACM_S_DEC_MEM_INFO *)
{
    return ACM_DEC_OK;
}

u32 AcmNoPlcDelete(ACM_S_DEC_OBJ *)
{
    return ACM_DEC_OK;
}

/* AcmDelCommonPlc and AcmDelAacldPlc: each channel's instance, then its
 * memory (the instance lives in it). */
u32 AcmDelPlcInstances(ACM_S_DEC_OBJ *obj, bool aacld)
{
    DEC_CHECK_PTR(obj, ACM_DEC_ERR_NULL);
    u32 result = ACM_DEC_OK;
    // Goes through every possible channel instead of the configured number, and skips the empty
    // ones. One failure doesn't stop the loop, so the remaining channels are still released.
    for (u32 c = 0; c < ACM_DEC_PLC_CHANNELS; c++) {
        void *instance = obj->apvPlcHandle[c];
        if (instance == nullptr) {
            continue;
        }
        const u32 ret = APLC_Delete(instance);
        obj->apvPlcHandle[c] = nullptr;
        if (ret != 0) {
            ACM_DEC_ERR("[%s]APLC_Delete failed. plc-index[%u], ErrCode[0x%x] .", __func__, c, ret);
            // The first error is the one returned: if deleting channel 0 fails and channel 1 then
            // has no base address, the result is still ACM_DEC_ERR_PLC_DELETE.
            result = (result == ACM_DEC_OK) ? ACM_DEC_ERR_PLC_DELETE : result;
        } else {
            ACM_DEC_INFO("[%s]APLC_Delete suc. plc-index[%u]", __func__, c);
        }
        // The blocks are released even if the engine reported a failed deletion. In the other mode
        // the addresses are just forgotten below. A missing IMDCT block is an error only for
        // AAC-LD, as the common instances never have one.
        if (obj->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER) {
            if (obj->stMemInfo.pvPlcBaseMemAddr[c] == nullptr) {
                ACM_DEC_ERR("[%s]pvPlcBaseMemAddr is overridden to NULL! plc-index[%u]. ", __func__, c);
                result = (result == ACM_DEC_OK) ? ACM_DEC_ERR_PLC_BASE : result;
            }
            if (aacld && obj->stMemInfo.pIMDCTMemBase[c] == nullptr) {
                ACM_DEC_ERR("[%s]pvPlcMdctMemAddr is overridden to NULL! plc-index[%u]. ", __func__, c);
                result = (result == ACM_DEC_OK) ? ACM_DEC_ERR_PLC_MDCT : result;
            }
            FreePlcMemory(obj, obj->stMemInfo.pvPlcBaseMemAddr[c]);
            FreePlcMemory(obj, obj->stMemInfo.pIMDCTMemBase[c]);
        }
        obj->stMemInfo.pvPlcBaseMemAddr[c] = nullptr;
        obj->stMemInfo.pIMDCTMemBase[c] = nullptr;
    }
    return result;
}

u32 AcmDelAacldPlc(ACM_S_DEC_OBJ *obj)
{
    return AcmDelPlcInstances(obj, true);
}

}  // namespace

u32 AcmCreateCommonPlc(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo)
{
    DEC_CHECK_PTR(pstDecObj, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstDecPara, ACM_DEC_ERR_NULL);
    DEC_CHECK_PTR(pstMemInfo, ACM_DEC_ERR_NULL);
    const float packMs = pstDecPara->stDecInfo.fPackTimeLen;
    // The pack time is the divisor for the 10 ms frame below, so a value of about zero is refused
    // before anything is created.
    if (fabsf(packMs) <= kPackTimeEpsilon) {
        ACM_DEC_ERR("[%s]Failed to create common plc. fPackTimeLen:%f", __func__, static_cast<double>(packMs));
        return ACM_DEC_ERR_PACK_TIME;
    }
    // The instance works on 10 ms whatever the packet length: 320 samples in 20 ms give 160.
    // AcmCommonDecProc repeats this calculation to find out how far an instance may write, so the
    // two formulas must stay alike.
    const u32 frame10 = static_cast<u32>(static_cast<float>(pstDecPara->ulFrameLen) * 10.0f / packMs);
    ACM_DEC_INFO("[%s]AcmCreateCommonPlc 10FrameLen:%d, TotalFrameLen:%d, PackTimeLen:%f", __func__,
                 static_cast<int>(frame10), static_cast<int>(pstDecPara->ulFrameLen), static_cast<double>(packMs));
    const u32 rateHz = AudioGetSampleRateByIdx(pstDecPara->stDecInfo.enSampleRate);
    u16 base = 0;
    u32 imdct = 0;
    const u32 ret = APLC_GetWorkingMemSize(APLC_MODE_PCM, static_cast<u16>(frame10 > 0xFFFFu ? 0u : frame10), 1, rateHz, &base, &imdct);
    if (ret != 0) {
        ACM_DEC_ERR("[%s]APLC_GetWorkingMemSize failed, ErrCode[0x%x]. ", __func__, ret);
        return ret;
    }
    pstDecObj->stMemInfo.lPlcBaseMemSize = base;
    pstMemInfo->lPlcBaseMemSize = base;
    // The PCM type takes no IMDCT block, hence the size 0; PlcBlock is then asked only for the
    // base memory of each channel.
    return AcmPlcCreateInstances(pstDecObj, pstDecPara, pstMemInfo, APLC_MODE_PCM, rateHz, frame10, base, 0);
}

u32 AcmDelCommonPlc(ACM_S_DEC_OBJ *pstDecObj)
{
    return AcmDelPlcInstances(pstDecObj, false);
}

// Slots in order: create, delete, decode, object size, parameters, concealment create and delete,
// and a last one that is null in every row. The position must match kRows and the template
// arguments, as a row with a wrong number would fetch another codec's library and sizes. G.722 and
// G.722.1C have no instances to delete, so they share AcmNoPlcDelete.
const ACM_S_DEC_COMB m_astDecComb[ACM_CODEC_ROWS] = {
    {AcmCreateCodecDecoder<0>, AcmDelCodecDecoder<0>, AcmFramedDecode<0>, AcmDecCodecGetChanLen<0>,
     AcmSetParamFixedDecoder<0>, AcmCreateCommonPlc, AcmDelCommonPlc, nullptr},
    {AcmCreateCodecDecoder<1>, AcmDelCodecDecoder<1>, AcmFramedDecode<1>, AcmDecCodecGetChanLen<1>,
     AcmSetParamFixedDecoder<1>, AcmCreateCommonPlc, AcmDelCommonPlc, nullptr},
    {AcmCreateCodecDecoder<2>, AcmDelCodecDecoder<2>, AcmFramedDecode<2>, AcmDecCodecGetChanLen<2>,
     AcmSetParamFixedDecoder<2>, AcmNoPlcCreate, AcmNoPlcDelete, nullptr},
    {AcmCreateCodecDecoder<3>, AcmDelCodecDecoder<3>, AcmAacldDecode, AcmDecCodecGetChanLen<3>, AcmSetParamAacldDecoder,
     AcmCreateAacldPlc, AcmDelAacldPlc, nullptr},
    {AcmCreateCodecDecoder<4>, AcmDelCodecDecoder<4>, AcmG7221cDecode, AcmDecCodecGetChanLen<4>,
     AcmSetParamG7221cDecoder, AcmCreateG7221cPlc, AcmNoPlcDelete, nullptr},
    {AcmCreateCodecDecoder<5>, AcmDelCodecDecoder<5>, AcmFramedDecode<5>, AcmDecCodecGetChanLen<5>,
     AcmSetParamFixedDecoder<5>, AcmCreateCommonPlc, AcmDelCommonPlc, nullptr},
    {AcmCreateCodecDecoder<6>, AcmDelCodecDecoder<6>, AcmOpusDecode, AcmDecCodecGetChanLen<6>, AcmSetParamOpusDecoder,
     AcmCreateCommonPlc, AcmDelCommonPlc, nullptr},
    {AcmCreatePcmDecoder, AcmDelPcmDecoder, AcmPcmDecoderDecode, AcmPcmDecoderGetChanLen, AcmPcmDecoderSetParam,
     AcmCreatePcmPlc, AcmDelPcmPlc, nullptr},
    {AcmCreateCodecDecoder<8>, AcmDelCodecDecoder<8>, AcmFramedDecode<8>, AcmDecCodecGetChanLen<8>,
     AcmSetParamFixedDecoder<8>, AcmCreateCommonPlc, AcmDelCommonPlc, nullptr},
};
