/*
 * What the control tasks call of the auto-mixer, the APA adapter and the
 * board support of the device monitor library, declared for the callers
 * that may not include those parts' headers. The engine links the real
 * parts; unit tests that link a task without them take the defaults of
 * aud_standin_calls.cpp, which answer as a part that has nothing to offer.
 */
#ifndef AUD_STANDIN_H
#define AUD_STANDIN_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- processing ---- */
/* Weak: the APA adapter's coefficient file replaces it where it is linked. */
void AudSaveFirParams(void);


/* ---- what the capture task reads of the playback, auto-mixer, 3A and
 * localisation tasks ---- */
/* The auto-mixer's output level and dBu: 0 and -61. Weak: the auto-mixer's
 * own replace them. */
u32 AudGetMicSwitchOutVol(void);
i32 AudGetMicSwitchOutdbuVol(void);
/* Whether the 3A processing works: 0. Weak: the APA adapter's replaces it. */
u32 AudsGetApaWorkStatus(void);

/* ---- board support of the device monitor library ---- */
/* Whether the board has a side USB-C audio port: 0, none here. */
u32 AudioBspCheckSideTypecSupport(void);

NUVI_EXTERN_C_END

#endif /* AUD_STANDIN_H */
