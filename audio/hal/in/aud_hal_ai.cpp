/*
 * libnuvi_audio_halai as a shell: the engine can load it, initialise it and
 * register its callbacks, while no input device is captured yet. Every
 * command but the initialisation answers that it has no handler.
 */
#include "aud_hal_ai.h"

#include <atomic>

namespace {

/* The library's state; the engine's tasks call in from several threads. */
struct HalAiInfo {
    std::atomic<u32> initialised{0};
    std::atomic<u32> scoSample{0};
    std::atomic<AudHalLogFunc> log{nullptr};
    AudAiCallbackFuncs callBack{}; /* written by registration and command 0 on the capture task */
};
HalAiInfo g_halAIInfo;

}  // namespace

u32 AIAdaptCMDControl(u32 command, void * /*argument*/)
{
    if (command == AIADAPT_E_CMD_INIT) {
        /* Slots 0 to 9 go; the log, port and debug slots stay. */
        AudAiCallbackFuncs &cb = g_halAIInfo.callBack;
        cb.putFrameFunc = nullptr;
        cb.driveAiFunc = nullptr;
        cb.reserved = nullptr;
        cb.setAIMapFunc = nullptr;
        cb.rcvCmdFromAllMicFunc = nullptr;
        cb.micTestShowFunc = nullptr;
        cb.transDataFunc = nullptr;
        cb.getMasterCpuIDFunc = nullptr;
        cb.micAckDriverFunc = nullptr;
        cb.postMicCmdFunc = nullptr;
        g_halAIInfo.initialised.store(1, std::memory_order_release);
        return AUD_HAL_OK;
    }
    return AUD_HAL_ERR_NO_HANDLER;
}

u32 AiAdaptRegCallBackFunc(const AudAiCallbackFuncs *table)
{
    if (table == nullptr) {
        return AUD_HAL_ERR_NULL;
    }
    g_halAIInfo.callBack = *table;
    g_halAIInfo.log.store(table->logFunc, std::memory_order_release);
    return 0;
}

u32 AiAdaptSetScoSampleFunc(u32 value)
{
    g_halAIInfo.scoSample.store(value, std::memory_order_relaxed);
    AudHalLogFunc log = g_halAIInfo.log.load(std::memory_order_acquire);
    if (log != nullptr) {
        log(1, __FILE__, __LINE__, "AI adapt set SCO sample[%d]", (int)value);
    }
    return AUD_HAL_OK;
}
