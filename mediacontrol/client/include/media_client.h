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

/* Request message ids; the names are those of the server's handlers. */
typedef enum {
    MEDIA_MSG_DEVICES_INFO = 0x700000,
    MEDIA_MSG_DEVICES_INFO_ID = 0x700001,
    MEDIA_MSG_DEVICE_CONTROL = 0x700002,
    MEDIA_MSG_DEVICE_AVAILABLE_NUM = 0x700003,
    MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE = 0x700004,
    MEDIA_MSG_DEVICE_UVC_INFO = 0x700005,
    MEDIA_MSG_DEVICE_VIDEOSOURCE_INFO = 0x700006,
    MEDIA_MSG_DEVICE_TYPE_ID = 0x700007,
    MEDIA_MSG_AUDIO_BUSINESS_CAP = 0x700008,
    MEDIA_MSG_DOVI_CAP = 0x700009,
    MEDIA_MSG_OUTPUT_CAP = 0x70000a,
    MEDIA_MSG_DEVICE_INFO_TYPE = 0x70000b,
    MEDIA_MSG_OUTPUT_POLICY = 0x70000c,
    MEDIA_MSG_DEVICE_CTRL_TYPE = 0x70000d,
    MEDIA_MSG_SET_VIDEO_CALLBACK = 0x70000e,
    MEDIA_MSG_SET_AUDIO_CALLBACK = 0x70000f,
    MEDIA_MSG_VERIFG_IMAGE = 0x700010,
    MEDIA_MSG_VIDEO_CAP = 0x700011,
    MEDIA_MSG_GET_SPEAKER_MODE = 0x700012,
    MEDIA_MSG_SET_SPEAKER_MODE = 0x700013,
    MEDIA_MSG_STREAM_STOP = 0x700014,
    MEDIA_MSG_SUSPEND_STREAM = 0x700015,
    MEDIA_MSG_FREE_STREAM = 0x700016,
    MEDIA_MSG_CREATE_STREAM = 0x700017,
    MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID = 0x700018,
    MEDIA_MSG_STREAM_SET_PARAM = 0x700019,
    MEDIA_MSG_STREAM_SET_PARAMETERS = 0x70001a,
    MEDIA_MSG_STREAM_GET_PARAM = 0x70001b,
    MEDIA_MSG_STREAM_GET_PARAMETERS = 0x70001c,
    MEDIA_MSG_STREAM_START = 0x70001d,
    MEDIA_MSG_CREATE_FORK_STREAM = 0x70001e,
    MEDIA_MSG_CREATE_STREAM_FROM_SRC = 0x70001f,
    MEDIA_MSG_STREAM_CONTROL = 0x700020,
    MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID = 0x700021,
    MEDIA_MSG_UPDATE_SOURCE = 0x700022,
    MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID = 0x700023,
    MEDIA_MSG_START_STREAM_PREVIEW = 0x700024,
    MEDIA_MSG_STOP_STREAM_PREVIEW = 0x700025,
    MEDIA_MSG_START_STREAMS_DISPLAY = 0x700026,
    MEDIA_MSG_STOP_STREAMS_DISPLAY = 0x700027,
    MEDIA_MSG_NOTIFY_VIEW_CHANGE = 0x700028,
    MEDIA_MSG_STREAM_GET_STATE = 0x700029,
    MEDIA_MSG_STREAM_GET_TYPE = 0x70002a,
    MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE = 0x70002b,
    MEDIA_MSG_GET_STREAM_DEVICE_TYPE = 0x70002c,
    MEDIA_MSG_FREEZE_SHARE_APP = 0x70002d,
    MEDIA_MSG_SET_ANDROID_CONTEXT = 0x70002e,
    MEDIA_MSG_SET_ANDROID_PROJECTION = 0x70002f,
    MEDIA_MSG_VIDEO_CODEC_INFO = 0x700030,
    MEDIA_MSG_AUDIO_CODEC_INFO = 0x700031,
    MEDIA_MSG_INITIALIZE = 0x700032,
    MEDIA_MSG_GET_SCREEN_INFO = 0x700033,
    MEDIA_MSG_SET_VIEW_ATTRIBUTE = 0x700034,
    MEDIA_MSG_SET_SURFACE_VIEW_INFO = 0x700035,
    MEDIA_MSG_ACTIVITY_STATUS = 0x700036,
    MEDIA_MSG_HIDE_VIEW = 0x700037,
    MEDIA_MSG_RETURN_APPLICATION_VIEW = 0x700038,
    MEDIA_MSG_RETURN_HOME_VIEW = 0x700039,
    MEDIA_MSG_MAXIMIZE_VIEW = 0x70003a,
    MEDIA_MSG_REQUEST_LAYOUT = 0x70003b,
    MEDIA_MSG_CANCEL_LAYOUT = 0x70003c,
    MEDIA_MSG_CLEAR_ATTR = 0x70003d,
    MEDIA_MSG_REPLACE_STRM = 0x70003e,
    MEDIA_MSG_UPDATE_LAYOUT = 0x70003f,
    MEDIA_MSG_SWITCH_PIP_VIEW = 0x700040,
    MEDIA_MSG_UPDATE_VIEW = 0x700041,
    MEDIA_MSG_CAN_SWITCH = 0x700042,
    MEDIA_MSG_SWITCH = 0x700043,
    MEDIA_MSG_CLONE = 0x700044,
    MEDIA_MSG_GET_AVAILABLE_INFO = 0x700045,
    MEDIA_MSG_SET_LAYOUT_POLICY = 0x700046,
    MEDIA_MSG_OPEN_APPLICATION = 0x700047,
    MEDIA_MSG_UNASSIGNED_48 = 0x700048,
    MEDIA_MSG_HEART_BEAT = 0x700049,
    MEDIA_MSG_UNASSIGNED_4A = 0x70004a,
    MEDIA_MSG_SERVICE_STATE_SYNC = 0x70004b,
    MEDIA_MSG_CRYPTO_SET_PARAM = 0x70004c,
    MEDIA_MSG_CALLBACK = 0x70004d,
    MEDIA_MSG_SET_LINE_PARAM = 0x70004e,
    MEDIA_MSG_SET_LOG_PRINT_TH = 0x70004f,
    MEDIA_MSG_GET_TRANS_PARAM = 0x700050,
    MEDIA_MSG_LAYOUT_TIMER_TIME_OUT = 0x700051,
    MEDIA_MSG_GET_SERVER_VERSION = 0x700052,
    MEDIA_MSG_GET_PLATFORM_VERSION = 0x700053,
    MEDIA_MSG_DISPATCH_MSG = 0x700054,
    MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY = 0x700055,
} MediaCliMsgId;

#define MEDIA_MSG_FIRST 0x700000u
#define MEDIA_MSG_LAST 0x700055u
#define MEDIA_MSG_COUNT (MEDIA_MSG_LAST - MEDIA_MSG_FIRST + 1u)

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
} NuvzOrizaEvent;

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
