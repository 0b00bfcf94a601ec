// The HAL log: the engine's log callback, set once per library, and the
// iaudio log of the backends.
#include <atomic>
#include <cstdio>

#include "aud_common.h"
#include "aud_hal_pcm.h"

namespace {

// Size of the stack buffer of each log call; vsnprintf cuts longer text to 1023 characters and
// still terminates it.
constexpr size_t kLogTextMax = 1024;
std::atomic<AudHalLogFunc> g_halLog{nullptr};
std::atomic<AudHalLogFunc> g_iaudioLog{nullptr};

}  // namespace

// The HAL log is replaced on each call, but the iaudio log takes fn only while it is null, so one
// set earlier through AudioSetLog stays.
void SetAudAdaptLogFuncPtr(AudHalLogFunc fn)
{
    g_halLog.store(fn, std::memory_order_release);
    AudHalLogFunc none = nullptr;
    (void)g_iaudioLog.compare_exchange_strong(none, fn, std::memory_order_acq_rel);
}

void AudHalAdaptLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    // Loaded once, so the null check and the calls below use the same pointer even if another
    // thread sets a new one.
    AudHalLogFunc log = g_halLog.load(std::memory_order_acquire);
    if (log == nullptr || format == nullptr) {
        return;
    }
    char text[kLogTextMax];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        log(level, file, line, "%s", "Secure Function Check Failed  !. \r\n");
        return;
    }
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    log(level, file, line, "%s", text);
}

void AudAdaptTracePrintf(const char *levelName, const char *file, u32 line, const char *format, ...)
{
    // Checked here too, to skip the formatting when nobody listens.
    if (g_halLog.load(std::memory_order_acquire) == nullptr || format == nullptr) {
        return;
    }
    char text[kLogTextMax];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        AudHalAdaptLog(0, AudioGetFileName(file), line, "%s", "Secure Function Check Failed  !. \r\n");
        return;
    }
    // AudHalAdaptLog formats again into a buffer of the same size, so the prefix costs text:
    // "[ERR] " leaves 1017 of 1023 characters.
    AudHalAdaptLog(0, AudioGetFileName(file), line, "[%s] %s", levelName != nullptr ? levelName : "", text);
}

void AudioSetLog(AudHalLogFunc fn)
{
    AudHalLogFunc none = nullptr;
    (void)g_iaudioLog.compare_exchange_strong(none, fn, std::memory_order_acq_rel);
}

AudHalLogFunc AudioGetLog(void)
{
    return g_iaudioLog.load(std::memory_order_acquire);
}
