/*
 * Stand-in for the engine parts that are not built yet: the device tasks
 * and ultrasound, the codec path, the processing tasks, the device tables
 * and the FMQ and XPU tasks. Each task entry waits for AUDCTRL, sets its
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
AUD_STANDIN_TASK(AudAI)
AUD_STANDIN_TASK(AudAO)
AUD_STANDIN_TASK(AudDec)
AUD_STANDIN_TASK(AudAM)
AUD_STANDIN_TASK(AudSwh)
AUD_STANDIN_TASK(AudSdlocn)
AUD_STANDIN_TASK(AudXpu)
AUD_STANDIN_TASK(AudMonitor)
AUD_STANDIN_TASK(AudFmqDown)
AUD_STANDIN_TASK(AudFmqUp)
AUD_STANDIN_TASK(AudFmqSubmix)
AUD_STANDIN_TASK(AudUltraSound)
#undef AUD_STANDIN_TASK
/* The echo-cancellation task's row names its entry and handler so. */
void *AudApaTaskEntry(void *arg);
u32 AudAPAMsgHandler(TagMsgBlock *block);

/* ---- device tasks ---- */
/* The Android upstream input port of auxiliary stream port 0 to 7; 97 above. */
u32 AudGetAndroidPortFromStreamPort(u32 auxPort);
/* 0xEF002: there is no capture task to switch. */
u32 AudAndroidOutSwitchAuxToRemote(u32 androidPort, u32 on);
/* The node-queue id of capture input 0 to 96; AUD_STANDIN_NO_QUEUE (362, no
 * queue) for every index. */
#define AUD_STANDIN_NO_QUEUE 362u
u32 AudsGetAIInputQueId(u32 index);
/* Traces "not built". */
void AudMic_HandleAudmCmdMsg(const AudioMsg *msg);

/* ---- codec path ---- */
/* 0: the switch task claims no id. */
u32 AudSwhIsMyMsg(u32 msgId);

/* ---- processing ---- */
/* Answers the synchronous request without data; 1. */
u32 AudAMGetAudioCapRsp(TagMsgBlock *request);
void AudSaveFirParams(void);

/* ---- device tables ---- */
/* The input capability record of a port (u32 kind, u32 port id, ...); null. */
const void *AudioGetInCapacityByInPort(u32 inPort);

NUVI_EXTERN_C_END

#endif /* AUD_STANDIN_H */
