/*
 * Media events, monitors and screen snapshots: the callback that the
 * media-control client calls with the server's stream and device events,
 * the snapshot streams and shared-memory snapshot queues of the local
 * monitors, the screen capture information of the monitor list, and the
 * product's virtual audio device switch.
 *
 * Locks: the monitor lock; ProjectionClientMonitor's own lock is taken
 * inside it (their ranks: pc_lock_order.h).
 */
#ifndef PC_MEDIA_EVENTS_H
#define PC_MEDIA_EVENTS_H

#include "media_client.h"
#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pontivar_types.h"

#ifdef __cplusplus
#include <string>
#endif

NUVI_EXTERN_C_BEGIN

/* Event ids the media-control client hands over beyond its named ones. */
#define PC_MEDIA_EVT_KEYAPP 31u          /* forwarded to the key-app task */
#define PC_MEDIA_EVT_DEFAULT_DEVICE 33u  /* the default audio device changed */

/* Device types of the device event tables. */
#define PC_MEDIA_DEV_MONITOR 0x1870000u
#define PC_MEDIA_DEV_CAMERA 0x11A0000u
#define PC_MEDIA_DEV_TRANSFER 0x1140000u /* DEVICE_TRANSFER */
#define PC_MEDIA_STREAM_LOCAL_DISPLAY 0x41A0000u

#define PC_KEYAPP_MEDIA_EVENT_MSG 0x1000111u /* the key-app task's media event */
#define PC_KEYAPP_MEDIA_EVENT_LEN 1024u

/* Snapshot buffers: a 48-byte header (width, height, format and data length
 * at byte offsets 4, 8, 20, 32), then the pixels. */
#define PC_SNAPSHOT_HEADER_LEN 48u
#define PC_SNAPSHOT_QUEUE_SIZE_CLASS 10u
#define PC_SNAPSHOT_QUEUE_BUFFERS 1u
#define PC_SNAPSHOT_MODULE "DpClient"
#define PC_SNAPSHOT_TRIES 10u
#define PC_SNAPSHOT_TRY_MS 100u
#define PC_SHM_SERVER_NAME_LEN 32u

/* The callback registered with NuvzOrizaInitialize; data is the event's
 * NUL-terminated text or null. */
NUVI_API void MediaServiceEventCallback(NuvzOrizaEvent event, void *data);
/* One LOCAL_DISPLAY stream per monitor: primary and secondary snapshot streams. */
NUVI_API void CreateSnapshotStreams(void);
/* Joins the shared-memory queues and creates the two snapshot queues. */
NUVI_API void InitSnapshotQueues(void);
/* The "typeName" of the transfer devices' information, at most size - 1
 * characters and its NUL; 0, or 1 (name emptied). */
NUVI_API u32 GetShmServerName(char *name, u32 size);
/* The capture information of one monitor; 0, or 1 when it is unknown. */
NUVI_API u32 GetCaptureInfoByDeviceId(u32 deviceId, PontivarScreenCaptureInfo *info);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* A device event (events 10 and 11). */
struct MediaDeviceNotifyInfo {
    u32 deviceId = 0;
    u32 deviceType = 0; /* deviceId with its low 16 bits cleared */
    i32 plugStatus = 0;
    i32 width = 0;
    i32 height = 0;
    i32 frameRate = 0;
    u32 isUsed = 0;
    std::string deviceName;
};

/* Reads a device event text strictly: a member is taken only when it has
 * its type (others are logged and keep 0 or the empty name). False when the
 * text is not one JSON object. */
NUVI_API bool ParseMediaDeviceNotifyInfo(const char *text, MediaDeviceNotifyInfo *info);
#endif

#endif /* PC_MEDIA_EVENTS_H */
