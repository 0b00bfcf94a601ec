/*
 * Entry points of the local display stream module: the media-control
 * server queries, loads and unloads it by name.
 */
#include <new>

#include "local_display_stream.h"
#include "media_logger.h"
#include "media_modules.h"
#include "nuvi_base.h"

#define LDM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "LocalDisplayModule", __LINE__, __VA_ARGS__)

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(STREAM_LOCAL_DISPLAY);
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    LocalDisplayStreamGroup* group = new (std::nothrow) LocalDisplayStreamGroup();
    if (group == nullptr) {
        LDM_LOG(LEVEL_ERROR, "STREAM_LOCAL_DISPLAY register failed.");
        return 0;
    }
    (void)MediaStreamGroup::RegisterGroup(*group);
    load->types.push_back(STREAM_LOCAL_DISPLAY);
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int type)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    if (group != nullptr) {
        group->Shutdown();
    }
}
