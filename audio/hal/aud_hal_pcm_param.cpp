// The PCM device layer's tables, the timing statistics of the device
// threads' blocking calls, the parameters a device report brings (staged
// while the device is open), and the naming and pinning of device threads.
#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "aud_common.h"
#include "aud_hal_dbg.h"
#include "aud_hal_pcm_internal.h"
#include "os_thread.h"

namespace {

// Sorted by enum value: an index into this table is what AudGetSampleRateIdx returns, and
// kMonoSamples is read with the same index, so a rate added here needs its entry there at the same
// place.
const u32 kSampleRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
// Samples of one channel per period for the rate at the same index: 48000 gives 384, which is 8
// ms, while 44100 gives 441, which is 10 ms.
const u32 kMonoSamples[] = {64, 128, 176, 256, 441, 384, 768, 1536};
// Bytes of one sample, indexed by the format number.
const u32 kFormatSizes[] = {2, 4, 1, 4, 3, 2, 4, 3, 4, 4, 4};
constexpr u32 kRateNum = sizeof(kSampleRates) / sizeof(kSampleRates[0]);
constexpr u32 kMinRate = 8000;
constexpr u32 kFastBlockUs = 999;

// Per library: the fast-block line is logged once, and the first call
// recorded by any device has no interval.
std::atomic<bool> g_fastBlockLogged{false};
std::atomic<bool> g_firstCallSeen{false};

// Refuses a name with no terminator within AUD_PCM_NAME_LEN instead of cutting it, and leaves dst
// untouched then. dst must hold AUD_PCM_NAME_LEN characters.
bool CopyName(char *dst, const char *src)
{
    size_t len = strnlen(src, AUD_PCM_NAME_LEN);
    if (len == AUD_PCM_NAME_LEN) {
        return false;
    }
    memcpy(dst, src, len + 1);
    return true;
}

bool CopyAddress(wchar_t *dst, const wchar_t *src)
{
    size_t len = wcsnlen(src, AUD_PCM_NAME_LEN);
    if (len == AUD_PCM_NAME_LEN) {
        return false;
    }
    wmemcpy(dst, src, len + 1);
    return true;
}

// Works in signed arithmetic because the microsecond part may shrink: from 10 s 900000 us to 11 s
// 100000 us is 1000000 - 800000 = 200000. An end before its start gives 0 rather than a huge
// unsigned value.
u64 DiffUs(u64 startSec, u64 startUsec, u64 endSec, u64 endUsec)
{
    i64 us = ((i64)endSec - (i64)startSec) * 1000000 + ((i64)endUsec - (i64)startUsec);
    return us > 0 ? (u64)us : 0;
}

// Saturates instead of wrapping, so a gap of more than about 71 minutes still counts as a very
// long one.
u32 ClampU32(u64 v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)v;
}

}  // namespace

// Gives a string literal for every value, so the result can go straight into a log line and is not
// to be freed.
const char *AudGetPcmDirectName(u32 direction)
{
    switch (direction) {
        case AUD_PCM_DIR_IN:
            return "pcm_in";
        case AUD_PCM_DIR_OUT:
            return "pcm_out";
        case AUD_PCM_DIR_STREAM_CAPTURE:
            return "pcm_stream_capture";
        case AUD_PCM_DIR_SOURCE_PLAY:
            return "pcm_source_play";
        default:
            return "unknown";
    }
}

u32 AudGetSampleRateValByEnum(u32 index)
{
    return index < kRateNum ? kSampleRates[index] : 0;
}

// An unlisted rate gives kRateNum, one past the last index, which callers must test for before
// indexing a table. AudGetSampleRateValByEnum turns that value into rate 0.
u32 AudGetSampleRateIdx(u32 rate)
{
    for (u32 i = 0; i < kRateNum; i++) {
        if (kSampleRates[i] == rate) {
            return i;
        }
    }
    return kRateNum;
}

u32 AudGetMonoSampleNum(u32 rate)
{
    u32 idx = AudGetSampleRateIdx(rate);
    return idx < kRateNum ? kMonoSamples[idx] : 0;
}

u32 AudGetFormatSize(u32 format)
{
    return format < sizeof(kFormatSizes) / sizeof(kFormatSizes[0]) ? kFormatSizes[format] : 0;
}

// A late block or call is logged at most once every kTimeoutLogSeconds per
// device and kind; its line carries the count of all of them.
constexpr u64 kTimeoutLogSeconds = 10;

// A zero stamp means nothing was logged yet, and a clock that went backwards logs at once instead
// of staying silent until it catches up. With the last line at 100 s, 109 s is refused and 110 s
// is logged.
static bool TimeToLog(u64 *lastSec, u64 nowSec)
{
    if (*lastSec != 0 && nowSec >= *lastSec && nowSec - *lastSec < kTimeoutLogSeconds) {
        return false;
    }
    *lastSec = nowSec;
    return true;
}

// Takes the start and end of one blocking call. The block time is end minus start; the call
// interval runs from the previous start to this one, so it also covers the work done between the
// calls. Both are held against the same timeoutThreshold.
u32 AudRecordPcmBlockTime(AudPcmDevInfo *ctx, u64 startSec, u64 startUsec, u64 endSec, u64 endUsec)
{
    if (ctx == nullptr) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                       "pcmDevInfo");
        return AUD_PCM_ERR_NULL;
    }
    // Worked out in locals: the debug pages read the published words with
    // relaxed atomic loads while this device thread runs.
    u32 blockTime = ClampU32(DiffUs(startSec, startUsec, endSec, endUsec));
    // A read followed by a publish, not one atomic increment, so the counters stay exact only with
    // a single recording thread per context.
    AudHalDbgPublish(ctx->blockCount, ctx->blockCount + 1);
    if (blockTime <= kFastBlockUs && !g_fastBlockLogged.exchange(true)) {
        AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "pcmDirect:%s, pcmDev:%s pcmBlockTime[%u us]",
                       AudGetPcmDirectName(ctx->direction), ctx->name, blockTime);
    }
    // Both stamps at zero mean that this device has no earlier call, and its interval is then 0.
    bool hadCall = ctx->lastCallSec != 0 || ctx->lastCallUsec != 0;
    u32 callInterval = hadCall ? ClampU32(DiffUs(ctx->lastCallSec, ctx->lastCallUsec, startSec, startUsec)) : 0;
    ctx->lastCallSec = startSec;
    ctx->lastCallUsec = startUsec;
    // The first call in the whole library is recorded as 0 for both values, so it can set neither
    // a maximum nor a timeout. The stamps above are kept, so the next call has a true interval.
    if (!g_firstCallSeen.exchange(true)) {
        callInterval = 0;
        blockTime = 0;
    }
    AudHalDbgPublish(ctx->blockTime, blockTime);
    AudHalDbgPublish(ctx->callInterval, callInterval);
    if (callInterval > ctx->maxCallInterval) {
        AudHalDbgPublish(ctx->maxCallInterval, callInterval);
    }
    if (blockTime > ctx->maxBlockTime) {
        AudHalDbgPublish(ctx->maxBlockTime, blockTime);
    }
    if (blockTime > ctx->timeoutThreshold) {
        AudHalDbgPublish(ctx->blockTimeouts, ctx->blockTimeouts + 1);
        // Block and call timeouts keep separate stamps, so a burst of one kind does not silence
        // the other. The counter has already risen, so the next line logged shows how many went
        // unlogged.
        if (TimeToLog(&ctx->blockTimeoutLogSec, startSec)) {
            AudHalAdaptLog(AUD_PCM_LOG_WARN, __FILE__, __LINE__, "pcmDirect:%s, pcmDev:%s block timeout: %u, cnt:%u",
                           AudGetPcmDirectName(ctx->direction), ctx->name, blockTime, ctx->blockTimeouts);
        }
    }
    if (blockTime <= kFastBlockUs) {
        AudHalDbgPublish(ctx->fastBlocks, ctx->fastBlocks + 1);
    }
    if (callInterval > ctx->timeoutThreshold) {
        AudHalDbgPublish(ctx->callTimeouts, ctx->callTimeouts + 1);
        if (TimeToLog(&ctx->callTimeoutLogSec, startSec)) {
            AudHalAdaptLog(AUD_PCM_LOG_WARN, __FILE__, __LINE__, "pcmDirect:%s, pcmDev:%s call timeout: %u, cnt:%u",
                           AudGetPcmDirectName(ctx->direction), ctx->name, callInterval, ctx->callTimeouts);
        }
    }
    // The history is filled once and not as a ring: the entry that fills the last slot also
    // switches recordStats off below, and the recorded values stay until historyIndex is set back.
    if (ctx->recordStats.load(std::memory_order_relaxed) != 0 && ctx->historyIndex < AUD_PCM_HISTORY_LEN) {
        AudHalDbgPublish(ctx->intervalHistory[ctx->historyIndex], callInterval);
        AudHalDbgPublish(ctx->blockHistory[ctx->historyIndex], blockTime);
        ctx->historyIndex++;
    }
    if (ctx->historyIndex >= AUD_PCM_HISTORY_LEN) {
        ctx->recordStats.store(0, std::memory_order_relaxed);
    }
    return AUD_PCM_OK;
}

// The device ids and the PCM settings have a flag each, because a report without a usable rate
// stages only the ids. Each flag is cleared once its values are taken, so a second call changes
// nothing.
void AudPcmApplyStaged(AudPcmDevInfo *ctx)
{
    if (ctx->paramsStaged) {
        ctx->cardId = ctx->stagedCardId;
        ctx->deviceId = ctx->stagedDeviceId;
        ctx->subDevice = ctx->stagedSubDevice;
        ctx->paramsStaged = false;
    }
    if (ctx->stagedHasPcm) {
        const AudPcmConfig &c = ctx->stagedConfig;
        ctx->mode = c.mode;
        ctx->channels = c.channels;
        ctx->rate = c.rate;
        ctx->periodSize = c.periodSize;
        ctx->periodCount = c.periodCount;
        ctx->format = c.format;
        ctx->start = c.start;
        ctx->extra = c.extra;
        memcpy(ctx->name, c.name, sizeof(ctx->name));
        memcpy(ctx->address, c.address, sizeof(ctx->address));
        // 0 stands for a report without a usable direction; the context keeps the one it has.
        if (ctx->stagedDirection != 0) {
            ctx->direction = ctx->stagedDirection;
        }
        ctx->stagedHasPcm = false;
    }
}

// Takes paramLock itself, so a caller must not hold it.
u32 AudPcmNextRate(AudPcmDevInfo *ctx)
{
    std::lock_guard<std::mutex> hold(ctx->paramLock);
    return ctx->stagedHasPcm ? ctx->stagedConfig.rate : ctx->rate;
}

// Stages the report first and applies it at once only if the device is idle. Otherwise the values
// wait for a later AudPcmApplyStaged, and the running threads keep the settings they were opened
// with.
u32 AudHalSetPcmDevParam(AudPcmDevInfo *ctx, const AudioMonitorDeviceEvent *event, u32 direction)
{
    if (ctx == nullptr || event == nullptr) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                       ctx == nullptr ? "pcmDevInfo" : "deviceInfo");
        return AUD_PCM_ERR_NULL;
    }
    const AudioMonitorPcmConfig &pcm = event->pcm;
    /* Straight into the context only when no open runs and no thread uses it. */
    std::unique_lock<std::mutex> idle(ctx->openLock, std::try_to_lock);
    // Taken after the try on openLock, which does not wait: a report arriving during an open is
    // staged without being held up by it.
    std::lock_guard<std::mutex> hold(ctx->paramLock);
    ctx->stagedCardId = pcm.cardId;
    ctx->stagedDeviceId = pcm.deviceId;
    ctx->stagedSubDevice = pcm.subDevice;
    ctx->paramsStaged = true;
    u32 ret = AUD_PCM_OK;
    // A report that is not valid or has a rate below 8000 still succeeds, but leaves the PCM
    // settings as they were.
    if (event->valid != 0 && pcm.rate >= kMinRate) {
        // Builds on settings still waiting, so that fields the report does not carry survive;
        // start is such a field and otherwise comes from the context.
        AudPcmConfig c = ctx->stagedHasPcm ? ctx->stagedConfig : AudPcmConfig{};
        c.start = ctx->stagedHasPcm ? c.start : ctx->start;
        c.mode = pcm.mode;
        c.channels = pcm.channels;
        c.rate = pcm.rate;
        c.periodSize = pcm.periodSize;
        c.periodCount = pcm.periodCount;
        c.format = pcm.format;
        // Joins two 32-bit words, low word first: {1, 2} becomes 0x200000001. The cast before the
        // shift keeps the high word.
        c.extra = (u64)pcm.extra[0] | ((u64)pcm.extra[1] << 32);
        bool addrOk = CopyAddress(c.address, pcm.address);
        bool nameOk = CopyName(c.name, pcm.name);
        if (!addrOk) {
            AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "pcmCfg.addr set err!!!");
        }
        if (!nameOk) {
            AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "pcmCfg.name set err!!!");
        }
        // All or nothing: with a refused name or address, settings staged earlier stay in place,
        // while the new ids remain staged.
        if (addrOk && nameOk) {
            ctx->stagedConfig = c;
            ctx->stagedDirection = direction >= AUD_PCM_DIR_IN && direction <= AUD_PCM_DIR_SOURCE_PLAY ? direction : 0;
            ctx->stagedHasPcm = true;
        } else {
            ret = AUD_PCM_ERR_OTHER;
        }
    }
    // Holding openLock keeps a new open from starting between this test and the copy.
    if (idle.owns_lock() && ctx->opened.load() == 0 && ctx->state.load() == AUD_PCM_STATE_CLOSED) {
        AudPcmApplyStaged(ctx);
    }
    return ret;
}

// Turns a device report into a close, a reopen, a first open or nothing, depending on its rate and
// on whether the device is open.
u32 AudHalPorcPcmSmapleChange(AudPcmDevInfo *ctx, const AudioMonitorDeviceEvent *event)
{
    if (ctx == nullptr || event == nullptr) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                       ctx == nullptr ? "pcmDevInfo" : "deviceInfo");
        return AUD_PCM_ERR_NULL;
    }
    u32 rate = event->pcm.rate;
    // A rate below the lowest supported one, such as 0, means there is no signal to run on, so the
    // device is closed and nothing is staged.
    if (rate < kMinRate) {
        AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "The sampling rate is %d. port: %s", (int)rate,
                       AudsGetPortTypeEnumName(event->portType));
        return AudHalClosePcmDev(ctx);
    }
    // Compared with the rate of the next open, not the running one, so a repeated report does not
    // restart a change that is already staged.
    if (ctx->opened.load() != 0 && rate == AudPcmNextRate(ctx)) {
        AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "The sampling rate does not change.");
        return AUD_PCM_OK;
    }
    // Must come before the open or reopen below, which work from the staged values.
    u32 ret = AudHalSetPcmDevParam(ctx, event, event->direct);
    if (ret != AUD_PCM_OK) {
        return ret;
    }
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__,
                   "port:%s pcm:%s rate Change, pcm[%u], cardid[%u], direct[%u], rate[%u]",
                   AudsGetPortTypeEnumName(event->portType), event->pcm.name, ctx->pcmId, event->pcm.cardId,
                   event->direct, rate);
    if (ctx->opened.load() != 0) {
        return AudReOpenPcmDevice(ctx);
    }
    // With a reopen already pending, the staged values are left to it and no second open starts
    // here.
    if (ctx->reopenPending.load() == 0) {
        return AudHalOpenPcmDev(ctx);
    }
    return AUD_PCM_OK;
}

// Appends the formatted text to what buffer already holds, then uses the whole as the thread name:
// "pcm" with "_%u" and 3 gives "pcm_3". The buffer must therefore be terminated on entry; one
// without a terminator within size is left alone. Text that does not fit is cut, and the cut name
// is still set.
void AudioSetThreadName(char *buffer, u32 size, const char *format, ...)
{
    if (buffer == nullptr || size == 0 || format == nullptr) {
        return;
    }
    size_t len = strnlen(buffer, size);
    if (len >= size) {
        return;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer + len, size - len, format, args);
    va_end(args);
    if (n < 0) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "%s", "Secure Function Check Failed  !. \r\n");
        return;
    }
    if (buffer[0] != '\0') {
        (void)OsPthreadSetName(buffer);
    }
}

// Pins to exactly one core. A core of 255 or more means no pinning, and a zero thread goes through
// OsSetProcessAffinity with id 0 instead of the pthread call.
void AudioSetTaskAffinityCpuCore(pthread_t thread, u32 core)
{
    constexpr u32 kUnbound = 255;
    if (core >= kUnbound) {
        return;
    }
    OsCpuSet set;
    memset(&set, 0, sizeof(set));
    // One bit per core, eight to a byte: core 10 sets bit 2 of byte 1. The highest core let
    // through, 254, falls in byte 31.
    set.bits[core / 8] = (u8)(1u << (core % 8));
    int rc = thread == (pthread_t)0
                 ? OsSetProcessAffinity(0, &set)
                 : pthread_setaffinity_np(thread, sizeof(set.bits), (const cpu_set_t *)(const void *)set.bits);
    if (rc != 0) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "AudioSetTaskAffinityCpuCore failed");
    }
}
