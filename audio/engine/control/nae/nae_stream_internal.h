/*
 * What the stream files share: the names of types and directions as the
 * engine prints them, and the submix outputs' set-up.
 */
#ifndef NAE_STREAM_INTERNAL_H
#define NAE_STREAM_INTERNAL_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* "raw" ... "submix", "rcv" / "snd"; "Unknow" out of range. */
const char *NAEStreamTypeName(u32 type);
const char *NAEStreamDirectName(u32 direct);
/* on 1: outputs 75 and 76 reset, their queues cleared, marked used and
 * enabled, output port 23 plugged; on 0 the reverse. */
void NAESubmixOutputs(u32 on);

/* nae_stream_count.cpp: one more android read (NAEGetPrimHalRecordCnt). */
void NAECountPrimHalRead(void);

NUVI_EXTERN_C_END

#endif /* NAE_STREAM_INTERNAL_H */
