/* Media of the device control tests. */
#include "device_test_module.h"

int DeviceTestLoadControl(ModuleInterface::LoadInf*) { return 0; }
