/*
 * Video engine base: the engine message, task ids, start-up bookkeeping,
 * terminal and chip-port configuration, timers, semaphores and private
 * queues, and the debug log that every engine part uses. Each later part of
 * the engine includes this header and nothing of the base's sources.
 */
#ifndef JVQV_BASE_H
#define JVQV_BASE_H

#include <stddef.h>

#include "nuvi_base.h"
#include "os_msg.h"
#include "os_sem.h"
#include "os_sysctrl_interface.h"
#include "jvqv_message.h"
#include "jvqv_msg_list.h"

NUVI_EXTERN_C_BEGIN

/* ---- results ---- */
#define JVQV_OK 0u
#define JVQV_ERR 1u
#define JVQV_INVALID_U32 0xFFFFFFFFu

/* ---- engine process and task ids ---- */
#define JVQV_PROC_NAME "VIDEO"
#define TASKIDX_VCTL 1u
#define TASKIDX_VIO 3u
#define TASKIDX_RTP 4u
#define TASKIDX_VSPC 5u
#define TASKIDX_VCODEC 6u
#define TASKIDX_VENCIMG 7u
#define TASKIDX_VDECSTM 8u
#define TASKIDX_VMOUSE 9u
#define TASKIDX_VSPR 10u
#define TASKIDX_VSPS 11u
#define TASKIDX_VLCM 12u
#define TASKIDX_VRMS 13u
#define TASKIDX_SNMP 14u
#define TASKIDX_VIMG 15u
#define TASKIDX_VCAP 16u
#define TASKIDX_SWHV 17u
#define TASKIDX_VDM 20u
#define TASKIDX_SWHV_TIMER 21u  /* init-status slot only; no route */
#define TASKIDX_VLKSYNC 142u
#define TASKIDX_VLKS 143u
#define TASKIDX_VLKSCFG 144u
#define TASKIDX_VLKSOSDCFG 145u
#define TASKIDX_VLKSGRAPH 146u
#define TASKIDX_COMMON 1001u
#define TASKIDX_BUTT 1002u
#define JVQV_TASK_ID_COUNT 23u

/* ---- engine message ids (jvqv_msg_list.h) ---- */
#define BSP_MSC_FREE_ASHMEM_MSG 0x1FFFF9u
#define JVQV_ROUTE_PLAIN 24u

/* The engine message (JVQV_S_MESSAGE) opens every engine message and every
   north request: jvqv_message.h, shared with the video client. */

/* The compact form on the way to another CPU. */
typedef struct {
    u32 ulSenderPid;
    u16 usMsgID;
    u16 usSubMsgID;
    u32 ulParam1;
    u32 ulParam2;
} JVQV_S_MESSAGE_COMPACT;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_MESSAGE_COMPACT) == 16, "compact message is 16 bytes");

/* The send record of JVQV_SendMsg. */
typedef struct {
    u32 kind;       /* 1: ulParam1 is an engine buffer travelling along (other CPU only) */
    u32 routeWord;  /* plain messages: JVQV_ROUTE_PLAIN; kind 1: the buffer type */
    u16 usMsgID;
    u16 usSubMsgID;
    u64 ulParam1;
    u64 ulParam2;   /* only the low 32 bits travel */
} TagJvqvSmsg;

/* The decoder parameter record that main control and the codec control
 * exchange in engine buffers of type 1: 22 words, word 0 the decoder number. */
typedef struct {
    u32 word[22];
} JVQV_DEC_ACK_PARAMS_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_DEC_ACK_PARAMS_S) == 88, "decoder parameter record is 22 words");
#define JVQV_DEC_ACK_DEC_NO 0u

/* The record of JVQV_SendMessage. */
typedef struct {
    u32 senderTaskId;
    u32 receiverTaskId;
    u16 usMsgID;
    u16 usSubMsgID;
    u64 ulParam1;
    i32 ulParam2;
    u32 routeWord;
} JvqvSendRec;

/* Send error counters, for inspection only. */
typedef struct {
    u32 sameCpuRefused;
    u32 invalidSenderCpu;
    u32 invalidReceiverCpu;
    u32 sameCpuFailed;
    u32 diffCpuFailed;
    u32 diffCpuAttempts;
} JvqvSendMsgErrInfo;
NUVI_API extern JvqvSendMsgErrInfo g_JvqvSendMsgErrInfo;

/* The record of NuviVideoRegOneMsgTaskInner. */
typedef struct {
    u32 taskId;
    char taskName[20];
    OsMsgHandler handler;
    u32 priority;
    u32 stackSize;
    void *(*taskMain)(void *arg);
} TASK_INFO;

#define JVQV_QUEUE_SLOTS 400u
#define JVQV_QUEUE_NAME_LEN 33u
typedef enum { NUVI_VIDEO_QUEUE_WAIT = 0, NUVI_VIDEO_QUEUE_NO_WAIT = 1 } NuviVideoQueueMsgBlockMode;

/* ---- engine entry and start-up ---- */
NUVI_API void *NuviVideoTaskMain(void *arg);
NUVI_API u32 NuviVideoInitAll(void);
/* Rows of the start-task file into records (at most capacity); the count, 0 on any failure. */
NUVI_API u32 NuviVideoGetstartTaskId(OsTaskInfo *records, u32 capacity);
NUVI_API u32 NuviVideoAddInfo(void);
NUVI_API u32 NuviVideoInitSomeMutex(void);
NUVI_API void JvqvSetMsgQueInitOk(void);
/* 0 once the main control's queues exist; 1 when the flag did not come within n waits of 1 ms. */
NUVI_API u32 JVQVScIsInit(u32 n);
NUVI_API void NuviVideoInitTaskRecordStatus(void);
/* A part's undoing of what it set up, run on the engine's thread when the
 * engine ends, after its tasks and the node graph, in rank order (once per
 * step function, however often it is added). */
#define JVQV_EXIT_RANK_CODECS 10u
#define JVQV_EXIT_RANK_SWITCH 20u
#define JVQV_EXIT_RANK_TABLES 30u
NUVI_API void JvqvAddExitStep(u32 rank, void (*step)(void));
NUVI_API u32 NuviVideoGetTaskInitStatus(const char *taskName, u32 *status);
NUVI_API void NuviVideoSetTaskInitStatus(const char *taskName, u32 status);
NUVI_API u32 VideoCheckCharArray(const char *str, u32 len);
/* Ready bookkeeping as it stands (for inspection). */
NUVI_API u32 NuviVideoGetReadyCount(u32 *expected);

/* ---- engine messages ---- */
NUVI_API u32 JVQV_SendMsg(u32 senderCpuId, u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId,
                          TagJvqvSmsg *msg);
NUVI_API u32 JVQV_SendMsgInSameCpu(u32 senderTaskId, u32 receiverTaskId, TagJvqvSmsg *msg);
NUVI_API u32 JVQV_SendMessage(JvqvSendRec *rec);
NUVI_API u32 NuviVideoSendAsynMsg(const JVQV_S_MESSAGE *msg, u32 receiverTaskId, u32 routeWord);
NUVI_API u32 ParseSimpleMsg(const TagMsgBlock *block, JVQV_S_MESSAGE *out);
NUVI_API u32 NuviVideoParseSimpleMsg(const TagMsgBlock *block, JVQV_S_MESSAGE *out);
NUVI_API u32 JVQV_HasTwoShortParam(const JVQV_S_MESSAGE *msg);
NUVI_API const char *NuviVideoGetTaskNameByIdx(u32 taskId);
NUVI_API u32 NuviVideoQueueMsgCreate(const char *name, u32 size, u32 *index);
NUVI_API u32 NuviVideoQueueMsgSend(const JVQV_S_MESSAGE *msg, u32 index);
/* Queues msg before every queued one: the next receive returns it. */
NUVI_API u32 NuviVideoQueueMsgSendFront(const JVQV_S_MESSAGE *msg, u32 index);
NUVI_API u32 NuviVideoQueueMsgRecv(u32 index, NuviVideoQueueMsgBlockMode mode, JVQV_S_MESSAGE *out);
NUVI_API u32 NuviVideoQueueMsgDelete(u32 index);
NUVI_API void NuviVideoMsgTrace(int current, int level, const char *name, const JVQV_S_MESSAGE *msg);
NUVI_API u32 NuviVideoRegOneMsgTaskInner(const TASK_INFO *task);
NUVI_API u32 SysCtrlTaskSetSchedMask(int pid, u32 mask);

/* ---- terminal, chip-port and CPU configuration ---- */
#define JVQV_VI_PORT_NUM 92u
#define JVQV_VO_PORT_NUM 65u
#define JVQV_VI_PORT_TYPE_NONE 23u
#define JVQV_CAMCTRL_CAP_NUM 5u
#define JVQV_VO_CAP_NUM 36u
#define JVQV_PATH_LEN 4096u

typedef struct {
    bool isMaster;
    u32 chipNum;
    u32 termType;
    u32 masterId;
    u32 slaveId;
    bool doviSrCap;
} VideoTermInfo;

typedef struct {
    u32 ctrlId;
    u32 ctrlType;
    char portName[16];
} VideoCamCtrlCap;

typedef struct {
    u32 portId;
    char portName[32];
    bool support;
    u32 portType;
    bool physic;
    u32 chipOwnership;
    bool isBindVo;
    u32 bindVoPort;
    u32 streamType;
    u32 camCtrlType;
    u32 camModuleType;
    u32 camCtrlPtzfCap;
    u32 groupId;
    char groupName[32];
    bool supportRotation;
    bool supportMirror;
    bool supportLowDelay;
    bool supportOpenness;
    bool supportDisable;
    bool supportPrivacyCover;
    u32 frameRate;
    u32 width;
    u32 height;
    u32 encodeLocation;
    bool edidCapa;
    u32 camCtrlCapCount;
    u32 deviceType;
    VideoCamCtrlCap camCtrlCap[JVQV_CAMCTRL_CAP_NUM];
} VideoInPortCfg;

typedef struct {
    u32 frameRate;
    u32 width;
    u32 height;
    bool isProgressive;
} VideoOutPortCap;

typedef struct {
    u32 portId;
    char portName[32];
    bool support;
    u32 portType;
    bool physic;
    u32 chipOwnership;
    u32 streamType;
    bool isBindVi;
    u32 bindViPort;
    u32 groupId;
    bool supportGui;
    bool supportDestroyHwc;
    bool supportDisable;
    u32 capabilityCount;
    u32 defaultCap;
    VideoOutPortCap capability[JVQV_VO_CAP_NUM];
} VideoOutPortCfg;

typedef struct {
    VideoInPortCfg inPort[JVQV_VI_PORT_NUM];
    VideoOutPortCfg outPort[JVQV_VO_PORT_NUM];
} VideoChipPortInfo;

typedef struct {
    u32 cpuId[16];
    u32 actualIndex;
} CpuIdArrMgr;

/* The caller's codec or output selection; the queries only check it is there. */
typedef struct {
    u32 word[8];
} CpuSelectSt;

NUVI_API u32 InitVideoConfigPath(const char *path);
/* Copies the directory into buf (at most len - 1 characters); 0, or 1 when it does not fit. */
NUVI_API u32 GetVideoConfigPath(char *buf, u32 len);
NUVI_API u32 JVQV_XmlGetFullPath(const char *dir, const char *name, char *out, u32 len);
NUVI_API u32 NuviVideoInitTerminalInfo(void);
NUVI_API u32 ParseTerminalInfoCfg(VideoTermInfo *info);
NUVI_API u32 ParseViPortInfo(VideoChipPortInfo *info);
NUVI_API u32 ParseVoPortInfo(VideoChipPortInfo *info);
NUVI_API u32 NuviVideoInitChipPortInfo(void);
NUVI_API const VideoChipPortInfo *GetChipPortInfo(void);
NUVI_API const VideoTermInfo *NuviVideoGetTermInfo(void);
NUVI_API u32 NuviVideoGetTermType(void);
NUVI_API bool NuviVideoGetDoviSrCap(void);
NUVI_API bool GetPreloadHwEncRes(void);
NUVI_API u32 NuviVideoGetCpuId(void);
NUVI_API u32 JVQV_GetLocalCpuId(void);
NUVI_API u32 NuviVideoGetMasterCpuId(void);
NUVI_API u32 JVQV_GetMasterCpuId(void);
NUVI_API u32 NuviVideoGetSlaveCpuId(void);
NUVI_API bool IsSlaveAndNotCamera(void);
NUVI_API u32 QueryCpuIdByPort(bool isInput, u32 engNo, u32 *cpuId);
NUVI_API u32 QueryChipIdByPort(bool isInput, u32 portNo, CpuIdArrMgr *list);
NUVI_API u32 JVQV_GetSlaveCtrlCpuList(u32 *list, u32 len);
NUVI_API u32 JVQV_GetInCpuIdWithOutCpuId(const CpuIdArrMgr *list, u32 outputCpuId, u32 specifiedCpuId);
NUVI_API u32 JVQV_GetOutCpuIdWithInCpuId(const CpuIdArrMgr *list, u32 outEngNo, u32 reserved, u32 *cpuId,
                                         u32 *flag);
NUVI_API const char *JVQV_CpuIdToStr(const CpuIdArrMgr *list);
NUVI_API bool JVQV_EnableCpuCodecCap(const CpuSelectSt *param, u32 cpuId, u32 isDec);
NUVI_API u32 JVQV_CpuStCodecCreat(const CpuSelectSt *param, CpuIdArrMgr *list);
NUVI_API u32 JVQV_CpuStCodecSelect(const CpuSelectSt *param);
NUVI_API u32 JVQV_CpuStCodecInfoRec(const CpuSelectSt *param);
NUVI_API u32 JVQV_CpuStOutCpuSelect(const CpuSelectSt *param, u32 *outCpuId);
NUVI_API u32 JVQV_GetViPortType(u32 port);
NUVI_API u32 JVQV_GetViPortByType(u32 portType);
NUVI_API bool JVQV_GetViPortEdidCapa(u32 port);
NUVI_API bool JVQV_IsSupportUvc(void);
NUVI_API bool JVQV_IsSupportPcieVirtualIn(void);
NUVI_API u32 JVQV_GetInnerCameraPtzCap(void);
NUVI_API bool IsInnerCamera(u32 port);
NUVI_API bool IsExternalCamera(u32 port);
NUVI_API bool IsPtzfPort(u32 port);
NUVI_API bool IsPtzfInnerCamera(u32 port);
NUVI_API bool IsEptzInnerCamera(u32 port);

/* ---- messages to another CPU ---- */
/* A message whose data travel: the head carries this marker in place of parameter 1 and the
 * buffer type in place of parameter 2, then the data follow. */
#define JVQV_DATA_MARKER 0xC0FFEEu
#define JVQV_DATA_HEAD_LEN 24u        /* u64 marker, u32 type, padding */
#define JVQV_DATA_SHORT_HEAD_LEN 16u  /* 0xE001 and 0xA008: u32 marker, u32 type */
/* selector 0: the receiver process "VIDEO". 0 sent, 1 or 0xFFFFFFFF not sent (a kind-1 buffer then stays
 * with the caller; once sent it went back to its heap). A terminal without a second chip sends nothing (1). */
NUVI_API u32 NuviVideoSendMsgDiffCpu(u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector,
                                     const TagJvqvSmsg *msg);
NUVI_API u32 NuviVideoCpuSendMsgWithData(u32 senderTaskId, u32 receiverCpuId, u32 receiverTaskId, u32 selector,
                                         u32 bufType, const JVQV_S_MESSAGE *msg);
/* Writes the head and the ulParam2 data bytes at ulParam1 into dst; *written = head + data. */
NUVI_API u32 NuviVideoTransferMsgData(void *dst, u32 dstSize, u32 *written, const JVQV_S_MESSAGE *msg,
                                      u32 bufType);
/* A shared-memory release notice (OS message 0x1FFFF9): frees the block it names. */
NUVI_API u32 NuviVideoFreeOsShmInfo(const TagMsgBlock *block);
/* The receiving side: a marked payload with its 24-byte head into a new buffer of the head's type;
 * msg gets the head's ids, ulParam1 = the buffer, ulParam2 = the data length. */
NUVI_API u32 ParseSlaveMsg(u32 payloadLen, const void *payload, JVQV_S_MESSAGE *msg);

/* ---- timers, semaphores, queues, clocks ---- */
typedef struct {
    u16 year;
    u8 month;
    u8 day;
    u8 hour;
    u8 minute;
    u8 second;
    u16 millisecond;
} JVQV_S_SYSTIME;

NUVI_API u32 NuviVideoInitTimer(void);
NUVI_API u32 JVQV_SetTimer(u32 interval10Ms, u32 dstTaskId, u32 type, const JVQV_S_MESSAGE *msg, u64 *timerId);
NUVI_API u32 NuviVideoSetTimer(u32 interval10Ms, u32 dstTaskId, u32 type, const JVQV_S_MESSAGE *msg,
                               u64 *timerId);
NUVI_API u32 JVQV_DelTimer(u64 *timerId);
NUVI_API u32 NuviVideoDeleteTimer(u64 *timerId);
/* Deletes every periodic engine timer still set (at the engine's end). */
NUVI_API void JvqvDeleteAllTimers(void);
NUVI_API u32 NuviVideoStartRelTimer(void *timer, u32 timeoutMs, void *arg);
NUVI_API u32 NuviVideoFreeRelTimer(void *timer);
NUVI_API void AppRelTimerCallBack(void *arg);
NUVI_API int JvqvSemCreate(OsSem *sem, int shared, u32 value);
NUVI_API void JVQV_sm_p(OsSem *sem);
NUVI_API void JVQV_sm_v(OsSem *sem);
NUVI_API void JVQV_sm_delete(OsSem *sem);
NUVI_API u32 JVQV_sm_p_timeout(OsSem *sem, u32 timeoutMs);
NUVI_API u32 JVQV_q_create(const char *name, u32 unused1, u32 *queueId, u32 unused2, u32 size);
NUVI_API u32 JVQV_q_send(u32 queueId, const void *record, u32 len, u32 unused);
/* JVQV_q_send to the front of the queue. */
NUVI_API u32 JVQV_q_urgent(u32 queueId, const void *record, u32 len);
NUVI_API u32 JVQV_q_receive(u32 queueId, u32 unused, void *record, u32 len);
NUVI_API u32 JVQV_q_Delete(u32 queueId);
NUVI_API u32 JVQV_GetSysTimeEx(JVQV_S_SYSTIME *time);
NUVI_API u32 JVQV_CLK_getltime(void);
NUVI_API u64 JvqvGetSystemTime(void);
NUVI_API void JVQV_SleepUS(u32 us);
NUVI_API void JVQV_SleepS(u32 s);
NUVI_API void JVQV_DebugSendToClient(u32 shellId, u32 connId, const char *text, i32 len);
NUVI_API void JvqvSshServerStart(void);

/* ---- engine tasks and the common task ---- */
NUVI_API extern u32 JVQV_DEALMSG_MAXTIME;
NUVI_API extern u32 m_bJVQVCodecExitloopFlag;
NUVI_API extern u32 m_bJVQVEncOneImgExitLoopFlag;
NUVI_API extern u32 m_bJVQVDecOneStmExitLoopFlag;
NUVI_API extern u32 m_bJVQVCapStmExitloopFlag;
NUVI_API void *JVQV_CommonTask(void *arg);
NUVI_API u32 JVQV_CommonHandler(TagMsgBlock *block);
NUVI_API u32 UidPermissionCheck(const TagMsgBlock *block);
/* 1 when block comes from one of the engine's own tasks: UidPermissionCheck grants it, its sender process is
 * "VIDEO" (or the name of the message system it shares with the program's other services) and its sender task
 * is named in the task-id table; else 0. Messages that carry an engine address are taken from these only. */
NUVI_API u32 JvqvFromEngineTask(const TagMsgBlock *block);
NUVI_API void NuviVideoOsDebug(u32 level, const char *text);
NUVI_API void LogPrintf(u32 level, const char *text);
NUVI_API void NuviVideoRegDebugFunToOm(void);
NUVI_API u32 NuviVideoGetNeedInitSshFlag(void);
NUVI_API u32 NuviVideoGetOmSshCpuId(void);
NUVI_API void *JVQV_CODECTask(void *arg);
NUVI_API u32 JVQV_CODECHandler(TagMsgBlock *block);
NUVI_API void *JVQV_ENCIMGTask(void *arg);
NUVI_API u32 JVQV_ENCIMGHandler(TagMsgBlock *block);
NUVI_API void *JVQV_DECSTMTask(void *arg);
NUVI_API u32 JVQV_DECSTMHandler(TagMsgBlock *block);
NUVI_API void *JVQV_DECMOUSETask(void *arg);
NUVI_API u32 JVQV_DataAuxMouseHandler(TagMsgBlock *block);
NUVI_API void *JVQV_IMGTask(void *arg);
NUVI_API u32 JVQV_IMGHandler(TagMsgBlock *block);
NUVI_API void *JVQV_SWITCHTask(void *arg);
NUVI_API void *JVQV_SWITCH_TIMER_Task(void *arg);
NUVI_API u32 JVQV_SWHVHandler(TagMsgBlock *block);
NUVI_API void *JVQV_VCAPTask(void *arg);
NUVI_API u32 JVQV_VCAPHandler(TagMsgBlock *block);


/* ---- typed buffers: buffer queues, shared-memory heaps, the memory pool ---- */
#define JVQV_BUFFER_BUTT 24u
#define JVQV_BUFFER_MSG 1u
#define JVQV_BUFFER_MOUSE 13u  /* the cursor block given to the switch */
#define JVQV_HEAP_ANY_LEN 23u
#define JVQV_QUEUE_NAME_MAX 16u
#define JVQV_TAKER_NAME_LEN 40u

typedef struct {
    char name[JVQV_QUEUE_NAME_MAX];
    u32 queueId;
    u32 needInit;
    u32 heapId;
    u32 count;
    u32 size;
    u32 created;
    u32 getFailed;
    u32 getOk;
    u32 sendFailed;
    u32 sendOk;
    u32 curCount;
    u32 maxUseNum;
    char *takerNames;  /* count texts of JVQV_TAKER_NAME_LEN */
    u64 *takerLines;
    u64 *addresses;
    u64 *states;       /* 1 while out */
    u8 *block;         /* the buffers */
    OsSem sem;         /* guards gets, returns and the counters */
} JvqvQueueTbl;

typedef struct {
    u32 heapId;
    u32 count;
    u32 size;
    u32 ready;
    u32 allocOk;
    u32 allocFailed;
    u32 allocOutOfRange;
    u32 freeOk;
    u32 freeNull;
    u32 freeOutOfRange;
    OsSem sem;
} JvqvShareMem;

NUVI_API extern u32 ulIllegal_Heap_ID_To_Malloc[16];
NUVI_API extern u32 ulIllegal_Heap_ID_To_Free[16];

NUVI_API void *JVQV_GetBuffer_FuncLine(u32 type, u32 len, const char *func, u32 line);
NUVI_API u32 JVQV_ReturnBuffer_FuncLine(void *buf, u32 len, u32 type, const char *func, u32 line);
NUVI_API u32 JVQV_GetHeapSizeByBuffType(u32 type);
NUVI_API u32 JVQV_IsShmem(u32 type);
NUVI_API JvqvShareMem *JVQV_GetShareMemPtrByQueId(u32 heapId);
NUVI_API JvqvShareMem *JVQV_GetShareMemPtr(u32 heapId);
NUVI_API JvqvQueueTbl *JVQV_GetQueueTblPtr(void);
NUVI_API u32 JVQV_GetQueueBuffCnt(void);
NUVI_API u32 JVQV_GetQueueSizeByQueueID(u32 queueIdx);
NUVI_API u32 JVQV_GetBspLocalCpuID(void);
NUVI_API u32 JVQV_GetBspTermType(void);
NUVI_API u32 NuviVideoInitMemQueue(const char *path, u32 pathLen);
NUVI_API u32 JVQV_CreateQueue(void);
NUVI_API void JVQV_FreeAllBuffer(void);
/* "jvqv queue": lists the buffer queues; 0 listed, 1 refused (any argument). */
NUVI_API u32 JVQV_dbgVidGetQueInfo(u32 argc, char **argv, u32 shellId, u32 connId);

NUVI_API void *AllocMem(u32 len);
NUVI_API u32 FreeMem(void *p);
NUVI_API u32 GetMempoolSize(void);

/* ---- OS video callbacks and device value maps ---- */
NUVI_API void JVQV_InitRegisterOsCallBackFun(void);
NUVI_API u32 JVQV_GetOutputTypeByOs(u32 osType);
NUVI_API u32 JVQV_GetBspPixelByVideo(u32 pixel);
NUVI_API u32 VIO_GetBspPortStatusByVideo(u32 v);
NUVI_API u32 VIO_GetBspPortModeByVideo(u32 v);
NUVI_API u32 VIO_GetBspImgFormatByVideo(u32 v);
NUVI_API u32 VIO_GetBspColorDepthByVideo(u32 v);
NUVI_API u32 VIO_GetBspColorSpaceByVideo(u32 v);
NUVI_API u32 VIO_GetBspColorGamutByVideo(u32 v);
NUVI_API u32 VIO_GetBspDynamicRangeByVideo(u32 v);
NUVI_API u32 JVQV_ProcessOsOutputOneFrameAdp(u32 imgNo, void *encArg, u32 osType, void *frame);
NUVI_API u32 JVQV_ProcessOsCreateEncoderAdp(u32 arg0, u32 arg1, u32 osType);
NUVI_API u32 JVQV_ProcessOsOutputFrameToVdm(u32 port, const void *imgHeader, const void *buffer, u32 length);
NUVI_API u32 JVQV_RegisterOsRelaseDecBuffer(u32 unused, void *buf);
NUVI_API int JVQV_ReportMouseInfo(const void *block, u32 length, u32 mouseStream);
NUVI_API u32 JVQV_ReleaseOsInputBuffer(u32 imgNo, void *buf);
NUVI_API u32 JVQV_DecSendOSOneFrame(u32 imgNo, u32 viPort, void *frame);

/* ---- device-manager task and configuration adapters (empty on this platform) ---- */
NUVI_API void *JvqvVdmTask(void *arg);
NUVI_API u32 JvqvVdmMsgHandler(TagMsgBlock *block);
NUVI_API u32 NuviVideoConfigGetPresetCount(void);
NUVI_API u32 VideoConfigPreposIsValid(u32 zero, u32 preset, bool *valid);
NUVI_API u32 NuviVideoStringGet(const char *key, char *buf, u32 size);
NUVI_API u32 NuviVideoStringGetDefault(const char *key, char *buf, u32 size);
NUVI_API u32 NuviVideoConfigStringSet(const char *key, const char *value);
NUVI_API u32 NuviVideoOmConfigInit(void);
NUVI_API void NuviVideoMTUInit(void);
NUVI_API u32 VideoConfigGetVoMonitorParamOm(u32 port, u32 *values);

/* ---- message records ---- */
#define JVQV_MSG_RECORD_NUM 1000u
#define JVQV_NORTH_RECORD_NUM 1200u
typedef struct {
    u32 content;  /* always 0xFFFFFFFF */
    JVQV_S_SYSTIME time;
    u32 recordTask;
    JVQV_S_MESSAGE msg;
} JVQV_S_MSG_RECORD;
typedef struct {
    JVQV_S_SYSTIME time;
    u8 head[24];
} JVQV_S_NORTH_RECORD;

NUVI_API void JVQV_InitialMsgRecord(void);
NUVI_API void JVQV_RecordMsg(const JVQV_S_MESSAGE *msg, u32 recordTask);
NUVI_API void JVQV_CODEC_InitialMsgRecord(void);
NUVI_API void JVQV_CODEC_RecordMsg(const JVQV_S_MESSAGE *msg, u32 recordTask);
NUVI_API u32 JvqvInitNorthMsgRecord(void);
NUVI_API u32 JvqvNorthMsgRecord(const void *msg, const u32 *filter, u32 count);
NUVI_API u32 JvqvDbgVidGetMsgPrintNum(u32 asked, u32 next, u32 *start);
/* Copies of the rings' state and one entry, for the printers: 0, or 1 without the ring or past its end. */
NUVI_API u32 JvqvGetVidMsgRecord(u32 slot, JVQV_S_MSG_RECORD *out, u32 *next, u32 *wrapped);
NUVI_API u32 JvqvGetCodecMsgRecord(u32 slot, JVQV_S_MSG_RECORD *out, u32 *next, u32 *wrapped);
NUVI_API u32 JvqvGetNorthMsgRecord(u32 slot, JVQV_S_NORTH_RECORD *out, u32 *next, u32 *valid);
/* "getlastmsg N" and "getnorthmsg N": the newest N entries (0 for all), 15 lines a send. */
NUVI_API u32 JvqvDbgVidGetLastmsg(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_API u32 JvqvDbgPrintNorthMsg(u32 argc, char **argv, u32 shellId, u32 connId);
/* The name of a client message into a 64-byte buffer; an id without a name leaves it as it was. */
NUVI_API u32 NuviVideoNorthMsgToString(u32 msgId, char *msgName);

/* ---- debug log ---- */
#define JVQV_LOG_LINES 4000u
typedef struct {
    JVQV_S_SYSTIME time;
    u8 pad[16 - sizeof(JVQV_S_SYSTIME)];
    u32 line;
    char function[64];
    char text[256];
} JVQV_S_LOG_RECORD;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_SYSTIME) <= 16, "time record fits its 16 bytes");

NUVI_API void JVQV_InitialLogRecord(void);
NUVI_API u32 JVQV_GetLogInitFlag(void);
NUVI_API u32 JVQV_GetVidLogCount(void);
NUVI_API u32 JVQV_IsVidLogFull(void);
NUVI_API void JVQV_DebugLog(const char *function, u32 line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* A copy of the debug log line in slot (0..3999); 0, or 1 without the ring or for a slot outside it. */
NUVI_API u32 JVQV_GetVidLogLine(u32 slot, JVQV_S_LOG_RECORD *out);
NUVI_API void JVQV_SetLogInitFlag(u32 flag);
NUVI_API const JVQV_S_LOG_RECORD *JVQV_GetVidLogPTR(void);
NUVI_API void JVQV_IQZ_DebugLog(const char *function, u32 line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
NUVI_API const char *JVQV_ScErrPrint(u64 code);

/* A log line of a slave chip's engine, sent to the master's main control. */
typedef struct {
    u32 tag;
    u32 line;
    char file[256];
    char text[256];
} JVQV_S_SLAVE_LOG;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_SLAVE_LOG) == 520, "slave log record is 520 bytes");
NUVI_API void JVQV_SlaveLog(u32 tag, u8 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
/* The code as "%012llx" in a buffer of the calling thread, valid until its next call. */
NUVI_API const char *JVQV_ErrPrint(u64 code);
NUVI_API const char *JVQV_GetTaskNameByTaskIndex(u32 taskId);
NUVI_API const char *JVQV_GetMsgNameByMsgId(u32 msgId);

/* One accumulated print of a debug command into the shared output buffer. */
#define JVQV_DBG_OUT_LEN 3700
typedef struct {
    u32 shellId;
    u32 connId;
    i32 len;    /* bytes pending in the output buffer */
    u32 sends;  /* flushes so far */
} JvqvDbgOut;
NUVI_API extern i32 s_ulBufLen;
/* Debug commands take the shared output buffer for their whole print. */
NUVI_API void JvqvDbgOutLock(void);
NUVI_API void JvqvDbgOutUnlock(void);
NUVI_API u32 JvqvDbgPrintHelp(JvqvDbgOut *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
NUVI_API void JvqvDbgSend(JvqvDbgOut *out, const char *buf);
NUVI_API const char *JvqvDbgOutBuffer(void);
NUVI_API u32 JvqvDbgVidLogPrint(u32 argc, char **argv, u32 shellId, u32 connId);

/* ---- stream capture (jvqv_debug_capture.cpp) ---- */
/* What the capture task gets: the head, then the copied packet in the same buffer of type 4. */
typedef struct {
    u32 udwPort;
    u32 udwLength;
    u64 ulData;  /* address of the bytes behind this head */
} JVQV_S_CAPTURE_PACKET;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_CAPTURE_PACKET) == 16, "the capture head is 16 bytes");
typedef struct {
    u32 udwState;  /* 0 off; read and written as an atomic word (the command and the points' threads) */
    u32 udwOkNum;
    u32 udwFailNum;
} JVQV_S_STM_CAP_POINT;
/* The capture points in table order; the owners of the points add to the counts. */
typedef struct {
    JVQV_S_STM_CAP_POINT stDecRmStm;        /* point 0, port 9800 + decoder port */
    JVQV_S_STM_CAP_POINT stEncLcStm;        /* point 5, port 9128 + encoder port */
    u32 udwPoint1State;                     /* point 1: a state word only (atomic, as udwState) */
    JVQV_S_STM_CAP_POINT stEncBeforeSec;    /* point 6, port 9400 + channel */
    JVQV_S_STM_CAP_POINT stEncAfterSec;     /* point 7, port 9500 + channel */
    JVQV_S_STM_CAP_POINT stDecBeforeSec;    /* point 8, port 9600 + channel */
    JVQV_S_STM_CAP_POINT stDecAfterSec;     /* point 9, port 9700 + channel */
    JVQV_S_STM_CAP_POINT stDecAfterDiscard; /* point 10, port 9900 + channel */
    JVQV_S_STM_CAP_POINT astRsv[2];         /* points 11 and 12 */
} JVQV_S_STM_CAP_POINT_TAB;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_STM_CAP_POINT_TAB) == 112, "nine capture points and a state word");
NUVI_API extern JVQV_S_STM_CAP_POINT_TAB g_stStmCapPoint;
NUVI_API extern u32 m_bJvqvEnableSendData;
/* A copy of the packet to the capture task VCAP; 0 when it was sent, 1 otherwise. */
NUVI_API u32 JVQV_CpyStm2StmCaptureTask(u32 senderTaskId, u16 port, const void *data, u32 len);
/* Counts the result of one capture at point p (atomically: the points' owners run on their own threads). */
NUVI_API void JVQV_StmCapCount(JVQV_S_STM_CAP_POINT *p, u32 result);
NUVI_API void JVQV_DealPacketCapture(JVQV_S_MESSAGE *msg);
/* The capture PC's address: nothing is sent anywhere on this platform. */
NUVI_API void JVQV_SetSocket(const char *address, u32 port, u32 selector);
NUVI_API void JVQV_SetSocket_Ex(const char *address, u32 port, u32 selector);
/* Points 0, 1, 5..12 take the state (non-zero also sets the total switch); 1 for another number. */
NUVI_API u32 DbgVidstmoutPort(u32 point, u32 state);
/* Usage and status of the capture points appended at offset of the output buffer, then sent. */
NUVI_API u32 JvqvDbgVidStmoutErrorTrace(u32 shellId, u32 connId, i32 offset);
/* "stmout": no words, ON, OFF, SETIP ip, or a point number and ON|OFF. */
NUVI_API u32 JvqvDbgVidstmout(u32 argc, char **argv, u32 shellId, u32 connId);

NUVI_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>
#include <mutex>

/*
 * A periodic engine timer that runs only while its task has work for it, so
 * an idle task is not woken every period to find nothing. Whoever queues
 * work calls Kick afterwards (any thread; a load while armed); the task,
 * handling the timer's message and finding no work left, calls IdleUnless,
 * which stops the timer unless hasWork says more came. A Kick racing an
 * IdleUnless leaves the timer armed. The engine's end forgets the timer
 * with the others (JvqvDeleteAllTimers).
 */
class NUVI_API JvqvDemandTimer {
public:
    JvqvDemandTimer(u32 interval10Ms, u32 dstTaskId, u32 senderPid, u16 msgId);
    ~JvqvDemandTimer();
    JvqvDemandTimer(const JvqvDemandTimer &) = delete;
    JvqvDemandTimer &operator=(const JvqvDemandTimer &) = delete;

    // Arms the timer unless it runs; false when it could not be made.
    bool Kick();
    void IdleUnless(bool (*hasWork)());
    // Stops it whatever is queued (the owner clears its work itself).
    void Stop();
    // The running timer's id, 0 while stopped.
    u64 Id() const;
    // The engine's end deleted every timer: this one is stopped.
    void Forget();

private:
    const u32 interval10Ms_;
    const u32 dstTaskId_;
    const u32 senderPid_;
    const u16 msgId_;
    std::atomic<bool> wanted_{ false };  // set by Kick, cleared by IdleUnless before it looks for work
    mutable std::mutex lock_;
    u64 id_ = 0;  // lock_
};
#endif

#define JVQV_GetBuffer(type, len) JVQV_GetBuffer_FuncLine((type), (len), __func__, (u32)__LINE__)
#define JVQV_ReturnBuffer(buf, len, type) JVQV_ReturnBuffer_FuncLine((buf), (len), (type), __func__, (u32)__LINE__)
#define JVQV_DEBUG_LOG(...) JVQV_DebugLog(__func__, (u32)__LINE__, __VA_ARGS__)

#endif /* JVQV_BASE_H */
