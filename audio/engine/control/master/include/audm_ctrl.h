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

#include <stdio.h>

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

/* ---- the master's trace ---- */
void AudmTracePrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ---- engine events ---- */
/* Raises one engine event of type 7 (master notification) with the sub
 * type kind through NAEOnEvent; data is valid only during the call. */
void AudmCtrlNotifyEvent(u32 kind, const void *data, i32 length);
/* Raises one engine event of the given type with sub type 0. */
void AudmCtrlNotifyNAEEvent(u32 type, const void *data, i32 length);
#define AUDM_EVENT_TYPE_MASTER 7u
#define EVENT_AUD_SER_START 5u

/* ---- message records (the heartbeat and record issue fills them) ---- */
void AudmCtrlRecMsg(u32 taskId, const AudioMsg *msg);
void AudmCtrlRecAndroidMsg(u32 taskId, const AudioMsg *msg, const char *keyName);

NUVI_EXTERN_C_END

#endif /* AUDM_CTRL_H */
