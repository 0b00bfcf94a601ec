/*
 * The concealment family is not built yet. Until it is, this file stands
 * for the calls the jitter buffer makes of it:
 * - TPLC_Initial and the depth accessors set up and read the state the
 *   buffer keeps (nothing conceals from it yet);
 * - WSOLA and TPLC processing answer failure, so the buffer plays its
 *   audio unscaled;
 * - the AI binding answers as without the library (-1), so the buffer
 *   conceals with the decoder.
 * Each call that answers "not built" traces it once. This file goes when
 * the family lands.
 */
#include <string.h>

#include <atomic>

#include "aiplc_binding.h"
#include "aud_log.h"
#include "jvq_tplc.h"

namespace {

constexpr i32 kNotBuilt = -1;
constexpr i32 kBadRate = -6;
constexpr i32 kBadDepth = -5;

enum SeamCall { kWsola, kMatch, kFade, kVad, kProcess, kAiCreate, kAiInit, kAiApply, kAiDestroy, kAiLog, kCalls };
std::atomic<bool> g_traced[kCalls];

i32 NotBuilt(SeamCall call, const char *func)
{
    if (!g_traced[call].exchange(true)) {
        AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]concealment family not built", func);
    }
    return kNotBuilt;
}

i16 Ms(i32 rate, i32 ms)
{
    return static_cast<i16>(rate / 1000 * ms);
}

}  // namespace

i32 JVQ_JbWsola_Process(const i16 *, i16 *, i16, u16 *, i16, i32, u16 *)
{
    return NotBuilt(kWsola, __func__);
}

i16 TPLC_FindBestMatch(const i16 *, const i16 *, i16, i16, i32 *)
{
    (void)NotBuilt(kMatch, __func__);
    return 0;
}

void TPLC_CrossFade(const i16 *, const i16 *, i16 *, i16)
{
    (void)NotBuilt(kFade, __func__);
}

u16 AUD_VAD(const i16 *, u32, u16 *)
{
    (void)NotBuilt(kVad, __func__);
    return 0;
}

i32 TPLC_Initial(TplcState *state, i32 rate)
{
    if (state == nullptr) {
        return kNotBuilt;
    }
    if (rate < 8000 || rate > 48000) {
        return kBadRate;
    }
    memset(state, 0, sizeof(*state));
    state->lRate = rate;
    state->CurrentBufLen = Ms(rate, 35);
    state->BufDep = Ms(rate, 35);
    // 32.5 ms of history, then 35 ms of buffered zeros.
    state->psRead = state->asSamples + rate / 1000 * 65 / 2;
    state->psWrite = state->psRead + state->CurrentBufLen;
    return 0;
}

i32 TPLC_process(TplcState *, const i16 *, i16 *, i16, i16 *, i32, u16)
{
    return NotBuilt(kProcess, __func__);
}

i32 TPLC_DepthSet(TplcState *state, i16 depth)
{
    if (state == nullptr) {
        return kNotBuilt;
    }
    if (depth > Ms(state->lRate, 35)) {
        return kBadDepth;
    }
    state->BufDep = depth;
    return 0;
}

i32 TPLC_DepthRead(const TplcState *state, u16 *depth)
{
    if (state == nullptr || depth == nullptr) {
        return kNotBuilt;
    }
    *depth = static_cast<u16>(state->BufDep);
    return 0;
}

i32 TPLC_BufLenRead(const TplcState *state, u16 *length)
{
    if (state == nullptr || length == nullptr) {
        return kNotBuilt;
    }
    *length = static_cast<u16>(state->CurrentBufLen);
    return 0;
}

i32 JVQ_TPLC_GetVersion(char *buffer)
{
    if (buffer == nullptr) {
        return kNotBuilt;
    }
    memcpy(buffer, JVQ_TPLC_VERSION_TEXT, sizeof(JVQ_TPLC_VERSION_TEXT));
    return 0;
}

i32 AudioAiPlcCreate(void **handle, void *)
{
    if (handle != nullptr) {
        *handle = nullptr;
    }
    return NotBuilt(kAiCreate, __func__);
}

i32 AudioAiPlcAsyncInit(void *, u16)
{
    return NotBuilt(kAiInit, __func__);
}

i32 AudioAiPlcApply(void *, void *, u16)
{
    return NotBuilt(kAiApply, __func__);
}

i32 AudioAiPlcAsyncDestroy(void *)
{
    return NotBuilt(kAiDestroy, __func__);
}

i32 AudioAiplcRegLog(AiPlcLogFn)
{
    return NotBuilt(kAiLog, __func__);
}
