/*
 * The PCM decoder row, the protocol names and the cycle counter.
 *
 * A payload is recognised by its size alone (m_astPcmPayloadFormat), and a
 * format beyond the channel's settings (packet time, channels, rate) is
 * refused before anything of it is copied. The payload is written planar
 * into the call's work buffer, converted to 48 kHz by the resampler kept in
 * the state, and laid out as two planar channels (a mono input twice).
 */
#include "acm_pcm_decoder.h"

#include <string.h>

#include "acm_dec_seam.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_log.h"
#include "secbnd.h"

namespace {

#define PCM_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define PCM_CHECK_PTR(ptr, code)                                                                                       \
    do {                                                                                                               \
        if ((ptr) == nullptr) {                                                                                        \
            PCM_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, #ptr);                    \
            return (code);                                                                                             \
        }                                                                                                              \
    } while (0)

/* One row of m_astPcmPayloadFormat. */
struct PcmPayloadFormat {
    u32 ulBytes;
    u32 enFrameLenIdx; /* 0 = 8 ms, 1 = 10 ms, 2 = 60 ms */
    u32 ulChannels;
    u32 enSampleRate;
};

const PcmPayloadFormat m_astPcmPayloadFormat[] = {
    {11520, 2, 2, ACM_RATE_IDX_48K}, {160, 1, 1, ACM_RATE_IDX_8K},  {320, 1, 1, ACM_RATE_IDX_16K},
    {640, 1, 1, ACM_RATE_IDX_32K},   {960, 1, 1, ACM_RATE_IDX_48K}, {1920, 1, 2, ACM_RATE_IDX_48K},
    {1764, 1, 2, ACM_RATE_IDX_44K1},
};

/* State at creation: no resampler made for any input yet. */
constexpr u32 kPcmNoLastChannels = 7;
constexpr u32 kPcmOutChannels = 2;

ACM_S_PCM_DEC_STATE *PcmState(ACM_S_DEC_OBJ *obj)
{
    return reinterpret_cast<ACM_S_PCM_DEC_STATE *>(reinterpret_cast<u8 *>(obj) + ACM_DEC_OBJ_HEAD_BYTES);
}

/* The format of a payload of ulBytes, checked against the settings. */
u32 PcmParseFormat(const ACM_S_PCM_DEC_STATE *state, u32 ulBytes, const PcmPayloadFormat **format)
{
    const PcmPayloadFormat *found = nullptr;
    for (const PcmPayloadFormat &row : m_astPcmPayloadFormat) {
        if (row.ulBytes == ulBytes) {
            found = &row;
            break;
        }
    }
    if (found == nullptr) {
        return ACM_PCM_ERR_FORMAT;
    }
    const u32 packMs = static_cast<u32>(state->stDecInfo.fPackTimeLen);
    if (AudioGetFrameLenMsByIdx(found->enFrameLenIdx) > packMs || found->ulChannels > state->stDecInfo.enTrack ||
        found->enSampleRate > state->stDecInfo.enSampleRate) {
        return ACM_PCM_ERR_FORMAT;
    }
    *format = found;
    return ACM_PCM_OK;
}

/* AcmPcmPrepareSrc: a resampler from the format's rate to 48 kHz. */
u32 AcmPcmPrepareSrc(ACM_S_PCM_DEC_STATE *state, const PcmPayloadFormat *format)
{
    if (format->enSampleRate == state->enSrcOutSampleRate ||
        (format->enSampleRate == state->enLastInSampleRate && state->pvSrcHandle != nullptr)) {
        return ACM_PCM_OK;
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__,
             "src recreate, last[sampleRate:%u channels:%u], input[sampleRate:%u channels:%u]"
             "src process[sampleRate:%u channels:%u maxFrameLen:%d]",
             state->enLastInSampleRate, state->ulLastInChannels, format->enSampleRate, format->ulChannels,
             state->enSrcOutSampleRate, state->ulSrcMaxChannels, static_cast<int>(ACM_PCM_SRC_MAX_MS));
    if (state->pvSrcHandle != nullptr) {
        AcmSrc_Del(state->pvSrcHandle);
        state->pvSrcHandle = nullptr;
    }
    state->pvSrcHandle = AcmSrc_Create(state->ulSrcMaxChannels, format->enSampleRate, state->enSrcOutSampleRate,
                                       ACM_PCM_SRC_MAX_MS, sizeof(i16));
    if (state->pvSrcHandle == nullptr) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__,
                 "create src handle failed! params[InMaxchannels:%u InSampleRate:%u OutSampleRate:%u maxFrameLen:%d]",
                 state->ulSrcMaxChannels, format->enSampleRate, state->enSrcOutSampleRate,
                 static_cast<int>(ACM_PCM_SRC_MAX_MS));
        return ACM_PCM_ERR_SRC;
    }
    state->enLastInSampleRate = format->enSampleRate;
    state->ulLastInChannels = format->ulChannels;
    return ACM_PCM_OK;
}

/* AcmPcmDecodeSrc: work holds format->ulChannels planar blocks of *n; it
 * ends holding two planar blocks of the converted *n. */
u32 AcmPcmDecodeSrc(ACM_S_PCM_DEC_STATE *state, const PcmPayloadFormat *format, i16 *work, u32 *n)
{
    const i16 *planar = work;
    u32 perChannel = *n;
    if (format->enSampleRate != state->enSrcOutSampleRate) {
        i16 *converted = nullptr;
        u32 ret = AcmSrc_Process(state->pvSrcHandle, work, perChannel, format->ulChannels, format->enSampleRate,
                                 &converted, &perChannel, state->enSrcOutSampleRate);
        if (ret != ACM_SRC_OK) {
            return ret;
        }
        if (converted == nullptr || perChannel == 0) {
            return ACM_PCM_ERR_SRC;
        }
        planar = converted;
    }
    const size_t bytes = static_cast<size_t>(perChannel) * sizeof(i16);
    const size_t room = ACM_PCM_DEC_WORK_BYTES;
    /* Channel 1 first: for a 48 kHz stereo input it moves nothing; a mono
     * block is copied to channel 1 before channel 0 could be written. */
    const i16 *second = (format->ulChannels > 1) ? planar + perChannel : planar;
    errno_t rc = memmove_s(work + perChannel, room - bytes, second, bytes);
    if (rc == 0 && planar != work) {
        rc = memcpy_s(work, room, planar, bytes);
    }
    if (rc != 0) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]copy src out failed, ret:0x%x", __func__, static_cast<unsigned>(rc));
        return ACM_PCM_ERR_SRC;
    }
    *n = perChannel;
    return ACM_PCM_OK;
}

}  // namespace

u32 AcmPcmDecoderSetParams(ACM_S_PCM_DEC_STATE *state, const ACM_S_DEC_INFO *stDecInfo)
{
    PCM_CHECK_PTR(state, ACM_PCM_ERR_NULL);
    PCM_CHECK_PTR(stDecInfo, ACM_PCM_ERR_NULL);
    if (stDecInfo->enSampleRate > ACM_RATE_IDX_MAX) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "invalid decode out format[sampleRate:%u]",
                 stDecInfo->enSampleRate);
        return ACM_PCM_ERR_SAMPLE_RATE;
    }
    if (stDecInfo->enTrack != 1 && stDecInfo->enTrack != kPcmOutChannels) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "invalid decode out format[channels:%u]", stDecInfo->enTrack);
        return ACM_PCM_ERR_CHANNELS;
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "decode out format[sampleRate:%u channels:%u]", stDecInfo->enSampleRate,
             stDecInfo->enTrack);
    if (memcpy_s(&state->stDecInfo, sizeof(state->stDecInfo), stDecInfo, sizeof(*stDecInfo)) != 0) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]set dec info failed, copy failed", __func__);
    }
    return ACM_PCM_OK;
}

u32 AcmPcmDecode(ACM_S_PCM_DEC_STATE *state, ACM_S_PCM_DEC_IO *io)
{
    if (io == nullptr) {
        return ACM_PCM_ERR_BUFFERS;
    }
    io->ulOutSamples = 0;
    if (state == nullptr || io->pucInData == nullptr || io->pwWork == nullptr) {
        return ACM_PCM_ERR_BUFFERS;
    }
    const PcmPayloadFormat *format = nullptr;
    u32 ret = PcmParseFormat(state, io->ulInBytes, &format);
    if (ret != ACM_PCM_OK) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]parse format failed, input data size[%d], ret:%d", __func__,
                  static_cast<int>(io->ulInBytes), static_cast<int>(ret));
        return ret;
    }
    u32 n = AudioCalcSampleNum(format->enSampleRate, 1, format->enFrameLenIdx);
    /* Interleaved little-endian words to planar channels; the table's sizes
     * are channels * n * 2 bytes, well inside the work buffer. */
    const u8 *in = io->pucInData;
    for (u32 i = 0; i < n; i++) {
        for (u32 c = 0; c < format->ulChannels; c++) {
            const u8 *word = in + (static_cast<size_t>(i) * format->ulChannels + c) * sizeof(i16);
            io->pwWork[c * n + i] = static_cast<i16>(static_cast<u16>(word[0] | (word[1] << 8)));
        }
    }
    ret = AcmPcmPrepareSrc(state, format);
    if (ret != ACM_PCM_OK) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]prepare src failed, ret:%d[%#x], input[sampleRate:%u channels:%u frameLen:%u]",
                  __func__, static_cast<int>(ret), ret, format->enSampleRate, format->ulChannels, n);
        return ret;
    }
    ret = AcmPcmDecodeSrc(state, format, io->pwWork, &n);
    if (ret != ACM_PCM_OK) {
        PCM_TRACE(AUD_TRACE_ERROR,
                  "[%s]src and channel adapt failed, errCode:%#x, input[sampleRate:%u channels:%u frameLen:%u]",
                  __func__, ret, format->enSampleRate, format->ulChannels, n);
        return ret;
    }
    io->ulOutSamples = kPcmOutChannels * n;
    return ACM_PCM_OK;
}

u32 AcmPcmDecoderGetChanLen(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo)
{
    PCM_CHECK_PTR(pstDecPara, ACM_PCM_ERR_NULL);
    PCM_CHECK_PTR(pstMemInfo, ACM_PCM_ERR_NULL);
    memset(pstMemInfo, 0, sizeof(*pstMemInfo));
    pstMemInfo->lObjMemSize = static_cast<i32>(ACM_PCM_DEC_CHAN_BYTES);
    return ACM_PCM_OK;
}

u32 AcmCreatePcmDecoder(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo)
{
    PCM_CHECK_PTR(pstDecObj, ACM_PCM_ERR_NULL);
    PCM_CHECK_PTR(pstDecPara, ACM_PCM_ERR_NULL);
    PCM_CHECK_PTR(pstMemInfo, ACM_PCM_ERR_NULL);
    u8 *base = reinterpret_cast<u8 *>(pstDecObj);
    pstDecObj->pvTmpBufAddr = base + ACM_PCM_DEC_TMP_OFFSET;
    pstDecObj->lTmpBufSize = static_cast<i32>(ACM_PCM_DEC_TMP_BYTES);
    ACM_S_PCM_DEC_STATE *state = PcmState(pstDecObj);
    memset(state, 0, sizeof(*state));
    state->enLastInSampleRate = ACM_RATE_IDX_NONE;
    state->ulLastInChannels = kPcmNoLastChannels;
    state->enSrcOutSampleRate = ACM_RATE_IDX_48K;
    state->ulSrcMaxChannels = kPcmOutChannels;
    state->pvSrcHandle = nullptr;
    /* The instance's handle is its state. */
    pstDecObj->pvDecoder = state;
    const ACM_S_DEC_INFO *info = &pstDecPara->stDecInfo;
    u32 ret = AcmPcmDecoderSetParams(state, info);
    if (ret != ACM_PCM_OK) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]Set Dec Params failed, ret:%d", __func__, static_cast<int>(ret));
        return ret;
    }
    PCM_TRACE(AUD_TRACE_INFO, "[%s]Set Dec Params success", __func__);
    PCM_TRACE(AUD_TRACE_INFO,
              "[%s]create PCM decoder, dec info[protocol:%u sampleRate:%u track:%u bitRate:%u enablePlc:%u "
              "packTimeLen:%f]",
              __func__, info->enProtocol, info->enSampleRate, info->enTrack, info->enBitrate, info->bEnablePlc,
              static_cast<double>(info->fPackTimeLen));
    return ACM_PCM_OK;
}

u32 AcmPcmDecoderSetParam(ACM_S_DEC_OBJ *pstDecObj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    PCM_CHECK_PTR(pstDecObj, ACM_PCM_ERR_NULL);
    PCM_CHECK_PTR(pstCodecInfo, ACM_PCM_ERR_NULL);
    return ACM_PCM_OK;
}

u32 AcmPcmDecoderDecode(ACM_S_DEC_OBJ *pstDecObj, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData,
                        u32 *pulOutSamples, const void *pExtInfo)
{
    if (pstDecObj == nullptr || pwOutData == nullptr || pulOutSamples == nullptr || pExtInfo == nullptr) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "argument");
        return ACM_PCM_ERR_DECODE_NULL;
    }
    ACM_S_PCM_DEC_STATE *state = PcmState(pstDecObj);
    const ACM_S_PCM_EXT_INFO *ext = static_cast<const ACM_S_PCM_EXT_INFO *>(pExtInfo);
    const u32 lost = ext->ulLost;
    *pulOutSamples = 0;
    alignas(8) i16 work[ACM_PCM_DEC_WORK_BYTES / sizeof(i16)];
    ACM_S_PCM_DEC_IO io = {pucInData, ulInBytes, work, 0};
    if (lost == 0) {
        u32 ret = AcmPcmDecode(state, &io);
        if (ret != ACM_PCM_OK) {
            PCM_TRACE(AUD_TRACE_ERROR, "[%s]pcm decode failed, enFrameStatus[%d], ret:%d", __func__,
                      static_cast<int>(lost), static_cast<int>(ret));
            return ret;
        }
    }
    if (state->stDecInfo.bEnablePlc == 0) {
        if (lost == 0) {
            if (memcpy_s(pwOutData, io.ulOutSamples * sizeof(i16), work, io.ulOutSamples * sizeof(i16)) != 0) {
                PCM_TRACE(AUD_TRACE_ERROR, "[%s]pcm decoder, memcpy failed", __func__);
            }
            *pulOutSamples = io.ulOutSamples;
        }
        pstDecObj->bFrameDone = 1;
        return ACM_PCM_OK;
    }
    const u32 channels = state->stDecInfo.enTrack;
    if (ext->ulPlcIndex >= ACM_PCM_PLC_INDEX_NUM || pstDecObj->apvPlcHandle[ext->ulPlcIndex] == nullptr ||
        channels == 0) {
        PCM_TRACE(AUD_TRACE_ERROR, "[%s]plc handle NULL", __func__);
        return ACM_PCM_ERR_CONCEAL;
    }
    u16 produced = 0;
    if (lost != 0) {
        u32 ret = APLC_Apply(pstDecObj->apvPlcHandle[ext->ulPlcIndex], APLC_FRAME_LOST, nullptr, 0, pwOutData, &produced);
        if (ret != 0) {
            PCM_TRACE(AUD_TRACE_ERROR, "[%s]APLC_Apply failed errCode(%x)!", __func__, ret);
        }
        *pulOutSamples = 2u * produced;
    } else {
        /* Each channel's block through its own instance, one after the other. */
        const u32 block = io.ulOutSamples / channels;
        u32 written = 0;
        for (u32 c = 0; c < channels && c < ACM_DEC_PLC_CHANNELS; c++) {
            if (pstDecObj->apvPlcHandle[c] == nullptr) {
                PCM_TRACE(AUD_TRACE_ERROR, "[%s]plc handle NULL", __func__);
                return ACM_PCM_ERR_CONCEAL;
            }
            produced = 0;
            u32 ret = APLC_Apply(pstDecObj->apvPlcHandle[c], APLC_FRAME_GOOD, work + c * block,
                                 static_cast<u16>(block > 0xFFFFu ? 0u : block), pwOutData + written, &produced);
            if (ret != 0) {
                PCM_TRACE(AUD_TRACE_ERROR, "[%s]APLC_Apply failed errCode(%x)!", __func__, ret);
            }
            written += produced;
        }
        /* The samples written: twice the last instance's count holds for
         * two instances only, and would claim twice the output for one. */
        *pulOutSamples = written;
    }
    pstDecObj->bFrameDone = 1;
    return ACM_PCM_OK;
}

u32 AcmDelPcmDecoder(ACM_S_DEC_OBJ *pstDecObj)
{
    PCM_CHECK_PTR(pstDecObj, ACM_PCM_ERR_NULL);
    ACM_S_PCM_DEC_STATE *state = PcmState(pstDecObj);
    if (state->pvSrcHandle != nullptr) {
        AcmSrc_Del(state->pvSrcHandle);
        state->pvSrcHandle = nullptr;
    }
    return ACM_PCM_OK;
}

u32 AcmCreatePcmPlc(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo)
{
    PCM_CHECK_PTR(pstDecObj, ACM_PCM_ERR_PLC_NULL);
    PCM_CHECK_PTR(pstDecPara, ACM_PCM_ERR_PLC_NULL);
    PCM_CHECK_PTR(pstMemInfo, ACM_PCM_ERR_PLC_NULL);
    return AcmCreateCommonPlc(pstDecObj, pstDecPara, pstMemInfo);
}

u32 AcmDelPcmPlc(ACM_S_DEC_OBJ *pstDecObj)
{
    PCM_CHECK_PTR(pstDecObj, ACM_PCM_ERR_PLC_NULL);
    return AcmDelCommonPlc(pstDecObj);
}

u32 AcmPcmDecCtrl(void *hDecoder, u32 enCmd, void *pstParams)
{
    PCM_CHECK_PTR(hDecoder, ACM_PCM_ERR_NULL);
    PCM_CHECK_PTR(pstParams, ACM_PCM_ERR_NULL);
    PCM_TRACE(AUD_TRACE_INFO, "[%s]enCmd:%u", __func__, enCmd);
    return ACM_PCM_OK;
}

namespace {

/* One row of the protocol name table. */
struct AudProtocolName {
    u32 enProtocol;
    u32 ulBitrateKbps; /* 129: not fixed */
    char acName[AUD_PROTOCOL_NAME_MAX];
};

const AudProtocolName m_astAudProtocolName[AUD_E_PROTOCOL_BUTT] = {
    {AUD_E_PROTOCOL_G711U, 64, "PCMU"},       {AUD_E_PROTOCOL_G711A, 64, "PCMA"},
    {AUD_E_PROTOCOL_G722_48K, 48, "G722"},    {AUD_E_PROTOCOL_G722_56K, 56, "G722"},
    {AUD_E_PROTOCOL_G722_64K, 64, "G722"},    {AUD_E_PROTOCOL_G7231, 129, "G7231"},
    {AUD_E_PROTOCOL_G728, 129, "G728"},       {AUD_E_PROTOCOL_G729, 129, "G729X"},
    {AUD_E_PROTOCOL_G729A, 129, "G729"},      {AUD_E_PROTOCOL_AAC_LD, 129, "AAC_LD"},
    {AUD_E_PROTOCOL_AAC_LC, 129, "AAC_LC"},   {AUD_E_PROTOCOL_QZA_LD, 129, "QZA_LD"},
    {AUD_E_PROTOCOL_AMR, 129, "AMR"},         {AUD_E_PROTOCOL_G7221_C, 48, "G722_1"},
    {AUD_E_PROTOCOL_G7221_B24, 24, "G722_1"}, {AUD_E_PROTOCOL_G7221_B32, 32, "G722_1"},
    {AUD_E_PROTOCOL_G719, 48, "G719"},        {AUD_E_PROTOCOL_OPUS, 129, "opus"},
    {AUD_E_PROTOCOL_PCM, 129, "PCM"},
};

}  // namespace

u32 AudsGetAudioProtocolName(u32 protocol, char *dest, u32 destSize)
{
    if (dest == nullptr) {
        return AUD_PROTOCOL_NAME_NULL;
    }
    for (const AudProtocolName &row : m_astAudProtocolName) {
        if (row.enProtocol == protocol) {
            return static_cast<u32>(strcpy_s(dest, destSize, row.acName));
        }
    }
    return AUD_PROTOCOL_NAME_UNKNOWN;
}

u32 AudsCycles(void)
{
    return 0;
}
