/* Media of the device event tests. */
#include "device_test_module.h"

int DeviceTestLoadEvents(ModuleInterface::LoadInf*) { return 0; }
