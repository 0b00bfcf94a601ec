/*
 * Device-management events and hooks of media control (see
 * media_system_event.h). The client calls DevmEvent on its own threads;
 * the listeners run on the media-control server task through SyncCallback.
 *
 * Lock: one recursive mutex (State.lock) guards the event table and is held
 * while listeners run; the dispatcher takes it inside the SyncCallback
 * mutex. The set-up flag is written once, on a client thread.
 */
#include "media_system_event.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "media_sync_callback.h"
#include "media_utils.h"
#include "om_devm_client.h"
#include "om_log_client.h"

#define EVENT_SOURCE "SystemEventListener"
#define EVENT_LOG(level, ...)                                                                                \
    NuviOmLogModuleLogRecord((level), g_logId.load(), EVENT_SOURCE, (u8)(sizeof(EVENT_SOURCE) - 1), __LINE__, \
                             __VA_ARGS__)

namespace {

std::atomic<uint16_t> g_logId{ 0 };
std::atomic<bool> g_isSetUp{ false };

struct State {
    std::recursive_mutex lock;
    /* guarded by lock: event -> listeners in subscription order, each once;
     * an event is here only while its list is not empty */
    std::unordered_map<uint32_t, std::vector<SystemEventListener*>> events;
};

/* Never freed: listeners with static storage leave it while the process exits. */
State& TheState()
{
    static State* state = new State();
    return *state;
}

/* Server task: the event's listeners, in subscription order. */
void DispatchEvent(uint32_t event, uint32_t, uint32_t, void* data)
{
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    auto it = state.events.find(event);
    if (it == state.events.end()) {
        return;
    }
    for (SystemEventListener* listener : it->second) {
        listener->OnSystemEvent(event, data);
    }
}

/* A client thread. */
void DevmEvent(u32 event, u32 param1, u32 param2, void* data)
{
    if (event == MEDIA_DEVM_EVENT_SETUP) {
        EVENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "MediaDevmSetIsSetUp setup:%d.", 1);
        g_isSetUp.store(true);
    }
    SyncCallback callback;
    callback.SetCallback(DispatchEvent, event, param1, param2, data);
    (void)callback.Run();
}

bool IsSetUp()
{
    if (g_isSetUp.load()) {
        return true;
    }
    EVENT_LOG(NUVI_OM_LOG_LEVEL_ERROR, "MediaDevmGetIsSetUp is not true!");
    return false;
}

} /* namespace */

SystemEventListener::SystemEventListener() {}

void SystemEventListener::OnSystemEvent(uint32_t, void*) {}

SystemEventListener::~SystemEventListener() { MediaUnsubscribeSystemEvent(*this); }

uint32_t MediaSystemEventInit(const char* procName, uint32_t value, uint16_t logId)
{
    (void)value; /* this client takes the process name only */
    g_logId.store(logId);
    u32 ret = NuviOmDevmClientInit(procName);
    if (ret == 0) {
        NuviOmDevmNotifyCallback(DevmEvent);
    }
    return ret;
}

void MediaSubscribeSystemEvent(uint32_t event, SystemEventListener& listener)
{
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    std::vector<SystemEventListener*>& list = state.events[event];
    if (std::find(list.begin(), list.end(), &listener) == list.end()) {
        list.push_back(&listener);
    }
}

void MediaUnsubscribeSystemEvent(SystemEventListener& listener)
{
    State& state = TheState();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (auto it = state.events.begin(); it != state.events.end();) {
        std::vector<SystemEventListener*>& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), &listener), list.end());
        it = list.empty() ? state.events.erase(it) : std::next(it);
    }
}

uint32_t MediaDevmLowPwrGetWakeLockPkgName(char* packageName)
{
    return IsSetUp() ? NuviOmDevmLowPwrGetWakeLockPkgName(packageName) : MEDIA_DEVM_NOT_SETUP;
}

uint32_t MediaDevmLowPwrAddKeyEvent() { return IsSetUp() ? NuviOmDevmLowPwrAddKeyEvent() : MEDIA_DEVM_NOT_SETUP; }

uint32_t MediaDevmLowPwrWakeup() { return IsSetUp() ? NuviOmDevmLowPwrWakeup() : MEDIA_DEVM_NOT_SETUP; }

uint32_t MediaDevmLowPwrGetCurState(tagNuviOmDevmPwrState* state)
{
    return IsSetUp() ? NuviOmDevmLowPwrGetCurState(state) : MEDIA_DEVM_NOT_SETUP;
}

uint32_t MediaDevmLcdSetMonitorParam(int32_t first, int32_t second)
{
    if (!IsSetUp()) {
        return MEDIA_DEVM_NOT_SETUP;
    }
    InvokeNote note(EVENT_SOURCE, "MediaDevmLcdSetMonitorParam", __LINE__, InvokeNote::DEFAULT_THRESHOLD_MS);
    return NuviOmDevmLcdSetMonitorParam(first, second);
}
