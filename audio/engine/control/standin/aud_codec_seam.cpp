/*
 * The codec path's call table (aud_codec_seam.h) and its stand-in rows.
 */
#include "aud_codec_seam.h"

#include <stdint.h>

#include <atomic>
#include <new>

#include "aud_common.h"
#include "aud_log.h"

struct SrcFxns {
    u32 id;
};

namespace {

constexpr u32 kStreamTypes = 6;
constexpr u32 kDirections = 2;
constexpr u32 kSlots = 30;

bool InRange(u32 type, u32 direction, u32 slot)
{
    return type < kStreamTypes && direction < kDirections && slot < kSlots;
}

u32 StandinRecv(u32 type, u32 direction, u32 slot, const void *data, u32 length)
{
    (void)data;
    (void)length;
    return InRange(type, direction, slot) ? 0u : AUD_SWH_ERR_INDEX;
}

u32 StandinForward(u32 type, u32 direction, u32 slot, const void *data, u32 length, AudSwhReceiverFn receiver,
                   u32 pcmFlag)
{
    (void)pcmFlag;
    if (!InRange(type, direction, slot)) {
        return AUD_SWH_ERR_INDEX;
    }
    return receiver != nullptr ? receiver(type, direction, slot, data, length) : 0u;
}

u32 StandinReset(u32 direction, u32 type, u32 slot)
{
    return (type == 1 || type == 4) && InRange(type, direction, slot) ? 0u : AUD_SWH_ERR_INDEX;
}

u32 StandinIsMyMsg(u32 msgId)
{
    (void)msgId;
    return 0;
}

// The codec path's decoder is not built: nothing is created.
void *StandinAcmDecCreate(const AcmDecPara *para, u32 *errCode)
{
    (void)para;
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]decoder not built", __func__);
    if (errCode != nullptr) {
        *errCode = ACM_DEC_ERR_CREATE;
    }
    return nullptr;
}

u32 StandinAcmDecProcess(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag)
{
    (void)decoder;
    (void)in;
    (void)inBytes;
    (void)out;
    (void)lossFlag;
    if (outSamples != nullptr) {
        *outSamples = 0;
    }
    return ACM_DEC_ERR_PROC;
}

const AudCodecSeam kStandin = {
    StandinForward,  StandinReset,    StandinRecv,         StandinRecv,
    StandinIsMyMsg,  StandinAcmDecCreate, StandinAcmDecProcess,
};

std::atomic<const AudCodecSeam *> g_seam{&kStandin};

bool Complete(const AudCodecSeam *s)
{
    return s->swhForwardStreamData != nullptr && s->swhResetStreamForwardRecord != nullptr &&
           s->swhRecvDecoderPkt != nullptr && s->swhRecvRtcpPkt != nullptr && s->swhIsMyMsg != nullptr &&
           s->acmDecCreate != nullptr && s->acmDecProcess != nullptr;
}

}  // namespace

extern "C" {

const AudCodecSeam *AudGetCodecSeam(void)
{
    return g_seam.load(std::memory_order_acquire);
}

void AudSetCodecSeam(const AudCodecSeam *seam)
{
    if (seam != nullptr && !Complete(seam)) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]codec seam with an empty row refused",
                            __func__);
        return;
    }
    g_seam.store(seam != nullptr ? seam : &kStandin, std::memory_order_release);
}

u32 AudmSwhForwardStreamData(u32 type, u32 direction, u32 slot, const void *data, u32 length,
                             AudSwhReceiverFn receiver, u32 pcmFlag)
{
    return AudGetCodecSeam()->swhForwardStreamData(type, direction, slot, data, length, receiver, pcmFlag);
}

u32 AudSwhResetStreamForwardRecord(u32 direction, u32 type, u32 slot)
{
    return AudGetCodecSeam()->swhResetStreamForwardRecord(direction, type, slot);
}

u32 AusSwhRecvDecoderPkt(u32 type, u32 direction, u32 slot, const void *data, u32 length)
{
    return AudGetCodecSeam()->swhRecvDecoderPkt(type, direction, slot, data, length);
}

u32 AusSwhRecvRtcpPkt(u32 type, u32 direction, u32 slot, const void *data, u32 length)
{
    return AudGetCodecSeam()->swhRecvRtcpPkt(type, direction, slot, data, length);
}

u32 AudSwhIsMyMsg(u32 msgId)
{
    return AudGetCodecSeam()->swhIsMyMsg(msgId);
}

void *AcmDec_Create(const AcmDecPara *para, u32 *errCode)
{
    return AudGetCodecSeam()->acmDecCreate(para, errCode);
}

u32 AcmDec_Process(void *decoder, const u8 *in, u32 inBytes, i16 *out, u32 *outSamples, const u32 *lossFlag)
{
    return AudGetCodecSeam()->acmDecProcess(decoder, in, inBytes, out, outSamples, lossFlag);
}

}  // extern "C"
