/*
 * The handlers of AIAdaptCMDControl's table: each takes the command's
 * argument (a record, a text or nothing) and returns a result code.
 */
#ifndef AUD_HAL_AI_CMD_H
#define AUD_HAL_AI_CMD_H

#include "nuvi_base.h"

typedef u32 (*AudAiCmdHandler)(void *argument);

/* Library state and capture (aud_hal_ai.cpp). */
u32 AIAdaptInit(void *argument);
u32 AIAdaptUnInit(void *argument);
u32 AIAdaptSetCpuInfo(void *argument);
u32 AIAdaptSetTermType(void *argument);
u32 AIAdaptSetMicMute(void *argument);
u32 AIAdaptSetSleepState(void *argument);
u32 AIAdaptSetSREnable(void *argument);
u32 AIAdaptSysGetFrameLen(void *argument);
u32 AIAdaptSysGetSampleRate(void *argument);
u32 AIAdaptSysGetBitDepth(void *argument);
u32 AIAdaptGetIISProCntFunc(void *argument);

/* Microphone arrays (aud_hal_ai_mic_cmd.cpp). */
u32 AIAdaptInitMicCtrl(void *argument);
u32 AIAdaptRefreshMicStatus(void *argument);
u32 AIAdaptMicAckCallbackHandle(void *argument);
u32 AIAdaptMicIsCmdValid(void *argument);
u32 AIAdaptMicIsLink(void *argument);
u32 AIAdaptMicIsInit(void *argument);
u32 AIAdaptGetCmdDataLen(void *argument);
u32 AIAdaptMicInit(void *argument);
u32 AIAdaptMicGetAPID(void *argument);
u32 AIAdaptCallMicCtrlFunc(void *argument);
u32 AIAdaptCallAudioMicCtrlFunc(void *argument);
u32 AIAdaptGetLinkedMicNumFunc(void *argument);
u32 AIAdaptGetMicGainFunc(void *argument);
u32 AIAdaptSyncMicStatusFunc(void *argument);
u32 AIAdaptGetMicAllStatusFunc(void *argument);
u32 AIAdaptGetMicApiCmdSumFunc(void *argument);
u32 AIAdaptGetMicApiCmdLogFunc(void *argument);

#endif /* AUD_HAL_AI_CMD_H */
