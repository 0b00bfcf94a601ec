/*
 * The interface of a DSP library of the XPU task (aud_fmq.h): the slot its
 * entry function fills, the create parameters and the request descriptors.
 * Plain C, shared with the libraries.
 */
#ifndef AUD_DSP_H
#define AUD_DSP_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- the DSP library interface ----
 * A DSP library exports one entry function, named in the configuration,
 * that fills a slot: the engine puts its log function in first, the entry
 * sets the four functions. */
#define AUD_DSP_MAX_NUM 2u
#define AUD_DSP_REQ_MAX 20u
#define AUD_DSP_CREATE_PARAM_NUM 7u

/* The create parameters: micnum, beamout, micnum, 90, 48, 224, sdmode. */
typedef struct {
    u32 word[AUD_DSP_CREATE_PARAM_NUM];
} AudDspCreateParam;
NUVI_STATIC_ASSERT(sizeof(AudDspCreateParam) == 28, "seven create words");
#define AUD_DSP_CREATE_WORD_3 90u
#define AUD_DSP_CREATE_WORD_4 48u
#define AUD_DSP_CREATE_WORD_5 224u

/* One request's descriptor: five words owned by the requester; the engine
 * reads only the output length and address. */
typedef struct {
    u64 word[5];
} AudDspDescriptor;
NUVI_STATIC_ASSERT(sizeof(AudDspDescriptor) == 40, "five descriptor words");
#define AUD_DSP_DESC_OUT_LEN 2u
#define AUD_DSP_DESC_OUT_ADDR 4u

/* What a requester writes into the data of the node it posts to
 * Q_XPU_DSP_IN_DATA; it waits on waiter until the task posts it. */
typedef struct {
    void *waiter; /* OsSem * */
    AudDspDescriptor *descriptor;
} AudDspRequest;
NUVI_STATIC_ASSERT(sizeof(AudDspRequest) == 16, "semaphore, then descriptor");

typedef void (*AudDspLogFn)(u32 level, const char *file, u32 line, const char *format, ...);
/* Non-zero on success. */
typedef u32 (*AudDspCreateFn)(const AudDspCreateParam *param);
typedef u32 (*AudDspDestroyFn)(u32 handle);
/* 0 on success; the table holds count descriptors. */
typedef i32 (*AudDspProcessFn)(AudDspDescriptor *const *table, u32 count);
typedef i32 (*AudDspControlFn)(u32 command, void *argument);

typedef struct {
    AudDspCreateFn create;
    AudDspDestroyFn destroy;
    AudDspProcessFn process;
    AudDspControlFn control; /* must be set; the engine does not call it */
    AudDspLogFn log;         /* put in by the engine before the entry runs */
} AudDspFuncs;

typedef void (*AudDspEntryFn)(AudDspFuncs *slot);

NUVI_EXTERN_C_END

#endif /* AUD_DSP_H */
