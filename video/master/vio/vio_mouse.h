/*
 * The mouse message handlers' neighbours: the remote mouse queues and the
 * remote position copy, and the local mouse's running flag.
 */
#ifndef VIO_MOUSE_H
#define VIO_MOUSE_H

#include "vio_interface.h"

/* 1 while the local mouse (stream 200) is started; VIO task only. */
u32 VioLocalMouseRunning(void);

extern "C" {
NUVI_API u32 VioSetRemoteMouseQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API u32 VioDeleteMouseQueHandle(u32 mouseStmNo, u32 queHandle);
NUVI_API u32 CopyRemoteMousePositionParam(u32 mouseStmNo, const void *update);
NUVI_API u32 VioCloseCopyRemoteMousePosition(void);
NUVI_API void VioStopCopyRemoteMousePosition(void);
}

#endif /* VIO_MOUSE_H */
