/*
 * The init module: a library the media-control server links against and
 * also loads as a module. It brings up the services the server depends on
 * (its log, the configuration client, system events, capabilities, the audio,
 * video and computing clients), moves the notifications of the video engine
 * and of the audio server onto the server task and routes each one to the
 * media object that handles it, and hosts the device module manager and the
 * wired source manager (media 0x1830000).
 *
 * The server calls the start-up functions on its task; module-wide state is
 * written only there, during start-up and load.
 */
#ifndef MEDIA_INIT_MODULE_H
#define MEDIA_INIT_MODULE_H

#include <stdint.h>

#include "media_device_notify.h"
#include "media_modules.h"
#include "nuvi_base.h"

#define MEDIA_INIT_LOG_NAME "MediaControl.log"
#define MEDIA_INIT_LOG_MAX_RECORD 512u
#define MEDIA_INIT_LOG_FILE_NUM 6u
#define MEDIA_INIT_LOG_FILE_SIZE 3145728u
#define MEDIA_INIT_DEBUG_LOG_LEVEL 4u

#define MEDIA_INIT_PROC_NAME "MediaCtlSrvPro"
#define MEDIA_INIT_CONFIG_MODULE "Mediactrl"
#define MEDIA_INIT_DIRECTOR_KEY "Ai.DirectorEnableInExclusiveFunction"
#define MEDIA_INIT_COMPUTING_LIBRARY "libnuvi_computing_client.so"
#define MEDIA_INIT_COMPUTING_ENTRY "NuviComputingQueueInit"

/* The id the module reports besides its registered types. */
#define MEDIA_INIT_MODULE_PLACEHOLDER_TYPE (-1)

/* Entries of the capability array of MediaGetVideoCapability. */
#define MEDIA_VIDEO_CAPABILITY_COUNT 8u

/* What a camera control result's error codes become for the device. */
#define MEDIA_CAM_CTRL_ERR_CODE_13 13u
#define MEDIA_CAM_CTRL_ERR_CODE_14 14u
#define MEDIA_CAM_CTRL_RESULT_13 16010021u
#define MEDIA_CAM_CTRL_RESULT_14 16010022u

typedef void (*MediaVideoExitCallback)(void);

NUVI_EXTERN_C_BEGIN

/* ---- module entries ---- */

/* Appends -1 and 0x1830000; the version is not looked at. */
NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info);
/* Takes the shared-memory server name, starts the audio, video and computing
 * clients, loads the wired source manager; 0 (-1 only for a missing record). */
NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
/* Stops the audio and video clients and unloads the wired source manager. */
NUVI_API void nuvi_mediacontrol_module_unload(int id);

/* ---- start-up functions of the server ---- */

/* The module log "MediaControl.log" and the media logger's backends; 0 or -1. */
NUVI_API int MediaOmLogServerInit(const char* name);
NUVI_API void MediaOmConfigServerInit(void);
NUVI_API void MediaOmDevmServerInit(void);
NUVI_API void MediaLoadCapability(void);
/* Each may run again when its service restarts. */
NUVI_API void InitAudioServer(void);
NUVI_API void InitVideoServer(void);
NUVI_API void InitComputingServer(void);
NUVI_API void InitDeviceModuleManager(void);
/* Each replaces an earlier registration. */
NUVI_API void RegisterVideoExitCallback(MediaVideoExitCallback callback);
NUVI_API void RegisterDeviceNotify(MediaDeviceNotify* notify);
/* Fills entries 0 to 5 and 7 of capability[8] from the video client; entry 6
 * and the entries of failed queries keep their content. Always 0. */
NUVI_API int MediaGetVideoCapability(uint32_t* capability);

/* ---- notifications ---- */

/* The event function registered with the video client: runs OnVideoCallBack
 * on the server task and returns once it ran; an event that could not run
 * there is logged. */
NUVI_API void VideoCallBack(uint32_t event, void* data, uint32_t length);
/* Video event dispatch; events without a handler are dropped silently. */
NUVI_API void OnVideoCallBack(uint32_t event, void* data, uint32_t length);
/* Audio event dispatch. */
NUVI_API void OnAudioCallBack(uint32_t event, void* context, void* data);

NUVI_EXTERN_C_END

#endif /* MEDIA_INIT_MODULE_H */
