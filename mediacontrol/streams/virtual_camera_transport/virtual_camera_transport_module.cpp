/*
 * Entry points of the virtual camera transport module: the media-control
 * server queries, loads and unloads it by name. A second load is refused.
 */
#include <new>

#include "media_logger.h"
#include "media_modules.h"
#include "nuvi_base.h"
#include "virtual_camera_transport_stream.h"

#define VCTM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualCameraTransportModule", __LINE__, __VA_ARGS__)

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(STREAM_VIRTUAL_CAMERA_TRANSPORT);
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    if (MediaStreamGroup::GetGroup(STREAM_VIRTUAL_CAMERA_TRANSPORT) != nullptr) {
        VCTM_LOG(LEVEL_ERROR, "STREAM_VIRTUAL_CAMERA_TRANSPORT Stream has been registered.");
        return -1;
    }
    VirtualCameraTransportStreamGroup* group = new (std::nothrow) VirtualCameraTransportStreamGroup();
    if (group == nullptr) {
        VCTM_LOG(LEVEL_ERROR, "STREAM_VIRTUAL_CAMERA_TRANSPORT Stream create failed.");
        return -1;
    }
    (void)MediaStreamGroup::RegisterGroup(*group);
    VCTM_LOG(LEVEL_INFO, "STREAM_VIRTUAL_CAMERA_TRANSPORT register success.");
    load->types.push_back(STREAM_VIRTUAL_CAMERA_TRANSPORT);
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int type)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    if (group != nullptr) {
        group->Shutdown();
    }
    VCTM_LOG(LEVEL_INFO, "STREAM_VIRTUAL_CAMERA_TRANSPORT deregister success.");
}
