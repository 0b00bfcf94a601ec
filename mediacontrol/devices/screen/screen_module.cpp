/*
 * Module entry points of the screen device module: the screen, cast-in and
 * screen-in devices, created and registered in that order (the screen-in
 * device looks for the cast-in device when it is made).
 */
#include <new>

#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "screen_manager.h"

namespace {

const int kScreenTypes[] = {static_cast<int>(DEVICE_SCREEN), static_cast<int>(DEVICE_CAST_IN),
                            static_cast<int>(DEVICE_SCREEN_IN)};

/* Registers a new T under type unless one is there; false when one was. */
template <class T> bool RegisterOnce(int type, ModuleInterface::LoadInf& load)
{
    if (ZOriza::GetMedia(type) != nullptr) {
        return false;
    }
    T* media = new (std::nothrow) T();
    if (media != nullptr) {
        Media::RegisterMedia(*media, Parameters());
        load.types.push_back(type);
    }
    return true;
}

} // namespace

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    for (int type : kScreenTypes) {
        info->types.push_back(type);
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    if (!RegisterOnce<ScreenManager>(static_cast<int>(DEVICE_SCREEN), *load) ||
        !RegisterOnce<CastInManager>(static_cast<int>(DEVICE_CAST_IN), *load) ||
        !RegisterOnce<ScreenInManager>(static_cast<int>(DEVICE_SCREEN_IN), *load)) {
        return -1;
    }
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
}
