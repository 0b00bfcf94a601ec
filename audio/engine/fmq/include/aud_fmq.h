/*
 * The FMQ tasks and the DSP task of the engine's task table.
 *
 * AUDFMQDOWN, AUDFMQUP and AUDFMQSUBMIX each turn one message of the
 * capture or playback task into a call of the stream callback the host
 * registered (nae_ctrl.h), so that the callback runs on the FMQ task's
 * thread and never on the audio task's. They keep no state.
 *
 * AUDXPU loads up to two DSP libraries named in the engine configuration,
 * by file name inside the engine's own library folder, once at its start;
 * on each drive message from AUDAI or AUDSL it hands the requests waiting
 * in Q_XPU_DSP_IN_DATA to the first library's process function and posts
 * every requester's semaphore. The XPU record is written by the AUDXPU
 * thread only.
 */
#ifndef AUD_FMQ_H
#define AUD_FMQ_H

#include "aud_dsp.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- task entries and handlers (rows of the engine's task table) ---- */
void *AudFmqDownTaskEntry(void *arg);
u32 AudFmqDownMsgHandler(TagMsgBlock *block);
void *AudFmqUpTaskEntry(void *arg);
u32 AudFmqUpMsgHandler(TagMsgBlock *block);
void *AudFmqSubmixTaskEntry(void *arg);
u32 AudFmqSubmixMsgHandler(TagMsgBlock *block);
void *AudXpuTaskEntry(void *arg);
u32 AudXpuMsgHandler(TagMsgBlock *block);

/* Stream types the FMQ tasks read for. */
#define AUD_FMQ_STREAM_ANDROID 3u
#define AUD_FMQ_STREAM_SUBMIX 5u

/* The XPU record. */
typedef struct {
    AudDspFuncs dsp[AUD_DSP_MAX_NUM];
    void *handle[AUD_DSP_MAX_NUM]; /* the library of each slot, null when none */
    u32 dspNum;                    /* configured DSP items */
    u32 lastParam2;                /* sdwParam2 of the last accepted message */
} AudXpuInfo;

AudXpuInfo *AudsGetXpuInfo(void);
AudXpuInfo *AudsGetDspInfo(void);

/* AudsDspInit. */
u32 AudsXpuInit(void);
/* Loads the configured DSP libraries: 0, or 1 (logged) when the
 * configuration is missing or names more than two items, or when an item's
 * library file is not a bare name, does not load, lacks its entry, leaves a
 * function unset or fails create. The failing library is closed again; the
 * ones loaded before it stay. */
u32 AudsDspInit(void);
/* Destroys and closes every loaded DSP library. */
void AudsDspUnInit(void);
/* One processing pass over Q_XPU_DSP_IN_DATA. */
void AudXpuDriveHifi3Dsp(void);

NUVI_EXTERN_C_END

#endif /* AUD_FMQ_H */
