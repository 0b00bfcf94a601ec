/*
 * The capture task's control messages (auds_aitask_msg): the 52-row table
 * g_aiCtrlMsgMap that AudAIProCtrlTaskMsg (auds_aitask_info.h) dispatches
 * through, and the two entry points the device monitor and the HAL-in
 * library call directly. Handlers run on the capture task thread.
 */
#ifndef AUDS_AITASK_MSG_H
#define AUDS_AITASK_MSG_H

#include "aud_msg_head.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_AI_CTRL_MSG_NUM 52u

typedef u32 (*AudAiCtrlMsgHandler)(AudioMsg *msg);
typedef struct {
    u64 msgId;
    AudAiCtrlMsgHandler handler; /* null: accepted and ignored */
} AudAiCtrlMsgEntry;
extern const AudAiCtrlMsgEntry g_aiCtrlMsgMap[AUD_AI_CTRL_MSG_NUM];

/* The device monitor's 2640-byte event: states 1 and 3 go to the HAL-in
 * library as command 29. */
NUVI_API void AudsAiCmdMonitEvent(const void *devInfo);
/* HAL-in callback: sends MSG_RESET_IIS (P1 1) from AUDCTRL to AUDCTRL. */
NUVI_API void AudsResetIisEvent(void);
/* 0 while bLineIn3A is set, else whether bLineInToRemote is set. */
NUVI_API u32 AudAIGetLineInToRemote(void);

/* The capture mixer's map control (in-port, out-port, connect), which the
 * auto-mixer task registers at its start; a stream connect of an input to
 * an encode site goes through it. */
typedef u32 (*AudAiMixMapCtrlFn)(u32 inPortId, u32 outPortId, u32 connect);
void AudAiRegMixMapCtrl(AudAiMixMapCtrlFn ctrl);
/* The capture mixer's loop line-in mode (whether the line inputs go to the
 * far end), registered by the auto-mixer task at its start beside the map. */
typedef u32 (*AudAiMixLineInModeFn)(u32 flag);
void AudAiRegMixLineInMode(AudAiMixLineInModeFn ctrl);

NUVI_EXTERN_C_END

#endif /* AUDS_AITASK_MSG_H */
