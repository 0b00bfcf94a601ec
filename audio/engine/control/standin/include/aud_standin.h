/*
 * Stand-in for the engine parts that are not built yet: the device tasks
 * and ultrasound, the codec path, the processing tasks, the FMQ and XPU
 * tasks and the board support of the device monitor library. Each task
 * entry waits for AUDCTRL, sets its
 * initialised and loop flags and runs its message loop; each handler
 * traces "not built" for every message it takes. The functions the control
 * tasks call answer as a part that has nothing to offer: nothing found,
 * nothing done, a failure code. This file goes as each part lands.
 */
#ifndef AUD_STANDIN_H
#define AUD_STANDIN_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- task entries and handlers of the engine's task table ---- */
#define AUD_STANDIN_TASK(prefix)                                                                                      \
    void *prefix##TaskEntry(void *arg);                                                                               \
    u32 prefix##MsgHandler(TagMsgBlock *block);
AUD_STANDIN_TASK(AudSdlocn)
#undef AUD_STANDIN_TASK

/* ---- sound localisation ---- */
/* The last angle the localisation task reported; 0 while the task is not
 * built. Read and written with __atomic builtins. */
extern u16 g_sdlocnAngle;

/* ---- processing ---- */
/* Answers the synchronous request without data; 1. */
u32 AudAMGetAudioCapRsp(TagMsgBlock *request);
void AudSaveFirParams(void);


/* ---- what the capture task reads of the playback, auto-mixer, 3A and
 * localisation tasks ---- */
/* The auto-mixer's output level and dBu: 0 and -61. Weak: the auto-mixer's
 * own replace them. */
u32 AudGetMicSwitchOutVol(void);
i32 AudGetMicSwitchOutdbuVol(void);
/* Whether the 3A processing works: 0. */
u32 AudsGetApaWorkStatus(void);
/* The localisation task's microphone count: 0. Weak, so a test may give its own. */
u32 AudSdlocnGetMicNum(void);

/* ---- board support of the device monitor library ---- */
/* Whether the board has a side USB-C audio port: 0, none here. */
u32 AudioBspCheckSideTypecSupport(void);

NUVI_EXTERN_C_END

#endif /* AUD_STANDIN_H */
