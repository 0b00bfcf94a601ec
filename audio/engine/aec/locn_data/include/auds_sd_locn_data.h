/*
 * The localisation task's words other units read without the task: the last
 * reported angle and the microphone count (auds_sd_locn_data.cpp). The task
 * (auds_sd_locn.h) writes them.
 */
#ifndef AUDS_SD_LOCN_DATA_H
#define AUDS_SD_LOCN_DATA_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* The last reported angle (-1 for none) and the microphone count the
 * localisation works on (0 before its initialisation); __atomic builtins. */
extern u16 g_sdlocnAngle;
extern u32 g_sdlocnMicNum;
/* The microphone count the localisation works on. */
u32 AudSdlocnGetMicNum(void);

NUVI_EXTERN_C_END

#endif /* AUDS_SD_LOCN_DATA_H */
