/*
 * Computing client: the library outside the media platform that the
 * media-control init module opens by name to join its shared-memory queue
 * server. Only "NuviComputingQueueInit" is used by the system.
 *
 * This is a stand-in: it records the server name it was given and does
 * nothing else; tests read the record through the accessors below, after
 * opening the same library by its absolute path.
 */
#ifndef NUVI_COMPUTING_CLIENT_H
#define NUVI_COMPUTING_CLIENT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_COMPUTING_CLIENT_LIBRARY "libnuvi_computing_client.so"
#define NUVI_COMPUTING_QUEUE_INIT_NAME "NuviComputingQueueInit"
#define NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME "NuviComputingStandinQueueServer"
#define NUVI_COMPUTING_STANDIN_INIT_COUNT_NAME "NuviComputingStandinInitCount"

typedef int (*NuviComputingQueueInitFunc)(const char *shmServerName);
typedef const char *(*NuviComputingStandinQueueServerFunc)(void);
typedef u32 (*NuviComputingStandinInitCountFunc)(void);

/* 0 once the name is recorded; 1 for a missing or empty name. */
NUVI_API int NuviComputingQueueInit(const char *shmServerName);

/* The last accepted name ("" before any); valid until the next accepted call. */
NUVI_API const char *NuviComputingStandinQueueServer(void);
/* How many calls were accepted. */
NUVI_API u32 NuviComputingStandinInitCount(void);

NUVI_EXTERN_C_END

#endif /* NUVI_COMPUTING_CLIENT_H */
