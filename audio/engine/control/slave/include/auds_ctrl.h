/*
 * The slave control task "AUDCTRL" of one audio cpu: it creates the node
 * queues, configures its cpu from the engine configuration, has the codec
 * libraries registered, opens the two HAL libraries, waits until every
 * worker task of its cpu has initialised and reports to the master; then it
 * routes the master's and the engine interface's messages to the worker
 * tasks and keeps the cpu-wide settings.
 *
 * Other tasks read the control record and the task state block through the
 * getters; every flag of the state block has one writer and is an atomic
 * word (the owning task sets its own initialised and loop flags).
 */
#ifndef AUDS_CTRL_H
#define AUDS_CTRL_H

#include "aud_lib_folder.h"
#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* The HAL libraries, opened by absolute path in the engine's own folder. */
#define AUDS_HAL_AI_LIBRARY "libnuvi_audio_halai.so"
#define AUDS_HAL_AO_LIBRARY "libnuvi_audio_halao.so"

/* Terminal type before the first MSG_TERMINAL_TYPE; valid types 0 to 24. */
#define AUDS_TERMINAL_TYPE_NONE 25u
#define AUDS_TERMINAL_TYPE_MAX 24u
#define AUDS_OPS_NAME_LEN 30u

/* Flags per engine task id, 0 or 1; one writer each. */
typedef struct {
    u32 present[AUD_TASK_BUTT];  /* the task runs on this cpu */
    u32 initOk[AUD_TASK_BUTT];   /* it has initialised */
    u32 loopRun[AUD_TASK_BUTT];  /* its message loop runs */
    u32 quitAck[AUD_TASK_BUTT];  /* it acknowledged the quit */
} AudsTaskStateInfo;

typedef struct {
    u32 opsCpuId;
    char uacSendName[AUDS_OPS_NAME_LEN];
    char uacRcvName[AUDS_OPS_NAME_LEN];
    u32 uacDriver;
} AudsOpsUacInfo;

/* The last message received. */
typedef struct {
    u32 srcTask;
    u16 msgId;
    u16 subMsg;
    i64 param1;
    i64 param2;
} AudsLastMsg;

/* What the control task does when the master's heartbeats stop. */
typedef void (*AudCtrlCepTimeoutFn)(void);

/* The heartbeat with the master. */
typedef struct {
    u32 masterSeen;     /* set by the first master heartbeat */
    u32 timersStarted;  /* the heartbeat and device-information timers run */
    u32 missedTicks;    /* heartbeat ticks since the last master heartbeat */
    u32 missedLimit;    /* more ticks than this are a time-out */
    u32 masterBeats;    /* master heartbeats received */
    u32 beatsSent;      /* heartbeats sent to the master */
    u32 beatSendFails;
    AudCtrlCepTimeoutFn timeoutAction;
} AudsCtrlHeartbeat;

/* What the capture report tick saw of the Android capture and playback. */
typedef struct {
    u32 recording;         /* the Android capture path is read */
    u32 recordCntSeen;     /* its read count at the last check */
    u32 androidPlaying;    /* Q_AI_ANDROID_PLAY_F is served */
    u32 androidGetCntSeen; /* its gets served at the last check */
    u32 castPlaying;       /* Q_AI_CAST_F is served */
    u32 castGetCntSeen;
} AudsAndroidStatus;

/* The slave control record, one per process. */
typedef struct {
    u32 terminalType;
    u32 sampleRateIndex;  /* into 8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000 Hz */
    u32 frameLenIndex;    /* into 8, 10, 0 ms */
    u32 samplesPerFrame;
    u32 localCpuId;
    u32 masterCpuId;
    u32 codecCpuId;
    u32 isCodecCpu;
    AudsOpsUacInfo opsUac;
    u32 is3ACpu;
    u32 sleepState;
    u32 aecSwitch;
    u32 superResolution;
    AudsCtrlHeartbeat heartbeat;
    u32 driveMode;        /* 0 "PACKAGE_DRIVE", else "DISTRIBUTION_DRIVE" */
    AudsLastMsg lastMsg;
    AudsAndroidStatus android;
} AudsCtrlTaskInfo;

/* ---- task entry and handler (rows of the engine's task table) ---- */
void *AudCtrlTaskEntry(void *arg);
/* What the control task's start made that the workers use (heartbeat
 * timers, node queues, the HAL libraries); the engine's end calls it once
 * every engine task thread is gone. */
void AudCtrlTaskEnd(void);
u32 AudCtrlMsgHandler(TagMsgBlock *block);

/* ---- what the worker tasks call ---- */
/* Returns once AUDCTRL has set its initialised flag, or the engine ends;
 * polls every 100 ms. */
void AudWaitForCtrlTskInitOk(const char *taskName);
/* Non-zero while the engine ends: the start-up waits return at once. The
 * entry raises it at the engine's end and clears it before a new start. */
void AudsCtrlSetEnding(u32 ending);
u32 AudsCtrlEnding(void);
/* Waits up to ms for the engine's end; non-zero once it ends. A task whose
 * start failed for good waits here between its traces and leaves its entry
 * when this says so, so that the end can join it. */
u32 AudsCtrlWaitEnding(u32 ms);
/* The pause between the traces of a start that failed for good. */
#define AUDS_HALT_TRACE_MS 1000u
/* Sets the calling task's own initialised or loop flag (task id < 33). */
void AudsSetTaskInitOk(u32 taskId, u32 value);
void AudsSetTaskLoopRun(u32 taskId, u32 value);
/* Binds the calling thread to the task's configured cores; 0 or 1. */
u32 AudTaskSetSchedMask(u32 taskId);

/* ---- getters ---- */
AudsCtrlTaskInfo *AudsGetCtrlTaskInfo(void);
AudsTaskStateInfo *AudsGetTaskInfo(void);
u32 AudsGetLocalCpuID(void);
u32 AudsGetMasterCpuID(void);
u32 AudsGetCodecCpuID(void);
u32 AudIsCodecCpu(void);
u32 AudIs3ACpu(void);
u32 AudsGetOpsOnCpuId(void);
u32 AudsIsOpsOnCpu(void);
AudsOpsUacInfo *AudGetsOpsUacInfo(void);
u32 AudGetTaskDriveMode(void);
u32 AudSetCtrlTaskInfo(const AudsCtrlTaskInfo *record, u32 size);

/* ---- helpers ---- */
u32 AudsCalSampleNum(u32 rateIndex, u32 frameLenIndex);
u32 AudsCtrlSetSampleRateAndFrameLen(u32 rateIndex, u32 frameLenIndex);
u32 AudCtrlSetDebugCmd(u32 level, u32 on);
u32 AudsSendDataMsgToAudmCtrlEx(const AudioMsg *head, const void *data1, u32 length1, const void *data2, u32 length2);
u32 AudCtrlAISessionEnd(AudioMsg *msg);
/* Opens aoLibrary, then aiLibrary, by absolute path in the HAL folder and
 * stores both handles; 0, or 0xFFFFFFFF (a null or non-bare name, a
 * library that does not open, or handles that cannot be stored). */
u32 AudCtrlLoadAdaptModule(const char *aiLibrary, const char *aoLibrary);
u32 AudCtrlFreeAdaptModule(void);

/* ---- the message record of AUDCTRL, AUDAI and AUDAO ---- */
#define AUDS_MSG_REC_NUM 3000u

/* One received message; all zero when empty. */
typedef struct {
    u32 valid;      /* 1 */
    u32 taskId;     /* the receiving task */
    AudioMsg head;  /* the message's head as received */
    i64 seconds;    /* receive time */
    i64 microseconds;
} AudsMsgRec;
NUVI_STATIC_ASSERT(sizeof(AudsMsgRec) == 48, "a message record is 48 bytes");

/* Records one message that task 3, 4 or 5 received, on that task's thread;
 * nothing while its switch is off, for a message from AIANDROID or for an
 * id the task does not record. */
void AudsRecMsg(u32 taskId, const AudioMsg *msg);
/* The ring of task 3, 4 or 5, newest first, and AUDS_MSG_REC_NUM; null and
 * 0 for any other task (an out pointer that is null is not written). The
 * ring is written while it is read: read a record with AudsReadMsgRec. */
void AudsGetTaskMsgRec(u32 taskId, const AudsMsgRec **ringOut, u32 *countOut);
/* Copies one record of a ring word by word as its writer stores them. */
void AudsReadMsgRec(const AudsMsgRec *record, AudsMsgRec *out);

/* What SAVE_FIR_PARAM runs: the 3A adapter's save of its coefficient
 * file, handed over by the entry before the tasks start. For none handed
 * over the message is logged as finding no echo canceller. */
typedef void (*AudsCtrlFirSaveFn)(void);
void AudsCtrlSetFirSave(AudsCtrlFirSaveFn save);

NUVI_EXTERN_C_END

#endif /* AUDS_CTRL_H */
