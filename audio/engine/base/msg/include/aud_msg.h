/*
 * Engine message adapter: the 24-byte engine message AudioMsg, its packing
 * into the OS message block, the parser every task handler calls first,
 * the sender check, and the senders by which the master side (Audm...) and
 * the slave side (Auds...) reach a task of the local, the master or the
 * codec cpu, one cpu list, or the client layer task of another process.
 *
 * Every engine task lives in the logical process "AUDIO_MAIN". Blocks are
 * built on the caller's stack and copied by the message system, so a
 * caller may reuse its message and data as soon as a send returns; a failed
 * send is traced and never retried. The adapter keeps no state of its own
 * besides the cpu route that the engine's start hands over (below).
 */
#ifndef AUD_MSG_H
#define AUD_MSG_H

#include <stddef.h>

#include "aud_engine_result.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* ---- the engine message ---- */
/* AudioMsg: aud_msg_head.h. */

#define AUD_MSG_PROC_NAME "AUDIO_MAIN"
/* Wait of the synchronous sender for its answer. */
#define AUD_MSG_SYN_TIMEOUT_MS 3000u

/*
 * Where the message sits in a TagMsgBlock, as byte offsets into the block:
 * byte 92 (the low byte of the option word) holds the data bits (0-3,
 * cleared for a data message) and the inter-cpu channel type (bits 4-6,
 * 1 on every engine send); byte 93 the source task id; the u16 at 94 the
 * sub message; the u64 words at 108 and 116 the parameters of a message
 * without data. A data message travels in the block's data and length.
 */
#define AUD_BLOCK_CHANNEL_BYTE 92u
#define AUD_BLOCK_SOURCE_BYTE 93u
#define AUD_BLOCK_SUB_OFFSET 94u
#define AUD_BLOCK_PARAM1_OFFSET 108u
#define AUD_BLOCK_PARAM2_OFFSET 116u
#define AUD_BLOCK_DATA_BITS 0x0Fu
#define AUD_BLOCK_CHANNEL_MASK 0x70u
#define AUD_BLOCK_CHANNEL_ENGINE 0x10u /* channel type 1 */
NUVI_STATIC_ASSERT(AUD_BLOCK_CHANNEL_BYTE == offsetof(TagMsgBlock, option),
                   "channel byte is the option word's low byte");
NUVI_STATIC_ASSERT(AUD_BLOCK_PARAM2_OFFSET + 8u <= offsetof(TagMsgBlock, dataLen), "parameters before the data length");
NUVI_STATIC_ASSERT(AUD_BLOCK_PARAM1_OFFSET >= offsetof(TagMsgBlock, reserved), "parameters in the service bytes");
NUVI_STATIC_ASSERT(AUD_BLOCK_PARAM2_OFFSET + 8u <= offsetof(TagMsgBlock, reserved) + OS_MSG_SYN_SEQ_OFFSET,
                   "parameters clear of the message system's sequence number");

/* ---- result codes of the adapter ---- */
/* A null message given to a lower-level sender (AudioAsyn..., AudmMscSend...,
 * AudSendDataToTagerCpuMsg, AudioTransferSynMsg). */
#define AUD_MSG_ERR_NULL_MSG 1u
/* AudSecurityCheckForMsgSender: the sender's uid is not this process's. */
#define AUD_MSG_ERR_SENDER 1u
/* The other codes: AUD_ENG_ERR_NULL_PTR (null pointer), AUD_ENG_ERR_BAD_VALUE
 * (bad data length), AUD_ENG_ERR_SEND (send failed, slave senders),
 * AUD_ENG_ERR_NULL_HANDLE (null message or data: broadcasts, the codec-cpu
 * data sender), AUD_ENG_ERR_NAME_COPY; otherwise the message system's own
 * codes pass through. A data message longer than the message system carries
 * is refused with OS_MSG_ERR_OVERSIZE before anything is sent. */

/* ---- the cpus of the engine ---- */
/* A cpu list holds at most this many cpus. */
#define AUD_MSG_MAX_CPUS 4u
typedef enum {
    AUD_CPU_LIST_MASTER = 0, /* the master's broadcast list (its slave cpu ids, in order) */
    AUD_CPU_LIST_RESOURCE,   /* the cpus of the master's cpu resource table */
    AUD_CPU_LIST_CONFIG,     /* the cpu records of the engine configuration, slave count of them */
    AUD_CPU_LIST_BUTT
} AudMsgCpuList;

/*
 * How the senders find the cpus: handed over by the engine's start before
 * any engine task runs, and kept (not copied) until replaced. A null member
 * gives cpu 0 or an empty list. cpuList writes at most capacity ids of one
 * list into ids and returns how many it wrote. Every send calls them, on
 * whatever engine task's thread it runs. Without a route every cpu is cpu
 * 0, and every list holds cpu 0 alone.
 */
typedef struct {
    u32 (*localCpu)(void);
    u32 (*masterCpu)(void);
    u32 (*codecCpu)(void);
    u32 (*cpuList)(u32 list, u32 *ids, u32 capacity);
} AudMsgCpuRoute;

/* Null returns to the route without cpus of its own. */
void AudMsgSetCpuRoute(const AudMsgCpuRoute *route);
u32 AudMsgLocalCpu(void);
u32 AudMsgMasterCpu(void);
u32 AudMsgCodecCpu(void);
/* The ids of one list (at most AUD_MSG_MAX_CPUS); 0 for an unknown list. */
u32 AudMsgGetCpuList(u32 list, u32 ids[AUD_MSG_MAX_CPUS]);

/* ---- conversion and parsing ---- */
/* Writes msg into block as above; nothing when either is null. */
void AudioMsgToOsMsg(const AudioMsg *msg, TagMsgBlock *block, u32 withData);
/* The same for a synchronous request: kind, both cpu ids 0, channel type 1.
 * AUD_MSG_ERR_NULL_MSG for a null message or block, else 0. */
u32 AudioTranComMsgToMsgBlock(const AudioMsg *msg, TagMsgBlock *block, u32 kind, u32 withData);
/* The inverse. A source byte of 0 is looked up by the sender task name
 * (AUD_TASK_BUTT when not found); with a data length, the parameters are the
 * data's address and length. 0, or AUD_ENG_ERR_NULL_PTR. */
u32 AudioParseOsMsgBlock(const TagMsgBlock *block, AudioMsg *msg);
/* The sender check first: its code (traced) when it refuses, and the
 * handler drops the message; then AudioParseOsMsgBlock. Every engine task
 * handler parses with this function. */
u32 AudioParseOsMsgBlockSafely(const TagMsgBlock *block, AudioMsg *msg);
/* Zeroes msg and parses without the sender check; failures are traced. */
void AudioParseOsMsg(const TagMsgBlock *block, AudioMsg *msg);
/*
 * The data of a data message when it is exactly expectedLength bytes long,
 * else null. Only data that the message system delivered counts: the
 * address must be the data of the block that the calling thread parsed
 * last, so a message without data whose parameters name an address and a
 * length yields null. The data is valid until the handler returns.
 */
void *AudioMsgGetData(const AudioMsg *msg, u32 expectedLength);
/* 0 when the uid recorded in the block is the running process's, else
 * AUD_MSG_ERR_SENDER (AUD_ENG_ERR_NULL_PTR for a null block). */
u32 AudSecurityCheckForMsgSender(const TagMsgBlock *block);

/* ---- asynchronous senders ----
 * The source id is written into msg (the layer senders send msg's own).
 * withData: send msg's data (sdwParam1 address, sdwParam2 length). */
u32 AudioAsynTransferMasterMsg(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg, u32 withData);
u32 AudioAsynTransferBigDataMsg(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg);
/* To the client layer task AUDLAYER of process procName. */
u32 AudioAsynTransferLayerMsg(u32 dstCpu, const char *procName, u32 src, AudioMsg *msg, u32 withData);
u32 AudSendDataToTagerCpuMsg(u32 dstCpu, u32 src, u32 dst, const char *procName, AudioMsg *msg);

u32 AudmTransferMsg(u32 src, u32 dst, AudioMsg *msg, u32 withData);
u32 AudmTransferMsg2DstCpu(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg, u32 withData);
u32 AudmAsynTransferLayerMsg(u32 dstCpu, const char *procName, u32 src, AudioMsg *msg, u32 withData);
u32 AudmMscSendWithData(u32 dstCpu, u32 dst, AudioMsg *msg);
u32 AudmMscSendSimpleMsg(u32 dstCpu, u32 dst, AudioMsg *msg);
u32 AudmMscSendSimpMsgToCodecCpu(AudioMsg *msg);
u32 AudmMscTransferDataMsg2CodecCpu(AudioMsg *msg);

u32 AudsTransferMsg(u32 src, u32 dst, AudioMsg *msg, u32 withData);
u32 AudsTransferMsg2DstCpu(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg, u32 withData);
u32 AudsTransferBigDataMsg2DstCpu(u32 dstCpu, u32 src, u32 dst, AudioMsg *msg);
/* From AUDCTRL to dst of the local cpu, with data; AUD_ENG_ERR_SEND on failure. */
u32 AudsMscTransferDataMsgGeneric(AudioMsg *msg, u32 ignored, u32 dst);
/* From AUDCTRL to AUDMCTRL of the master cpu. */
u32 AudsSendDataMsgToAudmCtrl(AudioMsg *msg);
u32 AudsSendSimpleMsgToAudmCtrl(AudioMsg *msg);
/* From src to AUDSWH of the master cpu, with data. */
u32 AudsSendDataMsgToAudSwh(AudioMsg *msg, u32 src);

/* ---- broadcasts ----
 * Without data from AUDMCTRL to dst of every cpu of the master list, in
 * order; a failing cpu is traced and the loop goes on. 0 when every send
 * went out, else the first failure's code; AUD_ENG_ERR_NULL_HANDLE for a
 * null message. */
u32 AudmMscBroadcastSimpMsg(AudioMsg *msg, u32 dst);
/* A fresh message {AUDMCTRL, msg's id, sub message, data, length} with data
 * to AUDCTRL of every cpu of the resource list; the first failure ends the
 * loop and is returned. AUD_ENG_ERR_NULL_HANDLE for a null message or data,
 * AUD_ENG_ERR_BAD_VALUE for a length below 1; 0 for an empty list. */
u32 AudmMscBroadcastDataMsg(const AudioMsg *msg);
/* From src to dst of every cpu of the configuration list, as the simple
 * broadcast: every cpu is tried, the first failure's code returned. */
u32 AudsMscBroadcastMsg(u32 src, u32 dst, AudioMsg *msg, u32 withData);

/* ---- synchronous sender ----
 * A request to task dstTask of process procName; waits at most
 * AUD_MSG_SYN_TIMEOUT_MS. 0 with the answer in *responseOut (null when the
 * receiver answered without one), which the caller frees with
 * OsMsgSynRespFree; AUD_MSG_ERR_NULL_MSG for a null message,
 * AUD_ENG_ERR_NAME_COPY when a name does not fit, the message system's
 * code, or the sender check's code for an answer from another uid (the
 * answer is freed then and *responseOut is null). */
u32 AudioTransferSynMsg(const char *procName, u32 dstTask, AudioMsg *msg, TagMsgBlock **responseOut, u32 withData);

/* ---- quitting ---- */
/* Ends the message loop of engine task taskId after its current message
 * (its queue is removed; a queue already gone is not an error). 0 for a
 * task id below AUD_TASK_BUTT, else 1 (traced). */
u32 AudQuitTaskMsgLoop(u32 taskId);
/* Ends the loops of every engine task. The program's message server carries
 * the other services too, so the engine ends its own tasks only, through
 * the function its entry handed AudSetQuitAllTasksFunc. 1 when none was
 * handed or it fails, else 0. */
u32 AudProcQuitNoticeMsgDestroy(void);
typedef u32 (*AudQuitAllTasksFn)(void);
void AudSetQuitAllTasksFunc(AudQuitAllTasksFn fn);

NUVI_EXTERN_C_END

#endif /* AUD_MSG_H */
