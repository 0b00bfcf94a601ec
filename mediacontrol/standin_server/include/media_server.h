/*
 * The media-control server as the task entry and the init module use it:
 * its message task, its one-time initialisation, the broadcast of events to
 * subscribed clients and the removal of its task.
 */
#ifndef MEDIA_SERVER_H
#define MEDIA_SERVER_H

#include <stdint.h>

#include <string>

#include "nuvi_base.h"

#define MEDIA_SRV_PROC_NAME "MediaCtlSrvPro"
#define MEDIA_SRV_TASK_NAME "MediaCtlSrvTask"
#define MEDIA_SRV_SHM_SERVER "MC"
#define MEDIA_SRV_EVENT_MSG 0x1000001u  /* OS event that carries every media event */
#define MEDIA_SRV_SYNC_CALL_MSG 0x70004du
#define MEDIA_SRV_SYNC_CALL_WAIT_MS 3000u
#define MEDIA_SRV_EVENT_SERVICE_STATUS 13u

/* Starts the message task "MediaCtlSrvTask"; 0, or -1. */
NUVI_API int MediaSrvMsgInit();
/* Once: the module manager and the modules; 0, or -1. The text is not used. */
NUVI_API int MediaInitialize(std::string unused);
/* Broadcasts event with a copy of size bytes of data to subscribed clients. */
NUVI_API void MediaSrvNotifySubscriber(uint32_t event, const char* data, unsigned size);
/* Removes the message task; 0, or -1. */
NUVI_API int MediaSrvMsgDestory();

#endif /* MEDIA_SERVER_H */
