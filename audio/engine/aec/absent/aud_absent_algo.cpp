/*
 * The algorithm families this build does not carry (aud_absent_algo.h):
 * fixed results, no argument read. The localisation kernel's are weak, so a
 * program that links a kernel gets that one.
 */
#include "aud_absent_algo.h"

extern "C" {

// Both planes stay as the caller passed them, so a playback frame goes on without a mark.
void AudAoWaterMarkProcess(i16 *, i16 *, u32) {}
u32 AudAoResolveWaterMarkInfo(void)
{
    return 0;
}
// Zero counts as success here, so a caller that tests the result carries on into the empty calls
// below instead of taking its error path.
u32 AudInitWaterMark(void)
{
    return 0;
}
void AudWaterMarkDel(void) {}
void AudSetWaterMarkDelta(void) {}
void AudSetWaterMarkXZ(void) {}
void AudSetWaterMarkTpl(void) {}
void AudSetWaterMarkA(void) {}

u32 ZORIZA_DSA_Create(void *)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_Check(void *)
{
    return AUD_ABSENT_FAIL;
}
// The result is 0xFFFFFFFF and not 0, so it has to be compared with AUD_ABSENT_FAIL before it is
// used as a byte count. ZORIZA_Sd_Locn_Size differs and gives 0.
u32 ZORIZA_DSA_Size(void *)
{
    return AUD_ABSENT_FAIL;
}
ZorizaDsaVersion ZORIZA_DSA_Version(void)
{
    // Value-initialisation clears the whole record, so a caller that prints the bytes as text
    // finds a terminator at once.
    return ZorizaDsaVersion{};
}
u32 ZORIZA_DSA_Init(void)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_Process(void *, void *, void *, u32, u32)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_SwitchMode(void *, u32, u32, u32)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_SwitchQMF(void *)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_SetParams(void *, void *)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_GetParams(void *, void *)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_SetFenceSwitch(void *, u32)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_Delete(void *)
{
    return AUD_ABSENT_FAIL;
}
u32 ZORIZA_DSA_GetVersion(void *)
{
    return AUD_ABSENT_FAIL;
}

// Weak symbols are replaced one by one: a strong definition of the same name wins without a
// duplicate-symbol error, and a name the kernel does not define keeps the body here.
__attribute__((weak)) u32 ZORIZA_Sd_Locn_Check(void *)
{
    return AUD_ABSENT_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_Size(void)
{
    return 0;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_Version(const char **version)
{
    // The pointer is optional. What is stored is a string literal with static storage, so the
    // caller must not free or change it.
    if (version != nullptr) {
        *version = AUD_ABSENT_SDLOCN_VERSION;
    }
    return 0;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_Init_API(void *)
{
    return AUD_ABSENT_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_locn_Process_API(void)
{
    return AUD_ABSENT_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_Control(void *)
{
    return AUD_ABSENT_SDLOCN_CTRL_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_SetNewDelayTable(void *)
{
    return AUD_ABSENT_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_SetParams(void *, void *)
{
    return AUD_ABSENT_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_GetParams(void *, void *)
{
    return AUD_ABSENT_FAIL;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_ControlDspStatus(void *)
{
    return AUD_ABSENT_SDLOCN_CTRL_FAIL;
}
// The callback is accepted with a success result but is not kept, so it is not called from here.
__attribute__((weak)) u32 SdlocnRegXpuCallBack(SdlocnXpuCallBack)
{
    return 0;
}
__attribute__((weak)) u32 ZORIZA_Sd_locn_Process_API_16MS(void)
{
    return 0;
}
__attribute__((weak)) u32 ZORIZA_Sd_Locn_SetNewDelayTableEx(void *)
{
    return 0;
}

// Success is reported although the handle behind the last argument is not set, so the caller has
// to initialise its handle before the call.
u32 MosInit(const char *, const char *, const char *, void **)
{
    return 0;
}
void MosDel(void *) {}
// The score keeps the value it had before the call, which is what the caller then reads.
u32 MosCalculateSig(void *, float *)
{
    return 0;
}
u32 MosCalculateBak(void *, float *)
{
    return 0;
}
u32 MosCalculateFFT(void *, const float *, u32)
{
    return 0;
}

void AbThreeBandAnalysisCC(const float *, float *, float *, u32) {}
void AB_ThreeBandSynthesis(const float *, float *, u32) {}
u32 InitResource(void)
{
    return AUD_ABSENT_FAIL;
}
u32 AccousticBaffleInitResTwoCall(void **)
{
    return AUD_ABSENT_FAIL;
}
u32 AbDestroyResource(void)
{
    return AUD_ABSENT_FAIL;
}
u32 AbDestroy(void)
{
    return AUD_ABSENT_FAIL;
}
u32 AbProcessAbResTwoCall(void *, const float *, const float *, i16 *, i16 *, void *, u32, i16 *, i16 *, u32)
{
    return AUD_ABSENT_FAIL;
}
u32 AbSetModelPath(void)
{
    return AUD_ABSENT_FAIL;
}

}  // extern "C"
