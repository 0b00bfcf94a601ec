/* The device test module's parts: each file registers its media at load. */
#ifndef DEVICE_TEST_MODULE_H
#define DEVICE_TEST_MODULE_H

#include "media_modules.h"

/* 0, or -1 when a media cannot be made; each appends its types to info. */
int DeviceTestLoadControl(ModuleInterface::LoadInf* info);
int DeviceTestLoadEvents(ModuleInterface::LoadInf* info);

#endif /* DEVICE_TEST_MODULE_H */
