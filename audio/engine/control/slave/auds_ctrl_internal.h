/*
 * What the files of the slave control task share and nobody else may use:
 * the atomic access to the control record and the task state block, the
 * forwarders, the handlers the dispatch tables name, the heartbeat, the
 * delay test and the message record.
 *
 * Every handler runs on the AUDCTRL thread. The control record's words are
 * written there and read by other tasks through the getters, so every word
 * goes through AudsCtrlLoad / AudsCtrlStore.
 */
#ifndef AUDS_CTRL_INTERNAL_H
#define AUDS_CTRL_INTERNAL_H

#include "auds_ctrl.h"
#include "os_timer.h"

NUVI_EXTERN_C_BEGIN

extern AudsCtrlTaskInfo g_stCtrlTaskInfo;
extern AudsTaskStateInfo g_stTaskStateInfo;

static inline u32 AudsCtrlLoad(const u32 *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

static inline void AudsCtrlStore(u32 *word, u32 value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

/* ---- auds_ctrl.cpp ---- */
#define AUDS_SAMPLE_RATE_NUM 8u
#define AUDS_FRAME_LEN_NUM 3u
#define AUDS_DEFAULT_RATE_INDEX 5u  /* 48 kHz */
#define AUDS_DEFAULT_FRAME_INDEX 0u /* 8 ms */
#define AUDS_DEFAULT_SAMPLES 384u
#define AUDS_DRIVE_PACKAGE 0u
/* Poll of the start-up waits and of the reports' repeat. */
#define AUDS_CTRL_WAIT_POLL_MS 100u
#define AUDS_OTH_TASK_POLL_MS 50u

/* Zeroes the record, configures the cpu and sets the start values. */
u32 AudCtrlInit(void);
/* Configures the cpu from the engine configuration; 0 or 1. */
u32 AudCtrlCfgCpuInfo(void);
/* Sends msgId (parameter 1 = local cpu id, parameter 2 = 1) to the master,
 * every 100 ms until the send succeeds or the engine ends. */
void AudCtrlReportToMaster(u16 msgId);
/* Waits for every present task's initialised flag. */
void AudCtrlWaitOthTskInitOk(void);

/* ---- auds_ctrl_msg.cpp ---- */
/* How a forward carries the message's data. */
typedef enum {
    AUDS_DATA_NONE = 0,
    AUDS_DATA_ENGINE, /* AudCheckDataMsg */
    AUDS_DATA_API,    /* the engine interface's data messages */
    AUDS_DATA_ALWAYS
} AudsDataMode;

/* Forwards msg from AUDCTRL to dst of the local cpu (or of the codec cpu);
 * the data travels only when the mode asks for it and the message system
 * delivered it. The send's result. */
u32 AudCtrlForward(u32 dst, AudioMsg *msg, u32 dataMode, u32 onCodecCpu);
/* Forwards to each task in order; a failed send is traced
 * "[%s]msg[0x%x] to task[0x%x] Failed, ret[0x%x]" and the rest still go. */
void AudCtrlForwardEach(const u32 *dsts, u32 count, AudioMsg *msg, u32 dataMode, u32 onCodecCpu);
u32 AudCtrlProAPIMsg(AudioMsg *msg);
u32 AudCtrlProcInternalMsg(AudioMsg *msg);
/* The destination of a routed id; AUD_TASK_BUTT when it is not routed. */
u32 AudCtrlRoutedDst(u32 msgId);

/* ---- auds_ctrl_own.cpp ---- */
u32 AudCtrlProTerminalType(AudioMsg *msg);
u32 AudCtrlProDriveMode(AudioMsg *msg);
u32 AudCtrlProSampleRate(AudioMsg *msg);
u32 AudCtrlProCpuConfig(AudioMsg *msg);
u32 AudCtrlProTerminalSleep(AudioMsg *msg);
u32 AudCtrlProQuit(AudioMsg *msg);
u32 AudCtrlProQuitAck(AudioMsg *msg);
u32 AudCtrlProQueScan(AudioMsg *msg);
u32 AudCtrlProResetRef(AudioMsg *msg);
u32 AudCtrlPro3AWorkMode(AudioMsg *msg);
u32 AudCtrlProUacGain(AudioMsg *msg);
u32 AudCtrlProDevStream(AudioMsg *msg);
u32 AudCtrlProUpstreamPort(AudioMsg *msg);
u32 AudCtrlProTriggerAux(AudioMsg *msg);
/* Counts one quit acknowledgement. 1 when every present and initialised
 * task has acknowledged (their flags are cleared then), 0 while some are
 * missing, AUD_ENG_ERR_BAD_VALUE for a task id above 32. The caller ends
 * the message system on 1. */
u32 AudCtrlCountQuitAck(u32 taskId);
/* The cloud-conference auxiliary sharing update for port; 0 or failure. */
u32 AudCtrlUpdateAuxSharing(u32 auxPort);

/* ---- auds_ctrl_heartbeat.cpp: heartbeat, timer messages, delay test ---- */
#define AUDS_CEP_MISSED_LIMIT 15u
/* Timer intervals in 10 ms units. */
#define AUDS_HEART_BEAT_TIMER_UNITS 100u
#define AUDS_AI_DEV_INFO_TIMER_UNITS 30u
#define AUDS_AO_DEV_INFO_TIMER_UNITS 100u
#define AUDS_DELAY_TEST_NUM 500u
#define AUDS_DELAY_TEST_UNIT 1024u

/* The delay test, process-wide; written on the AUDCTRL thread. */
typedef struct {
    u32 count;                           /* answers stored */
    u32 delayUs[AUDS_DELAY_TEST_NUM];    /* half of each round trip */
    u32 dataSize;                        /* bytes of each test message */
    i64 sendSeconds;
    i64 sendMicroseconds;
    i64 rcvSeconds;
    i64 rcvMicroseconds;
} AudsDelayTest;
extern AudsDelayTest g_msgDelayTest;

/* Clears the heartbeat record and sets its limit and time-out action;
 * AUD_ENG_ERR_BAD_VALUE for a limit of 0. */
u32 AudCtrlCepInit(u32 limit, AudCtrlCepTimeoutFn action);
void AudCtrlCepDel(void);
/* The control task's time-out action: nothing. */
void AudCtrlCepTimeout(void);
u32 AudCtrlProMasterHeartbeat(AudioMsg *msg);
/* The messages from AUDTIMER. */
u32 AudCtrlProTimerMsg(AudioMsg *msg);
/* Start the heartbeat (1 s), capture (300 ms) and playback (1 s) report
 * timers; 0 (a timer that does not start is traced). */
u32 AudCtrlSetHeartBeatTimer(void);
u32 AudCtrlReportAIDevInfoTimer(void);
u32 AudCtrlReportAODevInfoTimer(void);
/* On the timer manager's thread: each posts its tick from AUDTIMER to AUDCTRL. */
void AudCtrlSetHeartTimerCallback(OsTmrInfo *info);
void AudCtrlReportAIDevInfoTimerCallback(OsTmrInfo *info);
void AudCtrlReportAODevInfoTimerCallback(OsTmrInfo *info);
/* The two checks of the capture report tick. */
void AudCheckAndroidRecording(void);
void AudCheckPrimHalPlaying(void);
u32 AudCtrlEnableDelayTest(AudioMsg *msg);
u32 AudCtrlProDelayTest(AudioMsg *msg);
void AudCtrlSendDelayTestMsg(void);

/* ---- auds_ctrl_rec.cpp: the message record ---- */
u32 AudCtrlResetMsgRec(AudioMsg *msg);

NUVI_EXTERN_C_END

#endif /* AUDS_CTRL_INTERNAL_H */
