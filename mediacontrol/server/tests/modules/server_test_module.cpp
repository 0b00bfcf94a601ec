/*
 * A media-control module for the bring-up tests. One source, one build per
 * module type (MCSRV_TEST_TYPE): the load registers a media of that type
 * which remembers how many test modules were loaded before it and counts
 * the boot events handed to it; PrintDeviceInfo reports both as
 * "order:N boot:M", so a test reads the load order and the boot event from
 * the registry alone.
 */
#include <atomic>
#include <new>
#include <string>

#include "media.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "server_test_module.h"

namespace {

class ServerTestMedia : public Media {
public:
    ServerTestMedia(int id, int order) : Media(id, "ServerTestMedia"), order_(order) {}

    /* The object model hands event 0 to either entry. */
    void onBootEvent() override { boot_++; }

    void OnResourceEvent(ZOriza::MediaBroadcastEvent event) override
    {
        if (event == ZOriza::BOOT_EVENT) {
            boot_++;
        }
    }

    std::string PrintDeviceInfo() override
    {
        return "order:" + std::to_string(order_) + " boot:" + std::to_string(boot_.load());
    }

private:
    const int order_;
    std::atomic<int> boot_{0};
};

int LoadedBefore()
{
    int count = 0;
    for (int type : kServerTestModuleTypes) {
        if (Media::GetRegisterMedia(type) != nullptr) {
            count++;
        }
    }
    return count;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_query(
    const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    info->types.push_back(MCSRV_TEST_TYPE);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* info)
{
    ServerTestMedia* media = new (std::nothrow) ServerTestMedia(MCSRV_TEST_TYPE, LoadedBefore());
    if (media == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*media, Parameters());
    info->types.push_back(MCSRV_TEST_TYPE);
    return 0;
}

extern "C" __attribute__((visibility("default"))) void nuvi_mediacontrol_module_unload(int type)
{
    Media* media = Media::GetRegisterMedia(type);
    if (media != nullptr) {
        media->Shutdown();
    }
}
