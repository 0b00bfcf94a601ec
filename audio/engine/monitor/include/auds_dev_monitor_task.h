/*
 * The device-monitor task "AUDMONIT" and its callbacks. The task starts the
 * device monitor library (libnuvi_audio_dev_monitor) with the engine's port
 * list and eight callbacks, runs the library's control requests and the
 * engine's device commands on its own thread, pushes the UAC stream states
 * and reports the board temperature. The callbacks run on the library's
 * threads: they keep the soft microphones and loudspeakers of the sound
 * server in the engine's device tables, tell the master control task of
 * every change and turn device events and control requests into engine
 * messages.
 *
 * Shared words (the task information, the ultrasound find flags) are
 * single words read and written with __atomic builtins; the device tables
 * are used under their own lock (AudmDevCapGuard).
 */
#ifndef AUDS_DEV_MONITOR_TASK_H
#define AUDS_DEV_MONITOR_TASK_H

#include <wchar.h>

#include "aud_dev_monitor.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* First device id numbers of added soft devices; they only grow. */
#define AUD_MONIT_IN_ID_BASE 0xAA000500u
#define AUD_MONIT_OUT_ID_BASE 0xBB000500u

/* Device kinds of the form factors. */
#define AUD_MONIT_IN_DEV_TYPEC 3u
#define AUD_MONIT_IN_DEV_INNER_MIC 5u
#define AUD_MONIT_IN_DEV_SOFT_MIC 13u
#define AUD_MONIT_IN_DEV_BUTT 14u
#define AUD_MONIT_OUT_DEV_INNER_SPK 3u
#define AUD_MONIT_OUT_DEV_TYPEC 8u
#define AUD_MONIT_OUT_DEV_SOFT_SPK 10u

/* Ports and equipment of the soft devices. */
#define AUD_MONIT_INPORT_SOFT_MIC 30u
#define AUD_MONIT_OUTPORT_SOFT_SPK 18u
#define AUD_MONIT_EQUIP_SOFT_MIC 30u
#define AUD_MONIT_EQUIP_SOFT_SPK_L 40u

/* The task information. */
typedef struct {
    u32 streamOpen[2]; /* UAC stream states: 0 capture (AI_UAC), 1 playback (AO_UAC) */
    u8 uacMsgReceived; /* a MSG_UAC_STREAM_STATE has arrived */
    u8 portListInit;   /* the library has been started */
} AudMonitTaskInfo;

/* ---- the task ---- */
void *AudMonitorTaskEntry(void *arg);
/* 0, 1 for a null message, or the sender check's refusal. */
u32 AudMonitorMsgHandler(TagMsgBlock *osMsg);
AudMonitTaskInfo *AudGetMonitTaskInfo(void);
/* The library's ultrasound source: its device id, sample rate and mute. */
const wchar_t *AudGetUltraDeviceId(void);
u32 AudGetDeviceSampleRate(void);
u32 AudGetDeviceMute(void);
/* The board-temperature tick counter: -1 before the first timer message. */
i32 AudMonitGetTempTick(void);

/* ---- the callbacks (slot order of AudMonitorCallbacks) ---- */
void AudMonitDevEventCallback(AudioMonitorDeviceEvent *info);
void AudMonitDevCtrlCallback(AudioMonitorCtrlRequest *devCtrl);
void AudMonitDeviceAddCallback(AudioMonitorDeviceRecord *dev);
void AudMonitDeviceDelCallback(AudioMonitorDeviceRecord *dev);
void AudMonitDefaultChangeCallback(AudioMonitorDeviceRecord *dev);
void AudMonitVolumeChangeCallback(AudioMonitorDeviceRecord *dev);
void AudMonitDeviceStateCallback(AudioMonitorDeviceRecord *dev);
void AudMonitSampleRateCallback(AudioMonitorDeviceRecord *dev);
/* The table handed to AudioDeviceMonitorInit. */
extern const AudMonitorCallbacks g_audMonitorCallbacks;

/* Logs one debug line describing the event; nothing for null arguments. */
void AudMonitPrintfDeviceInfo(const char *tag, const AudioMonitorDeviceEvent *info);
u32 AudIMMTypeToAudInputDev(u32 formFactor);
u32 AudIMMTypeToAudOutputDev(u32 formFactor);
/* A connect event of AO_UAC (direct 2, insert on) through the event callback. */
void AudMonitRaiseUacOutEvent(u32 on);
/* Sends streamOpen to AUDMONIT of the codec cpu unless this cpu is both
 * the codec and the 3A cpu. */
void AudMonitPushUacStreamState(void);

/* ---- what the task changes of the ultrasound find state ----
 * When the ultrasound microphone is switched: the window restarts; a switch
 * by another task sets findActive and clears decodedOnce, a switch by the
 * ultrasound task sets highFreqCheck. Weak: the ultrasound task gives its
 * own; these keep findActive and highFreqCheck in the capture record's
 * ultrasound flags, which the capture path reads. */
void AudsUltraFindRestart(void);
void AudsUltraFindSetActive(u8 on);
void AudsUltraFindSetHighFreqCheck(u8 on);
/* Non-zero while findActive or highFreqCheck is set. */
u8 AudsUltraFindMicWanted(void);

/* ---- the playback side's device-event entry ----
 * Weak: traces until the playback task gives its own. */
void AudsAoCmdMonitEvent(const void *info);

NUVI_EXTERN_C_END

#endif /* AUDS_DEV_MONITOR_TASK_H */
