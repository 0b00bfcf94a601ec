/*
 * The master control task "AUDMCTRL": the engine's front door. It runs the
 * start-up handshake with the slave control task of every configured cpu,
 * routes the requests of the engine interface and of the audio server to
 * the slave control tasks (every cpu, the codec cpu or the local cpu),
 * answers the synchronous queries and keeps the engine-wide state they read.
 *
 * Every handler runs on the AUDMCTRL thread. The readiness flag and the
 * cpu ids are read from other threads; they are atomics.
 */
#ifndef AUDM_CTRL_H
#define AUDM_CTRL_H

#include <stdbool.h>
#include <stdio.h>
#include <sys/time.h>

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- the master's system configuration record ---- */
#define AUDM_TERMINAL_NAME_LEN 64u
typedef struct {
    u32 terminalId;
    char terminalName[AUDM_TERMINAL_NAME_LEN]; /* left empty */
    u32 localCpuId;
    u32 MasterCpuId;
    u32 codecCpuId;
    u32 slaveNum;     /* cpu records counted, at most AUD_MSG_MAX_CPUS */
    u32 *slaveCpuId;  /* slaveNum ids: record i's id when it has slavectrl set, else 0 */
} AudmSysCfgInfo;

/* ---- the slave cpu resource table (the handshake's counters) ---- */
typedef struct {
    u32 cpuId;
    u32 initOk;
    u32 cfgOk;
    u32 codec;   /* the cpu record's codec flag */
    u32 preproc; /* its preproc flag */
    u32 isMaster; /* 0 here; the slave sets it in its copy */
} AudmCpuResRecord;
NUVI_STATIC_ASSERT(sizeof(AudmCpuResRecord) == 24, "a cpu resource record is 24 bytes");

typedef struct {
    u32 terminalType;
    u32 cpuNum; /* slavenum */
    u8 initOkNum;
    u8 cfgOkNum;
    AudmCpuResRecord *cpu; /* cpuNum records */
} AudmCpuResTable;

/* ---- task entry and handler (rows of the engine's task table) ---- */
void *AudmCtrlTaskEntry(void *arg);
/* What the master's start made that other tasks use (heartbeat, cpu
 * resources, codec libraries, its queues); the engine's end calls it once
 * every engine task thread is gone. */
void AudmCtrlTaskEnd(void);
u32 AudmCtrlMsgHandler(TagMsgBlock *block);

/* ---- state read by other parts ---- */
/* 1 once every slave cpu is configured, until the task ends. */
u32 AudmIsReady(void);
AudmSysCfgInfo *AudmGetSysCfgInfoPtr(void);
u32 AudmGetLocalCpuId(void);
u32 AudmGetCodecCpuID(void);
/* The cpu route of the message adapter, computed from the engine
 * configuration record; the engine's start hands it over
 * (AudMsgSetCpuRoute) right after reading the configuration. */
const AudMsgCpuRoute *AudmCpuRoute(void);

/* ---- start-up and handshake ---- */
u32 AudmInitCtrlTask(void);
u32 AudmInitSynCfgInfo(void);
u32 AudmInitCpuRes(void);
void AudmDelCpuRes(void);
const AudmCpuResTable *AudmGetCpuResTable(void);
void AudmCtrlProSlaveInitOk(const AudioMsg *msg);
void AudmCtrlProSlaveCfgOk(const AudioMsg *msg);
void AudServiceStart(void);
u32 AudmCtrlHandleTerminalType(u32 terminalType);
u32 AudmSendXmlInfo(void);
u32 AudmSendSdlocnXmlInfo(void);

/* ---- codec libraries and prompt-tone files ---- */
/* Registers the enabled codec libraries of the configuration with the
 * codec-library manager, from the record's libPath or, when it is empty,
 * the engine library's own folder. Called by the slave control task. */
void AudmLoadDynLibCodec(void);
u32 AudmLoadFlash(const AudioMsg *msg);
FILE *AudmOpenFile(const char *path, u32 capacity);
u32 AudmGetFileSize(const char *path, u32 length);
u32 AudmGetFlashPermPath(const void *fileInfo, char *path, u32 pathCapacity, char *name, u32 nameCapacity);

/* ---- reads of the tasks above, handed over by the entry ---- */
/* The echo canceller's enable word of the 3A task's record
 * (AudApaGetAecEnable), read by the inspection. The entry hands it over
 * before the tasks start; without it the inspection reads no capability. */
typedef u32 (*AudmAecEnableFn)(void);
void AudmSetAecEnableQuery(AudmAecEnableFn fn);
/* The conference encode site's sample-rate index and bit rate for the local
 * code loop's G.722.1 encoder (AudGetConfSiteEncParamInfo of the encode
 * sites): 0, or non-zero when the site is not in use. The entry hands it
 * over before the tasks start; without it the loop keeps its own rate. */
typedef u32 (*AudmConfEncParamFn)(u32 *rateIndex, u32 *bitRate);
void AudmSetConfEncParamQuery(AudmConfEncParamFn fn);

/* ---- the master's trace ---- */
void AudmTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ---- engine events (the notifications themselves: aud_log.h) ---- */
#define EVENT_AUD_SER_START 5u

/* ---- the heartbeat to the slave control tasks ---- */
/* Per-cpu entry of a synchronisation record. */
typedef struct {
    u32 cpuId;
    u32 seen;       /* 1 once it answered */
    u32 seenAgain;  /* the same */
    u32 answers;    /* heartbeat answers received */
    u32 missed;     /* ticks without an answer */
} AudmCepCpuInfo;
NUVI_STATIC_ASSERT(sizeof(AudmCepCpuInfo) == 20, "a cpu entry is 20 bytes");

typedef void (*AudmCepTimeOutFunc)(u32 cpuId);

/* Synchronisation record of the master with its slaves. */
typedef struct {
    u32 state;        /* 1 running */
    u32 sendEnable;   /* 1: ticks send heartbeats */
    u32 sentCount;    /* heartbeats sent */
    u32 sendFailCount;
    u32 timeOutLimit; /* ticks without an answer before a time-out */
    u32 reserved[2];
    u32 cpuNum;
    AudmCepCpuInfo *cpu; /* cpuNum entries, the master's slave cpu ids in order */
    AudmCepTimeOutFunc timeOut;
} AudmSlaveSyncInfo;

#define AUDM_CEP_STATE_RUNNING 1u
#define AUDM_CEP_TIMEOUT_LIMIT 5u
/* Heartbeat period in timer ticks (10 ms each). */
#define AUDM_HEARTBEAT_PERIOD 100u

/* Sets up the heartbeat record and starts the heartbeat timer (once per
 * process); 0 or AUD_ENG_ERR_BAD_VALUE. */
u32 AudmCtrlInitHeartbeat(void);
/* Frees the entries and clears the record; later ticks do nothing. */
void AudmCtrlDelHeartbeat(void);
u32 AudmCtrlCepInit(AudmSlaveSyncInfo *record, u32 timeOutLimit, AudmCepTimeOutFunc timeOut);
void AudmCtrlCepUnInit(AudmSlaveSyncInfo *record);
/* The heartbeat tick and a slave's answer (MSG_HEART_BEAT_TO_MASTER). */
void AudmCtrlProHeartBeatMsg(void);
void AudmCtrlProSlaveHeartbeat(const AudioMsg *msg);
/* The live record: for the AUDMCTRL thread only. */
AudmSlaveSyncInfo *AudmGetSlaveSyncInfoPtr(void);
/* A copy of the record for any thread: the record into *out (its cpu
 * pointer set to cpus) and at most capacity entries into cpus; the number
 * of entries copied. */
u32 AudmCopySlaveSyncInfo(AudmSlaveSyncInfo *out, AudmCepCpuInfo *cpus, u32 capacity);
/* The time-out action: nothing. */
void AudmCtrlSyncTimeOut(u32 cpuId);

/* ---- message records ---- */
#define AUDM_MSG_REC_NUM 1000u
#define AUDM_REC_KEY_NAME_LEN 64u

/* One recorded message. */
typedef struct {
    u32 valid;  /* 1 */
    u32 taskId; /* the receiving task */
    AudioMsg msg;
    struct timeval time;
} AudmMsgRecInfo;

/* One recorded key/value message of the engine interface. */
typedef struct {
    AudmMsgRecInfo rec;
    char keyName[AUDM_REC_KEY_NAME_LEN];
} AudmAndroidMsgRecInfo;

/* Records a message the master handles, unless excluded; AUDMCTRL thread. */
void AudmCtrlRecMsg(u32 taskId, const AudioMsg *msg);
/* Records a key/value message with its key name; any thread. */
void AudmCtrlRecAndroidMsg(u32 taskId, const AudioMsg *msg, const char *keyName);
bool AudmCtrlIsNotNeedRecordMsg(const AudioMsg *msg);
bool AudmCtrlIsExcludeMasterMsg(u32 msgId);
bool AudmCtrlIsExcludeSlaveMsg(u32 msgId);
/* Copies the newest min(capacity, AUDM_MSG_REC_NUM) entries, newest first
 * (unused ones with valid 0); the number of valid entries copied. Any thread. */
u32 AudmCtrlTskGetMsgRec(AudmMsgRecInfo *out, u32 capacity);
u32 AudmGetAndroidMsgRec(AudmAndroidMsgRecInfo *out, u32 capacity);
/* Empty the records. Any thread. */
void AudmCtrlResetMsgRec(void);
void AudmResetAndroidMsgRec(void);

/* ---- the master's system queues: it keeps none ---- */
u32 AudmInitSysQue(void);
void AudmUnInitSysQue(void);

/* ---- a small fixed-size buffer list (the auto-mixer's) ---- */
#define AUDM_BUF_LIST_MAGIC 0xAB56EFCCu
#define AUDM_BUF_LIST_NODE_NUM 30u
#define AUDM_BUF_LIST_NODE_SIZE 820u
typedef struct {
    u32 count[3];
    u32 inited;
    u32 magic;   /* AUDM_BUF_LIST_MAGIC once initialised */
    u8 *nodes;   /* the caller's AUDM_BUF_LIST_NODE_NUM nodes of AUDM_BUF_LIST_NODE_SIZE bytes */
    u32 capacity;
    u32 removed; /* nodes removed */
    u32 held;    /* nodes held */
    u32 readIndex;
} AudBufList;
/* 0; AUD_ENG_ERR_NULL_PTR for a null list; AUD_ENG_ERR_BAD_VALUE for a
 * capacity of 0 or a list already initialised (left unchanged). */
u32 AudBufListInit(AudBufList *list, u32 capacity);
/* Clears the node at the read index and moves on; 0, AUD_ENG_ERR_BAD_VALUE
 * for a list not initialised or empty, AUD_ENG_ERR_NULL_PTR for a null list
 * or nodes. */
u32 AudBufListDelNode(AudBufList *list);

/* The key-control type: 0 the key switches the array microphones, 1 every
 * audio input (with the local microphone mute, a prompt tone and the
 * server told); other values the array microphones without an operation
 * log. */
u32 AudGetMaKeyCtrlType(void);

NUVI_EXTERN_C_END

#endif /* AUDM_CTRL_H */
