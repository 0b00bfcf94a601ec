/*
 * Audio client interface: the start-up and event subscription operations
 * that media control's init module uses of the audio server's client.
 *
 * This library is a stand-in until the audio client exists: it keeps the
 * client's state and subscriptions in process and delivers an event only
 * when a test raises one (NuviAudioStandinRaiseEvent), from a thread of its
 * own, as the client's layer thread would.
 */
#ifndef NUVI_AUDIO_H
#define NUVI_AUDIO_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_AUDIO_OK 0u
#define NUVI_AUDIO_ERR 1u

#define NUVI_AUD_EVENT_NUM 23u          /* events 0..22 */
#define NUVI_AUDIO_SERVER_NAME_SIZE 63u /* the name and its terminator */

/* Event callback; data is valid only during the call. */
typedef void (*NuviAudioEventCallback)(u32 event, void *context, void *data);

/* 1 when the client runs already. */
NUVI_API u32 NuviAudioClientInit(void);
/* Forgets every subscription and stops the client. */
NUVI_API void NuviAudioClientUninit(void);
NUVI_API u32 NuviAudioSetServerName(const char *shmServerName);
/* enable 1 subscribes (a callback is needed), 0 unsubscribes; 1 for an event above 22. */
NUVI_API u32 NuviAudioSubscribeEvent(u32 event, u8 enable, NuviAudioEventCallback callback, void *context);

/* Handles of a mobile host, for the server's control task; without effect
 * on the desktop. 0 on success. */
NUVI_API u32 NuviAudioSetAndroidContext(u64 context, u64 handle);
NUVI_API u32 NuviAudioSetAndroidProjection(i32 resultCode, u64 projection);

/* ---- the stand-in's state, for tests ---- */

/* The mobile-host values last passed, with the number of calls. */
typedef struct {
    u32 contextCalls;
    u64 context;
    u64 handle;
    u32 projectionCalls;
    i32 resultCode;
    u64 projection;
} NuviAudioStandinAndroid;

NUVI_API void NuviAudioStandinAndroidState(NuviAudioStandinAndroid *state);
/* The status both mobile-host calls answer (0 accepts); refused calls are
 * not recorded. */
NUVI_API void NuviAudioStandinSetAndroidStatus(u32 status);

NUVI_API void NuviAudioStandinReset(void);
/* Makes later subscriptions of the event fail, as a refusing server would. */
NUVI_API void NuviAudioStandinRefuseEvent(u32 event);
/* Copies up to max events in the order their subscriptions were accepted;
 * returns how many were accepted. */
NUVI_API u32 NuviAudioStandinSubscriptions(u32 *events, u32 max);
NUVI_API int NuviAudioStandinIsSubscribed(u32 event);
/* Calls the event's callback from a thread of the stand-in and returns once
 * it returned: 0, or 1 when nobody subscribed to the event. */
NUVI_API u32 NuviAudioStandinRaiseEvent(u32 event, void *data);
NUVI_API int NuviAudioStandinIsRunning(void);
NUVI_API u32 NuviAudioStandinInitCount(void);
NUVI_API u32 NuviAudioStandinUninitCount(void);
/* The name given to NuviAudioSetServerName ("" when none); valid until the state changes. */
NUVI_API const char *NuviAudioStandinServerName(void);

NUVI_EXTERN_C_END

#endif /* NUVI_AUDIO_H */
