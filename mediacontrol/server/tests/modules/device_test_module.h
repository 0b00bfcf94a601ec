/*
 * The device test module's parts: each file registers its media at load.
 *
 * Every operation the server calls on these media logs a line
 * "device_test <operation> ..." so that tests read what reached the module.
 * Tests steer the media through named settings (DeviceTestSet, exported as
 * DEVICE_TEST_SET_ENTRY and found with dlsym), read by the media when they
 * answer.
 */
#ifndef DEVICE_TEST_MODULE_H
#define DEVICE_TEST_MODULE_H

#include <functional>

#include "media.h"
#include "media_modules.h"

/* 0, or -1 when a media cannot be made; each appends its types to info. */
int DeviceTestLoadControl(ModuleInterface::LoadInf* info);
int DeviceTestLoadEvents(ModuleInterface::LoadInf* info);

/* Registers the media that make() returns under type unless a media of that
 * type is registered already (then make is not called), and lists the type in
 * info only when this module registered it. -1 when make gives none. */
int DeviceTestRegister(ModuleInterface::LoadInf* info, int type, const std::function<Media*()>& make);

/* One line "device_test <text>" at info level, function as the log's place. */
void DeviceTestLog(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* The value of a setting, fallback when a test has not set it. */
unsigned DeviceTestSetting(const char* name, unsigned fallback);

/*
 * Settings of the core media (device_test_module.cpp):
 *   "mic.caps"        bit n set: the microphone supports business capability n (default 0x43: 0, 1, 6)
 *   "mic.named"       non-zero: the microphones also list 0x10e0003..0x10e0006, named "Pontivar Audio",
 *                     "NuviDovi Audio", "NuviUltra Scan", "PontivarKey Audio"; bit n of the value - 1
 *                     unplugs the n-th
 *   "source.device"   device id of the current video source, 0 for none (default 0x1010001, a camera)
 *   "spk.modes"       number of speaker output modes (default 3)
 *   "spk.modes.long"  n > 0: mode n-1 gets a 600-character name
 *   "spk.modes.fail"  non-zero: the mode list is refused with that value
 *   "spk.mode.fail"   non-zero: SetSpeakeOutputMode refuses with that value
 *   "hold.device"     a port id: a query of that port's text holds the server task until the
 *                     setting changes or "hold.ms" (default 3000) passed; logs "hold <id>" and
 *                     "hold <id> released"
 */
#define DEVICE_TEST_SET_ENTRY "nuvi_mcsrv_device_set"
typedef void (*DeviceTestSetFunc)(const char* name, unsigned value);

#endif /* DEVICE_TEST_MODULE_H */
