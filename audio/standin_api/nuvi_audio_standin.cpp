/*
 * Stand-in of the audio client: client state, server name and the event
 * subscriptions of the process. Events are delivered only when a test raises
 * one. One mutex guards the state; it is not held while a callback runs.
 */
#include "nuvi_audio.h"

#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Entry points of the client and test controls work on the same process-wide state, and each takes
// the mutex itself, so none may be called with it held. Subscribing fills one slot per event
// number and logs the acceptance. Raising an event looks up that slot and runs its callback on a
// new thread. Starting and stopping the client only move a flag and two counters, so subscriptions
// can be made and events raised without a running client. Refusals set by a test act on later
// calls until a reset.
struct Subscription {
    bool active = false;
    NuviAudioEventCallback callback = nullptr;
    void* context = nullptr;
};

struct State {
    bool running = false;
    u32 inits = 0;
    u32 uninits = 0;
    std::string serverName;
    Subscription events[NUVI_AUD_EVENT_NUM];
    bool refused[NUVI_AUD_EVENT_NUM] = {};
    // A log, not a set: it grows on each accepted subscription and unsubscribing leaves it alone.
    // Subscribing to 22, 0 and 22 again gives three entries.
    std::vector<u32> accepted;
    NuviAudioStandinAndroid android{};
    u32 androidStatus = NUVI_AUDIO_OK;
};

std::mutex g_mutex;
State g_state; /* guarded by g_mutex */

} // namespace

u32 NuviAudioClientInit(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_state.running) {
        return NUVI_AUDIO_ERR;
    }
    g_state.running = true;
    g_state.inits++;
    return NUVI_AUDIO_OK;
}

// Slots are cleared even when the client is not running, but only a stop of a running client is
// counted. The acceptance log, the refusals and the server name survive; only a reset drops them.
void NuviAudioClientUninit(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Subscription& subscription : g_state.events) {
        subscription = Subscription();
    }
    if (g_state.running) {
        g_state.running = false;
        g_state.uninits++;
    }
}

u32 NuviAudioSetServerName(const char* shmServerName)
{
    // strnlen reads at most 63 bytes, so a longer or unterminated name is refused without scanning
    // on. 62 characters pass, 63 leave no room for the terminator.
    if (shmServerName == nullptr || strnlen(shmServerName, NUVI_AUDIO_SERVER_NAME_SIZE) >= NUVI_AUDIO_SERVER_NAME_SIZE) {
        return NUVI_AUDIO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.serverName = shmServerName;
    return NUVI_AUDIO_OK;
}

u32 NuviAudioSubscribeEvent(u32 event, u8 enable, NuviAudioEventCallback callback, void* context)
{
    if (event >= NUVI_AUD_EVENT_NUM || (enable != 0 && callback == nullptr)) {
        return NUVI_AUDIO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // Asked before enable is looked at, so a refused event answers an unsubscription with an error
    // too and its slot stays as it was.
    if (g_state.refused[event]) {
        return NUVI_AUDIO_ERR;
    }
    Subscription& subscription = g_state.events[event];
    if (enable == 0) {
        subscription = Subscription();
        return NUVI_AUDIO_OK;
    }
    // Subscribing again overwrites callback and context; an event has one subscriber at a time.
    subscription.active = true;
    subscription.callback = callback;
    subscription.context = context;
    g_state.accepted.push_back(event);
    return NUVI_AUDIO_OK;
}

void NuviAudioStandinReset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state = State();
}

void NuviAudioStandinRefuseEvent(u32 event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (event < NUVI_AUD_EVENT_NUM) {
        g_state.refused[event] = true;
    }
}

u32 NuviAudioStandinSubscriptions(u32* events, u32 max)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const u32 total = static_cast<u32>(g_state.accepted.size());
    // The copy is capped but the return value is not: with three accepted and max 2, two are
    // copied and 3 is returned. A null array just asks for the count.
    const u32 n = total < max ? total : max;
    if (events != nullptr && n != 0) {
        memcpy(events, g_state.accepted.data(), sizeof(u32) * n);
    }
    return total;
}

int NuviAudioStandinIsSubscribed(u32 event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The range test must come first, as it keeps the index inside the array.
    return event < NUVI_AUD_EVENT_NUM && g_state.events[event].active ? 1 : 0;
}

u32 NuviAudioStandinRaiseEvent(u32 event, void* data)
{
    Subscription subscription;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (event >= NUVI_AUD_EVENT_NUM || !g_state.events[event].active) {
            return NUVI_AUDIO_ERR;
        }
        // Copied so that the lock can be dropped before the call; a callback that subscribes or
        // stops the client would otherwise block on the mutex.
        subscription = g_state.events[event];
    }
    // Capturing by reference is sound because the join below outlasts the callback, which also
    // keeps the caller's data valid throughout.
    std::thread layer([&] { subscription.callback(event, subscription.context, data); });
    layer.join();
    return NUVI_AUDIO_OK;
}

int NuviAudioStandinIsRunning(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.running ? 1 : 0;
}

u32 NuviAudioStandinInitCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.inits;
}

u32 NuviAudioStandinUninitCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.uninits;
}

const char* NuviAudioStandinServerName(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state.serverName.c_str();
}

u32 NuviAudioSetAndroidContext(u64 context, u64 handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Returning before any write keeps both the call count and the last values as they were.
    if (g_state.androidStatus != NUVI_AUDIO_OK) {
        return g_state.androidStatus;
    }
    g_state.android.contextCalls++;
    g_state.android.context = context;
    g_state.android.handle = handle;
    return NUVI_AUDIO_OK;
}

u32 NuviAudioSetAndroidProjection(i32 resultCode, u64 projection)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_state.androidStatus != NUVI_AUDIO_OK) {
        return g_state.androidStatus;
    }
    g_state.android.projectionCalls++;
    g_state.android.resultCode = resultCode;
    g_state.android.projection = projection;
    return NUVI_AUDIO_OK;
}

void NuviAudioStandinAndroidState(NuviAudioStandinAndroid* state)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (state != nullptr) {
        *state = g_state.android;
    }
}

void NuviAudioStandinSetAndroidStatus(u32 status)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_state.androidStatus = status;
}
