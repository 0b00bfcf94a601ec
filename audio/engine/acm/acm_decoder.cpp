/*
 * The codec manager's decoder: parameter checks, channel memory, creation
 * through the protocol's combination row, concealment creation, the
 * processing paths (one call for Opus and PCM, the multi-call loop for the
 * others), the status interface and the module's trace. The rows are in
 * acm_decoder_ex.cpp.
 */
#include "acm_decoder.h"

#include <stdarg.h>
#include <string.h>

#include "acm_decoder_internal.h"
#include "acm_trace.h"
#include "secbnd.h"

namespace {

const char m_pcAcmDecVersion[] = "[ACM_DEC]     Release V100R001C001B001";

/* Trace switches of levels ERR, WARN, INFO (off at start), and the output;
 * a debug command may set them while the decode task traces: __atomic. */
u32 m_abAcmDecTraceOn[ACM_TRACE_LEVELS] = {0, 0, 0};
AcmDecDebugFn m_pfAcmDecTrace = nullptr;

/* AcmDec_GetDecNum's counters: never changed here. */
const u32 m_aulAcmDecDecoderNum[ACM_DEC_NUM_COUNTERS] = {0};

/* m_alDecProtocol2Index. */
const i32 m_alDecProtocol2Index[AUD_E_PROTOCOL_BUTT] = {
    ACM_DEC_IDX_G711U,  /* 0 G711U */
    ACM_DEC_IDX_G711A,  /* 1 G711A */
    ACM_DEC_IDX_G722,   /* 2 G722_48K */
    ACM_DEC_IDX_G722,   /* 3 G722_56K */
    ACM_DEC_IDX_G722,   /* 4 G722_64K */
    ACM_DEC_IDX_NONE,   /* 5 G7231 */
    ACM_DEC_IDX_NONE,   /* 6 G728 */
    ACM_DEC_IDX_NONE,   /* 7 G729 */
    ACM_DEC_IDX_G729A,  /* 8 G729A */
    ACM_DEC_IDX_AACLD,  /* 9 AAC_LD */
    ACM_DEC_IDX_NONE,   /* 10 AAC_LC */
    ACM_DEC_IDX_NONE,   /* 11 QZA_LD */
    ACM_DEC_IDX_NONE,   /* 12 AMR */
    ACM_DEC_IDX_G7221C, /* 13 G7221_C */
    ACM_DEC_IDX_G7221C, /* 14 G7221_B24 */
    ACM_DEC_IDX_G7221C, /* 15 G7221_B32 */
    ACM_DEC_IDX_G719,   /* 16 G719 */
    ACM_DEC_IDX_OPUS,   /* 17 OPUS */
    ACM_DEC_IDX_PCM,    /* 18 PCM */
};

/* Samples of the multi-call loop's temporary buffer. */
constexpr u32 kMaxDecodeCalls = 64;

// AcmDec_FuncCheck applies this before anything is allocated, which is why the creation steps can
// call through the row without testing each pointer again.
bool RowComplete(const ACM_S_DEC_COMB &row)
{
    return row.pfCreateDecoder != nullptr && row.pfDelDecoder != nullptr && row.pfDecode != nullptr &&
           row.pfGetChanLen != nullptr && row.pfSetParamDecoder != nullptr && row.pfCreatePlc != nullptr &&
           row.pfDelPlc != nullptr;
}

// Runs before any memory is taken. The order of the tests decides which code the caller gets when
// several parameters are bad.
u32 AcmDec_ParaCheck(const ACM_S_DEC_INFO *info)
{
    if (info->enProtocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_DEC_ERR("[%s]enProtocol[%d] is invalid .", __func__, static_cast<int>(info->enProtocol));
        return ACM_DEC_ERR_PROTOCOL;
    }
    if (info->enSampleRate > ACM_RATE_IDX_MAX) {
        ACM_DEC_ERR("[%s]enSampleRate[%d] is invalid .", __func__, static_cast<int>(info->enSampleRate));
        return ACM_DEC_ERR_SAMPLE_RATE;
    }
    // Only this combination with concealment switched on is refused. AAC_LD at 32 kHz without it
    // passes, and AcmDec_PlcCreate then skips its work.
    if (info->enProtocol == AUD_E_PROTOCOL_AAC_LD && info->enSampleRate == ACM_RATE_IDX_32K && info->bEnablePlc == 1) {
        ACM_DEC_ERR("[%s]Under This Config<AAC_LD 32KHz>, Do Not Support Plc", __func__);
        return ACM_DEC_ERR_AACLD_PLC;
    }
    if (info->enTrack < ACM_CHANNELS_MIN || info->enTrack > ACM_CHANNELS_MAX) {
        ACM_DEC_ERR("[%s]enChnNum[%d] is invalid .", __func__, static_cast<int>(info->enTrack));
        return ACM_DEC_ERR_CHANNELS;
    }
    // A protocol can be in range and still have no decoder: G7231 and AMR map to ACM_DEC_IDX_NONE
    // and get the same code as a number past the end.
    const i32 index = AcmDecProtocolIndex(info->enProtocol);
    if (index == ACM_DEC_IDX_NONE) {
        ACM_DEC_ERR("[%s]enIndex[%d] enProtocol[%d] is invalid .", __func__, static_cast<int>(index),
                    static_cast<int>(info->enProtocol));
        return ACM_DEC_ERR_PROTOCOL;
    }
    return ACM_DEC_OK;
}

u32 AcmDec_FuncCheck(const ACM_S_DEC_INFO *i)
{
    ACM_DEC_INFO("[%s]bEnablePlc[%d] enBitrate[0x%x] enLatmBandMod[0x%x] enPktMode[0x%x] enProtocol[0x%x] "
                 "\r\nenSampleRate[0x%x] enTrack[0x%x] enWinType[0x%x] ulObjectType[%u] ulSubFrameNum[%u].",
                 __func__, static_cast<int>(i->bEnablePlc), i->enBitrate, i->enLatmBandMode, i->enPktMode,
                 i->enProtocol, i->enSampleRate, i->enTrack, i->enWinType, i->ulObjectType, i->ulSubFrameNum);
    const i32 index = AcmDecProtocolIndex(i->enProtocol);
    // The index is tested first, because ACM_DEC_IDX_NONE must not be used to pick a row.
    if (index == ACM_DEC_IDX_NONE || !RowComplete(m_astDecComb[index])) {
        return ACM_DEC_ERR_FUNC;
    }
    return ACM_DEC_OK;
}

/* Frees an object the manager allocated (mode 0). */
void FreeOwnObject(u32 mode, AcmMemFreeFn pfFree, ACM_S_DEC_OBJ *obj)
{
    // Memory supplied by the caller is left alone here, so the error paths can call this in either
    // mode.
    if (mode == ACM_ALLOC_MEM_BY_MANAGER && pfFree != nullptr && obj != nullptr) {
        pfFree(obj, __FILE__, __LINE__);
    }
}

// On failure the object has been released if the manager allocated it, so the caller must not
// touch obj again. The table index needs no check here because AcmDec_ParaCheck and
// AcmDec_FuncCheck have already passed for the same parameters.
u32 AcmDec_DecoderCreate(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *para, ACM_S_DEC_MEM_INFO *memInfo)
{
    const i32 index = AcmDecProtocolIndex(para->stDecInfo.enProtocol);
    const ACM_S_DEC_COMB &row = m_astDecComb[index];
    u32 ret = row.pfCreateDecoder(obj, para, memInfo);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfCreateDecoder[%d] failed. ErrCode[0x%x]", __func__, static_cast<int>(index), ret);
        FreeOwnObject(para->enAllocMemMode, para->pfFree, obj);
        return ACM_DEC_ERR_CREATE;
    }
    // Copied only after the row's creation has succeeded, so the caller's parameters replace
    // whatever that function may have left in stDecInfo.
    if (memcpy_s(&obj->stDecInfo, sizeof(obj->stDecInfo), &para->stDecInfo, sizeof(para->stDecInfo)) != 0) {
        ACM_DEC_ERR("[%s]call memcpy_s failed", __func__);
    }
    obj->ulFrameLen = para->ulFrameLen;
    ACM_S_CODEC_INFO info;
    // The row gets an all-zero record, and what it holds after the call is kept in the object as
    // stCodecInfo.
    memset(&info, 0, sizeof(info));
    ret = row.pfSetParamDecoder(obj, &info);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfCreateDecoder[%d] failed. ErrCode[0x%x]", __func__, static_cast<int>(index), ret);
        /* The instance goes with the object. */
        (void)row.pfDelDecoder(obj);
        // The mode and the free function come from para, as the object's own copies are not filled
        // in until the lines below.
        FreeOwnObject(para->enAllocMemMode, para->pfFree, obj);
        return ACM_DEC_ERR_CREATE;
    }
    obj->stCodecInfo = info;
    // AcmDec_Delete gets no parameters but the object, so the mode and the free function have to
    // be stored in it for the final release.
    obj->enAllocMemMode = para->enAllocMemMode;
    obj->pfMalloc = para->pfMalloc;
    obj->pfFree = para->pfFree;
    obj->stDecInfo.ulSubFrameNum = para->stDecInfo.ulSubFrameNum;
    ACM_DEC_INFO("[%s]DEC set Params suc ^_^\r\n", __func__);
    return ACM_DEC_OK;
}

void AcmDec_PlcCreateTrace(const ACM_S_DEC_PARA *para)
{
    const ACM_S_DEC_INFO &i = para->stDecInfo;
    ACM_DEC_INFO("[%s]bEnablePlc[%u] enProtocol[%u] enSampleRate[%u] enTrack[%u] fPackTimeLen[%f] ulFrameLen[%u] "
                 "enAllocMemMode[%u]",
                 __func__, i.bEnablePlc, i.enProtocol, i.enSampleRate, i.enTrack, static_cast<double>(i.fPackTimeLen),
                 para->ulFrameLen, para->enAllocMemMode);
}

/* On failure the object is gone and *penErrCode holds the reason. */
u32 AcmDec_PlcCreate(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *para, ACM_S_DEC_MEM_INFO *memInfo, u32 *penErrCode)
{
    const ACM_S_DEC_INFO &info = para->stDecInfo;
    if (info.enProtocol == AUD_E_PROTOCOL_AAC_LD && info.enSampleRate == ACM_RATE_IDX_32K) {
        ACM_DEC_INFO("[%s]PLC Is Not Created!", __func__);
        // The flag rests at 1, no packet under way. AcmDec_Process_UnOPUS clears it before its
        // loop and relies on the codec's row to set it again.
        obj->bFrameDone = 1;
        return ACM_DEC_OK;
    }
    AcmDec_PlcCreateTrace(para);
    // Only the value 1 creates a concealment instance; with anything else the channel is still
    // created, without one.
    if (info.bEnablePlc == 1) {
        const i32 index = AcmDecProtocolIndex(info.enProtocol);
        const ACM_S_DEC_COMB &row = m_astDecComb[index];
        const u32 lRet = row.pfCreatePlc(obj, para, memInfo);
        if (lRet != ACM_DEC_OK) {
            // The decoder has to be deleted before the object is freed, since the row's function
            // works on that object.
            const u32 delRet = row.pfDelDecoder(obj);
            if (delRet != ACM_DEC_OK) {
                ACM_DEC_ERR("[%s]pfDelDecoder failed. enIndex[%d] delRet[%d].", __func__, static_cast<int>(index),
                            static_cast<int>(delRet));
            }
            FreeOwnObject(para->enAllocMemMode, para->pfFree, obj);
            *penErrCode = lRet;
            // The object may already be gone at this point, so the trace uses only local values.
            ACM_DEC_ERR("[%s]pfCreatePlc failed. enIndex[%d] lRet[%d].", __func__, static_cast<int>(index),
                        static_cast<int>(lRet));
            return lRet;
        }
        ACM_DEC_INFO("[%s]Create Plc Suc.^_^\r\n", __func__);
    }
    obj->bFrameDone = 1;
    return ACM_DEC_OK;
}

/* Checks shared by the processing paths: the object's protocol, channels
 * and index. */
u32 CheckChannel(const ACM_S_DEC_OBJ *obj, i32 *indexOut)
{
    // The values come from the object, not from call parameters, and are checked on each
    // processing call before they select a row or size the output. The index is written only on
    // success.
    const u32 protocol = obj->stDecInfo.enProtocol;
    if (protocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_DEC_ERR("[%s]%s", __func__, "(enProtocol < AUD_E_PROTOCOL_BUTT)");
        return ACM_DEC_ERR_PROTOCOL;
    }
    const u32 channels = obj->stDecInfo.enTrack;
    if (channels < ACM_CHANNELS_MIN || channels > ACM_CHANNELS_MAX) {
        ACM_DEC_ERR("[%s]%s", __func__, "((enChn >= AUD_E_CHANNEL_SINGLE) && (enChn < AUD_E_CHANNEL_BUTT))");
        return ACM_DEC_ERR_CHANNELS;
    }
    const i32 index = AcmDecProtocolIndex(protocol);
    if (index == ACM_DEC_IDX_NONE) {
        return ACM_DEC_ERR_PROTOCOL;
    }
    *indexOut = index;
    return ACM_DEC_OK;
}

}  // namespace

// The range check comes before the lookup, so any u32 may be passed; AcmDec_GetChannelLen and
// AcmDec_Delete rely on that. Several protocols can share a decoder: 2, 3 and 4, the three G722
// rates, all give ACM_DEC_IDX_G722.
i32 AcmDecProtocolIndex(u32 enProtocol)
{
    if (enProtocol >= AUD_E_PROTOCOL_BUTT) {
        return ACM_DEC_IDX_NONE;
    }
    return m_alDecProtocol2Index[enProtocol];
}

// A level out of range reads as switched off instead of indexing past the array.
u32 AcmGetTraceOn(u32 level)
{
    return (level < ACM_TRACE_LEVELS) ? __atomic_load_n(&m_abAcmDecTraceOn[level], __ATOMIC_RELAXED) : 0u;
}

void AcmDecTraceInfoPrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // Loaded once into a local, so the pointer that was tested is the one used even if another
    // thread registers a new callback meanwhile.
    const AcmDecDebugFn trace = __atomic_load_n(&m_pfAcmDecTrace, __ATOMIC_ACQUIRE);
    if (trace == nullptr || level >= ACM_TRACE_LEVELS || AcmGetTraceOn(level) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(trace, level, "AcmDec", file, line, format, args);
    va_end(args);
}

u32 AcmDec_RegDebugFunc(AcmDecDebugFn pf)
{
    if (pf == nullptr) {
        return ACM_DEC_ERR_NO_TRACE;
    }
    // The release store pairs with the acquire loads in AcmDecTraceInfoPrintf and
    // AcmDec_SetDebugCmd.
    __atomic_store_n(&m_pfAcmDecTrace, pf, __ATOMIC_RELEASE);
    return ACM_DEC_OK;
}

// Needs a registered callback first. Unlike AcmBuf_SetDebugCmd, which refuses values above 1, this
// takes any non-zero value as on.
u32 AcmDec_SetDebugCmd(u32 level, u32 on)
{
    if (__atomic_load_n(&m_pfAcmDecTrace, __ATOMIC_ACQUIRE) == nullptr) {
        return ACM_DEC_ERR_NO_TRACE;
    }
    if (level >= ACM_TRACE_LEVELS) {
        return ACM_DEC_ERR_TRACE_LEVEL;
    }
    __atomic_store_n(&m_abAcmDecTraceOn[level], (on != 0) ? 1u : 0u, __ATOMIC_RELAXED);
    return ACM_DEC_OK;
}

const char *AcmDec_GetVersion(void)
{
    return m_pcAcmDecVersion;
}

// The index is checked before the pointer, so a call that is wrong in both gets the protocol code.
// A valid call yields 0, as the counters are constant zeros.
u32 AcmDec_GetDecNum(u32 index, u32 *pulDecNum)
{
    if (index >= ACM_DEC_NUM_COUNTERS) {
        ACM_DEC_ERR("[%s]enIndex(%d)  is invalid .", __func__, static_cast<int>(index));
        return ACM_DEC_ERR_PROTOCOL;
    }
    if (pulDecNum == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    *pulDecNum = m_aulAcmDecDecoderNum[index];
    return ACM_DEC_OK;
}

// Tells a caller that supplies its own memory how much lObjMemSize to provide.
// AcmDec_ChannelAllocMem asks the same function again during creation, so the parameters should be
// the same both times.
u32 AcmDec_GetChannelLen(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo)
{
    if (pstDecPara == nullptr || pstMemInfo == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    // Cleared before the lookup, so an unknown protocol leaves zeros behind and not old values.
    memset(pstMemInfo, 0, sizeof(*pstMemInfo));
    const i32 index = AcmDecProtocolIndex(pstDecPara->stDecInfo.enProtocol);
    if (index == ACM_DEC_IDX_NONE) {
        return ACM_DEC_ERR_PROTOCOL;
    }
    // Tested here although AcmDec_FuncCheck covers it, because this function can be called on its
    // own, without AcmDec_Create.
    if (m_astDecComb[index].pfGetChanLen == nullptr) {
        ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "m_astDecComb[enIndex].pfGetChanLen");
        return ACM_DEC_ERR_FUNC;
    }
    return m_astDecComb[index].pfGetChanLen(pstDecPara, pstMemInfo);
}

// Gets the object's memory from pfMalloc or from the caller, then clears it and fills in its head.
// Once the null checks pass, *ppstDecObj is null on each failure and *penErrCode equals the
// returned code. On success *penErrCode is not written.
u32 AcmDec_ChannelAllocMem(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo, ACM_S_DEC_OBJ **ppstDecObj,
                           u32 *penErrCode)
{
    if (pstDecPara == nullptr || pstMemInfo == nullptr || ppstDecObj == nullptr || penErrCode == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    *ppstDecObj = nullptr;
    u32 ret = AcmDec_GetChannelLen(pstDecPara, pstMemInfo);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]GetChannelLen. ErrCode[0x%x]", __func__, ret);
        *penErrCode = ACM_DEC_ERR_CHAN_LEN;
        return *penErrCode;
    }
    const i32 rowSize = pstMemInfo->lObjMemSize;
    // The row's size must at least hold the object's head, which is written below. The signed
    // comparison also stops a negative size before the casts to u32 and size_t would turn it into
    // a huge one.
    if (rowSize < static_cast<i32>(ACM_DEC_OBJ_HEAD_BYTES)) {
        ACM_DEC_ERR("[%s]GetChannelLen. ErrCode[0x%x]", __func__, ACM_DEC_ERR_CHAN_LEN);
        *penErrCode = ACM_DEC_ERR_CHAN_LEN;
        return *penErrCode;
    }
    void *mem = nullptr;
    if (pstDecPara->enAllocMemMode == ACM_ALLOC_MEM_BY_MANAGER) {
        // Only pfMalloc is called here, but pfFree is required as well: FreeOwnObject skips a null
        // one, and the object could then never be released.
        if (pstDecPara->pfMalloc == nullptr || pstDecPara->pfFree == nullptr) {
            ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pfMalloc or pfFree");
            *penErrCode = ACM_DEC_ERR_FUNC;
            return *penErrCode;
        }
        mem = pstDecPara->pfMalloc(static_cast<u32>(rowSize), __FILE__, __LINE__);
        if (mem == nullptr) {
            ACM_DEC_ERR("[%s]pfMalloc for DecObj failed. ", __func__);
            *penErrCode = ACM_DEC_ERR_MALLOC;
            return *penErrCode;
        }
    } else {
        // Any mode other than ACM_ALLOC_MEM_BY_MANAGER means the caller's memory. A larger block
        // than needed is accepted, and only rowSize bytes of it are used. It must be aligned for
        // ACM_S_DEC_OBJ, since the object is placed at its first byte.
        if (pstDecPara->stMemInfo.lObjMemSize < rowSize) {
            ACM_DEC_ERR("[%s]Input lObjMemSize[%d] is invalid.", __func__,
                        static_cast<int>(pstDecPara->stMemInfo.lObjMemSize));
            *penErrCode = ACM_DEC_ERR_MEM_SIZE;
            return *penErrCode;
        }
        mem = pstDecPara->stMemInfo.pObjMemAddr;
        if (mem == nullptr) {
            ACM_DEC_ERR("[%s]Input pObjMemAddr is null.", __func__);
            *penErrCode = ACM_DEC_ERR_MEM_ADDR;
            return *penErrCode;
        }
    }
    // The memory may hold old bytes in either mode. Clearing it means, for example, that
    // lTmpBufSize stays 0 unless the row sets up a temporary buffer, and AcmDec_Process_UnOPUS
    // refuses such an object.
    memset(mem, 0, static_cast<size_t>(rowSize));
    ACM_S_DEC_OBJ *obj = static_cast<ACM_S_DEC_OBJ *>(mem);
    obj->pvHeadMemAddr = obj;
    obj->lHeadMemSize = static_cast<i32>(ACM_DEC_OBJ_HEAD_BYTES);
    // The codec's operations are kept in two places: this one goes out with the status copy, while
    // pstCodecDecOp below is what AcmDec_Control calls through.
    obj->stMemInfo.pvCodecOp = pstMemInfo->pvCodecOp;
    obj->stMemInfo.pObjMemAddr = obj;
    obj->stMemInfo.lObjMemSize = rowSize;
    obj->pstCodecDecOp = static_cast<const AcmCodecOp *>(pstMemInfo->pvCodecOp);
    *ppstDecObj = obj;
    return ACM_DEC_OK;
}

// Takes the steps that need no memory first, then allocates, creates the decoder and last the
// concealment. Each later step undoes the earlier ones when it fails, so a null result leaves the
// caller nothing to delete. *penErrCode is written only on failure, so success must be judged by
// the returned pointer.
ACM_S_DEC_OBJ *AcmDec_Create(const ACM_S_DEC_PARA *pstDecPara, u32 *penErrCode)
{
    if (penErrCode == nullptr) {
        ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "penErrCode");
        return nullptr;
    }
    if (pstDecPara == nullptr) {
        *penErrCode = ACM_DEC_ERR_NULL;
        ACM_DEC_ERR("[%s]pstDecPara is NULL .", __func__);
        return nullptr;
    }
    ACM_DEC_INFO("[%s]pstDecPara->ulFrameLen[%u], pstDecPara->enAllocMemMode[0x%x]", __func__, pstDecPara->ulFrameLen,
                 pstDecPara->enAllocMemMode);
    u32 ret = AcmDec_ParaCheck(&pstDecPara->stDecInfo);
    ACM_DEC_INFO("[%s]AcmDec_ParaCheck, ret:0x%x", __func__, ret);
    if (ret != ACM_DEC_OK) {
        *penErrCode = ret;
        return nullptr;
    }
    ret = AcmDec_FuncCheck(&pstDecPara->stDecInfo);
    ACM_DEC_INFO("[%s]AcmDec_FuncCheck, ret:0x%x", __func__, ret);
    if (ret != ACM_DEC_OK) {
        *penErrCode = ret;
        return nullptr;
    }
    ACM_S_DEC_OBJ *obj = nullptr;
    // Left unset here; AcmDec_GetChannelLen clears it before the row fills it, and both creation
    // steps below then read it.
    ACM_S_DEC_MEM_INFO memInfo;
    ret = AcmDec_ChannelAllocMem(pstDecPara, &memInfo, &obj, penErrCode);
    ACM_DEC_INFO("[%s]AcmDec_ChannelAllocMem, ret:0x%x", __func__, ret);
    // No code is stored here because AcmDec_ChannelAllocMem has already written *penErrCode, as
    // AcmDec_PlcCreate does below. AcmDec_DecoderCreate does not receive the pointer, so its code
    // is stored by this function.
    if (ret != ACM_DEC_OK) {
        return nullptr;
    }
    ret = AcmDec_DecoderCreate(obj, pstDecPara, &memInfo);
    ACM_DEC_INFO("[%s]AcmDec_DecoderCreate, ret:0x%x", __func__, ret);
    if (ret != ACM_DEC_OK) {
        *penErrCode = ret;
        return nullptr;
    }
    ret = AcmDec_PlcCreate(obj, pstDecPara, &memInfo, penErrCode);
    ACM_DEC_INFO("[%s]AcmDec_PlcCreate, ret:0x%x", __func__, ret);
    if (ret != ACM_DEC_OK) {
        return nullptr;
    }
    return obj;
}

// The input pointer and length are passed on unchecked, so the codec's row decides what a null or
// empty packet means. There is no parameter for the output's capacity: pwOutData must have room
// for all the samples of one packet.
u32 AcmDec_Process(void *pDecHandle, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData, u32 *pulOutSamples,
                   const void *pExtInfo)
{
    if (pDecHandle == nullptr) {
        ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pDecHandle");
        return ACM_DEC_ERR_OBJ_NULL;
    }
    if (pwOutData == nullptr) {
        return ACM_DEC_ERR_OUT_NULL;
    }
    if (pulOutSamples == nullptr) {
        return ACM_DEC_ERR_OUT_NUM_NULL;
    }
    ACM_S_DEC_OBJ *obj = static_cast<ACM_S_DEC_OBJ *>(pDecHandle);
    i32 index = ACM_DEC_IDX_NONE;
    u32 ret = CheckChannel(obj, &index);
    if (ret != ACM_DEC_OK) {
        return ret;
    }
    // Opus and PCM write straight into the caller's output in a single call. The others need the
    // temporary buffer, since their blocks have to be put in another order afterwards, and they
    // insist on a non-null pExtInfo.
    if (index != ACM_DEC_IDX_OPUS && index != ACM_DEC_IDX_PCM) {
        return AcmDec_Process_UnOPUS(pDecHandle, pucInData, ulInBytes, pwOutData, pulOutSamples, pExtInfo);
    }
    ret = m_astDecComb[index].pfDecode(obj, pucInData, ulInBytes, pwOutData, pulOutSamples, pExtInfo);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]Decode ERR. enIndex(%d) lRet[0x%x]", __func__, static_cast<int>(index), ret);
    }
    return ret;
}

// Decodes one packet in as many codec calls as it needs, collects the samples in the object's
// temporary buffer and then sorts them by channel into pwOutData. Failures from the buffer check
// onward leave *pulOutSamples at 0; the earlier ones do not write it.
u32 AcmDec_Process_UnOPUS(void *pDecHandle, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData, u32 *pulOutSamples,
                          const void *pExtInfo)
{
    if (pDecHandle == nullptr || pwOutData == nullptr || pulOutSamples == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    if (pExtInfo == nullptr) {
        return ACM_DEC_ERR_FAIL;
    }
    ACM_S_DEC_OBJ *obj = static_cast<ACM_S_DEC_OBJ *>(pDecHandle);
    i32 index = ACM_DEC_IDX_NONE;
    u32 ret = CheckChannel(obj, &index);
    if (ret != ACM_DEC_OK) {
        return ret;
    }
    *pulOutSamples = 0;
    i16 *tmp = static_cast<i16 *>(obj->pvTmpBufAddr);
    // lTmpBufSize is in bytes: 3840 gives 1920 samples. A zero or negative size gives 0 and is
    // refused below.
    const u32 tmpSamples = (obj->lTmpBufSize > 0) ? static_cast<u32>(obj->lTmpBufSize) / sizeof(i16) : 0u;
    if (tmp == nullptr || tmpSamples == 0) {
        return ACM_DEC_ERR_FAIL;
    }
    // The first four bytes of pExtInfo are copied, which puts no alignment demand on the caller.
    // The codec gets the address of the copy, so a change it makes carries over to the next call
    // of the loop but does not reach the caller.
    u32 indicator = 0;
    memcpy(&indicator, pExtInfo, sizeof(indicator));
    // Must be cleared before the loop, otherwise the 1 left from creation or from the previous
    // packet would skip decoding altogether.
    obj->bFrameDone = 0;
    u16 total = 0;
    u32 calls = 0;
    // The limits are tested only when another call is needed. A packet that finishes on the 64th
    // call, or that fills the buffer exactly and finishes with the same call, is therefore still
    // accepted.
    while (obj->bFrameDone == 0) {
        /* A codec that never finishes its packet, or one that has filled the
         * buffer, ends the call. */
        if (calls++ >= kMaxDecodeCalls || total >= tmpSamples) {
            ACM_DEC_ERR("[%s]Decode ERR. enIndex(%d) lRet[0x%x]", __func__, static_cast<int>(index), ACM_DEC_ERR_FAIL);
            return ACM_DEC_ERR_FAIL;
        }
        u32 count = 0;
        // Each call gets the same input pointer and length, so the codec has to keep its own
        // position in the packet. The output moves on by the samples collected so far.
        ret = m_astDecComb[index].pfDecode(obj, pucInData, ulInBytes, tmp + total, &count, &indicator);
        if (ret != ACM_DEC_OK) {
            ACM_DEC_ERR("[%s]Decode ERR. enIndex(%d) lRet[0x%x]", __func__, static_cast<int>(index), ret);
            return ret;
        }
        // Compared with the room left and not as total + count, so a huge count cannot overflow
        // the sum. The test at the top of the loop guarantees that the room is above zero.
        if (count > tmpSamples - total) {
            ACM_DEC_ERR("[%s]Decode ERR. enIndex(%d) lRet[0x%x]", __func__, static_cast<int>(index), ACM_DEC_ERR_FAIL);
            return ACM_DEC_ERR_FAIL;
        }
        total = static_cast<u16>(total + count);
    }
    /* Sub-frame blocks per channel to each channel's sub-frames in turn. A
     * sub-frame count of 0 is one sub-frame: the output holds what the
     * count says. */
    const u32 channels = obj->stDecInfo.enTrack;
    const u32 subFrames = (obj->stDecInfo.ulSubFrameNum != 0) ? obj->stDecInfo.ulSubFrameNum : 1u;
    const u32 blocks = channels * subFrames;
    // Samples in one block, that is one sub-frame of one channel. For 2 channels, 2 sub-frames and
    // 1920 samples there are 4 blocks of 480; with 1921 samples the division still gives 480 and
    // one sample is left over.
    const u32 p = total / blocks;
    // One channel with one sub-frame is already in output order. An empty packet skips the copy
    // and succeeds with 0 samples.
    if (blocks == 1) {
        if (total != 0 && memcpy_s(pwOutData, static_cast<size_t>(total) * sizeof(i16), tmp,
                                   static_cast<size_t>(total) * sizeof(i16)) != 0) {
            ACM_DEC_ERR("[%s]call memcpy_s failed ret(%d)", __func__, 1);
            return ACM_DEC_ERR_FAIL;
        }
        *pulOutSamples = total;
        return ACM_DEC_OK;
    }
    for (u32 s = 0; s < subFrames; s++) {
        for (u32 c = 0; c < channels; c++) {
            // The source runs sub-frame by sub-frame, the output channel by channel. With 2
            // channels, 2 sub-frames and p = 480, the block for s = 1, c = 0 moves from 960 to
            // 480, and the one for s = 0, c = 1 from 480 to 960. The channels end up one after the
            // other, not interleaved sample by sample.
            const size_t from = (static_cast<size_t>(s) * channels + c) * p;
            const size_t to = (static_cast<size_t>(c) * subFrames + s) * p;
            if (from + p > tmpSamples) {
                return ACM_DEC_ERR_FAIL;
            }
            memcpy(pwOutData + to, tmp + from, static_cast<size_t>(p) * sizeof(i16));
        }
    }
    /* Samples past the whole blocks are not laid out: the count says what
     * was written. */
    *pulOutSamples = blocks * p;
    return ACM_DEC_OK;
}

// Asks the codec itself and overwrites the creation parameters that AcmDec_Control has just copied
// into the status. Fields are set as the checks go along, so an error can leave some of them
// updated.
u32 AcmDec_GetAACLDStatus(ACM_S_DEC_OBJ *pstDecObj, const AcmCodecOp *pstCodecDecOp, ACM_S_DEC_STATUS *pStatus)
{
    if (pstDecObj == nullptr || pstCodecDecOp == nullptr || pStatus == nullptr ||
        pstCodecDecOp->pFuncDecCtrl == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    ACM_S_CODEC_INFO info;
    memset(&info, 0, sizeof(info));
    const u32 lRet = pstCodecDecOp->pFuncDecCtrl(pstDecObj->pvDecoder, ACM_CODEC_CTRL_GET, &info);
    if (lRet != ACM_CODEC_OK) {
        ACM_DEC_ERR("[%s]Get AACLD Dec Status Failed! lRet[0x%x]", __func__, lRet);
        return ACM_DEC_ERR_FAIL;
    }
    // The window type follows from the frame length, 480 giving 1 and 512 giving 0. There is no
    // default: any other length is an error.
    if (info.ulDecFrameLen == 480) {
        pStatus->stDecInfo.enWinType = 1;
    } else if (info.ulDecFrameLen == 512) {
        pStatus->stDecInfo.enWinType = 0;
    } else {
        ACM_DEC_ERR("[%s]iFrameLen[%d] is invalid .", __func__, static_cast<int>(info.ulDecFrameLen));
        return ACM_DEC_ERR_FRAME_LEN;
    }
    // The codec reports the rate in Hz while the status holds an index, and only these two rates
    // are translated.
    if (info.ulSampleRate == 32000) {
        pStatus->stDecInfo.enSampleRate = ACM_RATE_IDX_32K;
    } else if (info.ulSampleRate == 48000) {
        pStatus->stDecInfo.enSampleRate = ACM_RATE_IDX_48K;
    } else {
        ACM_DEC_ERR("[%s]usSamplingFreq[%d] is invalid .", __func__, static_cast<int>(info.ulSampleRate));
        return ACM_DEC_ERR_SAMPLE_RATE;
    }
    pStatus->stDecInfo.enTrack = info.ulChannels;
    pStatus->stDecInfo.ulSubFrameNum = info.ulAacldDecSubFrames;
    // Modes from 5 up are all reported as 5, so a 7 becomes 5 while a 3 stays 3.
    pStatus->stDecInfo.enPktMode = (info.ulAacldPackMode < 5u) ? info.ulAacldPackMode : 5u;
    return ACM_DEC_OK;
}

// Answers one command, ACM_DEC_CMD_GET_STATUS. pStatus is written only after the command and the
// size have been checked.
u32 AcmDec_Control(ACM_S_DEC_OBJ *pstDecObj, u32 cmd, u32 subcmd, void *pStatus, u32 ulStatSize)
{
    (void)subcmd;
    if (pstDecObj == nullptr) {
        return ACM_DEC_ERR_OBJ_NULL;
    }
    if (pStatus == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    const u32 protocol = pstDecObj->stDecInfo.enProtocol;
    // PCM may come without codec operations, because only the AAC_LD branch at the end uses them.
    if (pstDecObj->pstCodecDecOp == nullptr && protocol != AUD_E_PROTOCOL_PCM) {
        return ACM_DEC_ERR_OBJ_NULL;
    }
    if (cmd != ACM_DEC_CMD_GET_STATUS) {
        ACM_DEC_ERR("[%s]AUD_DEC_CMD(%d) Not implemented yet !", __func__, static_cast<int>(cmd));
        return ACM_DEC_ERR_CMD;
    }
    // The size must match exactly, so a caller built with a different layout of the structure is
    // turned away before anything is written to its memory.
    if (ulStatSize != sizeof(ACM_S_DEC_STATUS)) {
        ACM_DEC_ERR("[%s]%s", __func__, "(sizeof(ACM_S_DEC_STATUS) == ulStatSize)");
        return ACM_DEC_ERR_STATUS_SIZE;
    }
    ACM_S_DEC_STATUS *status = static_cast<ACM_S_DEC_STATUS *>(pStatus);
    status->ulFrameLen = pstDecObj->ulFrameLen;
    status->enAllocMemMode = pstDecObj->enAllocMemMode;
    status->pfMalloc = pstDecObj->pfMalloc;
    status->pfFree = pstDecObj->pfFree;
    if (memcpy_s(&status->stMemInfo, sizeof(status->stMemInfo), &pstDecObj->stMemInfo, sizeof(pstDecObj->stMemInfo)) !=
        0) {
        ACM_DEC_ERR("[%s]call memcpy_s failed", __func__);
    }
    if (memcpy_s(&status->stDecInfo, sizeof(status->stDecInfo), &pstDecObj->stDecInfo, sizeof(pstDecObj->stDecInfo)) !=
        0) {
        ACM_DEC_ERR("[%s]call memcpy_s failed", __func__);
    }
    // Has to follow the copies above, which would otherwise overwrite the codec's live values.
    // Whatever the reason for the failure, the caller sees ACM_DEC_ERR_NULL, with the general
    // fields already filled in.
    if (protocol == AUD_E_PROTOCOL_AAC_LD &&
        AcmDec_GetAACLDStatus(pstDecObj, pstDecObj->pstCodecDecOp, status) != ACM_DEC_OK) {
        return ACM_DEC_ERR_NULL;
    }
    return ACM_DEC_OK;
}

// Releases the decoder, then the concealment, then the object. An object whose protocol has no row
// is rejected before any of this, so nothing is released in that case.
u32 AcmDec_Delete(ACM_S_DEC_OBJ *pstDecObj)
{
    if (pstDecObj == nullptr) {
        return ACM_DEC_ERR_OBJ_NULL;
    }
    const u32 protocol = pstDecObj->stDecInfo.enProtocol;
    const i32 index = AcmDecProtocolIndex(protocol);
    if (index == ACM_DEC_IDX_NONE) {
        return ACM_DEC_ERR_PROTOCOL;
    }
    ACM_DEC_INFO("[%s]enProtocol[0x%x] enIndex[0x%x] enAllocMemMode[0x%x].", __func__, protocol,
                 static_cast<unsigned>(index), pstDecObj->enAllocMemMode);
    const ACM_S_DEC_COMB &row = m_astDecComb[index];
    // A failure here or in pfDelPlc is traced but does not stop the release, and the function
    // still returns ACM_DEC_OK.
    u32 ret = row.pfDelDecoder(pstDecObj);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfDelDecoder failed. enIndex[%d], ErrCode[0x%x].", __func__, static_cast<int>(index), ret);
    }
    // Called whether or not concealment was ever created, so each row's function has to accept an
    // object without it.
    ret = row.pfDelPlc(pstDecObj);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfDelPlc failed. enIndex[%d], ErrCode[0x%x].", __func__, static_cast<int>(index), ret);
    }
    // Must come last, since both deletions above work on the object. In the caller's memory mode
    // this does nothing, and the block remains the caller's to reuse or free.
    FreeOwnObject(pstDecObj->enAllocMemMode, pstDecObj->pfFree, pstDecObj);
    return ACM_DEC_OK;
}
