/*
 * Audio packet queue bindings: the server's layer over the shared-memory
 * buffer queues of the queue service that the client process hosts.
 */
#ifndef AUD_QUEUE_H
#define AUD_QUEUE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_OS_QUE_OWNER "AudioServer"
#define AUD_OS_QUE_NAME_LEN 32u
#define AUD_OS_SERVICE_NAME_LEN 64u
#define AUD_OS_QUE_REQ_NAME "que_audio_stream"
#define AUD_OS_QUE_REQ_CLASS 3u
#define AUD_OS_QUE_REQ_COUNT 2u
#define AUD_OS_QUE_CLASS_MAX 14u
#define AUD_OS_SERVER_SERVICE_NAME "AUDIO_STREAM_QUE"
#define AUD_DEINIT_TIMER_MAX_TICKS 49u

/* Queue attributes of a stream task. */
typedef struct {
    u8 isOwner;
    u32 extQueId; /* 0: none yet */
    u32 queType;  /* queue class */
    u32 count;    /* buffer count */
    char queName[AUD_OS_QUE_NAME_LEN];
} AudOsQueAttr;

/* One queue binding. */
typedef struct {
    u8 open;
    u32 queId;
    char serviceName[AUD_OS_SERVICE_NAME_LEN];
    u8 activated;
} AudOsStream;

NUVI_API u32 AudOsStreamServiceClientInit(const char *name, u32 length);
NUVI_API u8 AudOsStreamServiceIsInited(void);
NUVI_API const char *AudGetOsStreamServiceName(void);
NUVI_API u32 AudioStreamRequestOsQue(void);
NUVI_API u32 AudioStreamCreateOsQue(const AudOsQueAttr *attr);
NUVI_API u8 AudOsStreamAttributeIsValid(const AudOsQueAttr *attr);
NUVI_API u32 AudioStreamSetOsStreamAttr(AudOsQueAttr *attr, const AudOsQueAttr *row);
NUVI_API AudOsStream *AudOsStreamOpen(const AudOsQueAttr *attr);
NUVI_API void AudOsStreamClose(AudOsStream *stream);
NUVI_API u32 AudOsStreamGetId(const AudOsStream *stream);
NUVI_API u32 AudOsStreamWrite(AudOsStream *stream, const void *packet, u32 len);
NUVI_API u32 AudOsStreamRead(AudOsStream *stream, void *buf, u32 size);
/* Returns every queued buffer of the queue to its pool. */
NUVI_API void AudioClearOSBuffQ(u32 queId, u32 portId);

NUVI_API void AudDeinitOsShmQueue(void);
NUVI_API void AudSetHistoryOsShmQueue(void);
NUVI_API void AudDeinitHistoryOsShmQueue(void);
NUVI_API void AudDeinitService(void);
NUVI_API void AudOsStreamDeInit(void);
NUVI_API void AudioStreamTaskDeinit(void);
NUVI_API u32 AudioStartDeinitTimer(void);
NUVI_API u32 AudOsStreamInit(void);
NUVI_API void AudioStreamTaskInit(void);
NUVI_API u32 AudOsStreamServiceServerInit(const char *name, u32 length);

NUVI_EXTERN_C_END

/*
 * Waits for a packet in the binding's queue, at most timeoutMs
 * (OS_SHM_WAIT_FOREVER: no limit), or until done(arg) is non-zero; done runs
 * under the queue's lock and only reads state. 1 when a packet is there, 0
 * when not, -1 when there is no queue to wait on.
 */
i32 AudOsStreamWaitData(const AudOsStream *stream, u32 timeoutMs, u32 (*done)(void *arg), void *arg);
/* Wakes a waiter of the binding's queue to check its done function again. */
void AudOsStreamWake(const AudOsStream *stream);

#include "aud_trace.h"
#define AUD_Q_LOG(level, ...) AudioSerLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AUD_Q_ERR(...) AUD_Q_LOG(3u, __VA_ARGS__)
#define AUD_Q_INFO(...) AUD_Q_LOG(1u, __VA_ARGS__)

#endif /* AUD_QUEUE_H */
