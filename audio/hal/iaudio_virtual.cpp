// The virtual backend: no sound at all, it only paces its caller by one
// period per write or read.
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

#include "aud_hal_pcm_internal.h"

namespace {

struct VirtualDev {
    IAudioConfig config;
    struct timeval openTime;
};

void SleepUs(u64 us)
{
    struct timespec ts;
    ts.tv_sec = (time_t)(us / 1000000u);
    ts.tv_nsec = (long)(us % 1000000u) * 1000;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void *VirtualOpen(const IAudioConfig *config)
{
    if (config == nullptr) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "Virtual Dev open config is NULL.");
        return nullptr;
    }
    VirtualDev *dev = static_cast<VirtualDev *>(std::calloc(1, sizeof(VirtualDev)));
    if (dev == nullptr) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "Virtual Dev open malloc failed.");
        return nullptr;
    }
    dev->config = *config;
    gettimeofday(&dev->openTime, nullptr);
    IAudioLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "Virtual Dev openn success.");
    return dev;
}

void VirtualClose(void *handle)
{
    std::free(handle);
}

u32 VirtualPace(void *handle, u32 bytes)
{
    if (handle == nullptr || bytes == 0) {
        return AUD_PCM_IAUDIO_FAILED;
    }
    const IAudioConfig &cfg = static_cast<VirtualDev *>(handle)->config;
    if (cfg.rate != 0) {
        SleepUs((u64)cfg.periodSize * 1000000u / cfg.rate);
    }
    return cfg.periodSize * cfg.channels;
}

u32 VirtualWrite(void *handle, const void *data, u32 bytes)
{
    (void)data;
    return VirtualPace(handle, bytes);
}

u32 VirtualRead(void *handle, void *buffer, u32 bytes)
{
    (void)buffer;
    return VirtualPace(handle, bytes);
}

u32 VirtualSetParam(void *handle, u32 key, u32 value)
{
    (void)handle;
    (void)key;
    (void)value;
    return 0;
}

const IAudio kVirtualRow = {nullptr, VirtualOpen, VirtualClose, VirtualWrite, VirtualRead, VirtualSetParam,
                            nullptr, nullptr};

}  // namespace

const IAudio *IAudioVirtualRow(void)
{
    return &kVirtualRow;
}
