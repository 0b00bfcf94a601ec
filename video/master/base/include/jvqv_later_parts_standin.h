/*
 * Stand-in for the engine parts that are not built yet (codec, switch, stream processing, image, capture, the OS video
 * layer): every call traces "not built" and fails. A test puts its own task
 * main and handler into a start-up row of such a part. Removed, with
 * jvqv_later_parts_standin.cpp, as those parts land.
 */
#ifndef JVQV_LATER_PARTS_STANDIN_H
#define JVQV_LATER_PARTS_STANDIN_H

#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

typedef void *(*JvqvStandinMain)(void *arg);
/* The row of a later part ("VLCM", "VRMS") runs main and handler from now on; 0, or 1
 * for another name. Call before the engine starts. */
NUVI_API u32 JvqvStandinSetTask(const char *name, JvqvStandinMain main, OsMsgHandler handler);

NUVI_EXTERN_C_END

#endif /* JVQV_LATER_PARTS_STANDIN_H */
