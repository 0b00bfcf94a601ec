/*
 * The two counters the adapter reads that no part keeps yet (see
 * jvqv_m_later_parts.h): they answer "nothing counted" and keep no state.
 */
#include "jvqv_m_later_parts.h"

extern "C" {

void JVQV_GetZirAuxTransCounts(u64 *fromQueue, u64 *toEncOk)
{
    *fromQueue = 0;
    *toEncOk = 0;
}

u32 *JVQV_GetSecSmallLostEnableAddr(void)
{
    return nullptr;
}

}  // extern "C"
