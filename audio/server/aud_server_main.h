// Control task "AUDIOCTRL" of process "AUDIO_MAIN" and its start-up.
#ifndef AUD_SERVER_MAIN_H
#define AUD_SERVER_MAIN_H

#include "audio_msg.h"
#include "aud_trace.h"
#include "nuvi_base.h"
#include "os_sysctrl_interface.h"

#define AUD_CTRL_TASK_NAME "AUDIOCTRL"
#define AUD_RECOVERY_TASK_NAME "AUDIORECOVERY"
#define AUD_CTRL_PRIORITY 50u
#define AUD_CTRL_DEPTH 2048u
#define AUD_RECOVERY_DEPTH 512u
#define AUD_SERVER_TASK_COUNT 2u

#define AUD_ENC_REPORT_LEN 48u
#define AUD_DEC_REPORT_LEN 56u
#define AUD_REPORT_SLOTS 30u

// The engine's latest status report of one channel slot.
typedef struct {
    u8 data[AUD_ENC_REPORT_LEN];
} AudEncReportInfo;
typedef struct {
    u8 data[AUD_DEC_REPORT_LEN];
} AudDecReportInfo;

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
NUVI_API const char *AudGetAudioSystemModeName(u32 mode);
// Ring entry at index (below AUD_SCO_STATUS_REC_NUM), null when there is none.
NUVI_API const AudScoStatusRec *AudGetScoStatusRec(u32 index);
NUVI_API u32 AudGetScoStatusRecFirstIndex(void);
NUVI_API const char *AudGetScoStatusName(u32 status);
// Copies up to max output modes into list; the number copied.
NUVI_API u32 AudioGetOutPutModeList(AudOutputModeRec *list, u32 max);
NUVI_EXTERN_C_END

#endif  // AUD_SERVER_MAIN_H
