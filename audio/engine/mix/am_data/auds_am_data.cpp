/*
 * The auto-mixer's record and the words other units read without the task
 * (auds_am_data.h).
 */
#include "auds_am_data.h"

AudAutoMixerInfo g_stAutoMixerInfo;

namespace {

template <typename T> T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" {

u32 AudAMGetWorkSampleRate(void)
{
    return Load(g_stAutoMixerInfo.enSampleRate);
}

u32 AudAMGetWorkSampleNum(void)
{
    return Load(g_stAutoMixerInfo.ulSampleNum);
}

u32 AudGetMicSwitchOutVol(void)
{
    return static_cast<u32>(static_cast<i32>(Load(g_stAutoMixerInfo.amVolume.volLevel)));
}

i32 AudGetMicSwitchOutdbuVol(void)
{
    return Load(g_stAutoMixerInfo.amVolume.volDbu);
}

}  // extern "C"
