/*
 * Audio channel stream tasks: for each running channel an RTP task and its
 * RTCP partner carry packets between a shared-memory queue and an engine
 * stream. A receive task runs on a thread of its own that waits on its
 * queue (loop-driven); a conference send task has no thread: the engine's
 * stream-read callback writes each packet into its queue at once
 * (callback-driven).
 */
#ifndef AUD_STREAM_TASK_H
#define AUD_STREAM_TASK_H

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "aud_queue.h"
#include "audio_msg.h"
#include "nuvi_base.h"

#include "aud_engine_bridge.h"

#define AUD_USAGE_CONF 0u
#define AUD_USAGE_ASSIST 1u
#define AUD_USAGE_CONF_RTCP 2u
#define AUD_USAGE_NUM 3u
#define AUD_DIRECT_NUM 2u
#define AUD_STREAM_SLOT_NUM 30u
#define AUD_QUE_TYPE_RTP 0u
#define AUD_QUE_TYPE_RTCP 1u
#define AUD_STREAM_KIND_RTP 0u
#define AUD_STREAM_KIND_RTCP 1u
#define AUD_DATA_DRIVE_CALLBACK 0u
#define AUD_DATA_DRIVE_LOOP 1u
#define AUD_PROTOCOL_NONE 19u
#define AUD_PROTOCOL_G722_48K 2u
#define AUD_PROTOCOL_G722_56K 3u
#define AUD_PROTOCOL_G722_64K 4u
#define AUD_PROTOCOL_AAC_LD 9u
#define AUD_PROTOCOL_G7221_C 13u
#define AUD_PROTOCOL_G7221_C24 14u
#define AUD_PROTOCOL_G7221_C32 15u
#define AUD_PROTOCOL_PCM 18u
#define AUD_STREAM_GAIN_DEFAULT 50u
#define AUD_STREAM_PACKET_MAX 2048u
#define AUD_STREAM_CAP_NUM 30u
#define AUD_CODEC_WORDS 15u

/* Control commands of AudioStreamTaskCtrl. */
#define AUD_STREAM_CTRL_SET_QUE_ID 0u
#define AUD_STREAM_CTRL_OPEN_QUE 1u
#define AUD_STREAM_CTRL_SET_ACTIVE 2u
#define AUD_STREAM_CTRL_DESTROY 3u
#define AUD_STREAM_CTRL_SET_CODEC 4u


/* The data of MSG_SET_SEND_CODEC, MSG_SET_RCV_CODEC and MSG_SET_RCV_CODEC_CAP. */
typedef struct {
    u32 port;
    AudCodecParam param;
} AudCodecMsgData;
NUVI_STATIC_ASSERT(sizeof(AudCodecMsgData) == 76, "codec message data is 76 bytes");

typedef struct {
    u32 used;
    AudCodecParam cap;
} AudRcvCap;

typedef struct {
    i32 period;
    i32 printed;
    i32 total;
    i32 sinceLast;
} AudStreamRate;

typedef struct {
    std::atomic<u32> runtimes;
    std::atomic<u32> readOk; /* the counters are written by the task loop, read anywhere */
    std::atomic<u32> writeOk;
    std::atomic<u32> pktRecv;
    std::atomic<u32> pktSend;
    std::atomic<u32> reopenCnt;
    std::atomic<u32> dataTimeoutCnt;
    AudStreamRate rate;
} AudStreamCounters;

typedef struct AudStreamTask {
    u32 kind;
    u32 usage;
    u32 direction;
    u32 slot;
    char name[32];
    u32 portId;
    u32 peerPort;
    std::atomic<u32> dataDrive; /* the form it runs in; set by the control task at start */
    AudOsQueAttr queAttr;
    NAEStreamAttr naeAttr;
    std::atomic<u8> reopen;
    std::atomic<void *> naeStream;
    std::atomic<AudOsStream *> osStream;
    u8 used;
    std::atomic<u8> isValid;
    std::atomic<u8> isClosed;
    std::atomic<u8> isActivated;
    std::atomic<u8> enable;
    u32 reportProtocol;
    u8 protocolTrans;
    u32 gain;
    std::atomic<u32> taskRunning;
    std::atomic<u32> wakeSeq; /* bumped by each change that the waiting loop must see */
    pthread_t threadId;
    /* Held around a start, stop and delete (control task) and around the
     * engine-stream reopen of a callback-driven task (engine setup), so that
     * these never overlap. */
    std::mutex runLock;
    /* Held by the engine's callback for each packet and by the close that
     * ends its writes: once the task is closed no write is under way. */
    std::mutex cbLock;
    AudStreamCounters cnt;
    AudRcvCap caps[AUD_STREAM_CAP_NUM];
    u32 volumeEnable;
    u32 minRate;
    u32 doaEnable;
} AudStreamTask;

NUVI_EXTERN_C_BEGIN

NUVI_API u32 AudioStreamCreate(u32 usage, u32 direction);
NUVI_API u32 AudioStreamDelete(AudStreamTask *task);
NUVI_API u32 AudioStreamTaskStart(AudStreamTask *task, u8 start);
NUVI_API u32 AudioStreamTaskStop(AudStreamTask *task);
NUVI_API u32 AudioStreamTaskCtrl(AudStreamTask *task, u32 cmd, void *arg);
NUVI_API AudStreamTask *AudioGetStreamTask(u32 usage, u32 direction, u32 port);
NUVI_API AudStreamTask *AudioGetRtcpStreamTask(u32 usage, u32 direction, u32 port);
NUVI_API AudStreamTask *AudioGetSpeficTypeStreamTask(u32 usage, u32 direction, u32 port, u32 queType);
NUVI_API u8 AudioCheckStreamTaskWithQue(const AudStreamTask *task, u32 queueId);
NUVI_API u32 AudioSetStreamCodecParams(AudStreamTask *task, const void *capability);
NUVI_API u32 AudioSetEncStreamGain(AudStreamTask *task, u32 gain);
NUVI_API u32 AudioStreamSetStreamType(AudStreamTask *task, u32 type);
NUVI_API u32 AudSetConnectPort(u32 portA, u32 portB, u8 disconnect);
NUVI_API u32 AudEncProtocolTrans(u32 port, u32 *protocol);
NUVI_API u32 AudDecProtocolTrans(u32 port, u32 *protocol);
NUVI_API u32 AudSerResetStreamInfo(u32 port, u32 direction, u32 usage, const void *decReport);
NUVI_API u32 AudSerSetCodecReportInfo(AudStreamTask *task);
NUVI_API const char *AudGetStreamUsageName(u32 usage);
NUVI_API const char *AudSerGetStreamDirectName(u32 direction);
NUVI_API const char *AudGetQueTypeName(u32 queType);
NUVI_API const char *AudSerGetStreamTypeName(u32 kind);
NUVI_API const char *AudGetArrStreamTypeName(u32 type);
NUVI_API const char *AudSerGetSampleRateName(u32 index);
NUVI_API const char *AudSerGetProtocolName(u32 protocol);
NUVI_API u32 AudioStreamDetailedInfo(char *buf, u32 len, u32 usage, u32 direction, u32 slot, u8 rtp);
NUVI_API u32 AudioStreamUsingInfo(char *buf, u32 len);
NUVI_API void AudioStreamTraceStremTask(const AudStreamTask *task, const char *label);
NUVI_API void AudioReleaseAllChannel(void);
/* Marks every RTP stream task for reopening of its engine stream (after an engine restart). */
NUVI_API void AudioStreamMarkAllReopen(void);

NUVI_EXTERN_C_END

/* 1 when a conference RTP task of either direction is in use. */
u32 AudioStreamAnyConfRtpUsed(void);

#endif /* AUD_STREAM_TASK_H */
