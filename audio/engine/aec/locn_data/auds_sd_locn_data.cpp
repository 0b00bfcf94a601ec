/*
 * The localisation task's words other units read without the task: the last
 * reported angle and the microphone count (auds_sd_locn_data.h).
 */
#include "auds_sd_locn_data.h"

u16 g_sdlocnAngle;
u32 g_sdlocnMicNum;

extern "C" u32 AudSdlocnGetMicNum(void)
{
    return __atomic_load_n(&g_sdlocnMicNum, __ATOMIC_RELAXED);
}
