/*
 * Entry points of the RTP channel module: the media-control server opens
 * the library by name, asks for its media id, loads it with its load record
 * (the server's shared-memory name first) and unloads the id again. The
 * framework's registry owns the manager from load until its shutdown.
 */
#include <new>

#include "media.h"
#include "media_capability.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "nuvi_base.h"
#include "rtp_channel_manager.h"

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(RTP_CHANNEL_MEDIA_ID);
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr || Media::GetRegisterMedia(RTP_CHANNEL_MEDIA_ID) != nullptr) {
        return -1;
    }
    if (MediaGetCapability(RTP_CAP_VIDEO_CALLBACK) == 1) {
        StaticFunc::SetVideoCallback();
    }
    RtpChannelManager* manager = new (std::nothrow) RtpChannelManager();
    if (manager == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters(load->shmServer));
    load->types.push_back(RTP_CHANNEL_MEDIA_ID);
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, __FUNCTION__, "RtpChannelManager", __LINE__,
                          "CHANNEL_RTP deregister success.");
}
