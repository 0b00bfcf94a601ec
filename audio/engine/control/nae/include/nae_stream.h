/*
 * The engine's streams: the fixed table of 2 directions x 6 types x 30
 * slots behind NAEStreamOpen/Close/Write/Read (nae_ctrl.h), the handler of
 * MSG_NAE_STREAM on AUDMCTRL that opens and closes them, the per-type
 * operations, the cache queues in which encoded packets wait for a read,
 * the send-stop flags the switch task sets, and the release of every codec
 * stream on a codec reset.
 *
 * Opening and closing run on AUDMCTRL only. Writes and reads run on the
 * caller's thread, NAEOnData, AudSwhStopSendStream and AudSetOutStreamStart
 * on AUDSWH. An entry's words that those threads read (inUse, sendStopped,
 * channel) are atomics; the rest of an entry is read and written under the
 * entry's lock.
 */
#ifndef NAE_STREAM_H
#define NAE_STREAM_H

#include "aud_msg.h"
#include "aud_msg_trace.h"
#include "nae_interface.h"
#include "nuvi_base.h"

#ifdef __cplusplus
#include <atomic>
#include <mutex>
#endif

NUVI_EXTERN_C_BEGIN

#define NAE_STREAM_TYPE_NUM 6u
#define NAE_STREAM_DIRECT_NUM 2u
#define NAE_STREAM_SLOT_NUM 30u
#define NAE_STREAM_ENTRY_NUM (NAE_STREAM_TYPE_NUM * NAE_STREAM_DIRECT_NUM * NAE_STREAM_SLOT_NUM)
/* rtp takes its slot from 1 to 29 itself. */
#define NAE_STREAM_RTP_FIRST_SLOT 1u
#define NAE_STREAM_PCM_PROTOCOL 18u
#define NAE_STREAM_FAILED (-1)
#define NAE_STREAM_TRACE_PERIOD 3000
/* The two cache pools and the longest packet a cache takes. */
#define NAE_CACHE_SMALL 1024u
#define NAE_CACHE_LARGE 2048u
/* Android: 384 stereo frames of 16-bit samples per write; 384 frames of 8
 * channels per read. */
#define NAE_PRIM_HAL_FRAMES 384u
#define NAE_PRIM_HAL_WRITE_BYTES 1536u
#define NAE_PRIM_HAL_READ_BYTES 6144u
#define NAE_PRIM_HAL_RING 1000u
#define NAE_PRIM_HAL_OVERRUN_US 16000u

#ifdef __cplusplus
/* One table entry; the handle of an open stream is its address. */
typedef struct NAEStream {
    std::atomic<u32> inUse;       /* 1 while open */
    std::atomic<u32> sendStopped; /* 1: data the engine produces for the stream is dropped */
    NAEStreamAttr attr;           /* under lock */
    u32 slot;                     /* the entry's index within its type and direction; fixed */
    std::atomic<u32> channel;     /* codec channel (rtp), the paired rtp channel (rtcp), the slot otherwise */
    AudPeriodTraceCounter traceCounter;
    std::mutex lock;
} NAEStream;
#else
typedef struct NAEStream NAEStream;
#endif

/* Write statistics of the android stream. */
typedef struct {
    u32 writeCount;
    u32 lastStartSec;
    u32 lastStartUsec;
    u32 duration[NAE_PRIM_HAL_RING]; /* us */
    u32 interval[NAE_PRIM_HAL_RING]; /* us since the previous write; 0 for the first and above 1999999 */
    u32 ringIndex;
    u32 lastDuration;
    u32 lastInterval;
    u32 durationOverruns; /* above NAE_PRIM_HAL_OVERRUN_US */
    u32 intervalOverruns;
} NAEPrimHalInfo;

/* ---- AUDMCTRL: MSG_NAE_STREAM (sub message 0 open, 1 close) ---- */
#define NAE_STREAM_SUB_OPEN 0u
#define NAE_STREAM_SUB_CLOSE 1u
u32 NAEStreamMsgPro(TagMsgBlock *block);
u32 NAEStreamOpenPro(TagMsgBlock *block, const AudioMsg *msg);
u32 NAEStreamClosePro(TagMsgBlock *block, const AudioMsg *msg);
NAEStream *NAEStreamDoOpen(const NAEStreamAttr *attr);
i32 NAEStreamDoClose(NAEStream *stream);
/* The master runs it for MSG_RESET_CODEC; 0. */
u32 NAEReleaseAllCodecStream(void);
/* Every entry of the table free again: the engine's end, once no task runs. */
void NAEStreamFreeAll(void);

/* ---- the table ---- */
/* The entry of (direction, type, slot), or null for an index out of range. */
NAEStream *NAEStreamEntry(u32 direct, u32 type, u32 slot);
/* The entry that handle names, or null when it names none. */
NAEStream *NAEStreamFromHandle(const void *handle);
u32 NAEStreamTypeOf(const NAEStream *stream);
u32 NAEStreamDirectOf(const NAEStream *stream);
void NAEStreamInit(NAEStream *stream, const NAEStreamAttr *attr);
NAEStream *NAEStreamCreate(u32 type, u32 direct);
NAEStream *NAEStreamRtpRequest(u32 direct, u32 track);
NAEStream *NAEStreamRtcpRequest(u32 direct, u32 track);
u32 IsNAEStreamInit(u32 type, u32 direct, u32 slot);
i32 NAEGetStreamSample(u32 direct, u32 type, u32 slot);
i32 NAEGetStreamChannelNums(u32 direct, u32 type, u32 slot);
/* A copy of the entry's open request; 0, or -1 for a null argument. */
i32 NAEStreamGetAttr(const NAEStream *stream, NAEStreamAttr *out);
u32 NAESendUpdateStreamInfoMsg(u32 direct, u32 track, u32 channel, u32 add);

/* ---- data the engine produces for send streams, and the cache ---- */
void NAEOnData(const void *data, u32 length, u32 type, u32 channel);
void NAECacheData(const void *data, u32 length, u32 type, u32 channel);
/* The pool for a packet of length bytes and its node size; AUD_QUE_NUM and
 * size 0 above NAE_CACHE_LARGE. */
u32 NAEGetCacheSrc(u32 length, u32 *sizeOut);
/* The cache queue of (type, channel); AUD_QUE_NUM for indexes out of range. */
u32 NAEGetCacheQueId(u32 type, u32 channel);
/* The oldest packet of the cache into buffer: its length, or -1 when the
 * cache is empty, an index is out of range or the packet does not fit
 * (it then stays first in the cache). */
i32 NAEReadFromCache(void *buffer, u32 size, u32 type, u32 channel);
/* Nodes waiting in the cache of (type, channel). */
u32 NAEGetCacheNum(u32 type, u32 channel);

/* ---- AUDSWH ---- */
/* Message 1536: sdwParam1 channel, sdwParam2 type. 0, or 1. */
u32 AudSwhStopSendStream(const AudioMsg *msg);
/* MSG_OUT_STREAM_START: sdwParam1 channel, sdwParam2 start flag. 0, or 1
 * for a null message or a channel out of range. */
u32 AudSetOutStreamStart(const AudioMsg *msg);

/* ---- android and submix ---- */
i32 NAEPrimHalDataToAIQue(const void *data, u32 length);
i32 NAEStreamReadToPrimHal(void *buffer, u32 size);
i32 NAEStreamReadToSubmixHal(void *buffer, u32 size);
/* The playback task's device fetch and device resampler reset
 * (AudAoGetQueData, AudResetAoDevSrcInfo), through which the submix stream
 * reads the two submix outputs. The entry hands them over before the tasks
 * start; without them a submix read gives nothing and opening the stream
 * resets no resampler. */
struct AudAoDataReq;
typedef struct {
    u32 (*getQueData)(u32 output, struct AudAoDataReq *request, u32 minNodes);
    void (*resetDevSrc)(u32 output);
} NAESubmixFetch;
void NAESetSubmixFetch(const NAESubmixFetch *fetch);
const NAEPrimHalInfo *NAEGetPrimHalInfo(void);
u32 NAEGetPrimHalRecordCnt(void);

NUVI_EXTERN_C_END

#endif /* NAE_STREAM_H */
