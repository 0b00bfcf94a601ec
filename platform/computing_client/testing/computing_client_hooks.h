/*
 * Test hooks of the computing client's test copy
 * (build/computing_client_testing/libnuvi_computing_client.so); the shipped
 * module has none. Tests open that copy by its absolute path and take the
 * hooks by name.
 */
#ifndef COMPUTING_CLIENT_HOOKS_H
#define COMPUTING_CLIENT_HOOKS_H

#include "nuvi_computing_client.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME "NuviComputingStandinQueueServer"
#define NUVI_COMPUTING_STANDIN_INIT_COUNT_NAME "NuviComputingStandinInitCount"

typedef const char *(*NuviComputingStandinQueueServerFunc)(void);
typedef u32 (*NuviComputingStandinInitCountFunc)(void);

/* The last accepted queue server name ("" before any); valid until the next
 * accepted call. */
NUVI_API const char *NuviComputingStandinQueueServer(void);
/* How many queue joins were accepted. */
NUVI_API u32 NuviComputingStandinInitCount(void);

/* Test hooks: -1 (the default) keys on green, 0 to 255 gives every pixel
 * that alpha. */
NUVI_API void NuviComputingStandinSetAlpha(int alpha);
/* Non-zero: answers wait until it is set back to 0. */
NUVI_API void NuviComputingStandinHoldAnswers(int hold);
/* Non-zero: NuviComputingStopTask fails and changes nothing. */
NUVI_API void NuviComputingStandinFailStop(int fail);
/* Inferences answered so far, over all tasks. */
NUVI_API u32 NuviComputingStandinAnswered(void);

NUVI_EXTERN_C_END

#endif /* COMPUTING_CLIENT_HOOKS_H */
