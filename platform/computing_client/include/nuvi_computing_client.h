/*
 * Computing client: the library outside the media platform that the
 * media-control init module opens by name to join its shared-memory queue
 * server ("NuviComputingQueueInit"), and that the video link's virtual
 * background opens by name for its segmentation tasks.
 *
 * This desktop has no computing service: our own client records the server
 * name it was given and keys its segmentation masks on green (below). The
 * test copy of the library adds the hooks of testing/computing_client_hooks.h.
 */
#ifndef NUVI_COMPUTING_CLIENT_H
#define NUVI_COMPUTING_CLIENT_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_COMPUTING_CLIENT_LIBRARY "libnuvi_computing_client.so"
#define NUVI_COMPUTING_QUEUE_INIT_NAME "NuviComputingQueueInit"

typedef int (*NuviComputingQueueInitFunc)(const char *shmServerName);

/* 0 once the name is recorded; 1 for a missing or empty name. */
NUVI_API int NuviComputingQueueInit(const char *shmServerName);

/*
 * Segmentation tasks, as the video link's virtual background uses them. A
 * task is made from its description and options, started, fed pictures
 * (packed 24-bit, bytes B, G, R, rows width * 3 bytes apart) through the
 * task's own input buffer, and answers each inference later, in order, on
 * a thread of the client, with one alpha byte per pixel.
 *
 * The segmentation is a key: alpha 0 where a pixel is within
 * NUVI_COMPUTING_KEY_TOLERANCE of pure green (0, 255, 0) on every channel,
 * else 255.
 */
#define NUVI_COMPUTING_TASK_NAME_LEN 100u
#define NUVI_COMPUTING_PLUGIN_NAME_LEN 100u
#define NUVI_COMPUTING_MODEL_PATH_LEN 200u
#define NUVI_COMPUTING_TASK_PARAMS_SIZE 3172u
#define NUVI_COMPUTING_KEY_TOLERANCE 8u

#define NUVI_COMPUTING_OK 0
#define NUVI_COMPUTING_ERROR 1

/* The task description; every byte not named is zero. */
typedef struct {
    char taskName[NUVI_COMPUTING_TASK_NAME_LEN];     /* 0 */
    char pluginName[NUVI_COMPUTING_PLUGIN_NAME_LEN]; /* 100 */
    u32 pluginCount;                                 /* 200 */
    char modelPath[NUVI_COMPUTING_MODEL_PATH_LEN];   /* 204 */
    u8 reserved0[1840];
    u32 inFormat;  /* 2244 */
    u32 inKind;    /* 2248 */
    u32 outFormat; /* 2252 */
    u32 outKind;   /* 2256 */
    u8 reserved1[812];
    u8 widthLow;   /* 3072: picture width, bits 0 to 7 */
    u8 widthHigh;  /* 3073: bits 8 to 15 */
    u8 heightLow;  /* 3074 */
    u8 heightHigh; /* 3075 */
    u8 modelSize;  /* 3076: model-size class */
    u8 reserved2[95];
} NuviComputingTaskParams;
NUVI_STATIC_ASSERT(sizeof(NuviComputingTaskParams) == NUVI_COMPUTING_TASK_PARAMS_SIZE,
                   "the task description is 3172 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviComputingTaskParams, modelPath) == 204 &&
                       offsetof(NuviComputingTaskParams, inFormat) == 2244 &&
                       offsetof(NuviComputingTaskParams, widthLow) == 3072 &&
                       offsetof(NuviComputingTaskParams, modelSize) == 3076,
                   "the task description's fields sit where the client reads them");

typedef struct {
    u32 first;
    u32 second;
    u32 frameRate;
} NuviComputingTaskOptions;
NUVI_STATIC_ASSERT(sizeof(NuviComputingTaskOptions) == 12, "the task options are 12 bytes");

/* A buffer handed to or by the client. */
typedef struct {
    void *data;
    u32 size;
    u32 reserved0;
    u8 isPicture; /* 1: a picture to segment */
    u8 reserved1[7];
} NuviComputingBufferParams;
NUVI_STATIC_ASSERT(sizeof(NuviComputingBufferParams) == 24, "the buffer record is 24 bytes");

/* An answer: result 0 with the mask (valid during the call only), else no mask. */
typedef void (*NuviComputingCallback)(unsigned result, int taskId, NuviComputingBufferParams buffer);

typedef int (*NuviComputingClientInitFunc)(const char *clientName, u32 flags);
typedef int (*NuviComputingCreateTaskFunc)(NuviComputingTaskParams params, NuviComputingTaskOptions options,
                                           u32 *taskId);
typedef int (*NuviComputingTaskFunc)(u32 taskId);
typedef int (*NuviComputingQueryResourceUsageFunc)(u32 taskId, u32 *usage);
typedef int (*NuviComputingUpdateTaskParamsFunc)(NuviComputingTaskParams params, NuviComputingTaskOptions options,
                                                 u32 taskId);
typedef int (*NuviComputingInferenceFunc)(NuviComputingBufferParams input, void *output,
                                          NuviComputingCallback callback, u32 flags, u32 taskId);
typedef int (*NuviComputingGetBufferFunc)(u32 taskId, NuviComputingBufferParams *buffer);
typedef int (*NuviComputingReturnBufferFunc)(u32 taskId, NuviComputingBufferParams buffer);

/* 0 once a client name is given (null or empty: 1). */
NUVI_API int NuviComputingClientInit(const char *clientName, u32 flags);
/* A stopped task for pictures of the description's size: 0 and its id, or 1
 * (no client, no size, no plug-in or task name). */
NUVI_API int NuviComputingCreateTask(NuviComputingTaskParams params, NuviComputingTaskOptions options,
                                     u32 *taskId);
/* Stops the task and forgets it: unanswered inferences are dropped, and no
 * callback for it runs once this returns. */
NUVI_API int NuviComputingDestroyTask(u32 taskId);
NUVI_API int NuviComputingStartTask(u32 taskId);
/* Unanswered inferences are dropped; no callback for the task runs once
 * this returns. */
NUVI_API int NuviComputingStopTask(u32 taskId);
/* Inferences waiting for their answer. */
NUVI_API int NuviComputingQueryResourceUsage(u32 taskId, u32 *usage);
/* New size and options of an idle task (no unanswered inference). */
NUVI_API int NuviComputingUpdateTaskParams(NuviComputingTaskParams params, NuviComputingTaskOptions options,
                                           u32 taskId);
/* Takes input.size bytes of the task's input buffer (a whole picture) at
 * the call; the answer comes later through callback. output is not used. */
NUVI_API int NuviComputingInference(NuviComputingBufferParams input, void *output, NuviComputingCallback callback,
                                    u32 flags, u32 taskId);
/* The task's input buffer: width * height * 3 bytes, owned by the task. */
NUVI_API int NuviComputingGetBuffer(u32 taskId, NuviComputingBufferParams *buffer);
NUVI_API int NuviComputingReturnBuffer(u32 taskId, NuviComputingBufferParams buffer);

NUVI_EXTERN_C_END

#endif /* NUVI_COMPUTING_CLIENT_H */
