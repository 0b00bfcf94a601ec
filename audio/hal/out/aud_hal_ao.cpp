/*
 * libnuvi_audio_halao as a shell: the engine can load it, initialise it and
 * register its callbacks, while no output device is driven yet. Every
 * command but the initialisation answers that it has no handler, and an
 * output period is reported as not filled.
 */
#include "aud_hal_ao.h"

#include <atomic>

namespace {

/* The library's state; the engine's tasks call in from several threads. */
struct HalAoInfo {
    std::atomic<u32> initialised{0};
    std::atomic<u32> scoSample{0};
    std::atomic<AudHalLogFunc> log{nullptr};
    AudAoCallbackFuncs callback{}; /* written by registration, before the playback threads start */
};
HalAoInfo g_halAOInfo;

}  // namespace

u32 AoAdaptCmdControl(u32 command, void * /*argument*/)
{
    if (command == AOADAPT_E_CMD_INIT) {
        g_halAOInfo.initialised.store(1, std::memory_order_release);
        return AUD_HAL_OK;
    }
    return AUD_HAL_ERR_NO_HANDLER;
}

u32 AoAdaptRegCallbackFunc(const AudAoCallbackFuncs *table)
{
    if (table == nullptr) {
        return AUD_HAL_ERR_NULL;
    }
    g_halAOInfo.callback = *table;
    g_halAOInfo.log.store(table->logFunc, std::memory_order_release);
    if (table->logFunc != nullptr) {
        table->logFunc(1, __FILE__, __LINE__, "RegCallbackFunc success!!!");
    }
    return AUD_HAL_OK;
}

u32 AoAdaptProcOutputData(const AudAoOutData * /*outData*/) { return 1; }

u32 AoAdaptSetScoSample(u32 value)
{
    g_halAOInfo.scoSample.store(value, std::memory_order_relaxed);
    AudHalLogFunc log = g_halAOInfo.log.load(std::memory_order_acquire);
    if (log != nullptr) {
        log(1, __FILE__, __LINE__, "Adapt Set ScoSample[%d]", (int)value);
    }
    return AUD_HAL_OK;
}

void AoAdaptSetLineInToMainOut(void * /*maps*/, u32 /*mainOutCount*/, u32 /*flag*/) {}
