/*
 * The media-control server: its message task "MediaCtlSrvTask" of process
 * "MediaCtlSrvPro", which checks every request and dispatches it through
 * the message table, the bring-up that opens it for requests, the checks
 * and replies its handlers share, and the broadcast of events to the
 * subscribed clients.
 *
 * Statuses are 0 for success and 0xFFFFFFFF for failure. Request ids are the
 * client's (media_client.h); the server adds the OS events it receives.
 */
#ifndef MEDIA_SERVER_H
#define MEDIA_SERVER_H

#include <stdint.h>

#include <string>

#include "media_client.h"
#include "nuvi_base.h"
#include "os_msg.h"

#define MEDIA_SRV_PROC_NAME "MediaCtlSrvPro"
#define MEDIA_SRV_TASK_NAME "MediaCtlSrvTask"
#define MEDIA_SRV_SHM_SERVER "MC"
#define MEDIA_SRV_EVENT_MSG 0x1000001u  /* OS event that carries every media event */
#define MEDIA_SRV_SYNC_CALL_MSG MEDIA_MSG_CALLBACK
#define MEDIA_SRV_SYNC_CALL_WAIT_MS 3000u

/* Message ids of the table: the client's requests (MEDIA_MSG_*) and these
 * OS events that the server task subscribes to. */
typedef uint32_t MediaMsgFuncType;
#define MEDIA_MSG_PROC_START MEDIA_CLI_EVENT_PROC_START /* 0x200002 */
#define MEDIA_MSG_PROC_EXIT MEDIA_CLI_EVENT_PROC_EXIT   /* 0x200003 */
#define MEDIA_MSG_NOTIFY_CALL_START 0x1000001u
#define MEDIA_MSG_NOTIFY_CALL_END 0x1000002u
/* The OS event ids of the table, as E(name): each named by its text. */
#define MEDIA_SRV_EVENT_LIST(E) E(PROC_START) E(PROC_EXIT) E(NOTIFY_CALL_START) E(NOTIFY_CALL_END)

/* ---- task and dispatch ---- */

/* Starts the task thread; 0 exactly when the thread was created. */
NUVI_API uint32_t MediaSrvMsgInit();
/* Unregisters the message task; 0 when it was unregistered. */
NUVI_API uint32_t MediaSrvMsgDestory();
/* The common check of every handler: receiver process and task, and id. */
NUVI_API bool MediaSrvCheckMsgData(const TagMsgBlock* msg, MediaMsgFuncType id);
/* A request text: present, at most 10240 bytes, with a NUL inside length. */
NUVI_API bool MediaCheckValidString(const char* text, unsigned length);
/* Answers a synchronous request with the 4 bytes of value. */
NUVI_API uint32_t MediaSrvMediaInitializeResp(TagMsgBlock* msg, int value);
/* Answers a synchronous request without payload. */
NUVI_API uint32_t MediaSrvCallBackErrResp(TagMsgBlock* msg);

/* ---- bring-up ---- */

NUVI_API bool IsInitialized();
/* Loads the modules and opens the server for requests; the texts are not used. */
NUVI_API uint32_t MediaInitialize(std::string dir);
NUVI_API uint32_t MediaInitialize(std::string dir, std::string other);
NUVI_API uint32_t MediaUninitialize();
/* Subscribes "MediaCtlSrvTask" to eventId of process; the message system's status. */
NUVI_API uint32_t MediaMsgSubscribeEvent(std::string process, int cpuId, int eventId);
NUVI_API void MediaRegisterFmea(std::string process, unsigned pid);
NUVI_API void MediaDeRegisterFmea(std::string process, unsigned pid);
NUVI_API void MediaRegisterStream(unsigned pid, unsigned streamId);
NUVI_API void MediaDeRegisterStream(unsigned pid, unsigned streamId);
/* Kept for callers of the older interface: does nothing, 0. */
NUVI_API uint32_t MediaSubscribeEvent(int, int, void (*)(NuvzOrizaEvent, void*));

/* ---- events ---- */

/* The server's event ids, of the client's event type. 28 is sent without a
 * name; 23 and 34 are never sent, 39 marks an empty history slot. */
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_STREAM_FIR = static_cast<NuvzOrizaEvent>(0);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_STREAM_FLOW_IND = static_cast<NuvzOrizaEvent>(1);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_STREAM_FLOW_REQ = static_cast<NuvzOrizaEvent>(2);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_STREAM_RATE_LIMIT = static_cast<NuvzOrizaEvent>(3);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_STREAM_RUN_STATUS = static_cast<NuvzOrizaEvent>(4);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_LAYOUT_CHANGE = static_cast<NuvzOrizaEvent>(5);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY = static_cast<NuvzOrizaEvent>(6);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_LAYOUT_VIEW_UPDATE = static_cast<NuvzOrizaEvent>(7);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_LAYOUT_FROZEN = static_cast<NuvzOrizaEvent>(8);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_MOUSE_DISPLAY = static_cast<NuvzOrizaEvent>(9);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_PORT_PLUG_STATE = static_cast<NuvzOrizaEvent>(10);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_PORT_RESOLUTION = static_cast<NuvzOrizaEvent>(11);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SCREENSHOT_STATUS = static_cast<NuvzOrizaEvent>(12);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SERVICE_STATUS = static_cast<NuvzOrizaEvent>(13);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SPEAKER_VOLUME = static_cast<NuvzOrizaEvent>(14);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_MIC_VOLUME = static_cast<NuvzOrizaEvent>(15);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_CAMERA_ACCESS_FORBIDDEN = static_cast<NuvzOrizaEvent>(16);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SPEAKER_DIAGNOSE = static_cast<NuvzOrizaEvent>(17);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_PORT_AVAILABILITY = static_cast<NuvzOrizaEvent>(18);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_DEVICE_MUTED = static_cast<NuvzOrizaEvent>(19);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SOURCE_CHANGE = static_cast<NuvzOrizaEvent>(20);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_AVAILABLE_LAYOUT = static_cast<NuvzOrizaEvent>(21);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_PREVIEW = static_cast<NuvzOrizaEvent>(22);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_CREATE_AND_HOLD_STREAM = static_cast<NuvzOrizaEvent>(24);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_DOVI_REQUEST = static_cast<NuvzOrizaEvent>(25);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_AUDIO_BUSINESS = static_cast<NuvzOrizaEvent>(26);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_CONTENT_UPDATE = static_cast<NuvzOrizaEvent>(27);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_OPEN_APPLICATION = static_cast<NuvzOrizaEvent>(29);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_CHECK_FILE_RESULT = static_cast<NuvzOrizaEvent>(30);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_HID_REPORT = static_cast<NuvzOrizaEvent>(31);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SPEAKER_VOLUME_CHANGE = static_cast<NuvzOrizaEvent>(32);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_DEVICE_DEFAULT_CHANGE = static_cast<NuvzOrizaEvent>(33);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_SPEAKER_MODE_CHANGE = static_cast<NuvzOrizaEvent>(35);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_VIDEO_NOTIFY = static_cast<NuvzOrizaEvent>(36);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_ENCODER_STATUS = static_cast<NuvzOrizaEvent>(37);
constexpr NuvzOrizaEvent NUVI_MEDIA_EVT_INNER_CAMERA_EVENT = static_cast<NuvzOrizaEvent>(38);

#define MEDIA_SRV_EVENT_SERVICE_STATUS NUVI_MEDIA_EVT_SERVICE_STATUS

/* The broadcast payload: this header, then length bytes of data (none when
 * the length is 0 or the sender gave no data). Little-endian, packed. */
struct NotifyDataInfo {
    uint32_t event;
    uint32_t length;
};
static_assert(sizeof(NotifyDataInfo) == 8, "NotifyDataInfo header is 8 bytes");

/* Broadcasts event with a copy of len bytes of data to the subscribed tasks
 * and records it; data may be null (len is still sent, no bytes). */
NUVI_API void MediaSrvNotifySubscriber(NuvzOrizaEvent event, const void* data, unsigned int len);

#endif /* MEDIA_SERVER_H */
