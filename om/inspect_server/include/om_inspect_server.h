/*
 * Inspection server: the service "ominspect" that keeps the inspection items
 * services register, runs them at their owners and broadcasts their
 * progress. The boot loads the library by name and runs its task main.
 */
#ifndef OM_INSPECT_SERVER_H
#define OM_INSPECT_SERVER_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Runs "ominspect" with its task "iom_srv_task" (no heartbeat, no backup);
   blocks until the process's message server ends. */
NUVI_API void *NuviInspectTaskMain(void *arg);

NUVI_EXTERN_C_END

#endif /* OM_INSPECT_SERVER_H */
