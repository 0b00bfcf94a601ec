/* A media-control module for the server's device tests. */
#include "device_test_module.h"

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_query(
    const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    (void)info;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* info)
{
    if (DeviceTestLoadControl(info) != 0 || DeviceTestLoadEvents(info) != 0) {
        return -1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) void nuvi_mediacontrol_module_unload(int type)
{
    (void)type;
}
