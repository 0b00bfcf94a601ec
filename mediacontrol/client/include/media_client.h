/*
 * Media-control client: the function interface through which other services
 * drive the media-control server. Each call that needs the server becomes one
 * OS message to task "MediaCtlSrvTask" of process "MediaCtlSrvPro"; the
 * client's notification task "MediaCtlCliTask" hands the server's events to
 * the callbacks registered with NuvzOrizaInitialize.
 *
 * This header holds the message path (blocks, replies, result codes, the
 * heartbeat, the request ids), initialisation and notifications, and the
 * version queries.
 */
#ifndef MEDIA_CLIENT_H
#define MEDIA_CLIENT_H

#include <stddef.h>

#include "media_msg_list.h"
#include "nuvi_base.h"
#include "os_msg.h"

/* ---- result codes ---- */
#define NUVI_MEDIA_OK 0u
#define NUVI_MEDIA_ERR_NOT_SUPPORTED 16000003u /* the operation is not available */
#define NUVI_MEDIA_ERR_PARAM 16010004u         /* a parameter check failed */
#define NUVI_MEDIA_ERR_SEND 16010005u          /* the synchronous send failed or timed out */
#define NUVI_MEDIA_ERR_RESPONSE 16010006u      /* reply missing, unreadable or out of range */
#define NUVI_MEDIA_ERR_NO_MEMORY 16010008u     /* the message block cannot be allocated */
#define NUVI_MEDIA_ERR_MAX_VALID 16010042u     /* highest result a server reply may carry */
#define NUVI_MEDIA_FAIL 0xFFFFFFFFu            /* -1 of the older calls */

/* NuvzOrizaInitialize: 2 when initialised and registered, 0 on failure. */
#define NUVZ_ORIZA_INIT_OK 2u
#define NUVZ_ORIZA_INIT_FAILED 0u

/* ---- fixed names, ids and time-outs ---- */
#define MEDIA_CLI_SRV_PROC_NAME "MediaCtlSrvPro"
#define MEDIA_CLI_SRV_TASK_NAME "MediaCtlSrvTask"
#define MEDIA_CLI_HEART_TASK_NAME "MediaCtlHeart"
#define MEDIA_CLI_TASK_NAME "MediaCtlCliTask"
#define MEDIA_CLI_TASK_DEPTH 1024u
#define MEDIA_CLI_SYNC_TIMEOUT_MS 3000u
#define MEDIA_CLI_INIT_TIMEOUT_MS 10000u
#define MEDIA_CLI_INVOKE_LIMIT_MS 2000u
#define MEDIA_CLI_VERSION_MAX_LEN 129u         /* largest buffer length the version queries take */

/* OS events the notification task receives. */
#define MEDIA_CLI_EVENT_MEDIA 0x1000001u       /* a media-control event */
#define MEDIA_CLI_EVENT_PROC_START 0x200002u   /* a process started */
#define MEDIA_CLI_EVENT_PROC_EXIT 0x200003u    /* a process exited */
#define MEDIA_CLI_EVENT_HEAD_LEN 8u            /* u32 event id, u32 text length */
#define MEDIA_CLI_SUBSCRIPTION_COUNT 5u
/* Sender uids the notification task accepts. */
#define MEDIA_CLI_UID_ROOT 0u
#define MEDIA_CLI_UID_SYSTEM 1000u

/* Request message ids (media_msg_list.h); the names are those of the
 * server's handlers. */
#define MEDIA_MSG_ENUM_X(name, id, send, timeoutMs) MEDIA_MSG_##name = id,
#define MEDIA_MSG_ENUM_U(name, id) MEDIA_MSG_##name = id,
typedef enum { MEDIA_MSG_LIST(MEDIA_MSG_ENUM_X, MEDIA_MSG_ENUM_U) } MediaCliMsgId;
#undef MEDIA_MSG_ENUM_X
#undef MEDIA_MSG_ENUM_U

/* How the client sends a request id. */
typedef enum {
    MEDIA_SEND_NONE = 0,  /* not sent by the client */
    MEDIA_SEND_SYNC = 1,  /* OsMsgSynSend with the row's time-out */
    MEDIA_SEND_ASYNC = 2, /* OsMsgAsynSend */
} MediaCliSendKind;

/* One row of the request table. */
typedef struct {
    u32 msgId;
    const char *name;      /* the server's handler name; "" for the unassigned ids */
    MediaCliSendKind send;
    u32 timeoutMs;         /* synchronous rows only, else 0 */
} MediaCliRequestInfo;

/* ---- events ---- */
/* Event ids come from the server and pass through unchanged, named or not:
 * the type holds every u32. */
typedef enum : u32 {
    STREAM_FIR = 0,
    STREAM_FLOW_IND = 1,
    STREAM_FLOW_REQ = 2,
    STREAM_RATE_LIMIT = 3,
    STREAM_RUN_STATUS = 4,
    LAYOUT_CHANGE = 5,
    LAYOUT_SURFACE_DISPLAY = 6,
    LAYOUT_VIEW_UPDATE = 7,
    LAYOUT_FROZEN = 8,
    MOUSE_DISPLAY = 9,
    PORT_PLUG_STATE = 10,
    PORT_RESOLUTION = 11,
    SCREENSHOT_STATUS = 12,
    SERVICE_STATUS = 13,
    SPEAKER_VOLUME = 14,
    MIC_VOLUME = 15,
    CAMERA_ACCESS_FORBIDDEN = 16,
    DEVICE_MUTED = 19,
    AVAILABLE_LAYOUT = 21,
    PREVIEW = 22,
    CREATE_AND_HOLD_STREAM = 24,
    DOVI_REQUEST = 25,
    AUDIO_BUSINESS = 26,
    CONTENT_UPDATE = 27,
    OPEN_APPLICATION = 29,
    CHECK_FILE_RESULT = 30,
    VIDEO_BUSINESS = 36,
    ENCODER_STATUS = 37,
} NuvzOrizaEvent;

/* "encStatus" of an ENCODER_STATUS event ({"streamId", "encStatus"}), as
 * the video engine reports its encoders: the overuse detector's adaptation
 * down or up, and how a new encoder started: its first picture left the
 * codec, or it could not be created. */
#define NUVZ_ORIZA_ENC_STATUS_ADAPT_DOWN 1
#define NUVZ_ORIZA_ENC_STATUS_ADAPT_UP 2
#define NUVZ_ORIZA_ENC_STATUS_FIRST_PICTURE 3
#define NUVZ_ORIZA_ENC_STATUS_START_FAILED 4

/* data: the event's NUL-terminated JSON text, or none; valid only during the call. */
typedef void (*NuvzOrizaEventCallback)(NuvzOrizaEvent event, void *data);

NUVI_EXTERN_C_BEGIN

/* ---- message blocks ---- */
/* 0 and a zero-filled 168-byte block in *out; -1 (and *out none) when it cannot be allocated. */
NUVI_API int MediaClientNewMsgBlock(TagMsgBlock **out);
/* Frees *p and sets it to none; nothing for a missing p or *p. */
NUVI_API void MediaClientDeleteMsgBlock(TagMsgBlock **p);
/* Addresses the block to "MediaCtlSrvTask" of "MediaCtlSrvPro" (kind 1). */
NUVI_API void MediaClientSetCommomMsgBlock(TagMsgBlock *block, u32 msgId, void *data, u32 len);
/* The same with kind 0. */
NUVI_API void MediaClientSetASyncMsgBlock(TagMsgBlock *block, u32 msgId, void *data, u32 len);
/* A heartbeat block to "MediaCtlHeart" (HEART_BEAT, kind 0). */
NUVI_API void MediaClientSetHeartMsgBlock(TagMsgBlock *block, void *data, u32 len);
/* True when a server result code is at most 16010042. */
NUVI_API bool MediaClientCheckErrCodeIsValid(u32 code);

/* ---- request table ---- */
/* The row of msgId, or none outside 0x700000..0x700055. */
NUVI_API const MediaCliRequestInfo *MediaCliGetRequestInfo(u32 msgId);

/* ---- heartbeat (multi-process operation only) ---- */
NUVI_API void MediaClientFmeaInit(void);
NUVI_API void MediaClientFmeaDeInit(void);

/* ---- initialisation and notifications ---- */
/* 2 when initialised and registered with the server, 0 on any failure; callers retry. */
NUVI_API u32 NuvzOrizaInitialize(NuvzOrizaEventCallback callback);
/* Stops the heartbeat; always 0. */
NUVI_API u32 NuvzOrizaUninitialize(void);
/* The server's / platform's version text; 0 or -1. length at most 129. */
NUVI_API u32 NuvzOrizaGetVersion(char *buffer, u32 length);
NUVI_API u32 NuvzOrizaGetPlatformVersion(char *buffer, u32 length);

NUVI_API int MediaClientInitMsgData(void);
NUVI_API int MediaClientDestoryMsgData(void);
NUVI_API void MediaCliNotifyReg(void);
/* Handler of "MediaCtlCliTask": 0 when handled, -1 for a refused message. */
NUVI_API int MediaCliNotifyHandler(TagMsgBlock *message);
NUVI_API void MediaCliSetCallBackFunc(NuvzOrizaEventCallback callback);

NUVI_EXTERN_C_END

#endif /* MEDIA_CLIENT_H */
