/*
 * What the files of the init module share and nobody else may use: the
 * module-wide state (written during start-up and load, on the server task),
 * the log macros and the lookups of media objects by id.
 */
#ifndef INIT_MODULE_INTERNAL_H
#define INIT_MODULE_INTERNAL_H

#include <stdint.h>

#include <string>

#include "media.h"
#include "media_device.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_sync_callback.h"
#include "nuvi_audio.h"

#define INIT_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define INIT_SYSLOG(level, ...) MediaLogger::SysLogPrint(MediaLogger::level, __func__, __FILE__, __LINE__, __VA_ARGS__)
#define INIT_TRACE(level, ...) MediaLogger::TracePrint(MediaLogger::level, __func__, __FILE__, __LINE__, __VA_ARGS__)

/* init_module.cpp */
const std::string& InitShmServerName();
MediaVideoExitCallback InitVideoExitCallback();
MediaDeviceNotify* InitDeviceNotify();
/* Short text of a run that did not reach its handler ("timed out", ...). */
const char* InitSyncStatusText(SyncCallbackStatus status);

/* init_audio_events.cpp */
/* The callback subscribed with the audio client: hands the event to the server task. */
void InitAudioEventCallback(NuviAudEventId event, uintptr_t context, const void* data);

/* The extension interface of the media registered under id, or null. */
template <class Wanted> Wanted* InitFindInterface(uint32_t id)
{
    return MediaInterface::InterfaceCast<Wanted, ZOriza>(ZOriza::GetMedia(static_cast<int>(id)));
}

/* The device interface of the device registered under id, or null. */
inline ZOrizaDevice* InitFindDevice(uint32_t id)
{
    return MediaInterface::DeviceInterfaceCast<ZOrizaDevice, ZOriza>(ZOriza::GetMedia(static_cast<int>(id)));
}

#endif /* INIT_MODULE_INTERNAL_H */
