// Control task "AUDIOCTRL" of process "AUDIO_MAIN" and its start-up.
#ifndef AUD_SERVER_MAIN_H
#define AUD_SERVER_MAIN_H

#include "audio_msg.h"
#include "aud_trace.h"
#include "nae_interface.h"
#include "nuvi_base.h"
#include "os_sysctrl_interface.h"

#define AUD_CTRL_TASK_NAME "AUDIOCTRL"
#define AUD_RECOVERY_TASK_NAME "AUDIORECOVERY"
#define AUD_CTRL_PRIORITY 50u
#define AUD_CTRL_DEPTH 2048u
#define AUD_RECOVERY_DEPTH 512u
#define AUD_SERVER_TASK_COUNT 2u

// The engine's latest status report of one channel slot: the records of
// nae_interface.h, as the engine's channel status events carry them.
#define AUD_ENC_REPORT_LEN ((u32)sizeof(AudEncReportInfo))
#define AUD_DEC_REPORT_LEN ((u32)sizeof(AudDecReportInfo))
#define AUD_REPORT_SLOTS 30u

#define AUD_SCO_STATUS_REC_NUM 200u

// One entry of the headset audio-link status ring.
typedef struct {
    u32 used;
    u32 devId;
    char devName[32];
    u32 status;
    i64 sec;  // local time of the change, seconds and milliseconds
    u32 ms;
} AudScoStatusRec;

// One output mode, 528 bytes.
typedef struct {
    u32 modeId;
    u32 port;
    u32 active;
    u8 a2dpCap;
    u8 scoCap;
    char name[512];
    u8 connect;
    u8 unused;
} AudOutputModeRec;
NUVI_STATIC_ASSERT(sizeof(AudOutputModeRec) == AUD_OUTPUT_MODE_RECORD_LEN, "an output mode record is 528 bytes");

NUVI_EXTERN_C_BEGIN
NUVI_API u32 NuviAudioTaskMain(void *arg);
NUVI_API u32 NuviAudioServerInit(void *arg);
NUVI_API void *AudioCtrlTaskEntry(void *arg);
NUVI_API u32 AudioCtrlMsgHandler(TagMsgBlock *block);
NUVI_API void *AudioRecoveryTaskEntry(void *arg);
NUVI_API u32 AudioRecoveryMsgHandler(TagMsgBlock *block);
NUVI_API const OsTaskInfo *AudioServerTaskTable(u32 *count);
NUVI_API void AudSetServerInitStatus(u32 status);
NUVI_API void AudSetMainOutMute(u32 mute);
NUVI_API u32 AudGetMainOutMute(void);
NUVI_API void AudSetMainOutVolume(u32 port, u32 volume);
NUVI_API u32 AudGetMainOutVolume(u32 port);
NUVI_API u32 AudSetEngineVolume(u32 volume);
NUVI_API const char *AudioGetProjectionCode(void);
NUVI_API AudEncReportInfo AudioGetEncReportInfo(u32 slot);
NUVI_API AudDecReportInfo AudioGetDecReportInfo(u32 slot);
NUVI_API void AudioSetCodecReportInfo(u32 port, u32 direction, u32 slot, u32 protocol);
NUVI_API void AudSetAudioSystemMode(u32 mode);
NUVI_API u32 AudGetAudioSystemMode(void);
NUVI_API void AudSetSwitchOutputMode(u8 on);
NUVI_API u8 AudIsSwitchOutputMode(void);
/* Asks the engine to report the main output's record (engine event 13). */
NUVI_API u32 AudSyncMainOutInfo(void);
NUVI_API void AudEnableAudioProxyTrace(u32 module, u8 enable);
NUVI_API void AudioCtrlInitHeartBeatTimer(void);

/* For a host that pushes settings into the server. */
NUVI_API u32 AudSetQuenrodVolume(u32 volume);
NUVI_API u32 AudSetQuenrodMute(u32 mute);
NUVI_API void AudReportVolumeEvent(void);
NUVI_API u32 AudReportBtActive(u32 id, u32 type);
/* Ends the named task's message loop; 1 for a null name. */
NUVI_API u32 AudNAEProProxyQuitMsg(const char *taskName);

/* Output-mode, wireless-headset and mobile-host hooks: no effect on this platform. */
NUVI_API void AudioDevmInit(void);
NUVI_API void AudioDevmUnInit(void);
NUVI_API void AudioDevmCtrlLedSysState(u32 state);
NUVI_API void AudioDevmSetMaVersion(u32 version);
NUVI_API void AudioMICLinkAlarmProcess(u32 status);
NUVI_API void AudioALowVolumnAlarmProcess(u32 status);
NUVI_API void AudioLoadOpsPlugStatus(u32 status);
NUVI_API void AudInitOutPutModeInfo(void);
NUVI_API void AudInitOutPutModeLock(void);
NUVI_API void AudDestroyOutPutModeLock(void);
NUVI_API u32 AudioStartSetBtOutPutTimer(void);
NUVI_API void AudioStartReActiveBtTimer(void);
NUVI_API void AudioDelBtTimer(void);
NUVI_API void AudioDelReActiveBtTimer(void);
NUVI_API void AudioStartSyncVolumeTimer(void);
// Copies up to max output modes into list; the number copied.
NUVI_API u32 AudioGetOutPutModeList(AudOutputModeRec *list, u32 max);
NUVI_API u32 AudGetOutPutModeNum(void);
NUVI_API u32 AudGetOutPutModeList(void *list, u32 size);
NUVI_API void AudEnableBt(u8 enable);
NUVI_API void AudioSetEngineBtMode(u32 mode);
NUVI_API void AudioActiveOutPutMode(u32 mode, u32 port, u32 active);
NUVI_API void AudioSetLastOutPutMode(u32 mode);
NUVI_API void AudioOutputTypeInsertChange(u32 type, u32 connected);
NUVI_API void AudAddScoStatusRec(u32 state);
NUVI_API void AudSetBtOutPut(u32 id);
NUVI_API void AudSetAndroidVolume(u32 volume);
NUVI_API void AudSetAndroidMute(u32 mute);
NUVI_API u32 AudGetAndroidVolume(void);
NUVI_API u32 AudGetAndroidMute(void);
NUVI_API u32 AudGetAudioOutputDevice(void);
NUVI_API i32 AudSetAndroidVolumeOfStream(u32 stream, u32 volume);
NUVI_API i32 AudGetAndroidVolumeOfStream(u32 stream);
NUVI_API i32 AudGetAndroidMuteOfStream(u32 stream);
NUVI_API i32 AudSetAudioOutputDevice(u32 device);
NUVI_API u32 AudioExistOutPutType(u32 type);
NUVI_API u32 AudioExistBtPort(u32 id);
NUVI_API u32 AudioIsBtOutPut(void);
NUVI_API u32 AudioGetOutPutBtId(void);
/* Copies the 528-byte record of a mode; 0 when there is none (always here). */
NUVI_API u32 AudioGetOutPutMode(u32 mode, u32 id, void *record, u32 size);
NUVI_API u32 AudioGetLastOutPutMode(void);
NUVI_API u32 AudioGetCurrOutPutType(void);
NUVI_API u32 AudGetScoStatusRecIndex(void);
NUVI_API u32 AudGetScoStatusRecFirstIndex(void);
// Ring entry at index (below AUD_SCO_STATUS_REC_NUM), null when there is none.
NUVI_API const AudScoStatusRec *AudGetScoStatusRec(u32 index);
NUVI_API const char *AudioGetOutputName(u32 mode);
NUVI_API const char *AudGetScoStatusName(u32 state);
NUVI_API const char *AudGetAudioSystemModeName(u32 mode);
NUVI_API u32 AudioSubscribeStartExitEvent(void);
NUVI_API u32 AudioSubscribeMsgEvent(void);
NUVI_API u32 AudioProcessSubscribeMsg(const AudioMsg *msg);
NUVI_API i32 AudSerReportErrorToGavlet(u32 code);
NUVI_API void AudioRecoverySsh(void);
NUVI_EXTERN_C_END

#endif  // AUD_SERVER_MAIN_H
