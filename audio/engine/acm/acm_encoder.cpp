/*
 * The codec manager's encoder: parameter checks, channel memory, creation
 * through the protocol's combination row, processing, the status interface
 * and the module's trace. The rows themselves (one per codec family) are in
 * acm_encoder_codec.cpp.
 */
#include "acm_encoder.h"

#include <stdarg.h>
#include <string.h>

#include "acm_encoder_internal.h"
#include "acm_trace.h"
#include "aud_common.h"
#include "secbnd.h"

// Turns a protocol id into an index into m_astEncComb and runs an encoder's whole life through the
// functions of that row. AcmEnc_Create checks the settings, AcmEnc_ChannelAllocMem obtains and
// clears the memory, and AcmEnc_EncoderCreate starts the codec and fills in the object. That
// object then goes to AcmEnc_Process and AcmEnc_Control, and last to AcmEnc_Delete. It keeps its
// own settings, frame length and free callback, so those later calls need no parameter record. The
// trace switches, the trace output and m_fTestPacketTimeLen are global to all encoders; the last
// is read while an encoder is being created.
float m_fTestPacketTimeLen = 0.0f;

namespace {

const char m_pcAcmEncVersion[] = "[ACM_ENC]     ACM V100R001C001B001";

/* Trace switches of levels ERR, WARN, INFO, and the output. One task sets
 * them before the encode tasks run. */
u32 m_abAcmEncTraceOn[ACM_TRACE_LEVELS] = {1, 1, 1};
// Null until AcmEnc_RegDebugFunc stores an output; AcmEnc_SetDebugCmd refuses to work before that.
AcmEncDebugFn g_pfAcmEncTrace = nullptr;

/* AcmEnc_GetEncNum's counters: never changed here. */
const u32 m_aulAcmEncEncoderNum[ACM_ENC_NUM_COUNTERS] = {0};

/* m_alEncProtocol2Index. */
const i32 m_alEncProtocol2Index[AUD_E_PROTOCOL_BUTT] = {
    ACM_ENC_IDX_G711U,  /* 0 G711U */
    ACM_ENC_IDX_G711A,  /* 1 G711A */
    ACM_ENC_IDX_G722,   /* 2 G722_48K */
    ACM_ENC_IDX_G722,   /* 3 G722_56K */
    ACM_ENC_IDX_G722,   /* 4 G722_64K */
    ACM_ENC_IDX_NONE,   /* 5 G7231 */
    ACM_ENC_IDX_NONE,   /* 6 G728 */
    ACM_ENC_IDX_NONE,   /* 7 G729 */
    ACM_ENC_IDX_G729A,  /* 8 G729A */
    ACM_ENC_IDX_AACLD,  /* 9 AAC_LD */
    ACM_ENC_IDX_NONE,   /* 10 AAC_LC */
    ACM_ENC_IDX_NONE,   /* 11 QZA_LD */
    ACM_ENC_IDX_NONE,   /* 12 AMR */
    ACM_ENC_IDX_G7221C, /* 13 G7221_C */
    ACM_ENC_IDX_G7221C, /* 14 G7221_B24 */
    ACM_ENC_IDX_G7221C, /* 15 G7221_B32 */
    ACM_ENC_IDX_G719,   /* 16 G719 */
    ACM_ENC_IDX_OPUS,   /* 17 OPUS */
    ACM_ENC_IDX_PCM,    /* 18 PCM */
};

// AcmEnc_Create relies on this check, made through AcmEnc_ParaCheck, because creation, processing
// and deletion call the row's pointers without testing them again.
bool RowComplete(const ACM_S_ENC_COMB &row)
{
    return row.pfCreateEncoder != nullptr && row.pfDelEncoder != nullptr && row.pfEncode != nullptr &&
           row.pfGetChanLen != nullptr && row.pfSetParamEncoder != nullptr;
}

// Runs before any memory is taken, so a refusal leaves nothing to undo. The first failing test
// decides the error code.
u32 AcmEnc_ParaCheck(const ACM_S_ENC_INFO *info)
{
    if (info->enProtocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_ENC_ERR("enProtocol[%d] is invalid .", static_cast<int>(info->enProtocol));
        return ACM_ENC_ERR_PROTOCOL;
    }
    if (info->enSampleRate > ACM_RATE_IDX_MAX) {
        ACM_ENC_ERR("enSampleRate[%d] is invalid .", static_cast<int>(info->enSampleRate));
        return ACM_ENC_ERR_SAMPLE_RATE;
    }
    if (info->enTrack < ACM_CHANNELS_MIN || info->enTrack > ACM_CHANNELS_MAX) {
        ACM_ENC_ERR("enChnNum[%d] is invalid .", static_cast<int>(info->enTrack));
        return ACM_ENC_ERR_CHANNELS;
    }
    // Being in range is not enough: protocol 5 passes the first test, but the table maps it to
    // ACM_ENC_IDX_NONE, so it is refused here. This must also come before m_astEncComb is indexed,
    // since NONE is not a row.
    const i32 index = AcmEncProtocolIndex(info->enProtocol);
    if (index == ACM_ENC_IDX_NONE) {
        ACM_ENC_ERR("enIndex[%d] enProtocol[%d] is invalid .", static_cast<int>(index),
                    static_cast<int>(info->enProtocol));
        return ACM_ENC_ERR_PROTOCOL;
    }
    const bool bFlag = RowComplete(m_astEncComb[index]);
    if (!bFlag) {
        ACM_ENC_ERR("bFlag[%d]", static_cast<int>(bFlag));
        return ACM_ENC_ERR_FUNC;
    }
    return ACM_ENC_OK;
}

/* Frees an object the manager allocated (mode 0). */
void FreeOwnObject(const ACM_S_ENC_PARA *para, ACM_S_ENC_OBJ *obj)
{
    // Memory supplied by the caller stays with the caller. The callback comes from the parameters
    // because the object receives its own copy of pfFree only at the end of a successful creation.
    if (para->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER && para->pfFree != nullptr) {
        para->pfFree(obj, __FILE__, __LINE__);
    }
}

/* The frame length the channel works with. */
u32 EffectiveFrameLen(const ACM_S_ENC_PARA *para, ACM_S_ENC_INFO *info)
{
    // For AAC_LD the window type alone fixes the length: zero gives 512 samples, anything else
    // 480. Both ulFrameLen and the test packet time are ignored.
    if (info->enProtocol == AUD_E_PROTOCOL_AAC_LD) {
        return (info->enWinType != 0) ? 480u : 512u;
    }
    const float testMs = m_fTestPacketTimeLen;
    // The default of 0, like anything below 5 ms, leaves the caller's ulFrameLen in force.
    if (testMs >= 5.0f) {
        // Changes the record passed in, which in AcmEnc_EncoderCreate is the object's own copy, so
        // the caller's parameters keep their subframe count.
        info->ulSubFrameNum = 1;
        const float rate = static_cast<float>(AudioGetSampleRateByIdx(info->enSampleRate));
        // Milliseconds to samples, with the fraction cut off: 48000 Hz and 20 ms give 960, while
        // 44100 Hz and 7.5 ms give 330.75 and so 330.
        return static_cast<u32>(rate * testMs / 1000.0f);
    }
    return para->ulFrameLen;
}

}  // namespace

// Callers must test the result for ACM_ENC_IDX_NONE before using it as a subscript. It covers both
// ids past the end of the table and ids within it that have no encoder.
i32 AcmEncProtocolIndex(u32 enProtocol)
{
    if (enProtocol >= AUD_E_PROTOCOL_BUTT) {
        return ACM_ENC_IDX_NONE;
    }
    return m_alEncProtocol2Index[enProtocol];
}

void AcmEncTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The range test comes first because level is the subscript into the switches. A switched-off
    // message returns before its arguments are formatted.
    if (level >= ACM_TRACE_LEVELS || m_abAcmEncTraceOn[level] == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(g_pfAcmEncTrace, level, "AcmEnc", file, line, format, args);
    va_end(args);
}

// A null output is refused, so a registered output can be replaced but not removed through this
// call.
u32 AcmEnc_RegDebugFunc(AcmEncDebugFn pf)
{
    if (pf == nullptr) {
        return ACM_ENC_ERR_NO_TRACE;
    }
    g_pfAcmEncTrace = pf;
    return ACM_ENC_OK;
}

// Needs an output registered first, whatever the other arguments are. A switch takes only 0 or 1
// and affects its own level, so turning one off leaves the other levels as they were.
u32 AcmEnc_SetDebugCmd(u32 level, u32 on)
{
    if (g_pfAcmEncTrace == nullptr) {
        return ACM_ENC_ERR_NO_TRACE;
    }
    if (level >= ACM_TRACE_LEVELS) {
        return ACM_ENC_ERR_TRACE_LEVEL;
    }
    if (on > 1) {
        return ACM_ENC_ERR_TRACE_ON;
    }
    m_abAcmEncTraceOn[level] = on;
    return ACM_ENC_OK;
}

const char *AcmEnc_GetVersion(void)
{
    return m_pcAcmEncVersion;
}

// The index is tested before the pointer, so a bad index with a null pointer reports
// ACM_ENC_ERR_PROTOCOL. Each valid index yields 0, because the counters are constant zeros.
u32 AcmEnc_GetEncNum(u32 index, u32 *pulEncNum)
{
    if (index >= ACM_ENC_NUM_COUNTERS) {
        ACM_ENC_ERR("enIndex[%u]  is invalid .", index);
        return ACM_ENC_ERR_PROTOCOL;
    }
    if (pulEncNum == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    *pulEncNum = m_aulAcmEncEncoderNum[index];
    return ACM_ENC_OK;
}

u32 AcmEnc_GetChannelLen(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_MEM_INFO *pstMemInfo)
{
    if (pstEncPara == nullptr || pstMemInfo == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    // Clearing first means that a refused protocol leaves zeros in the record, and that fields a
    // row does not fill in read as zero.
    memset(pstMemInfo, 0, sizeof(*pstMemInfo));
    const i32 index = AcmEncProtocolIndex(pstEncPara->stEncInfo.enProtocol);
    // The row's pointer is tested here too, since this function can be called without
    // AcmEnc_ParaCheck having run.
    if (index == ACM_ENC_IDX_NONE || m_astEncComb[index].pfGetChanLen == nullptr) {
        return ACM_ENC_ERR_PROTOCOL;
    }
    return m_astEncComb[index].pfGetChanLen(pstEncPara, pstMemInfo);
}

// Obtains one block for the object and codec memory and sets up its head; no codec is started yet.
// On success the block is returned through ppstEncObj, and pstMemInfo holds what the row reported,
// which AcmEnc_EncoderCreate takes next.
u32 AcmEnc_ChannelAllocMem(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_OBJ **ppstEncObj, ACM_S_ENC_MEM_INFO *pstMemInfo,
                           u32 *penErrCode)
{
    if (pstEncPara == nullptr || ppstEncObj == nullptr || pstMemInfo == nullptr || penErrCode == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    *ppstEncObj = nullptr;
    u32 ret = AcmEnc_GetChannelLen(pstEncPara, pstMemInfo);
    if (ret != ACM_ENC_OK) {
        // The row's own code appears only in the trace; the caller receives ACM_ENC_ERR_CHAN_LEN
        // whatever the row returned.
        ACM_ENC_ERR("GetChannelLen. ErrCode[0x%x]", ret);
        *penErrCode = ACM_ENC_ERR_CHAN_LEN;
        return *penErrCode;
    }
    const i32 rowSize = pstMemInfo->lObjMemSize;
    void *mem = nullptr;
    if (pstEncPara->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER) {
        // Both callbacks are required before allocating, because a later failure or AcmEnc_Delete
        // must be able to give the block back.
        if ((pstEncPara->pfMalloc == nullptr) || (pstEncPara->pfFree == nullptr)) {
            ACM_ENC_ERR("(pstEncPara->pfMalloc == PQX_NULL_PTR) || (pstEncPara->pfFree == PQX_NULL_PTR)");
            *penErrCode = ACM_ENC_ERR_FUNC;
            return *penErrCode;
        }
        mem = pstEncPara->pfMalloc(static_cast<u32>(rowSize), __FILE__, __LINE__);
        if (mem == nullptr) {
            ACM_ENC_ERR("pfMalloc for EncObj failed. ");
            *penErrCode = ACM_ENC_ERR_MALLOC;
            return *penErrCode;
        }
    } else {
        // A caller's buffer may be larger than needed but not smaller. If the row asks for 4000
        // bytes, 5000 is accepted, yet only the first 4000 are cleared and recorded as the
        // object's size.
        if (pstEncPara->stMemInfo.lObjMemSize < rowSize) {
            ACM_ENC_ERR("Input lObjMemSize[%d] is invalid.", static_cast<int>(pstEncPara->stMemInfo.lObjMemSize));
            *penErrCode = ACM_ENC_ERR_MEM_SIZE;
            return *penErrCode;
        }
        mem = pstEncPara->stMemInfo.pObjMemAddr;
        if (mem == nullptr) {
            ACM_ENC_ERR("Input pObjMemAddr is null.");
            *penErrCode = ACM_ENC_ERR_NO_MEM_ADDR;
            return *penErrCode;
        }
    }
    // Leaves pvEncoder and the other fields zero until the row's create function sets them,
    // whatever the memory held before. AcmEnc_Process and AcmEnc_Delete test pvEncoder for null.
    errno_t rc = memset_s(mem, static_cast<size_t>(rowSize), 0, static_cast<size_t>(rowSize));
    if (rc != 0) {
        ACM_ENC_ERR("call memset_s failed ret(%d)", static_cast<int>(rc));
        FreeOwnObject(pstEncPara, static_cast<ACM_S_ENC_OBJ *>(mem));
        return ACM_ENC_ERR_FAIL;
    }
    ACM_S_ENC_OBJ *obj = static_cast<ACM_S_ENC_OBJ *>(mem);
    obj->pstCodecEncOp = static_cast<const AcmCodecOp *>(pstMemInfo->pvCodecOp);
    // The object sits at the very start of the block, so its address is also the one to pass to
    // pfFree.
    obj->pvHeadMemAddr = obj;
    obj->lHeadMemSize = static_cast<i32>(ACM_ENC_OBJ_BYTES);
    obj->stMemInfo.pvCodecOp = pstMemInfo->pvCodecOp;
    obj->stMemInfo.pObjMemAddr = obj;
    obj->stMemInfo.lObjMemSize = rowSize;
    obj->ulFrameCount = 0;
    *ppstEncObj = obj;
    return ACM_ENC_OK;
}

// Expects an object prepared by AcmEnc_ChannelAllocMem. When the manager allocated the block, a
// failure of a creation step also frees it, so the caller must not touch pstEncObj afterwards; a
// caller's own buffer is left in place.
u32 AcmEnc_EncoderCreate(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_OBJ *pstEncObj, const ACM_S_ENC_INFO *pstEncInfo,
                         const ACM_S_ENC_MEM_INFO *pstMemInfo, u32 *penErrCode)
{
    if (pstEncPara == nullptr || pstEncObj == nullptr || pstEncInfo == nullptr || pstMemInfo == nullptr ||
        penErrCode == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    const ACM_S_ENC_INFO *i = pstEncInfo;
    ACM_ENC_INFO("enAacldBitrateMode[%#x], enBitrate[%#x], enLatmBandMode[%#x], enPktMode[%#x], enProtocol[%#x],"
                 "enSampleRate[%#x], enTrack[%#x], enWinType[%#x], ulObjectType[%#x], ulSubFrameNum[%#x] ",
                 i->enAacldBitrateMode, i->enBitrate, i->enLatmBandMode, i->enPktMode, i->enProtocol, i->enSampleRate,
                 i->enTrack, i->enWinType, i->ulObjectType, i->ulSubFrameNum);
    ACM_ENC_INFO("lEncTmpBufSize1[%d], lObjMemSize[%d], lPersistMemSize[%d], lScratchMemSize[%d]",
                 static_cast<int>(pstEncObj->lEncTmpBufSize1), static_cast<int>(pstMemInfo->lObjMemSize),
                 static_cast<int>(pstMemInfo->lPersistMemSize), static_cast<int>(pstMemInfo->lScratchMemSize));
    ACM_ENC_INFO("enAllocMemMode[%#x],ulFrameLen[%u]", pstEncPara->enAllocMemMode, pstEncPara->ulFrameLen);

    const i32 index = AcmEncProtocolIndex(i->enProtocol);
    if (index == ACM_ENC_IDX_NONE) {
        *penErrCode = ACM_ENC_ERR_PROTOCOL;
        return *penErrCode;
    }
    const ACM_S_ENC_COMB &row = m_astEncComb[index];
    u32 ret = row.pfCreateEncoder(pstEncObj, pstEncPara);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("pfCreateEncoder[%d] failed. ErrCode[0x%x]. ", static_cast<int>(index), ret);
        // The row reported that creation failed, so only the block is given back; the failures
        // further down call pfDelEncoder first.
        FreeOwnObject(pstEncPara, pstEncObj);
        *penErrCode = ACM_ENC_ERR_CREATE;
        return *penErrCode;
    }
    // The settings are copied into the object because pfSetParamEncoder receives no parameter
    // record, and because Process, Control and Delete later read the protocol from this copy.
    if (memcpy_s(&pstEncObj->stEncInfo, sizeof(pstEncObj->stEncInfo), i, sizeof(*i)) != 0) {
        ACM_ENC_ERR("pfSetParamEncoder[%d] failed. ErrCode[0x%x]. ", static_cast<int>(index), ACM_ENC_ERR_FAIL);
        (void)row.pfDelEncoder(pstEncObj);
        FreeOwnObject(pstEncPara, pstEncObj);
        *penErrCode = ACM_ENC_ERR_SET_PARAM;
        return *penErrCode;
    }
    // Must follow the copy above, which would otherwise overwrite a changed ulSubFrameNum, and
    // precede pfSetParamEncoder, which gets the frame length only through the object.
    pstEncObj->ulFrameLen = EffectiveFrameLen(pstEncPara, &pstEncObj->stEncInfo);
    ACM_S_CODEC_INFO info;
    memset(&info, 0, sizeof(info));
    ret = row.pfSetParamEncoder(pstEncObj, &info);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("pfSetParamEncoder[%d] failed. ErrCode[0x%x]. ", static_cast<int>(index), ret);
        /* The instance goes with the object. */
        (void)row.pfDelEncoder(pstEncObj);
        FreeOwnObject(pstEncPara, pstEncObj);
        *penErrCode = ACM_ENC_ERR_SET_PARAM;
        return *penErrCode;
    }
    ACM_ENC_INFO("AcmEnc_Create Suc ! ^ ^");
    // Stored only once every step has succeeded. AcmEnc_Delete needs the allocation mode and
    // pfFree from here to release the block.
    pstEncObj->stCodecInfo = info;
    pstEncObj->enAllocMemMode = pstEncPara->enAllocMemMode;
    pstEncObj->pfMalloc = pstEncPara->pfMalloc;
    pstEncObj->pfFree = pstEncPara->pfFree;
    return ACM_ENC_OK;
}

// Returns an object to be released with AcmEnc_Delete, or null on failure. Success does not write
// penErrCode, so judge the outcome by the returned pointer.
ACM_S_ENC_OBJ *AcmEnc_Create(const ACM_S_ENC_PARA *pstEncPara, u32 *penErrCode)
{
    if (penErrCode == nullptr) {
        ACM_ENC_ERR("Check pointer Failed ! %s is NULL ~!", "penErrCode");
        return nullptr;
    }
    if (pstEncPara == nullptr) {
        *penErrCode = ACM_ENC_ERR_NULL;
        ACM_ENC_ERR("pstEncPara is NULL .");
        return nullptr;
    }
    u32 ret = AcmEnc_ParaCheck(&pstEncPara->stEncInfo);
    if (ret != ACM_ENC_OK) {
        *penErrCode = ret;
        ACM_ENC_ERR("AcmEnc_ParaCheck fail,return[%d] .", static_cast<int>(ret));
        return nullptr;
    }
    ACM_S_ENC_OBJ *obj = nullptr;
    ACM_S_ENC_MEM_INFO memInfo;
    // memInfo needs no initial value: AcmEnc_GetChannelLen clears it before the row fills it in.
    ret = AcmEnc_ChannelAllocMem(pstEncPara, &obj, &memInfo, penErrCode);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("AcmEnc_ChannelAllocMem fail,return[%d] .", static_cast<int>(ret));
        return nullptr;
    }
    // No release is needed on failure, as AcmEnc_EncoderCreate has already freed a block the
    // manager allocated; doing it again here would free it twice.
    ret = AcmEnc_EncoderCreate(pstEncPara, obj, &pstEncPara->stEncInfo, &memInfo, penErrCode);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("AcmEnc_EncoderCreate fail,return[%d] .", static_cast<int>(ret));
        return nullptr;
    }
    return obj;
}

// Encodes one call's worth of samples. Each bad argument has its own error code, and the row's
// result is passed back unchanged. The input length is only checked for zero here, not against
// ulFrameLen.
u32 AcmEnc_Process(ACM_S_ENC_OBJ *pstEncObj, const i16 *psInData, u32 ulInSamples, u8 *pucOutData, u32 *pulOutBytes,
                   void *reserved)
{
    if (pstEncObj == nullptr) {
        return ACM_ENC_ERR_OBJ_NULL;
    }
    if (psInData == nullptr) {
        return ACM_ENC_ERR_IN_NULL;
    }
    if (ulInSamples == 0) {
        ACM_ENC_ERR("%s", "(ulInSamples > 0)");
        return ACM_ENC_ERR_IN_SAMPLES;
    }
    if (pucOutData == nullptr) {
        return ACM_ENC_ERR_OUT_NULL;
    }
    if (pulOutBytes == nullptr) {
        return ACM_ENC_ERR_OUT_BYTES_NULL;
    }
    if (pstEncObj->pvEncoder == nullptr) {
        return ACM_ENC_ERR_ENCODER_NULL;
    }
    const u32 protocol = pstEncObj->stEncInfo.enProtocol;
    if (protocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_ENC_ERR("%s", "(enProtocol < AUD_E_PROTOCOL_BUTT)");
        return ACM_ENC_ERR_PROTOCOL;
    }
    const i32 index = AcmEncProtocolIndex(protocol);
    if (index == ACM_ENC_IDX_NONE) {
        return ACM_ENC_ERR_PROTOCOL;
    }
    // Counted before encoding, so a frame the codec rejects is included in the ulFrameCount that
    // AcmEnc_Control reports.
    pstEncObj->ulFrameCount++;
    u32 ret = m_astEncComb[index].pfEncode(pstEncObj, psInData, ulInSamples, pucOutData, pulOutBytes, reserved);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("AcmEnc_Process() failed. enIndex[%#x], lRet[%d]", static_cast<unsigned>(index),
                    static_cast<int>(ret));
    }
    return ret;
}

// Changes the bitrate or frame length of a running Opus encoder; other protocols are refused. The
// new value goes into the object first, because that is where pfSetParamEncoder receives it.
u32 AcmEnc_SetStatus(ACM_S_ENC_OBJ *pstEncObj, u32 enSubCmd, u32 value)
{
    if (pstEncObj == nullptr) {
        return ACM_ENC_ERR_OBJ_NULL;
    }
    const u32 protocol = pstEncObj->stEncInfo.enProtocol;
    if (protocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_ENC_ERR("ACM_E_ENC_CMD_SET_ENCSTATUS invalid Protocol:[%d] maxProtocol:[%d]!", static_cast<int>(protocol),
                    static_cast<int>(AUD_E_PROTOCOL_BUTT));
        return ACM_ENC_ERR_SET_PARAM;
    }
    if (protocol != AUD_E_PROTOCOL_OPUS) {
        ACM_ENC_ERR("ACM_E_ENC_CMD_SET_ENCSTATUS invalid Protocol:[%d], NOT Support SetParams!",
                    static_cast<int>(protocol));
        return ACM_ENC_ERR_SET_PARAM;
    }
    u32 *field = nullptr;
    if (enSubCmd == ACM_SET_ENC_BITRATE) {
        field = &pstEncObj->stEncInfo.enBitrate;
        // This traces the value in force before the change.
        ACM_ENC_INFO("ACM_SET_ENC_BITRATE ulBitrateTmp:[%d] .", static_cast<int>(*field));
    } else if (enSubCmd == ACM_SET_ENC_FRAMELEN) {
        field = &pstEncObj->ulFrameLen;
        ACM_ENC_INFO("ACM_SET_ENC_FRAMELEN ulFrameLenTmp:[%d] .", static_cast<int>(*field));
    } else {
        ACM_ENC_ERR("AcmEnc_Control Invalid enSubCmd[%d].", static_cast<int>(enSubCmd));
        return ACM_ENC_ERR_CMD;
    }
    // Kept so that a refused value can be undone. If the bitrate was 64000 and the row rejects the
    // new one, the field reads 64000 again and stCodecInfo stays as it was.
    const u32 previous = *field;
    *field = value;
    ACM_S_CODEC_INFO info;
    memset(&info, 0, sizeof(info));
    u32 ret = m_astEncComb[ACM_ENC_IDX_OPUS].pfSetParamEncoder(pstEncObj, &info);
    if (ret != ACM_ENC_OK) {
        *field = previous;
        return ret;
    }
    pstEncObj->stCodecInfo = info;
    return ACM_ENC_OK;
}

// Sets one value or reads the whole status, depending on cmd. pStatus is input for the first and
// output for the second, and the size rules differ: setting needs at least one u32, reading needs
// exactly an ACM_S_ENC_STATUS.
u32 AcmEnc_Control(ACM_S_ENC_OBJ *pstEncObj, u32 cmd, u32 enSubCmd, void *pStatus, u32 ulStatSize)
{
    if (pstEncObj == nullptr) {
        return ACM_ENC_ERR_OBJ_NULL;
    }
    if (pStatus == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    if (cmd == ACM_ENC_CMD_SET_STATUS) {
        /* The value is the record's first word: the record must hold one. */
        if (ulStatSize < sizeof(u32)) {
            ACM_ENC_ERR("%s", "(sizeof(u32) <= ulStatSize)");
            return ACM_ENC_ERR_STATUS_SIZE;
        }
        u32 value;
        // Copying the bytes avoids any demand on the alignment of the caller's buffer.
        memcpy(&value, pStatus, sizeof(value));
        return AcmEnc_SetStatus(pstEncObj, enSubCmd, value);
    }
    if (cmd != ACM_ENC_CMD_GET_STATUS) {
        ACM_ENC_ERR("AUD_ENC_CMD(%d) is invalid !", static_cast<int>(cmd));
        return ACM_ENC_ERR_CMD;
    }
    if (ulStatSize != sizeof(ACM_S_ENC_STATUS)) {
        ACM_ENC_ERR("%s", "(sizeof(ACM_S_ENC_STATUS) == ulStatSize)");
        return ACM_ENC_ERR_STATUS_SIZE;
    }
    ACM_S_ENC_STATUS *status = static_cast<ACM_S_ENC_STATUS *>(pStatus);
    // The caller gets a snapshot, but the memory record in it still holds the address of the live
    // object, which is valid only until AcmEnc_Delete.
    status->ulFrameLen = pstEncObj->ulFrameLen;
    status->enAllocMemMode = pstEncObj->enAllocMemMode;
    status->pfMalloc = pstEncObj->pfMalloc;
    status->pfFree = pstEncObj->pfFree;
    errno_t rc =
        memcpy_s(&status->stMemInfo, sizeof(status->stMemInfo), &pstEncObj->stMemInfo, sizeof(pstEncObj->stMemInfo));
    if (rc == 0) {
        rc = memcpy_s(&status->stEncInfo, sizeof(status->stEncInfo), &pstEncObj->stEncInfo,
                      sizeof(pstEncObj->stEncInfo));
    }
    if (rc != 0) {
        ACM_ENC_ERR("call memcpy_s failed ret(%d)", static_cast<int>(rc));
        return ACM_ENC_ERR_FAIL;
    }
    status->ulFrameCount = pstEncObj->ulFrameCount;
    return ACM_ENC_OK;
}

// Closes the codec first and frees the block second, since pfDelEncoder still works on the object.
// After the block is freed the pointer must not be used again.
u32 AcmEnc_Delete(ACM_S_ENC_OBJ *pstEncObj)
{
    if (pstEncObj == nullptr) {
        return ACM_ENC_ERR_OBJ_NULL;
    }
    if (pstEncObj->pvEncoder == nullptr) {
        return ACM_ENC_ERR_ENCODER_NULL;
    }
    const u32 protocol = pstEncObj->stEncInfo.enProtocol;
    const i32 index = AcmEncProtocolIndex(protocol);
    if (index == ACM_ENC_IDX_NONE) {
        ACM_ENC_ERR("enIndex(%d) enProtocol(%d) is invalid .", static_cast<int>(index), static_cast<int>(protocol));
        return ACM_ENC_ERR_PROTOCOL;
    }
    u32 ret = m_astEncComb[index].pfDelEncoder(pstEncObj);
    // A failed codec deletion does not stop the release below; its code is still returned, so an
    // error here does not mean the object survives.
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("DelEncoder failed. protocol Index[%d]. ", static_cast<int>(index));
    }
    // A buffer the caller supplied is not freed and remains the caller's to reuse or release.
    if (pstEncObj->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER && pstEncObj->pfFree != nullptr) {
        pstEncObj->pfFree(pstEncObj, __FILE__, __LINE__);
    }
    return ret;
}
