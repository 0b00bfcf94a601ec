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
    // Zero tells a caller that no samples were produced; out is left unwritten.
    if (outSamples != nullptr) {
        *outSamples = 0;
    }
    return ACM_DEC_ERR_PROC;
}

const AudCodecSeam kStandin = {
    StandinAcmDecCreate,
    StandinAcmDecProcess,
};

std::atomic<const AudCodecSeam *> g_seam{&kStandin};

bool Complete(const AudCodecSeam *s)
{
    return s->acmDecCreate != nullptr && s->acmDecProcess != nullptr;
}

}  // namespace

extern "C" {

const AudCodecSeam *AudGetCodecSeam(void)
{
    return g_seam.load(std::memory_order_acquire);
}

void AudSetCodecSeam(const AudCodecSeam *seam)
{
    // Null skips the check because it selects kStandin. A refused table leaves the current one in
    // place.
    if (seam != nullptr && !Complete(seam)) {
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]codec seam with an empty row refused",
                            __func__);
        return;
    }
    // Pairs with the acquire load, so a thread seeing the new pointer also sees its rows. Only the
    // pointer is kept: the table must outlive its use.
    g_seam.store(seam != nullptr ? seam : &kStandin, std::memory_order_release);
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
