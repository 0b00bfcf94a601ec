/*
 * The records and callbacks of the audio engine's interface (the NAE
 * functions), shared by the engine and by the audio server that loads it
 * by name: control requests, events, the log sink, streams and debug
 * requests. Layouts are fixed: both sides are built from this header.
 */
#ifndef NAE_INTERFACE_H
#define NAE_INTERFACE_H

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

typedef struct {
    u32 type;
    u32 direction;
    u32 track;
    u32 protocol;
    u32 redPayloadType;
    u32 payloadType;
    u32 sampleFreq;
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
    u32 opusTimestamp;
    NAEStreamDataFn dataCallback;
    void *userData;
    u32 slot;
} NAEStreamAttr;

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
