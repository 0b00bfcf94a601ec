/*
 * Device-management events for media control: one registration with the
 * device-management client, SystemEventListener objects told on the
 * media-control server task (through SyncCallback), and guarded forwarders
 * to the client's low-power and display-monitor operations, which refuse
 * until device management has reported that it is set up (event 31).
 *
 * One recursive lock guards the event table; it is held while listeners
 * run, so a listener must not change subscriptions.
 */
#ifndef MEDIA_SYSTEM_EVENT_H
#define MEDIA_SYSTEM_EVENT_H

#include <stdint.h>

#include "nuvi_base.h"

#define MEDIA_DEVM_EVENT_SETUP 31u
#define MEDIA_DEVM_NOT_SETUP 1u

/* Filled by the device-management client; media control only passes it on. */
struct tagNuviOmDevmPwrState;

class NUVI_API SystemEventListener {
public:
    SystemEventListener();
    virtual void OnSystemEvent(uint32_t event, void* data);
    /* Leaves every event it subscribed to. */
    virtual ~SystemEventListener();

    SystemEventListener(const SystemEventListener&) = delete;
    SystemEventListener& operator=(const SystemEventListener&) = delete;
};

/* The client's status, 0 on success; the log module id is kept in every case. */
NUVI_API uint32_t MediaSystemEventInit(const char* procName, uint32_t value, uint16_t logId);
NUVI_API void MediaSubscribeSystemEvent(uint32_t event, SystemEventListener& listener);
NUVI_API void MediaUnsubscribeSystemEvent(SystemEventListener& listener);

/* Each returns MEDIA_DEVM_NOT_SETUP before event 31, else the client's result. */
NUVI_API uint32_t MediaDevmLowPwrGetWakeLockPkgName(char* packageName);
NUVI_API uint32_t MediaDevmLowPwrAddKeyEvent();
NUVI_API uint32_t MediaDevmLowPwrWakeup();
NUVI_API uint32_t MediaDevmLowPwrGetCurState(tagNuviOmDevmPwrState* state);
NUVI_API uint32_t MediaDevmLcdSetMonitorParam(int32_t first, int32_t second);

#endif /* MEDIA_SYSTEM_EVENT_H */
