/*
 * Stand-in of the video client: an in-process model of the engine's input
 * and output ports, capability answers and registered callback. Every answer
 * comes from the model; an operation on a port or engine the model does not
 * know is refused with NUVI_VIDEO_ERR and not recorded.
 *
 * One mutex guards the model. It is never held while the event function
 * runs, so the callback may call back into the client.
 */
#include "nuvi_video.h"

#include <string.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers the client's video calls from one process-wide model instead of a real engine. The
// functions with Standin in their names prepare that model with ports, capability answers and a
// status for the Android calls, and later read back what was recorded. The client functions check
// their arguments against it, change it and log accepted port and engine operations in order.
// Events travel the other way: a raise call takes the registered function out of the model and
// runs it on a short-lived thread. A test starts with a reset, and registers its callback after
// init, because init drops an earlier one.
struct OutEngine {
    i32 engine;
    u32 port;
};

// The defaults here are also the state after a reset, so a new field needs an initial value that
// means "nothing prepared".
struct Model {
    bool running = false;
    u32 inits = 0;
    u32 exits = 0;
    std::string queueServer;
    NuviVideoCallback callback{};
    std::vector<NuviVideoInPortInfo> viPorts;
    std::vector<NuviVideoOutPortInfo> voPorts;
    // Tells a type that was never given an answer from one whose answer happens to be zero.
    bool capabilitySet[NUVI_VIDEO_CAP_TYPE_NUM] = {};
    NuviVideoCapability capability[NUVI_VIDEO_CAP_TYPE_NUM] = {};
    // Accepted operations in the order they arrived; init and exit leave the log alone, only a
    // reset empties it.
    std::vector<NuviVideoStandinCall> calls;
    std::vector<OutEngine> openEngines;
    i32 nextEngine = 0;
    NuviVideoStandinAndroid android{};
    u32 androidStatus = NUVI_VIDEO_OK;
};

// Not recursive: the helpers below expect the caller to hold it, and a function that holds it must
// not call another one that locks.
std::mutex g_mutex;
Model g_model; /* guarded by g_mutex */

bool KnownViPort(u32 port)
{
    for (const NuviVideoInPortInfo& record : g_model.viPorts) {
        if (record.videoPort == port) {
            return true;
        }
    }
    return false;
}

bool KnownVoPort(u32 port)
{
    for (const NuviVideoOutPortInfo& record : g_model.voPorts) {
        if (record.videoPort == port) {
            return true;
        }
    }
    return false;
}

// The caller does the lookup because input and output ports are separate lists: a number known in
// one may be unknown in the other. The lookup and the log entry must happen under the same lock,
// which the caller holds.
u32 PortOperation(NuviVideoStandinOp op, u32 port, bool known)
{
    if (!known) {
        return NUVI_VIDEO_ERR;
    }
    g_model.calls.push_back(NuviVideoStandinCall{op, static_cast<i32>(port)});
    return NUVI_VIDEO_OK;
}

} // namespace

u32 NuviVideoInit(u32 flag)
{
    (void)flag;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Ports, capability answers, open engines and the call log survive init and exit.
    g_model.running = true;
    g_model.inits++;
    /* a restarted client forgets its callback until it is set again */
    g_model.callback = NuviVideoCallback{};
    return NUVI_VIDEO_OK;
}

u32 NuviVideoExit(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_model.running = false;
    g_model.exits++;
    g_model.callback = NuviVideoCallback{};
    return NUVI_VIDEO_OK;
}

u32 NuviVideoAdvancedQueueClientInit(const char* shmServerName)
{
    // A refused name leaves the one stored earlier in place.
    if (shmServerName == nullptr || shmServerName[0] == '\0') {
        return NUVI_VIDEO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_model.queueServer = shmServerName;
    return NUVI_VIDEO_OK;
}

u32 NuviVideoSetCallback(const NuviVideoCallback* callback)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Null does not unregister: the earlier callback stays until init, exit or a reset drops it.
    if (callback == nullptr) {
        return NUVI_VIDEO_ERR;
    }
    g_model.callback = *callback;
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetCapability(NuviVideoQueryCapabilityType type, NuviVideoCapability* capability)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The range test has to come before the lookup, since the type is used directly as an array
    // index.
    if (capability == nullptr || type < NUVI_VIDEO_CAP_TYPE_0 || type >= NUVI_VIDEO_CAP_TYPE_NUM ||
        !g_model.capabilitySet[type]) {
        return NUVI_VIDEO_ERR;
    }
    // Only the first value is handed over; the rest of the caller's record keeps what it held.
    capability->value[0] = g_model.capability[type].value[0];
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetViCount(u32* count)
{
    if (count == nullptr) {
        return NUVI_VIDEO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    *count = static_cast<u32>(g_model.viPorts.size());
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetVoCount(u32* count)
{
    if (count == nullptr) {
        return NUVI_VIDEO_ERR;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    *count = static_cast<u32>(g_model.voPorts.size());
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetViPort(NuviVideoInPortInfo* records, u32 count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    /* No ports: nothing to copy, and nothing wrong. */
    if (count == 0) {
        return NUVI_VIDEO_OK;
    }
    // Asking for fewer records than exist gives the first ones. Asking for more is refused as a
    // whole: with two ports, a count of 3 copies nothing.
    if (records == nullptr || count > g_model.viPorts.size()) {
        return NUVI_VIDEO_ERR;
    }
    // A raw byte copy, so the port records must stay trivially copyable.
    memcpy(records, g_model.viPorts.data(), sizeof(NuviVideoInPortInfo) * count);
    return NUVI_VIDEO_OK;
}

u32 NuviVideoGetVoPort(NuviVideoOutPortInfo* records, u32 count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    /* No ports: nothing to copy, and nothing wrong. */
    if (count == 0) {
        return NUVI_VIDEO_OK;
    }
    if (records == nullptr || count > g_model.voPorts.size()) {
        return NUVI_VIDEO_ERR;
    }
    memcpy(records, g_model.voPorts.data(), sizeof(NuviVideoOutPortInfo) * count);
    return NUVI_VIDEO_OK;
}

u32 NuviVideoViEnable(u32 port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return PortOperation(NUVI_VIDEO_STANDIN_VI_ENABLE, port, KnownViPort(port));
}

u32 NuviVideoViDisable(u32 port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return PortOperation(NUVI_VIDEO_STANDIN_VI_DISABLE, port, KnownViPort(port));
}

u32 NuviVideoVoEnable(u32 port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return PortOperation(NUVI_VIDEO_STANDIN_VO_ENABLE, port, KnownVoPort(port));
}

u32 NuviVideoVoDisable(u32 port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return PortOperation(NUVI_VIDEO_STANDIN_VO_DISABLE, port, KnownVoPort(port));
}

u32 NuviVideoVoOpen(u32 port, i32* engine, i32 reserved)
{
    (void)reserved;
    std::lock_guard<std::mutex> lock(g_mutex);
    // On refusal the caller's engine number is left untouched.
    if (engine == nullptr || !KnownVoPort(port)) {
        return NUVI_VIDEO_ERR;
    }
    // Numbers are not reused after a close: open gives 0, and after closing it the next open gives
    // 1. A stale number therefore can't reach a newer engine until a reset starts again at 0.
    const i32 opened = g_model.nextEngine++;
    g_model.openEngines.push_back(OutEngine{opened, port});
    g_model.calls.push_back(NuviVideoStandinCall{NUVI_VIDEO_STANDIN_VO_OPEN, static_cast<i32>(port)});
    *engine = opened;
    return NUVI_VIDEO_OK;
}

u32 NuviVideoVoClose(i32 engine)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_model.openEngines.begin(); it != g_model.openEngines.end(); ++it) {
        if (it->engine == engine) {
            g_model.openEngines.erase(it);
            // The log value is the engine number here, but the port number for an open. Returning
            // at once matters too, because the erase has invalidated the iterator.
            g_model.calls.push_back(NuviVideoStandinCall{NUVI_VIDEO_STANDIN_VO_CLOSE, engine});
            return NUVI_VIDEO_OK;
        }
    }
    return NUVI_VIDEO_ERR;
}

u32 NuviVideoSetAndroidContext(u64 vm, u64 context)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A prepared failure is returned before anything is stored, so the counter and the last
    // accepted values stay as they were.
    if (g_model.androidStatus != NUVI_VIDEO_OK) {
        return g_model.androidStatus;
    }
    g_model.android.contextCalls++;
    g_model.android.vm = vm;
    g_model.android.context = context;
    return NUVI_VIDEO_OK;
}

u32 NuviVideoSetAndroidProjection(i32 resultCode, u64 projection)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_model.androidStatus != NUVI_VIDEO_OK) {
        return g_model.androidStatus;
    }
    g_model.android.projectionCalls++;
    g_model.android.resultCode = resultCode;
    g_model.android.projection = projection;
    return NUVI_VIDEO_OK;
}

void NuviVideoStandinReset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Replaces the whole state, including the counters, the engine numbering and the prepared
    // Android status.
    g_model = Model();
}

void NuviVideoStandinSetViPorts(const NuviVideoInPortInfo* records, u32 count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A null list gives an empty range whatever the count says, which removes all input ports.
    g_model.viPorts.assign(records, records == nullptr ? records : records + count);
}

void NuviVideoStandinSetVoPorts(const NuviVideoOutPortInfo* records, u32 count)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_model.voPorts.assign(records, records == nullptr ? records : records + count);
}

void NuviVideoStandinSetCapability(NuviVideoQueryCapabilityType type, const NuviVideoCapability* capability)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (type < NUVI_VIDEO_CAP_TYPE_0 || type >= NUVI_VIDEO_CAP_TYPE_NUM) {
        return;
    }
    g_model.capabilitySet[type] = capability != nullptr;
    // Null withdraws the answer, and the old bytes are cleared with it.
    g_model.capability[type] = capability != nullptr ? *capability : NuviVideoCapability{};
}

int NuviVideoStandinRaiseEvent(u32 event, void* data, u32 length)
{
    NuviVideoEventFunc function;
    {
        // The inner block releases the lock before the thread starts. Otherwise a callback that
        // calls the client would wait for the mutex while this thread waits in the join, and
        // neither could go on.
        std::lock_guard<std::mutex> lock(g_mutex);
        function = g_model.callback.eventCallback;
    }
    if (function == nullptr) {
        return static_cast<int>(NUVI_VIDEO_ERR);
    }
    int result = 0;
    // The lambda refers to this function's locals, so the join must come before the return; it
    // also makes the result visible to this thread.
    std::thread engine([&] { result = function(event, data, length); });
    engine.join();
    return result;
}

u32 NuviVideoStandinCalls(NuviVideoStandinCall* calls, u32 max)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const u32 n = static_cast<u32>(g_model.calls.size()) < max ? static_cast<u32>(g_model.calls.size()) : max;
    if (calls != nullptr && n != 0) {
        memcpy(calls, g_model.calls.data(), sizeof(NuviVideoStandinCall) * n);
    }
    // Returns the full number of logged calls, not the number copied: with three logged and room
    // for two, two are copied and 3 is returned. A null buffer with 0 therefore asks for the size.
    return static_cast<u32>(g_model.calls.size());
}

u32 NuviVideoStandinInitCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_model.inits;
}

u32 NuviVideoStandinExitCount(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_model.exits;
}

int NuviVideoStandinIsRunning(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_model.running ? 1 : 0;
}

const char* NuviVideoStandinQueueServer(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_model.queueServer.c_str();
}

void NuviVideoStandinAndroidState(NuviVideoStandinAndroid* state)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (state != nullptr) {
        *state = g_model.android;
    }
}

void NuviVideoStandinSetAndroidStatus(u32 status)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Stays in force for both Android calls until it is set again or the model is reset.
    g_model.androidStatus = status;
}

NuviVideoEventFunc NuviVideoStandinEventCallback(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Null before a registration and again after init or exit; reading it does not run the
    // function.
    return g_model.callback.eventCallback;
}
