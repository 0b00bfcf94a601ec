/*
 * Video client start-up and notifications: the receive task "VAPI", the
 * callback set, the notification kinds and the bodies the engine sends, and
 * the resend list that keeps early port notifications (the latest of each
 * kind and port) until a callback is registered.
 */
#ifndef NUVI_VIDEO_NOTIFY_H
#define NUVI_VIDEO_NOTIFY_H

#include <pthread.h>
#include <stddef.h>

#include "nuvi_video_msg.h"

#ifdef __cplusplus
#include <vector>
#endif

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define NUVI_VIDEO_CALLBACK_SIZE 40u
#define NUVI_VIDEO_DISPLAY_INFO_SIZE 80u
#ifndef NUVI_VIDEO_PORT_NAME_LEN
#define NUVI_VIDEO_PORT_NAME_LEN 64u
#endif

/* Receive task of the client. */
#define NUVI_VIDEO_API_TASK_ID 1u
#define NUVI_VIDEO_API_TASK_DEPTH 1024u
#define NUVI_VIDEO_PROC_NAME_MAX 16u
/* CPU mask of all six CPUs a task may be bound to. */
#define NUVI_VIDEO_SCHED_MASK_ALL 63u

/* Body length of NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY. */
#define NUVI_VIDEO_DATA_AUX_FORMAT_LEN 16u

/* Notification kinds (NuviVideoCallbackEvent). */
typedef enum {
    NUVI_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY = 0,
    NUVI_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT = 1,
    NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY = 2,
    NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY = 3,
    NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY = 4,
    NUVI_VIDEO_ON_IFREAME_REQUEST = 5,
    NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY = 6,
    NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY = 100,
    NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY = 101,
    NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY = 102,
    NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY = 103,
    NUVI_VIDEO_ON_FRESH_FRAME_REQUEST = 104,
    NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY = 105,
    NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY = 106,
    NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY = 107,
    NUVI_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY = 108,
    NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY = 109,
    NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY = 110,
    NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY = 111,   /* one u32: the new bit rate */
    NUVI_VIDEO_ON_ZIR_AUX_MAX_NALU_NOTIFY = 112,  /* one u32: the maximum NALU size */
    NUVI_VIDEO_ON_STOP_LOCAL_LOOP_IN_CONF_NOTIFY = 113,  /* no data: a local loop in a conference was closed */
    NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY = 115,   /* four u32: the data auxiliary format */
    NUVI_VIDEO_ON_UVC_CONNECT = 200,
    NUVI_VIDEO_ON_UVC_DISCONNECT = 201,
    NUVI_VIDEO_ON_UVC_SETUP = 202,
    NUVI_VIDEO_ON_UVC_DATA = 203,
    NUVI_VIDEO_ON_UVC_STREAM_ON = 204,
    NUVI_VIDEO_ON_UVC_STREAM_OFF = 205,
    NUVI_VIDEO_ON_VIDEO_DIE_NOTIFY = 206,
    NUVI_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY = 207,
    NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE = 208,
} NuviVideoCallbackEvent;

/* The notification callback; data is valid only during the call. */
typedef void (*NuviVideoEventFunc)(u32 event, void *data, u32 length);

/* The shapes of the four RTP buffer callbacks, as the engine calls them from
 * its own threads. A buffer is an RTP buffer of the media-process server's
 * pool; the queue id names the encoder's or decoder's RTP queue. */
typedef struct NuviVideoQueueBuffer NuviVideoQueueBuffer;
/* Read: the number of buffers taken; write: 0 once the server took them. */
typedef u32 (*NuviVideoRtpBuffersFunc)(u32 queueId, NuviVideoQueueBuffer **buffers, u32 count);
/* A buffer of the pool, or none. */
typedef NuviVideoQueueBuffer *(*NuviVideoAllocRtpBufferFunc)(u32 size);
/* 1 for a null buffer, else 0. */
typedef u32 (*NuviVideoFreeRtpBufferFunc)(NuviVideoQueueBuffer *buffer);

/* The callback set. The four RTP buffer callbacks are only forwarded to the
 * engine, which calls them; their records belong to the RTP channel module. */
typedef struct {
    NuviVideoEventFunc eventCallback;
    void *readRtpBuffers;
    void *writeRtpBuffers;
    void *allocRtpBuffer;
    void *freeRtpBuffer;
} NuviVideoCallback;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCallback) == NUVI_VIDEO_CALLBACK_SIZE, "NuviVideoCallback is 40 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoCallback, readRtpBuffers) == 8, "readRtpBuffers at 8");
NUVI_STATIC_ASSERT(offsetof(NuviVideoCallback, freeRtpBuffer) == 32, "freeRtpBuffer at 32");

/* Data of NUVI_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY. */
typedef struct {
    u32 action;
    u32 result;
} NuviVideoLocalLoopState;
NUVI_STATIC_ASSERT(sizeof(NuviVideoLocalLoopState) == 8, "NuviVideoLocalLoopState is 8 bytes");

/* Body of NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY. */
typedef struct {
    u32 decId;
    u32 frameRate;
    u32 reserved;
    u32 width;
    u32 height;
} NuviVideoDecodeStatusInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecodeStatusInfo) == 20, "NuviVideoDecodeStatusInfo is 20 bytes");

/* Body of NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY: u32 send stream number, u32
 * status. Besides the overuse detector's adaptation (down, up), a new
 * encoder reports how it started: its first picture left the codec, or it
 * could not be created (its plug-in is missing or refused it). */
#define NUVI_VIDEO_ENC_STATUS_ADAPT_DOWN 1u
#define NUVI_VIDEO_ENC_STATUS_ADAPT_UP 2u
#define NUVI_VIDEO_ENC_STATUS_FIRST_PICTURE 3u
#define NUVI_VIDEO_ENC_STATUS_START_FAILED 4u

#define NUVI_VIDEO_VI_EVENT_CAPTURE_STATE 0u
#define NUVI_VIDEO_VI_EVENT_MOTION_STATE 1u

/* Body of NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY: a queued request of the
 * engine's input/output control (open input port 0x4000, input parameters
 * 0x4005, capture connect 0x4009, disconnect 0x400a, stream input 0x400d)
 * failed after it was accepted. */
typedef struct {
    u32 requestId;
    u32 portOrStream;
    u32 code;
} NuviVideoVioRequestFailedInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoVioRequestFailedInfo) == 12, "NuviVideoVioRequestFailedInfo is 12 bytes");

/* Body of NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY. */
typedef struct {
    u32 portId;
    u32 event;
    u32 value;
} NuviVideoViEventInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoViEventInfo) == 12, "NuviVideoViEventInfo is 12 bytes");

/* Body of NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY and ..._DESTROY_LINK_NOTIFY. */
typedef struct {
    u32 portId;
    char portName[NUVI_VIDEO_PORT_NAME_LEN]; /* not always terminated */
    u8 isDecoder;
    u8 reserved1[3];
    u32 surfaceId;
    u8 reserved2[4];
} NuviVideoDisplayInfo;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDisplayInfo) == NUVI_VIDEO_DISPLAY_INFO_SIZE, "NuviVideoDisplayInfo is 80 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDisplayInfo, portName) == 4, "portName at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDisplayInfo, isDecoder) == 68, "isDecoder at 68");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDisplayInfo, surfaceId) == 72, "surfaceId at 72");

/* Body of NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY. */
typedef struct {
    u32 phyPort;
    u32 camCtrlCmd;
    u32 errCode;
} NuviVideoCamCtrlStatus;
NUVI_STATIC_ASSERT(sizeof(NuviVideoCamCtrlStatus) == 12, "NuviVideoCamCtrlStatus is 12 bytes");

/* One queued notification; data is a heap copy owned by the list entry. */
typedef struct {
    u32 kind;
    void *data;
    u32 dataLen;
} NorthMsgResendInfo;

/* Description of one message task of the client. */
typedef u32 (*NuviVideoMsgHandler)(struct TagMsgBlock *msg);
typedef void *(*NuviVideoThreadEntry)(void *arg);
typedef struct {
    u32 taskId;
    char taskName[16];
    NuviVideoMsgHandler handler;
    u32 cpuMask;
    u32 priority;
    u32 stackSize; /* 0: the default */
    NuviVideoThreadEntry entry;
} NuviVideoMsgTaskInfo;

NUVI_API u32 NuviVideoInit(void);
NUVI_API u32 NuviVideoExit(void);
NUVI_API u32 NuviVideoSetCallback(const NuviVideoCallback *callbacks);
NUVI_API NuviVideoEventFunc NuviVideoGetCallbackPtr(void);
/* The client's process name: the sender of every message, "" before NuviVideoInit. */
NUVI_API const char *NuviVideoGetServiceName(void);
NUVI_API u32 NuviVideoRegOneMsgTask(const NuviVideoMsgTaskInfo *task);
NUVI_API void CreateRecvMsgProcEntry(void);
NUVI_API u32 NuviProcDealToNorthInterfaceMsg(struct TagMsgBlock *msg);
NUVI_API void NuviVideoCtrlToNorthMsg(struct TagMsgBlock *msg, JVQV_S_MESSAGE *head, void *body, u32 bodyLen);
/* Binds a thread to the CPUs 0..5 whose bits are set; 0, or 1 when the binding failed. */
NUVI_API u32 SysCtrlTaskSetSchedMask(pthread_t thread, u32 mask);
/* The platform's name of the calling process; 1 (not available) on this platform. */
NUVI_API u32 GetSelfProcName(char *out);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* One entry of the resend list, copied. */
struct NuviVideoResendEntry {
    u32 kind = 0;
    std::vector<u8> data;
};
/* Copies the resend list, oldest first; 0. The copies own their bytes. */
NUVI_API u32 NuviVideoGetMsgResendQ(std::vector<NuviVideoResendEntry> *out);
#endif

#endif /* NUVI_VIDEO_NOTIFY_H */
