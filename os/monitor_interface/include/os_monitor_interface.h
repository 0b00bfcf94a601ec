/*
 * Process supervision hooks. Services register once with a supervision time
 * and activate on their heartbeats; this platform has no process
 * supervisor, so the hooks only check their names and do nothing.
 */
#ifndef OS_MONITOR_INTERFACE_H
#define OS_MONITOR_INTERFACE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define OS_MONITOR_OK 0u
#define OS_MONITOR_ERR_PARAM 0x80010001u /* name null, empty or longer than 15 characters */

/* Registers a process name with a supervision time in ms. */
NUVI_API u32 OsMonitorProReg(const char *name, u32 timeoutMs);
NUVI_API u32 OsMonitorProUnreg(const char *name);
/* Reports the process alive. */
NUVI_API u32 OsMonitorProActivate(const char *name);
/* 1 when a supervisor reads the heartbeats, 0 here: a service makes no
 * heartbeat timer that nothing would read. */
NUVI_API u32 OsMonitorProSupervised(void);

NUVI_EXTERN_C_END

#endif /* OS_MONITOR_INTERFACE_H */
