/*
 * The zir bit-rate state machine: loss percentages in, one of four bit-rate
 * levels (4096, 3072, 2148, 1074 kbit/s) out. One process-wide manager, six
 * constant states with their transition tables. Also the CRC-32 of the
 * token store.
 */
#ifndef PC_ZIR_H
#define PC_ZIR_H

#include <stdint.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* 0. */
NUVI_API u32 FlowCtrlInit(void);
/* Starts the machine from Idle with startKbps; 0 once a rate state is entered. */
NUVI_API u32 FlowCtrlStart(int startKbps);
/* One loss sample; *rateOut receives the new rate only when a rate state is
 * entered (callers preset 0 and read 0 as no change). 1 for a null rateOut. */
NUVI_API u32 FlowCtrlBandWidthCalc(int lossPercent, uint32_t *rateOut);
NUVI_API u32 FlowCtrlStop(void);
NUVI_API u32 FlowCtrlUnInit(void);

/* IEEE 802.3 CRC-32; 0 for a length of 0 or less. */
NUVI_API u32 CheckSumCrc32(const char *data, int len);

NUVI_EXTERN_C_END

#endif /* PC_ZIR_H */
