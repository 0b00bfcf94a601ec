/*
 * HID stream interface of the media-process server: the C face of the USB
 * HID link to the projection key. The server's message handling passes the
 * client's control messages through it (failed ones are kept for a resend
 * after a reload of the key), the stream layer sends and receives the media
 * packets of its HID channels through it, and messages from the key reach the
 * server's event callback as event 7 (STREAM_NOTIFY_HID). The functions are
 * the server library's own; none is exported.
 */
#ifndef MP_HID_INTERFACE_H
#define MP_HID_INTERFACE_H

#include <stddef.h>

#include "mediaprocess_msg.h"
#include "nuvi_base.h"
#include "os_queue.h"

NUVI_EXTERN_C_BEGIN

/* A packet of the server's shared-memory buffer pool. */
typedef OsShmBuffer RTP_BUFFER;

/* ---- USB_MSG: the 1024-byte control message of the key and the client ---- */
#define USB_MSG_LEN 1024u
#define USB_MSG_BODY_OFFSET 24u
#define USB_MSG_BODY_LEN 1000u

typedef struct {
    u16 msgId;
    u16 subMsgId;
    u8 reserved0[8];
    u32 lastFragment;             /* stream data from the key: 1 on the last fragment */
    i16 fragmentLen;              /* stream data from the key */
    u16 result;                   /* 1 in the app-init result */
    u8 reserved1[4];
    u8 body[USB_MSG_BODY_LEN];
} USB_MSG;
NUVI_STATIC_ASSERT(sizeof(USB_MSG) == USB_MSG_LEN, "USB_MSG is 1024 bytes");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, subMsgId) == 2, "sub-message id at 2");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, lastFragment) == 12, "last-fragment flag at 12");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, fragmentLen) == 16, "fragment length at 16");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, result) == 18, "result at 18");
NUVI_STATIC_ASSERT(offsetof(USB_MSG, body) == USB_MSG_BODY_OFFSET, "body at 24");

/* Message ids. */
#define USB_MSG_ID_APP_INIT 1u            /* client: the application is initialised; never sent to the key */
#define USB_MSG_ID_VIDEO_DATA 2500u       /* media to the key, stream media type 1 */
#define USB_MSG_ID_AUX_DATA 2501u         /* media to the key, stream media type 2 */
#define USB_MSG_ID_APP_INIT_RESULT 2505u  /* to the key */
#define USB_MSG_ID_RELOAD 2509u
#define USB_MSG_ID_KEY_NOTICE 2610u       /* from the key; logged once per twelve */
#define USB_MSG_ID_STREAM_DATA 2612u      /* media fragments from the key */
#define USB_MSG_ID_MAX 2624u              /* ids from the key above it are dropped */
#define USB_SUB_ID_MEDIA 1u
#define USB_SUB_ID_KEEP_FOR_RESEND 200u   /* 2509/200 is kept for resend even while the key is on */
#define USB_SUB_ID_RELOAD 256u            /* 2509/256 asks the key to reload */

/* Resend cache of failed control messages. */
#define HID_RESEND_CACHE_NUM 10u
/* An on report within this time of the last report is a reload of the key. */
#define HID_RELOAD_WINDOW_MS 2000u

/* The event callback of the stream layer: (StreamNotifyType, stream number,
 * data); for event 7 the data is the 1024-byte message. */
typedef void (*HidEventNotifyFn)(u32 event, u32 strmNo, void *data);
/* Switch status of the key, as a byte (0 off). */
typedef void (*HidSwitchStatusNotifyFn)(u8 status);

void HidSetNotifyCallback(HidEventNotifyFn callback);
void SetHidSwitchStatusNotifyCallback(HidSwitchStatusNotifyFn callback);
/* The stream task runs; may open the link. Always 0. */
u32 HidSetStreamTaskResult(void);
/* 0 when done; otherwise the id of the message that failed to go out (1 for a
 * refused one), which is then kept for a resend. */
u32 HidDispatchMsg(const u8 *data, u32 length);
/* msg[0] is the key's switch status; 1 without a message, else 0. */
u32 HidSwitchStatusMsg(const u8 *msg);
/* Sends the buffer's packet as media of the stream number's media type:
 * 0 sent, 0xFFFFFFFF not. The buffer stays with the caller. */
u32 HidSendBuffer(u32 strmNo, RTP_BUFFER *buffer);
i32 HidApiFreeBuffer(RTP_BUFFER *buffer);
/* Packets from the key are collected into this stream-layer queue. */
void HidStartHidStreamRecv(u32 queueId);
void HidStopHidStreamRecv(u32 queueId);

NUVI_EXTERN_C_END

#endif /* MP_HID_INTERFACE_H */
