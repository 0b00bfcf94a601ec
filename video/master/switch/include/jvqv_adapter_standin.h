/*
 * Stand-in for the codec control adapter's side of the switch start-up,
 * until the adapter is built: its two registration lists, kept as the
 * adapter keeps them, and the main-control wait, which answers at once.
 * A test reads the lists through the calls below. Removed with
 * jvqv_adapter_standin.cpp when the adapter lands.
 */
#ifndef JVQV_ADAPTER_STANDIN_H
#define JVQV_ADAPTER_STANDIN_H

#include "swhv.h"

NUVI_EXTERN_C_BEGIN

#define JVQV_SWH2VID_FUNC_MAX 47u
#define JVQV_VID2SWH_QUEUE_MAX 12u

typedef struct {
    u32 stream;
    SwhvV2SReturnFunc ret;
    SwhvV2SAllocFunc alloc;
    char name[5];
    u32 taskId;
} JvqvVid2SwhEntry;

NUVI_API u32 JVQV_WaitForVIDCTRLTaskSyn(void);
NUVI_API u32 JVQV_RegistSwitchToVideoFreeFunc(SwhvS2VFreeFunc func, u8 *index);
NUVI_API u32 JVQV_RegistVideoToSwitchQueue(const char *name, u32 stream, u32 taskId, SwhvV2SAllocFunc alloc,
                                           SwhvV2SReturnFunc ret);
/* The video-to-switch entry of a stream (96..107); 0, or 1 when none is registered. */
NUVI_API u32 JvqvStandinGetVid2SwhQueue(u32 stream, JvqvVid2SwhEntry *out);
/* Entries of the switch-to-video list. */
NUVI_API u32 JvqvStandinGetSwh2VidCount(void);

NUVI_EXTERN_C_END

#endif /* JVQV_ADAPTER_STANDIN_H */
