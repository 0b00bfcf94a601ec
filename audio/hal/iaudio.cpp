// iaudio: the backend table of the PCM device layer. An instance is a copy
// of one row whose open filled the handle; only the virtual (6) and the
// PulseAudio (9) rows work here, the others are placeholders whose open
// gives no handle.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "aud_hal_pcm_internal.h"

namespace {

// The null handle makes AudioOpen free its instance and report failure, so an unfilled slot needs
// no check of its own.
void *PlaceholderOpen(const IAudioConfig *config)
{
    (void)config;
    return nullptr;
}

// In order: handle, open, close, write, read, setParam, stop, setEventCb. Rows may leave
// operations null, which is why the wrappers below test each pointer before calling it.
const IAudio kPlaceholderRow = {nullptr, PlaceholderOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Rows by backend type; a placeholder slot may be given another row.
std::atomic<const IAudio *> g_rows[AUD_PCM_BACKEND_NUM];

// Does not check type, so the caller must keep it below AUD_PCM_BACKEND_NUM. The two built-in
// backends bypass g_rows, and a slot that is still null falls back to the placeholder.
const IAudio *Row(u32 type)
{
    if (type == AUD_PCM_BACKEND_VIRTUAL) {
        return IAudioVirtualRow();
    }
    if (type == AUD_PCM_BACKEND_PULSE) {
        return IAudioPulseRow();
    }
    const IAudio *row = g_rows[type].load(std::memory_order_acquire);
    return row != nullptr ? row : &kPlaceholderRow;
}

}  // namespace

// Formats here and passes the result on through "%s", so a percent sign in a device name is not
// read as a format again. Text beyond 1023 characters is cut.
void IAudioLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    AudHalLogFunc log = AudioGetLog();
    if (log == nullptr || format == nullptr) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    log(level, file, line, "%s", text);
}

// Keeps the pointer, not a copy, so the row must outlive its use in the table. A null row brings
// the placeholder back. Instances already open hold their own copy and do not change.
bool IAudioSetBackendRow(u32 type, const IAudio *row)
{
    if (type >= AUD_PCM_BACKEND_NUM || type == AUD_PCM_BACKEND_VIRTUAL || type == AUD_PCM_BACKEND_PULSE) {
        return false;
    }
    // Pairs with the acquire load in Row, so a thread that sees the pointer also sees the fields
    // written before it.
    g_rows[type].store(row, std::memory_order_release);
    return true;
}

// Returns an instance the caller owns and gives back with AudioClose, or null on failure.
IAudio *AudioOpen(const IAudioConfig *config, u32 type)
{
    if (config == nullptr || type >= AUD_PCM_BACKEND_NUM) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "AudioOpen invalid parameter, type: %d", (int)type);
        return nullptr;
    }
    IAudioLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__,
              "iaudio card: %d, device: %d, subDvc: %d, direct: %d, chnl: %d, rate: %d, period: %d, count: %d, "
              "format: %d, type: %d",
              (int)config->cardId, (int)config->deviceId, (int)config->subDevice, (int)config->direction,
              (int)config->channels, (int)config->rate, (int)config->periodSize, (int)config->periodCount,
              (int)config->format, (int)type);
    const IAudio *row = Row(type);
    IAudio *instance = static_cast<IAudio *>(std::calloc(1, sizeof(IAudio)));
    if (instance == nullptr) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "AudioOpen failed");
        return nullptr;
    }
    *instance = *row;
    // Replaces the handle copied from the row, which is shared by all instances of the type and
    // carries none of its own.
    instance->handle = row->open != nullptr ? row->open(config) : nullptr;
    if (instance->handle == nullptr) {
        std::free(instance);
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "AudioOpen failed");
        return nullptr;
    }
    return instance;
}

// Only signals the backend: the instance stays allocated, so a read or write that is woken by it
// can still return through it. AudioClose is still needed.
void AudioStop(IAudio *instance)
{
    if (instance != nullptr && instance->handle != nullptr && instance->stop != nullptr) {
        instance->stop(instance->handle);
    }
}

// Frees the instance as well as the backend's handle, so no other thread may still be inside a
// call on it.
void AudioClose(IAudio *instance)
{
    if (instance == nullptr) {
        return;
    }
    if (instance->handle != nullptr && instance->close != nullptr) {
        instance->close(instance->handle);
    }
    std::free(instance);
}

// The backend's result is passed on unchanged, be it an amount or one of its error codes;
// AUD_PCM_IAUDIO_FAILED here means that there was nothing to call.
u32 AudioWrite(IAudio *instance, const void *data, u32 bytes)
{
    if (instance == nullptr || instance->handle == nullptr || instance->write == nullptr) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "AudioWrite null handle");
        return AUD_PCM_IAUDIO_FAILED;
    }
    return instance->write(instance->handle, data, bytes);
}

u32 AudioRead(IAudio *instance, void *buffer, u32 bytes)
{
    if (instance == nullptr || instance->handle == nullptr || instance->read == nullptr) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "AudioRead null handle");
        return AUD_PCM_IAUDIO_FAILED;
    }
    return instance->read(instance->handle, buffer, bytes);
}

// Logs before the checks, so a request on a closed device shows up in the log too.
u32 AudioSetParam(IAudio *instance, u32 key, u32 value)
{
    IAudioLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "AudioSetParam key: %d, value: %d", (int)key, (int)value);
    if (instance == nullptr || instance->handle == nullptr || instance->setParam == nullptr) {
        return AUD_PCM_IAUDIO_FAILED;
    }
    return instance->setParam(instance->handle, key, value);
}

// Does nothing for a backend without event support, such as the PulseAudio row, and the caller is
// not told.
void AudioSetEventCb(IAudio *instance, IAudioEventCb callback, void *context)
{
    if (instance != nullptr && instance->handle != nullptr && instance->setEventCb != nullptr) {
        instance->setEventCb(instance->handle, callback, context);
    }
}

// The handle still belongs to the instance and is valid only until AudioClose.
void *AudioGetImp(IAudio *instance)
{
    return instance != nullptr ? instance->handle : nullptr;
}
