/*
 * Reverse control, the sending side: the input agent child process, the
 * socket to it, the rescaling of the endpoint's input records and the
 * once-a-second full-screen check while sharing.
 */
#ifndef PC_REVERSE_CTRL_H
#define PC_REVERSE_CTRL_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Called with 1 when a presentation runs full screen on the shared monitor, else 0. */
typedef void (*ProjectionSlideShowCallback)(i32 fullScreen);

NUVI_API void ProjectionClientReverseCtrlInit(ProjectionSlideShowCallback callback);
NUVI_API void ProjectionClientReverseCtrlUninit(void);
NUVI_API void ProjectionClientReverseCtrlStart(void);
NUVI_API void ProjectionClientReverseCtrlStop(void);
/* Handler side of control message 36102: one input record. */
NUVI_API void ProjectionClientReverseCtrlNotify(const void *data, u32 length);

NUVI_EXTERN_C_END

#endif /* PC_REVERSE_CTRL_H */
