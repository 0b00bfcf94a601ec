/*
 * The records and callbacks of the audio engine's interface (the NAE
 * functions), shared by the engine and by the audio server that loads it
 * by name: control requests, events, the log sink, streams and debug
 * requests, the channel reports. Layouts are fixed: both sides are built
 * from this header.
 */
#ifndef NAE_INTERFACE_H
#define NAE_INTERFACE_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN
/* NAEControl result (and completion result) while the engine is not ready. */
#define NAE_ERR_NOT_READY 0xE000000u

/* Completion of one control request: (context, 32-bit value, result, response data, response length). */
typedef void (*NAEControlDoneFn)(void *context, u32 value, u32 result, const void *data, i32 dataLen);

typedef struct {
    u32 cmd; /* engine control id */
    u32 subCmd;
    i32 arg1;
    i32 arg2;
    void *extArgs;
    i32 extLen;
    u32 respMsgId; /* out */
    u32 result;    /* out */
    void *context;
    NAEControlDoneFn done;
} NAEControlInfo;

/* Event types 1 to 15. */
#define NAE_EVENT_TYPE_MAX 15u
#define NAE_EVENT_ENC_CHANNEL_STATUS 5u
#define NAE_EVENT_DEC_CHANNEL_STATUS 6u
#define NAE_EVENT_CLIENT 7u
#define NAE_EVENT_DEVICE_CAPABILITY 13u

typedef struct {
    u32 type;
    u32 subType;
    u64 value;
    void *data; /* valid only during the callback */
    i32 dataLen;
} NAEEvent;

typedef void (*NAEEventFn)(const NAEEvent *event, void *context);

/* The data of NAE_EVENT_ENC_CHANNEL_STATUS: an encode site's report
 * (MSG_REPORT_ENC_INFO inside the engine), 48 bytes, little-endian. */
typedef struct {
    u32 reserved;
    u32 codecPort; /* the codec stream port id of the site */
    u32 siteIndex;
    u32 protocol;
    u32 sampleRate; /* rate index */
    u32 bitRate;
    u32 chnNum;
    u32 ptVal;
    u32 activeTime; /* VolFrameCnt * 8 */
    u16 redundancyDepth;
    u16 pad;
    u32 packetsSent;
    i32 sndMeanSpeechLevel; /* meter 0's level 0..12 */
} AudEncReportInfo;
NUVI_STATIC_ASSERT(sizeof(AudEncReportInfo) == 48, "AudEncReportInfo is 48 bytes");
NUVI_STATIC_ASSERT(offsetof(AudEncReportInfo, codecPort) == 4, "port at 4");
NUVI_STATIC_ASSERT(offsetof(AudEncReportInfo, siteIndex) == 8, "site at 8");
NUVI_STATIC_ASSERT(offsetof(AudEncReportInfo, protocol) == 12, "protocol at 12");
NUVI_STATIC_ASSERT(offsetof(AudEncReportInfo, redundancyDepth) == 36, "depth at 36");
NUVI_STATIC_ASSERT(offsetof(AudEncReportInfo, packetsSent) == 40, "packets at 40");
NUVI_STATIC_ASSERT(offsetof(AudEncReportInfo, sndMeanSpeechLevel) == 44, "level at 44");

/* The data of NAE_EVENT_DEC_CHANNEL_STATUS: a decode site's reception
 * report (MSG_REPORT_DEC_INFO and MSG_RESET_DEC_INFO inside the engine),
 * 14 words, little-endian. */
typedef struct {
    u32 reserved;
    u32 portId; /* the codec stream port id of the site */
    u32 siteIndex;
    u32 protocol;
    u32 sampleRate; /* rate index */
    u32 bitRate;
    u32 chnNum;
    u32 ptVal;
    u32 pktLostRate; /* percent */
    u32 pktLostTotalCnt;
    u32 totalDelay;
    u32 aveDelay;
    u32 aveJitt;
    u32 curJitt;
} AudDecReportInfo;
NUVI_STATIC_ASSERT(sizeof(AudDecReportInfo) == 56, "AudDecReportInfo is 56 bytes");
NUVI_STATIC_ASSERT(offsetof(AudDecReportInfo, portId) == 4, "port at 4");
NUVI_STATIC_ASSERT(offsetof(AudDecReportInfo, siteIndex) == 8, "site at 8");
NUVI_STATIC_ASSERT(offsetof(AudDecReportInfo, protocol) == 12, "protocol at 12");
NUVI_STATIC_ASSERT(offsetof(AudDecReportInfo, curJitt) == 52, "jitter at 52");

/* Engine log kinds. */
#define NAE_LOG_KIND_DEBUG_LOG "NAE_DEBUG_LOG"
#define NAE_LOG_KIND_OPER_LOG "NAE_OPER_LOG"
#define NAE_LOG_KIND_DEBUG_TRACE "NAE_DEBUG_TRACE"

/* (kind text, level 0 to 4, text, context) */
typedef void (*NAELogFn)(const char *kind, i32 level, const char *text, void *context);

/* Stream types and directions. */
#define NAE_STREAM_RAW 0u
#define NAE_STREAM_RTP 1u
#define NAE_STREAM_VAD 2u
#define NAE_STREAM_ANDROID 3u
#define NAE_STREAM_RTCP 4u
#define NAE_STREAM_SUBMIX 5u
#define NAE_STREAM_RECEIVE 0u
#define NAE_STREAM_SEND 1u

/* Packet callback of a callback-driven stream: (user data, packet, length). */
typedef i32 (*NAEStreamDataFn)(void *userData, const void *data, u32 len);

/* The stream-read callback: every packet the engine produces for an open
 * send stream, as (context of the registration, stream type, the caller's
 * stream index of the open request (word 24), packet, length), on the
 * engine task that produced it; the packet lives only during the call. */
typedef i32 (*NAEStreamReadFn)(void *context, u32 type, u32 streamIndex, const void *data, u32 length);

/* The open request of one stream: 26 words, copied by value into the
 * engine's stream. Words 2 to 16 are the codec information, words 3 to 16
 * the codec parameters of the site. The engine reads neither word 17 nor
 * words 18 to 23 and 25: the caller keeps its own packet callback and its
 * user data there. */
typedef struct {
    u32 type;      /* NAE_STREAM_RAW ... NAE_STREAM_SUBMIX */
    u32 direction; /* NAE_STREAM_RECEIVE or NAE_STREAM_SEND */
    u32 track;     /* the caller's port handle: 0xAA or 0xBB in the top byte, the port in the low 16 bits */
    u32 protocol;  /* 18: pcm */
    u32 redPayloadType;
    u32 payloadType;
    u32 sampleFreq; /* Hz */
    u32 channels;
    u32 bitRate;
    u32 fecFlag;
    u32 zovEveEnable;
    u32 aacLdSubFrameNum;
    u32 packetMode;
    u32 latmBand;
    u32 bitRateMode;
    u32 windowType;
    u32 g7221cCodeMode;
    u32 opusTimestamp;          /* word 17 */
    NAEStreamDataFn dataCallback; /* words 18-19 */
    void *userData;             /* words 20-21 */
    u32 callerWord[2];          /* words 22-23 */
    u32 streamIndex;            /* word 24: the caller's stream-task index; the slot of android and submix streams */
    u32 callerWord25;           /* word 25 */
} NAEStreamAttr;
#define NAE_STREAM_ATTR_WORDS 26u
NUVI_STATIC_ASSERT(sizeof(NAEStreamAttr) == NAE_STREAM_ATTR_WORDS * 4u, "the open request is 26 words");
NUVI_STATIC_ASSERT(offsetof(NAEStreamAttr, opusTimestamp) == 17u * 4u, "word 17");
NUVI_STATIC_ASSERT(offsetof(NAEStreamAttr, dataCallback) == 18u * 4u, "words 18-19");
NUVI_STATIC_ASSERT(offsetof(NAEStreamAttr, userData) == 20u * 4u, "words 20-21");
NUVI_STATIC_ASSERT(offsetof(NAEStreamAttr, streamIndex) == 24u * 4u, "word 24");

/* Debug module types. */
#define NAE_DEBUG_MODULE_INPUT 1u
#define NAE_DEBUG_MODULE_OUTPUT 2u
#define NAE_DEBUG_MODULE_TEST 4u
#define NAE_DEBUG_MODULE_MASTER 5u
#define NAE_DEBUG_MODULE_SLAVE 6u
#define NAE_DEBUG_MODULE_MIC 7u

/* (text, flag, context) */
typedef void (*NAEDebugOutputFn)(const char *text, u32 flag, void *context);

typedef struct {
    u32 moduleType;
    u32 reserved; /* 0 */
    const char *cmdName;
    u32 argc;
    char **argv;
    void *context;
    NAEDebugOutputFn output;
} NAEDebugInfo;

NUVI_EXTERN_C_END

#endif /* NAE_INTERFACE_H */
