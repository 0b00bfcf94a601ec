/* The packed client message and its two send paths. */
#ifndef PC_MSG_H
#define PC_MSG_H

#include <stddef.h>

#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

#define PC_TASK_PROCESS "process"
#define PC_TASK_NOTIFY "notify"
#define PC_TASK_KEYAPP "keyApp"

#define PC_MSG_HEAD_LEN 60u
#define PC_MSG_TAIL_LEN 4u        /* counted in the send length, not used */
#define PC_MSG_BUF_LEN 10240u
#define PC_MSG_BODY_MAX (PC_MSG_BUF_LEN - PC_MSG_HEAD_LEN - PC_MSG_TAIL_LEN)
#define PC_MSG_SYNC_TIMEOUT_MS 5000u
#define PC_MSG_RESERVED 3u        /* the reserved argument of every send */

/* Header of the packed client message; the body follows at byte 60. */
typedef struct {
    u32 msgId;
    u32 reserved1;
    u32 reserved2;
    u32 param0;
    u32 tag1;
    u32 len1;
    u32 param1;
    u32 tag2;
    u32 len2;
    u32 param2;
    u32 tag3;
    u32 len3;
    u32 param3;
    u32 tag4;
    u32 bodyLen;
} ProjectionClientMsg;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientMsg) == PC_MSG_HEAD_LEN, "client message header is 60 bytes");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientMsg, param1) == 24, "param1 at 24");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientMsg, param3) == 48, "param3 at 48");
NUVI_STATIC_ASSERT(offsetof(ProjectionClientMsg, bodyLen) == 56, "bodyLen at 56");

/* API message ids posted to "process". */
typedef enum {
    PC_API_DISCOVER = 0,
    PC_API_CONNECT = 1,
    PC_API_DISCONNECT = 2,
    PC_API_PLAY = 3,
    PC_API_STOP = 4,
    PC_API_GET_LATEST_VERSION = 5,
    PC_API_REMOTE_MIC_MUTE = 6,
    PC_API_REMOTE_CAMERA_MUTE = 7,
    PC_API_REMOTE_SPEAKER_VOLUME = 8,
    PC_API_LEAVE_CONFERENCE = 9,
    PC_API_REMOTE_SPEAKER_MUTE = 10,
    PC_API_END_CONFERENCE = 11,
    PC_API_GET_REMOTE_SERVICE_STATUS = 12,
    PC_API_SHARING_PPT = 13,
    PC_API_CLOSE_CONNECTION = 14,
    PC_API_SEND_4K_SUPPORT = 15,
    PC_API_SET_MOUSE_SHAPE = 16,
    PC_API_RECONNECT = 17,
    PC_API_SET_TOKEN = 18,
    PC_API_START_REVERSE_SHARING = 19,
    PC_API_STOP_REVERSE_SHARING = 20,
    PC_API_BIND_RENDER = 21,
    PC_API_UNBIND_RENDER = 22,
    PC_API_MIRROR_CONTROL = 23,
    PC_API_MIRROR_SWITCH_SCREEN = 24,
    PC_API_MIRROR_ROLLBACK = 25,
    PC_API_MIRROR_BACK_HOME_PAGE = 26,
    PC_API_SET_REMOTE_BRIGHTNESS = 27,
    PC_API_MIRROR_ANNOTATION = 28,
    PC_API_SYNC_DOVI_STATUS = 29,
    PC_API_SET_CAST_AUTH = 31,
    PC_API_UNINIT = 32,
    PC_API_MULTICAST_INSPECT = 33
} ProjectionClientApiId;

/*
 * Builds one client message and sends it from sender to receiver (both the
 * process and the task name). 0, 0xFFFFFFFF when body length + 64 > 10240,
 * 1 when the buffer cannot be had, or the send's result.
 */
NUVI_API u32 ProjectionClientMsgSend(u32 msgId, u32 param0, u32 param1, u32 param2, u32 param3, const void *body,
                                     u32 bodyLen, const char *sender, u32 senderWord, const char *receiver,
                                     u32 receiverWord, u32 reserved, u8 sync, u8 log);
NUVI_API u32 CastMsgAsynSend(const void *data, u32 dataLen, const char *sender, u32 senderWord, const char *receiver,
                             u32 receiverWord, u32 spare);
NUVI_API u32 CastMsgSyncSend(const void *data, u32 dataLen, const char *sender, u32 senderWord, const char *receiver,
                             u32 receiverWord, u32 spare);

/* Posts API message id to "process" asynchronously (with the send trace when log is set). */
static inline u32 ProjectionClientPostApi(u32 msgId, const void *body, u32 bodyLen, u8 log)
{
    return ProjectionClientMsgSend(msgId, 0, 0, 0, 0, body, bodyLen, PC_TASK_PROCESS, 0, PC_TASK_PROCESS, 0,
                                   PC_MSG_RESERVED, 0, log);
}

NUVI_EXTERN_C_END

#endif /* PC_MSG_H */
