// The PulseAudio backend (type 9): a blocking record or playback stream
// like the simple API's (same application and stream names, sample spec,
// buffer attributes, latency adjusted to them), built on a threaded main loop so that no
// call waits on the server without a bound: an open gives up when the
// connection or the stream makes no progress for AUD_PULSE_STALL_US, a read
// or write when the server gives it nothing for AUD_PULSE_IO_WAIT_US, and a
// stop wakes a blocked read or write. It also offers a file or FIFO mode (1)
// and a silent mode (2).
#include <fcntl.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "aud_hal_pcm_internal.h"

namespace {

const char kRecordApp[] = "NuviAudioRecord";
const char kPlaybackApp[] = "NuviAudioPlayback";
const char kRecordStream[] = "record";
const char kPlaybackStream[] = "playback";
const char kMonitorSuffix[] = ".monitor";

struct PulseDev {
    IAudioConfig config{};
    int fd = -1;

    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    /* The rest is guarded by the main loop's lock. */
    pa_time_event *timer = nullptr;
    pa_usec_t deadline = 0; /* when the timer fires */
    bool timedOut = false;
    std::atomic<bool> stopped{false};
    /* Bytes a blocked read or write waits for; 0 while none waits. */
    size_t waitBytes = 0;
    /* What a read left of the last fragment it took; reserved at open. */
    std::vector<u8> carry;
    size_t carryAt = 0;
};

// Devices that logged an unreachable server, until one of their opens succeeds.
std::mutex g_unreachableLock;
std::set<std::string> g_unreachable; /* g_unreachableLock */

std::string DeviceKey(const IAudioConfig &cfg)
{
    return std::to_string(cfg.direction) + "/" + cfg.name;
}

void ReportUnreachable(const IAudioConfig &cfg, int error)
{
    bool first;
    {
        std::lock_guard<std::mutex> hold(g_unreachableLock);
        first = g_unreachable.insert(DeviceKey(cfg)).second;
    }
    if (first) {
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "PulseAudio server not reachable: %s", pa_strerror(error));
    }
}

void ClearUnreachable(const IAudioConfig &cfg)
{
    std::lock_guard<std::mutex> hold(g_unreachableLock);
    g_unreachable.erase(DeviceKey(cfg));
}

void SleepUs(u64 us)
{
    struct timespec ts;
    ts.tv_sec = (time_t)(us / 1000000u);
    ts.tv_nsec = (long)(us % 1000000u) * 1000;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// One period in ms, 0 without a rate.
u32 PeriodMs(const IAudioConfig &cfg)
{
    return cfg.rate != 0 ? cfg.periodSize * 1000u / cfg.rate : 0;
}

// A read of a period this long waits for two periods at once.
constexpr u32 kPairedPeriodMs = 8;
// Periods a record stream holds for a reader that fell behind (512 ms).
constexpr uint32_t kRecordHoldPeriods = 64;

// Bytes of one period of 16-bit samples.
size_t PeriodBytes(const IAudioConfig &cfg)
{
    return (size_t)cfg.periodSize * 2u * cfg.channels;
}

bool IsMonitor(const char *name)
{
    size_t len = strnlen(name, AUD_PCM_NAME_LEN);
    return memmem(name, len, kMonitorSuffix, sizeof(kMonitorSuffix) - 1) != nullptr;
}

/* ---- main loop callbacks (main loop thread) ---- */

void Wake(PulseDev *dev)
{
    pa_threaded_mainloop_signal(dev->loop, 0);
}

// The main loop's thread moves every period between the server and the
// device thread, so it runs at the device thread's scheduling, whoever
// opened the stream: at normal priority a busy machine holds it up, and the
// device thread's read with it, past the block time at which the capture
// drops a period. Without the right to it, the device thread runs at normal
// priority too and has said so.
void RunAsDeviceThread(pa_mainloop_api *api, void *user)
{
    (void)api;
    (void)user;
    sched_param param{};
    param.sched_priority = (int)AUD_PCM_THREAD_PRIORITY;
    (void)pthread_setschedparam(pthread_self(), AUD_PCM_THREAD_POLICY, &param);
}

void OnContextState(pa_context *context, void *user)
{
    (void)context;
    Wake(static_cast<PulseDev *>(user));
}

void OnStreamState(pa_stream *stream, void *user)
{
    (void)stream;
    Wake(static_cast<PulseDev *>(user));
}

// Wakes a blocked read or write only once the stream has all it waits for,
// not at every fragment or request.
void OnStreamData(pa_stream *stream, size_t bytes, void *user)
{
    (void)bytes;
    PulseDev *dev = static_cast<PulseDev *>(user);
    if (dev->waitBytes == 0) {
        return;
    }
    size_t ready = dev->config.direction == AUD_PCM_DIR_IN ? pa_stream_readable_size(stream)
                                                           : pa_stream_writable_size(stream);
    if (ready == (size_t)-1 || ready >= dev->waitBytes) {
        Wake(dev);
    }
}

void OnTimer(pa_mainloop_api *api, pa_time_event *event, const struct timeval *tv, void *user)
{
    (void)api;
    (void)event;
    (void)tv;
    PulseDev *dev = static_cast<PulseDev *>(user);
    dev->timedOut = true;
    Wake(dev);
}

/* ---- helpers, main loop lock held ---- */

// (Re)arms the deadline timer us from now.
void ArmTimer(PulseDev *dev, pa_usec_t us)
{
    dev->timedOut = false;
    pa_usec_t at = pa_rtclock_now() + us;
    dev->deadline = at;
    if (dev->timer == nullptr) {
        dev->timer = pa_context_rttime_new(dev->context, at, OnTimer, dev);
    } else {
        pa_context_rttime_restart(dev->context, dev->timer, at);
    }
}

// The bound of a read or write that has to wait: between us/2 and us from
// now. A timer still armed far enough ahead is kept, as each restart wakes
// the main loop's thread.
void ArmIoDeadline(PulseDev *dev, pa_usec_t us)
{
    if (dev->timer != nullptr && !dev->timedOut && dev->deadline > pa_rtclock_now() + us / 2) {
        return;
    }
    ArmTimer(dev, us);
}

// Waits until the context is ready; 0 or a PulseAudio error.
int WaitContextReady(PulseDev *dev)
{
    pa_context_state_t last = PA_CONTEXT_UNCONNECTED;
    for (;;) {
        pa_context_state_t state = pa_context_get_state(dev->context);
        if (state == PA_CONTEXT_READY) {
            return 0;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            int error = pa_context_errno(dev->context);
            return error != 0 ? error : PA_ERR_CONNECTIONREFUSED;
        }
        if (state != last) {
            last = state;
            ArmTimer(dev, AUD_PULSE_STALL_US);
        } else if (dev->timedOut) {
            return PA_ERR_TIMEOUT;
        }
        pa_threaded_mainloop_wait(dev->loop);
    }
}

int WaitStreamReady(PulseDev *dev)
{
    pa_stream_state_t last = PA_STREAM_UNCONNECTED;
    for (;;) {
        pa_stream_state_t state = pa_stream_get_state(dev->stream);
        if (state == PA_STREAM_READY) {
            return 0;
        }
        if (!PA_STREAM_IS_GOOD(state) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(dev->context))) {
            int error = pa_context_errno(dev->context);
            return error != 0 ? error : PA_ERR_BADSTATE;
        }
        if (state != last) {
            last = state;
            ArmTimer(dev, AUD_PULSE_STALL_US);
        } else if (dev->timedOut) {
            return PA_ERR_TIMEOUT;
        }
        pa_threaded_mainloop_wait(dev->loop);
    }
}

// The stream can still move data.
int CheckRunning(PulseDev *dev)
{
    if (dev->stopped.load(std::memory_order_acquire)) {
        return PA_ERR_BADSTATE;
    }
    if (pa_context_get_state(dev->context) != PA_CONTEXT_READY ||
        pa_stream_get_state(dev->stream) != PA_STREAM_READY) {
        return PA_ERR_BADSTATE;
    }
    return 0;
}

void FreeStream(PulseDev *dev)
{
    if (dev->loop != nullptr) {
        pa_threaded_mainloop_stop(dev->loop);
    }
    if (dev->timer != nullptr) {
        pa_threaded_mainloop_get_api(dev->loop)->time_free(dev->timer);
        dev->timer = nullptr;
    }
    if (dev->stream != nullptr) {
        pa_stream_unref(dev->stream);
        dev->stream = nullptr;
    }
    if (dev->context != nullptr) {
        pa_context_disconnect(dev->context);
        pa_context_unref(dev->context);
        dev->context = nullptr;
    }
    if (dev->loop != nullptr) {
        pa_threaded_mainloop_free(dev->loop);
        dev->loop = nullptr;
    }
}

// Connects the stream of dev->config; 0 or a PulseAudio error.
int OpenStream(PulseDev *dev)
{
    const IAudioConfig &cfg = dev->config;
    bool record = cfg.direction == AUD_PCM_DIR_IN;
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = cfg.rate;
    spec.channels = cfg.channels <= PA_CHANNELS_MAX ? (uint8_t)cfg.channels : 0;
    if (!pa_sample_spec_valid(&spec)) {
        return PA_ERR_INVALID;
    }
    dev->loop = pa_threaded_mainloop_new();
    if (dev->loop == nullptr) {
        return PA_ERR_INTERNAL;
    }
    dev->context = pa_context_new(pa_threaded_mainloop_get_api(dev->loop), record ? kRecordApp : kPlaybackApp);
    if (dev->context == nullptr) {
        return PA_ERR_INTERNAL;
    }
    pa_context_set_state_callback(dev->context, OnContextState, dev);
    if (pa_context_connect(dev->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        int error = pa_context_errno(dev->context);
        ReportUnreachable(cfg, error);
        return error != 0 ? error : PA_ERR_CONNECTIONREFUSED;
    }
    pa_threaded_mainloop_lock(dev->loop);
    if (pa_threaded_mainloop_start(dev->loop) < 0) {
        pa_threaded_mainloop_unlock(dev->loop);
        return PA_ERR_INTERNAL;
    }
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(dev->loop), RunAsDeviceThread, nullptr);
    int error = WaitContextReady(dev);
    if (error != 0) {
        pa_threaded_mainloop_unlock(dev->loop);
        ReportUnreachable(cfg, error);
        return error;
    }
    dev->stream = pa_stream_new(dev->context, record ? kRecordStream : kPlaybackStream, &spec, nullptr);
    if (dev->stream == nullptr) {
        error = pa_context_errno(dev->context);
        pa_threaded_mainloop_unlock(dev->loop);
        return error;
    }
    pa_stream_set_state_callback(dev->stream, OnStreamState, dev);
    pa_stream_set_read_callback(dev->stream, OnStreamData, dev);
    pa_stream_set_write_callback(dev->stream, OnStreamData, dev);
    pa_buffer_attr attr = IAudioPulseBufferAttr(&cfg);
    if (record) {
        dev->carry.reserve(attr.maxlength);
    }
    // Nothing here asks the stream's timing: without timing updates a write
    // or a drop sends no latency query, each of which the server answers.
    const pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
    const char *device = cfg.name[0] != '\0' ? cfg.name : nullptr;
    int rc = record ? pa_stream_connect_record(dev->stream, device, &attr, flags)
                    : pa_stream_connect_playback(dev->stream, device, &attr, flags, nullptr, nullptr);
    error = rc < 0 ? pa_context_errno(dev->context) : WaitStreamReady(dev);
    pa_threaded_mainloop_unlock(dev->loop);
    return error;
}

/* ---- the row ---- */

void *PulseOpen(const IAudioConfig *config)
{
    if (config == nullptr) {
        return nullptr;
    }
    PulseDev *dev = new (std::nothrow) PulseDev();
    if (dev == nullptr) {
        return nullptr;
    }
    dev->config = *config;
    dev->config.name[AUD_PCM_NAME_LEN - 1] = '\0';
    dev->config.address[AUD_PCM_NAME_LEN - 1] = L'\0';
    const IAudioConfig &cfg = dev->config;
    if (cfg.mode == AUD_PCM_MODE_SILENT) {
        return dev;
    }
    if (cfg.mode == AUD_PCM_MODE_FILE) {
        int flags = (cfg.direction == AUD_PCM_DIR_IN ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_DSYNC | O_CLOEXEC;
        dev->fd = open(cfg.name, flags);
        IAudioLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__,
                  "Open Pulse Simple devName:[%s], param:{format:%u, rate:%u, channels:%u, smapleNum:%u} fd:%d",
                  cfg.name, cfg.format, cfg.rate, cfg.channels, cfg.periodSize, dev->fd);
        if (dev->fd < 0) {
            delete dev;
            return nullptr;
        }
        return dev;
    }
    int error = OpenStream(dev);
    IAudioLog(error != 0 ? AUD_PCM_LOG_ERR : AUD_PCM_LOG_INFO, __FILE__, __LINE__,
              "Open Pulse Simple devName:[%s], param:{format:%u, rate:%u, channels:%u, smapleNum:%u} ret:%d",
              cfg.name, cfg.format, cfg.rate, cfg.channels, cfg.periodSize, error);
    if (error != 0) {
        FreeStream(dev);
        delete dev;
        return nullptr;
    }
    ClearUnreachable(cfg);
    return dev;
}

void PulseClose(void *handle)
{
    PulseDev *dev = static_cast<PulseDev *>(handle);
    if (dev == nullptr) {
        return;
    }
    if (dev->fd >= 0) {
        close(dev->fd);
    }
    FreeStream(dev);
    delete dev;
}

void PulseStop(void *handle)
{
    PulseDev *dev = static_cast<PulseDev *>(handle);
    if (dev == nullptr) {
        return;
    }
    dev->stopped.store(true, std::memory_order_release);
    if (dev->loop != nullptr) {
        pa_threaded_mainloop_lock(dev->loop);
        Wake(dev);
        pa_threaded_mainloop_unlock(dev->loop);
    }
}

// Reads bytes from the stream; 0 or a PulseAudio error. Each fragment is
// copied out and dropped at once, the part the read does not take kept in
// carry: a peeked fragment stays taken until its drop, and one taken across
// calls when the connection dies makes the main loop's thread wait for its
// drop under the very lock the drop needs.
int StreamRead(PulseDev *dev, u8 *out, size_t bytes)
{
    int error = 0;
    bool armed = false; /* set at the first wait only: a read that finds data costs no timer */
    pa_threaded_mainloop_lock(dev->loop);
    while (bytes > 0) {
        error = CheckRunning(dev);
        if (error != 0) {
            break;
        }
        if (dev->carryAt < dev->carry.size()) {
            size_t n = dev->carry.size() - dev->carryAt;
            if (n > bytes) {
                n = bytes;
            }
            memcpy(out, dev->carry.data() + dev->carryAt, n);
            out += n;
            bytes -= n;
            dev->carryAt += n;
            continue;
        }
        const void *data = nullptr;
        size_t len = 0;
        if (pa_stream_peek(dev->stream, &data, &len) < 0) {
            error = pa_context_errno(dev->context);
            break;
        }
        if (len == 0) {
            if (!armed) {
                ArmIoDeadline(dev, AUD_PULSE_IO_WAIT_US);
                armed = true;
            } else if (dev->timedOut) {
                error = PA_ERR_NODATA;
                break;
            }
            // Woken for two periods at once: the next read finds its
            // period waiting, so one wake serves both.
            // An 8 ms period is woken for with the next one: that read finds
            // its period waiting, so one wake serves both. (A 10 ms period
            // is cut into 8 ms frames by the caller, which takes them one
            // period at a time.)
            dev->waitBytes = PeriodMs(dev->config) == kPairedPeriodMs ? bytes + PeriodBytes(dev->config) : bytes;
            pa_threaded_mainloop_wait(dev->loop);
            dev->waitBytes = 0;
            continue;
        }
        if (data != nullptr) { /* else a hole: skipped */
            const u8 *fragment = static_cast<const u8 *>(data);
            size_t n = len < bytes ? len : bytes;
            memcpy(out, fragment, n);
            out += n;
            bytes -= n;
            dev->carry.assign(fragment + n, fragment + len);
            dev->carryAt = 0;
        }
        (void)pa_stream_drop(dev->stream);
    }
    pa_threaded_mainloop_unlock(dev->loop);
    return error;
}

int StreamWrite(PulseDev *dev, const u8 *data, size_t bytes)
{
    int error = 0;
    bool armed = false;
    pa_threaded_mainloop_lock(dev->loop);
    while (bytes > 0) {
        error = CheckRunning(dev);
        if (error != 0) {
            break;
        }
        size_t room = pa_stream_writable_size(dev->stream);
        if (room == (size_t)-1) {
            error = pa_context_errno(dev->context);
            break;
        }
        if (room == 0) {
            if (!armed) {
                ArmIoDeadline(dev, AUD_PULSE_IO_WAIT_US);
                armed = true;
            } else if (dev->timedOut) {
                error = PA_ERR_BADSTATE; /* the server takes nothing */
                break;
            }
            // Whatever the server asks for next is written at once: a
            // stream short of its pre-buffering takes less than a period.
            dev->waitBytes = 1;
            pa_threaded_mainloop_wait(dev->loop);
            dev->waitBytes = 0;
            continue;
        }
        size_t n = room < bytes ? room : bytes;
        if (pa_stream_write(dev->stream, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            error = pa_context_errno(dev->context);
            break;
        }
        data += n;
        bytes -= n;
    }
    pa_threaded_mainloop_unlock(dev->loop);
    return error;
}

u32 PulseWrite(void *handle, const void *data, u32 bytes)
{
    PulseDev *dev = static_cast<PulseDev *>(handle);
    if (dev == nullptr || bytes == 0 || data == nullptr) {
        return AUD_PCM_IAUDIO_FAILED;
    }
    const IAudioConfig &cfg = dev->config;
    u32 periodMs = PeriodMs(cfg);
    if (cfg.mode == AUD_PCM_MODE_SILENT) {
        SleepUs((u64)periodMs * 1000u);
        return cfg.periodSize * cfg.channels;
    }
    if (cfg.mode == AUD_PCM_MODE_FILE) {
        if (dev->fd < 0) {
            return AUD_PCM_IAUDIO_FAILED;
        }
        ssize_t n = write(dev->fd, data, bytes);
        if (periodMs != 0) {
            SleepUs((u64)periodMs * 1000u - 100u);
        }
        return n < 0 ? AUD_PCM_PA_WRITE_BAD_STATE : (u32)n;
    }
    // Paced by the stream: the write waits for the server's room, so only a
    // failed one sleeps (a failing device must not spin its thread).
    int error = StreamWrite(dev, static_cast<const u8 *>(data), bytes);
    if (error != 0) {
        SleepUs((u64)periodMs * 1000u / 2u);
    }
    if (error == PA_ERR_BADSTATE) {
        return AUD_PCM_PA_WRITE_BAD_STATE;
    }
    return error != 0 ? (u32)error : bytes;
}

u32 PulseRead(void *handle, void *buffer, u32 bytes)
{
    PulseDev *dev = static_cast<PulseDev *>(handle);
    if (dev == nullptr || bytes == 0 || buffer == nullptr) {
        return AUD_PCM_IAUDIO_FAILED;
    }
    const IAudioConfig &cfg = dev->config;
    u32 periodMs = PeriodMs(cfg);
    if (cfg.mode == AUD_PCM_MODE_SILENT) {
        SleepUs((u64)periodMs * 1000u);
        return cfg.periodSize * cfg.channels;
    }
    if (cfg.mode == AUD_PCM_MODE_FILE) {
        if (dev->fd < 0) {
            return AUD_PCM_IAUDIO_FAILED;
        }
        ssize_t n = read(dev->fd, buffer, bytes);
        return n < 0 ? AUD_PCM_PA_READ_NO_DATA : (u32)n;
    }
    // Paced by the stream: the read waits for the server's data.
    int error = StreamRead(dev, static_cast<u8 *>(buffer), bytes);
    if (error != 0) {
        SleepUs((u64)periodMs * 1000u);
        IAudioLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "pa card:%d read err:%d\n", (int)cfg.cardId, error);
        SleepUs((u64)periodMs * 1000u / 2u);
    }
    if (error == PA_ERR_BADSTATE || error == PA_ERR_NODATA) {
        return AUD_PCM_PA_READ_NO_DATA;
    }
    return error != 0 ? (u32)error : bytes;
}

// Corks or uncorks the stream without waiting for the server's answer; a
// cork first drops what the server still holds, so that a resumed stream
// starts with what is written next.
u32 PulseSetParam(void *handle, u32 key, u32 value)
{
    PulseDev *dev = static_cast<PulseDev *>(handle);
    if (key != AUD_PCM_PARAM_CORK || dev == nullptr || dev->loop == nullptr) {
        return 0;
    }
    pa_threaded_mainloop_lock(dev->loop);
    int error = CheckRunning(dev);
    if (error == 0) {
        if (value != 0) {
            pa_operation *flush = pa_stream_flush(dev->stream, nullptr, nullptr);
            if (flush != nullptr) {
                pa_operation_unref(flush);
            }
        }
        pa_operation *cork = pa_stream_cork(dev->stream, value != 0 ? 1 : 0, nullptr, nullptr);
        if (cork != nullptr) {
            pa_operation_unref(cork);
        } else {
            error = pa_context_errno(dev->context);
        }
    }
    pa_threaded_mainloop_unlock(dev->loop);
    return error != 0 ? (u32)error : 0u;
}

const IAudio kPulseRow = {nullptr, PulseOpen, PulseClose, PulseWrite, PulseRead, PulseSetParam, PulseStop, nullptr};

}  // namespace

const IAudio *IAudioPulseRow(void)
{
    return &kPulseRow;
}

pa_buffer_attr IAudioPulseBufferAttr(const IAudioConfig *config)
{
    pa_buffer_attr attr;
    const uint32_t unset = (uint32_t)-1;
    /* the bytes of 8 ms of 16-bit samples */
    uint32_t g = (config->rate / 1000u) * 2u * config->channels * 8u;
    if (IsMonitor(config->name)) {
        attr.maxlength = 10u * g;
        attr.tlength = 10u * g;
        attr.prebuf = 10u * g;
        attr.minreq = 5u * g;
        attr.fragsize = 10u * g / 4u;
    } else if (config->direction == AUD_PCM_DIR_IN) {
        attr.maxlength = 4u * g;
        attr.tlength = unset;
        attr.prebuf = unset;
        attr.minreq = unset;
        attr.fragsize = 4u * g;
    } else {
        attr.maxlength = 5u * g;
        attr.tlength = 5u * g;
        attr.prebuf = 4u * g;
        attr.minreq = g;
        attr.fragsize = g;
    }
    // A record stream keeps what a stalled reader has not taken yet, up to
    // kRecordHoldPeriods periods: the fragment size alone sets the latency,
    // and a reader late by more than the buffer would lose sound.
    if (config->direction == AUD_PCM_DIR_IN) {
        attr.maxlength = kRecordHoldPeriods * g;
    }
    return attr;
}
