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
NUVI_EXTERN_C_END

#endif  // AUD_SERVER_MAIN_H
