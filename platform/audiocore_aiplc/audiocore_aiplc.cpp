// Stand-in of the platform's AI concealment library: the five entry points
// with the arguments and results the engine relies on. It keeps its
// instance in the memory it is handed, reports an initialisation time,
// logs through the function it is given and leaves every concealment step
// to the caller (result 1). Its results and the calls it saw can be set
// and read through AiPlcStandInScript and AiPlcStandInCalls; tests only.
// Built with AIPLC_STANDIN_PARTIAL it lacks AiPlcApply and AiplcRegLog.
#include "audiocore_aiplc.h"

#include <string.h>

namespace {

constexpr unsigned kInitElapseOffset = 15236;
constexpr float kInitElapseMs = 1.5f;

AiPlcStandInResults g_results = {0, 1, 0};
AiPlcStandInCounts g_counts;
void (*g_log)(const char *, ...) = nullptr;

}  // namespace

extern "C" {

i32 AiPlcCreate(void **handle, void *memory)
{
    g_counts.create++;
    if (handle == nullptr || memory == nullptr) {
        return -1;
    }
    *handle = memory;
    return 0;
}

i32 AiPlcAsyncInit(void *handle, i32 mode)
{
    g_counts.init++;
    g_counts.lastMode = mode;
    if (handle == nullptr) {
        return -1;
    }
    if (g_results.init == 0) {
        memcpy(static_cast<u8 *>(handle) + kInitElapseOffset, &kInitElapseMs, sizeof(kInitElapseMs));
    }
    if (g_log != nullptr) {
        g_log("aiplc stand-in init mode %d", static_cast<int>(mode));
    }
    return g_results.init;
}

#ifndef AIPLC_STANDIN_PARTIAL
i32 AiPlcApply(void *pcmState, void *, u16 channel)
{
    g_counts.apply++;
    g_counts.lastState = pcmState;
    g_counts.lastChannel = channel;
    return g_results.apply;
}
#endif

i32 AiPlcAsyncDestroy(void *handle)
{
    g_counts.destroy++;
    g_counts.lastDestroyed = handle;
    return g_results.destroy;
}

#ifndef AIPLC_STANDIN_PARTIAL
i32 AiplcRegLog(void (*log)(const char *format, ...))
{
    g_counts.regLog++;
    g_log = log;
    return 0;
}
#endif

void AiPlcStandInScript(const AiPlcStandInResults *results)
{
    if (results != nullptr) {
        g_results = *results;
    }
}

void AiPlcStandInCalls(AiPlcStandInCounts *counts)
{
    if (counts != nullptr) {
        *counts = g_counts;
    }
}

}  // extern "C"
