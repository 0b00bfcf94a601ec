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
#define MEDIA_SRV_EVENT_SERVICE_STATUS 13u

/* Message ids of the table: the client's requests (MEDIA_MSG_*) and these
 * OS events that the server task subscribes to. */
typedef uint32_t MediaMsgFuncType;
#define MEDIA_MSG_PROC_START MEDIA_CLI_EVENT_PROC_START /* 0x200002 */
#define MEDIA_MSG_PROC_EXIT MEDIA_CLI_EVENT_PROC_EXIT   /* 0x200003 */
#define MEDIA_MSG_NOTIFY_CALL_START 0x1000001u
#define MEDIA_MSG_NOTIFY_CALL_END 0x1000002u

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

/* Broadcasts event with a copy of size bytes of data to subscribed clients. */
NUVI_API void MediaSrvNotifySubscriber(uint32_t event, const char* data, unsigned size);

#endif /* MEDIA_SERVER_H */
