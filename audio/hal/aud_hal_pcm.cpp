// The PCM device layer's device operations: a context from its record, the
// open with its three attempts and its device thread, and close and reopen
// through that thread.
//
// Who touches what: the control side (HAL commands, device reports) sets
// and clears `opened` and `reopenPending` and stops the stream; the device
// thread notices at its next status check, closes and frees the stream and,
// for a reopen, opens again before it leaves. One open runs at a time per
// device (`openLock`), and an open waits until the previous thread has
// closed, so a device has at most one thread in its loop. Lock order:
// openLock, then paramLock or streamLock.
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <thread>

#include "aud_common.h"
#include "aud_hal_dbg.h"
#include "aud_hal_pcm_internal.h"

namespace {

// OpenDevice refuses a rate outside this list before it tries anything, so 11025 fails at once
// instead of using up the attempts.
const u32 kAcceptedRates[] = {8000, 16000, 32000, 44100, 48000, 96000, 192000};
constexpr u32 kOpenAttempts = 3;
// With kWaitSleepMs this bounds one wait for a state at 19 * 30 = 570 ms of sleep.
constexpr u32 kWaitSleeps = 19;

// Where resting device threads wait; wakers change what they wait on first.
std::mutex g_restLock;
// One condition serves the devices together, so a wake reaches every resting thread and each has
// to check its own reason again.
std::condition_variable g_restCv;
u64 g_restCalls = 0; /* g_restLock */
constexpr u32 kWaitSleepMs = 30;
constexpr u32 kThreadTries = 5;
constexpr u32 kThreadRetrySleepMs = 50;

// Device threads of this library whose entry has not returned: counted in
// before their creation, out as their trampoline's last step. A waiter polls
// the count: a condition would be signalled by a thread that may still be
// inside it when the waiter has returned and the library is closed.
std::atomic<u32> g_threadsLive{0};
constexpr u32 kThreadsGonePollMs = 5;

// Called by the trampoline at its end, and by StartThread to take back the count of a thread that
// was not created.
void ThreadOut()
{
    g_threadsLive.fetch_sub(1, std::memory_order_acq_rel);
}

void *DeviceThread(void *arg)
{
    // The context is read only before the entry runs. Once the entry has returned, a new open may
    // own the context, so nothing after it may touch ctx. The entry receives the pcm id packed in
    // the pointer, not the context.
    AudPcmDevInfo *ctx = static_cast<AudPcmDevInfo *>(arg);
    (void)ctx->threadEntry(reinterpret_cast<void *>((uintptr_t)ctx->pcmId));
    ThreadOut();
    return nullptr;
}

// Returns from the function that uses it, so it fits only functions with a u32 result code. Being
// a macro, it logs the name and line of that function.
#define PCM_NULL_CHECK(ptr, name)                                                                              \
    do {                                                                                                       \
        if ((ptr) == nullptr) {                                                                                \
            AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",    \
                           __func__, name);                                                                    \
            return AUD_PCM_ERR_NULL;                                                                           \
        }                                                                                                      \
    } while (0)

bool RateAccepted(u32 rate)
{
    for (u32 r : kAcceptedRates) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

void SleepMs(u32 ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Wall clock in microseconds, used only for the cost-time log lines; a clock change during an open
// distorts the logged figure and nothing else.
i64 NowUs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (i64)tv.tv_sec * 1000000 + tv.tv_usec;
}

void ThreadLog(const char *text)
{
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "%s", text);
}

// Wakes a blocked read or write of the stream, if there is one.
void StopStream(AudPcmDevInfo *ctx)
{
    // Held across AudioStop, so that CloseStream cannot take the stream out and close it while it
    // is being stopped here.
    std::lock_guard<std::mutex> hold(ctx->streamLock);
    IAudio *audio = ctx->audio.load();
    if (audio != nullptr) {
        AudioStop(audio);
    }
}

// Takes the stream out of the context and closes it.
void CloseStream(AudPcmDevInfo *ctx)
{
    // The exchange under streamLock makes one caller the owner of the pointer: a second call finds
    // null and does nothing. AudioClose runs after the lock is released, so StopStream never waits
    // for a slow close.
    IAudio *audio;
    {
        std::lock_guard<std::mutex> hold(ctx->streamLock);
        audio = ctx->audio.exchange(nullptr);
    }
    if (audio != nullptr) {
        AudioClose(audio);
    }
}

// Needs a context no device thread is using, because the index and the last-call fields are plain
// writes. The counters and histories go through AudHalDbgPublish, since the debug printer may read
// them at the same moment.
void ClearTiming(AudPcmDevInfo *ctx)
{
    for (u32 *word : {&ctx->blockCount, &ctx->callInterval, &ctx->maxCallInterval, &ctx->callTimeouts,
                      &ctx->blockTime, &ctx->maxBlockTime, &ctx->blockTimeouts, &ctx->fastBlocks}) {
        AudHalDbgPublish(*word, 0);
    }
    ctx->historyIndex = 0;
    for (u32 i = 0; i < AUD_PCM_HISTORY_LEN; i++) {
        AudHalDbgPublish(ctx->intervalHistory[i], 0);
        AudHalDbgPublish(ctx->blockHistory[i], 0);
    }
    ctx->lastCallSec = 0;
    ctx->lastCallUsec = 0;
    ctx->startMuteCnt = 0;
}

// A backend reports a new configuration of its stream: taken by the next open.
void OnBackendEvent(void *context, const IAudioConfig *config)
{
    AudPcmDevInfo *ctx = static_cast<AudPcmDevInfo *>(context);
    if (ctx == nullptr || config == nullptr) {
        return;
    }
    // The next open applies the staged values under the same lock, so it sees either the whole
    // event or none of it.
    std::lock_guard<std::mutex> hold(ctx->paramLock);
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "Receive iaudio event data. from pcm:%s change.", ctx->name);
    AudPcmConfig &c = ctx->stagedConfig;
    // With nothing staged, the fields the event does not carry are filled from the current
    // context, so that applying the stage leaves them as they are. If something is staged already,
    // its mode, name and address stay and only the six values below are replaced.
    if (!ctx->stagedHasPcm) {
        c.mode = ctx->mode;
        c.extra = ctx->extra;
        memcpy(c.name, ctx->name, sizeof(c.name));
        memcpy(c.address, ctx->address, sizeof(c.address));
        ctx->stagedDirection = 0;
    }
    c.channels = config->channels;
    c.rate = config->rate;
    c.periodSize = config->periodSize;
    c.periodCount = config->periodCount;
    c.format = config->format;
    c.start = config->start;
    ctx->stagedHasPcm = true;
}

// Starts the device thread; the state says "running" before the thread can
// look at it, so a thread that leaves at once is never overwritten.
u32 StartThread(AudPcmDevInfo *ctx)
{
    // A reopen request left from the previous run must not make the new thread close and reopen at
    // its next stop.
    ctx->reopenPending.store(0);
    AudHalDbgPublish(ctx->createRetries, 0);
    for (;;) {
        // Set again on each pass, because the failure branch below puts the context back to
        // closed.
        ctx->recordStats.store(1);
        ctx->threadAlive.store(1);
        ctx->state.store(AUD_PCM_STATE_RUNNING);
        pthread_t thread;
        // Stays in place when there is no entry function, which sends that case through the
        // failure branch.
        u32 ret = AUD_PCM_ERR_NULL;
        if (ctx->threadEntry != nullptr) {
            // Counted before creation: counted later, AudPcmWaitThreadsGone could read zero while
            // the new thread is already running.
            g_threadsLive.fetch_add(1, std::memory_order_acq_rel);
            ret = AudThreadCreateWithPolicy(DeviceThread, AUD_PCM_THREAD_POLICY, AUD_PCM_THREAD_PRIORITY, &thread, ctx,
                                            ThreadLog);
            if (ret != 0) {
                ThreadOut();
            }
        }
        if (ret == 0) {
            AudHalDbgPublish(ctx->createRetries, 0);
            return AUD_PCM_OK;
        }
        // Undone before the sleep or return, so nobody waits for a thread that does not exist;
        // AudPcmClose also relies on it to close the stream itself.
        ctx->threadAlive.store(0);
        ctx->state.store(AUD_PCM_STATE_CLOSED);
        AudHalDbgPublish(ctx->createRetries, ctx->createRetries + 1);
        AudHalDbgPublish(ctx->createFailures, ctx->createFailures + 1);
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "create thread, [%s] Devices[id:%u] failed!!!, ret=%#x",
                       AudGetPcmDirectName(ctx->direction), ctx->pcmId, ret);
        // The counter is already raised here, so the loop ends at the sixth failure, when 6 > 5,
        // after five sleeps of 50 ms. Without an entry function a retry cannot help, so it ends at
        // the first.
        if (ctx->createRetries > kThreadTries || ctx->threadEntry == nullptr) {
            return AUD_PCM_ERR_CLOSED;
        }
        SleepMs(kThreadRetrySleepMs);
    }
}

// Waits, bounded, while the context is in state; false when it never left.
bool WaitStateLeaves(AudPcmDevInfo *ctx, u32 state, u32 *sleeps)
{
    *sleeps = 0;
    // The state is looked at once more after the last sleep, so 19 sleeps go with 20 looks.
    while (ctx->state.load() == state) {
        if (*sleeps >= kWaitSleeps) {
            return false;
        }
        SleepMs(kWaitSleepMs);
        (*sleeps)++;
    }
    return true;
}

// Makes one try to open the stream and start its thread. The caller holds openLock and has cleared
// `opened`, which is what makes a previous thread leave; without that the waits below would just
// run out.
u32 OpenAttempt(AudPcmDevInfo *ctx)
{
    if (ctx->used == 0) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "[%s] device[id:%x] is not used", __func__, ctx->pcmId);
        return AUD_PCM_ERR_UNUSED;
    }
    u32 sleeps = 0;
    // The old thread goes from running over closing to closed in AudCheckPcmDevStatus, so the two
    // waits follow that order. Running out of time in either one ends this attempt, and OpenDevice
    // may make another.
    if (!WaitStateLeaves(ctx, AUD_PCM_STATE_RUNNING, &sleeps)) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__,
                       "[%s] dev[card:%u, device: %u] Failed, PCM Thread is Created, try open timeout[%u].", __func__,
                       ctx->cardId, ctx->deviceId, kWaitSleeps + 1);
        return AUD_PCM_ERR_UNUSED;
    }
    if (!WaitStateLeaves(ctx, AUD_PCM_STATE_CLOSING, &sleeps)) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__,
                       "[%s] dev[card:%u, device: %u] Failed, PCM Closing ,wait close timeout[%u].", __func__,
                       ctx->cardId, ctx->deviceId, kWaitSleeps + 1);
        return AUD_PCM_ERR_UNUSED;
    }
    if (sleeps > 0) {
        AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "%s dev[card:%u, device: %u].Wait Close Pcm Cnt[%d].",
                       __func__, ctx->cardId, ctx->deviceId, (int)sleeps);
    }
    /* The previous thread is gone: the context is ours. */
    {
        std::lock_guard<std::mutex> hold(ctx->paramLock);
        AudPcmApplyStaged(ctx);
    }
    ClearTiming(ctx);

    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__,
                   "pcmid = %u, pcmDirect=0x%x, cid=%u did=%u dir=%u c=%u rate=%u format=%u ps=%u pc=%u  start=%u "
                   "stop=%u silence=%u silence_size=%u avail_min=%d",
                   ctx->pcmId, ctx->direction, ctx->cardId, ctx->deviceId, ctx->direction, ctx->channels, ctx->rate,
                   ctx->format, ctx->periodSize, ctx->periodCount, ctx->start, ctx->stop, ctx->silence,
                   ctx->silenceSize, (int)ctx->availMin);
    IAudioConfig cfg;
    // Cleared whole, so that fields not assigned below and the tails of the two names hold zeros
    // instead of stack content.
    memset(&cfg, 0, sizeof(cfg));
    cfg.cardId = ctx->cardId;
    cfg.deviceId = ctx->deviceId;
    cfg.subDevice = ctx->subDevice;
    cfg.mode = ctx->mode;
    cfg.startMode = ctx->start;
    cfg.direction = ctx->direction;
    cfg.channels = ctx->channels;
    cfg.rate = ctx->rate;
    cfg.periodSize = ctx->periodSize;
    cfg.periodCount = ctx->periodCount;
    cfg.format = ctx->format;
    cfg.start = ctx->start;
    cfg.stop = ctx->stop;
    cfg.silence = ctx->silence;
    cfg.silenceSize = ctx->silenceSize;
    cfg.availMin = ctx->availMin;
    cfg.extra = ctx->extra;
    size_t nameLen = strnlen(ctx->name, AUD_PCM_NAME_LEN);
    size_t addrLen = wcsnlen(ctx->address, AUD_PCM_NAME_LEN);
    // strnlen and wcsnlen return the full field length when they find no terminator. Such a name
    // is refused, because the copies below take length + 1 elements and would run past the field.
    if (nameLen == AUD_PCM_NAME_LEN || addrLen == AUD_PCM_NAME_LEN) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "pcm name set err!");
        return AUD_PCM_ERR_CLOSED;
    }
    memcpy(cfg.name, ctx->name, nameLen + 1);
    wmemcpy(cfg.address, ctx->address, addrLen + 1);

    i64 begin = NowUs();
    IAudio *audio = AudioOpen(&cfg, ctx->backendType);
    // The division comes first and drops the fraction: period size 1024 at rate 48000 gives 21,
    // and with 4 periods 21 * 4 * 1000 = 84000. A rate of 0 gives a threshold of 0 instead of a
    // division by zero.
    ctx->timeoutThreshold = (ctx->rate != 0 ? ctx->periodSize * 1000u / ctx->rate : 0) * ctx->periodCount * 1000u;
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "pcm open [pcmDevID,card,Dev,dir][%d %d %d 0x%x]",
                   (int)ctx->pcmId, (int)ctx->cardId, (int)ctx->deviceId, ctx->direction);
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "[%s] [card:%u, device: %u] cost time: %ld", __func__,
                   ctx->cardId, ctx->deviceId, (long)(NowUs() - begin));
    if (audio == nullptr) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "pcm_open [%s] device[id:%x] error",
                       AudGetPcmDirectName(ctx->direction), ctx->pcmId);
        return AUD_PCM_ERR_CLOSED;
    }
    {
        // Published under streamLock, so from here on a close on the control side can find and
        // stop the stream.
        std::lock_guard<std::mutex> hold(ctx->streamLock);
        ctx->audio.store(audio);
    }
    // The backend gets the bare context pointer, so the context has to outlive the stream.
    AudioSetEventCb(audio, OnBackendEvent, ctx);

    // Has to come after the stream is stored and before the thread starts: a thread that finds
    // `opened` at 0 in its first check closes the stream and leaves, and one that finds it set
    // without a stream gets AUD_PCM_ERR_NULL.
    ctx->opened.store(1);
    u32 ret = StartThread(ctx);
    // StartThread has left the state at closed, so AudPcmClose closes the stream right here
    // instead of leaving it to a thread.
    if (ret != AUD_PCM_OK) {
        (void)AudPcmClose(ctx);
        ctx->opened.store(0);
        return ret;
    }
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "[%s] [card:%u, device: %u] + creat thread cost time: %ld",
                   __func__, ctx->cardId, ctx->deviceId, (long)(NowUs() - begin));
    return AUD_PCM_OK;
}

// What the control side's log lines show of a device: a device report may
// change it meanwhile, so it is read under paramLock.
struct DeviceLabel {
    u32 cardId;
    u32 deviceId;
    u32 direction;
    char name[AUD_PCM_NAME_LEN];
};

// Returns a copy, so callers log without holding paramLock. The name is terminated by force, which
// keeps "%s" inside the array whatever the context holds.
DeviceLabel Label(AudPcmDevInfo *ctx)
{
    DeviceLabel label;
    std::lock_guard<std::mutex> hold(ctx->paramLock);
    label.cardId = ctx->cardId;
    label.deviceId = ctx->deviceId;
    label.direction = ctx->direction;
    memcpy(label.name, ctx->name, sizeof(label.name));
    label.name[AUD_PCM_NAME_LEN - 1] = '\0';
    return label;
}

// Refuses a name that does not fit instead of cutting it, and leaves dst empty. The longest
// accepted name has AUD_PCM_NAME_LEN - 1 characters; dst must have room for AUD_PCM_NAME_LEN.
bool CopyBounded(char *dst, const char *src)
{
    size_t len = strnlen(src, AUD_PCM_NAME_LEN);
    if (len == AUD_PCM_NAME_LEN) {
        dst[0] = '\0';
        return false;
    }
    memcpy(dst, src, len + 1);
    return true;
}

// Same rule as CopyBounded, but lengths count wide characters, not bytes.
bool CopyBoundedWide(wchar_t *dst, const wchar_t *src)
{
    size_t len = wcsnlen(src, AUD_PCM_NAME_LEN);
    if (len == AUD_PCM_NAME_LEN) {
        dst[0] = L'\0';
        return false;
    }
    wmemcpy(dst, src, len + 1);
    return true;
}

}  // namespace

// Fills the context from its record and resets the run state without taking a lock or looking at
// the old state. It must therefore run before the first open, while no thread or command uses the
// context.
u32 AudInitPcmDevCfg(AudPcmDevInfo *ctx, const AudPcmDevRecord *record, AudPcmThreadEntry threadEntry, u32 direction)
{
    PCM_NULL_CHECK(ctx, "pcmDevInfo");
    PCM_NULL_CHECK(record, "deviceConfig");
    PCM_NULL_CHECK(record->config, "deviceConfig->config");
    const AudPcmConfig &c = *record->config;
    ctx->direction = direction;
    ctx->pcmId = record->pcmId;
    ctx->mask = record->mask;
    ctx->cardId = record->cardId;
    ctx->deviceId = record->deviceId;
    ctx->subDevice = record->subDevId;
    ctx->backendType = record->audioType;
    ctx->enable = record->defaultOpen;
    ctx->option = record->option;
    ctx->used = record->used;
    ctx->channels = c.channels;
    ctx->rate = c.rate;
    ctx->periodSize = c.periodSize;
    ctx->periodCount = c.periodCount;
    ctx->format = c.format;
    ctx->start = c.start;
    ctx->stop = c.stop;
    ctx->silence = c.silence;
    ctx->silenceSize = c.silenceSize;
    ctx->availMin = c.availMin;
    ctx->extra = c.extra;
    ctx->mode = c.mode;
    u32 ret = AUD_PCM_OK;
    if (!CopyBounded(ctx->name, c.name) || !CopyBoundedWide(ctx->address, c.address)) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "pcm name set err!");
        ret = AUD_PCM_ERR_OTHER;
    }
    // Reached after a refused name too: the error is returned, but the context still ends up in a
    // defined closed state.
    ctx->threadEntry = threadEntry;
    ctx->opened.store(0);
    ctx->reopenPending.store(0);
    ctx->threadAlive.store(0);
    ctx->state.store(AUD_PCM_STATE_CLOSED);
    ctx->recordStats.store(1);
    ctx->retryIndex = 0;
    ctx->createRetries = 0;
    ctx->createFailures = 0;
    ctx->timeoutThreshold = 0;
    ClearTiming(ctx);
    return ret;
}

// Opens the devices marked as open by default, one after another. A device that fails is logged
// and skipped, and the result is still AUD_PCM_OK, so the caller cannot tell from it whether every
// device opened.
u32 AudInitPcmThread(AudPcmDevInfo *contexts, u32 count)
{
    PCM_NULL_CHECK(contexts, "pcmDevInfo");
    for (u32 i = 0; i < count; i++) {
        AudPcmDevInfo *ctx = &contexts[i];
        if (ctx->enable == 0) {
            continue;
        }
        if (AudHalOpenPcmDev(ctx) == AUD_PCM_OK) {
            AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "pcmDirect:[%s], pcm_open device[ID: %u] success",
                           AudGetPcmDirectName(ctx->direction), ctx->pcmId);
        } else {
            AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__,
                           "pcmDirect:[%s], init create thread for Pcm device[%u] failed!",
                           AudGetPcmDirectName(ctx->direction), ctx->pcmId);
        }
    }
    return AUD_PCM_OK;
}

namespace {

// Shared by the control side and by a device thread that reopens itself. It leaves `wantOpen`
// alone, so the thread's reopen cannot overwrite a close that came meanwhile.
u32 OpenDevice(AudPcmDevInfo *ctx)
{
    // Held over all attempts, so a second open waits for the outcome of the first. A close does
    // not take this lock and can come in between.
    std::lock_guard<std::mutex> hold(ctx->openLock);
    // A previous thread blocked in a read or write has to come back before it can notice that it
    // should leave.
    StopStream(ctx);
    u32 rate = AudPcmNextRate(ctx);
    if (!RateAccepted(rate)) {
        AudHalAdaptLog(AUD_PCM_LOG_ERR, __FILE__, __LINE__, "config rate[%u] invalid", rate);
        return AUD_PCM_ERR_OTHER;
    }
    for (u32 i = 0; i < kOpenAttempts; i++) {
        ctx->retryIndex = i;
        // Clearing `opened` tells the previous thread to leave, and clearing `reopenPending` keeps
        // it from opening the device itself on the way out. If it never leaves, each attempt waits
        // 570 ms, so the open fails after about 1.7 s.
        ctx->opened.store(0);
        ctx->reopenPending.store(0);
        u32 ret = OpenAttempt(ctx);
        AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "Pcm Retry[%d] Open, pcmDirect:%u, PcmID = %u, ret = %d",
                       (int)i, ctx->direction, ctx->pcmId, (int)ret);
        if (ret == AUD_PCM_OK) {
            return AUD_PCM_OK;
        }
    }
    return AUD_PCM_ERR_OTHER;
}

}  // namespace

u32 AudHalOpenPcmDev(AudPcmDevInfo *ctx)
{
    PCM_NULL_CHECK(ctx, "pcmDevInfo");
    // Set before the open, so that a close arriving during it clears the flag afterwards and is
    // not lost.
    ctx->wantOpen.store(1);
    return OpenDevice(ctx);
}

// Only asks for the close and returns without waiting: a running device thread closes and frees
// the stream at its next status check. Use AudPcmWaitThreadsGone where the threads must really
// have ended.
u32 AudHalClosePcmDev(AudPcmDevInfo *ctx)
{
    PCM_NULL_CHECK(ctx, "pcmDevInfo");
    DeviceLabel label = Label(ctx);
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "Ready to close pcm [device,card,Dev,dir][%u %u %u 0x%x]",
                   ctx->pcmId, label.cardId, label.deviceId, label.direction);
    /* The intent first: a reopen the thread has taken sees it after its open. */
    ctx->wantOpen.store(0);
    ctx->reopenPending.store(0);
    // The exchange lets only the caller that turned the flag off stop the stream; repeated closes
    // do nothing more.
    if (ctx->opened.exchange(0) != 0) {
        StopStream(ctx);
    }
    // A resting thread is not blocked in the stream, so stopping the stream would not reach it.
    AudPcmWakeRested();
    return AUD_PCM_OK;
}

u32 AudReOpenPcmDevice(AudPcmDevInfo *ctx)
{
    PCM_NULL_CHECK(ctx, "pcmDevInfo");
    u32 opened = ctx->opened.load();
    DeviceLabel label = Label(ctx);
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "reopen pcm:%s direct[%s] devices[id : %u] flag[%u]",
                   label.name, AudGetPcmDirectName(label.direction), ctx->pcmId, opened);
    // A device that is not open stays closed; reopen is no substitute for open.
    if (opened != 0) {
        ctx->wantOpen.store(1);
        // Must be set before `opened` is cleared. The thread acts on `opened` and then takes the
        // request, so in the other order it could close and leave without reopening.
        ctx->reopenPending.store(1);
        ctx->opened.store(0);
        AudPcmWakeRested();
    }
    return AUD_PCM_OK;
}

// The status check of the device thread's loop, and the place where that thread closes its stream.
// On AUD_PCM_ERR_CLOSED the caller must leave its loop and not touch the context again, even if
// the device was reopened here, because a new thread then owns it.
u32 AudCheckPcmDevStatus(AudPcmDevInfo *ctx)
{
    PCM_NULL_CHECK(ctx, "pcmDevInfo");
    if (ctx->opened.load() != 0) {
        return ctx->audio.load() != nullptr ? AUD_PCM_OK : AUD_PCM_ERR_NULL;
    }
    // Tells a waiting open that the thread is on its way out but the stream is not closed yet.
    ctx->state.store(AUD_PCM_STATE_CLOSING);
    CloseStream(ctx);
    ctx->lastCallSec = 0;
    ctx->lastCallUsec = 0;
    ctx->threadAlive.store(0);
    // Taken and counted while the context still belongs to this thread; after the state says
    // closed, another open may clear the request.
    bool reopen = ctx->reopenPending.exchange(0) != 0;
    if (reopen) {
        ctx->reopenCount++;
    }
    /* Last: from here on an open may take the context. */
    ctx->state.store(AUD_PCM_STATE_CLOSED);
    // Runs after the state is closed, because OpenDevice waits for the previous thread to leave,
    // and that is this very thread: called earlier, it would wait for itself until the time ran
    // out. A close since the request has cleared `wantOpen` and cancels the reopen.
    if (reopen && ctx->wantOpen.load() != 0) {
        (void)OpenDevice(ctx);
        /* A close that came during the open: the new thread closes at its first check. */
        if (ctx->wantOpen.load() == 0 && ctx->opened.exchange(0) != 0) {
            StopStream(ctx);
        }
    }
    return AUD_PCM_ERR_CLOSED;
}

// Closes directly when no thread is running, and otherwise hands over to AudHalClosePcmDev.
// OpenAttempt uses it to clean up after a thread that could not be started.
u32 AudPcmClose(AudPcmDevInfo *ctx)
{
    PCM_NULL_CHECK(ctx, "pcmDevInfo");
    if (ctx->state.load() == AUD_PCM_STATE_RUNNING) {
        /* The device thread owns the stream: it closes it at its next check. */
        return AudHalClosePcmDev(ctx);
    }
    // Either sign is enough, as a stream can still be stored when `opened` has been cleared. With
    // neither set, there is nothing to close and only the log line follows.
    if (ctx->opened.load() != 0 || ctx->audio.load() != nullptr) {
        ctx->state.store(AUD_PCM_STATE_CLOSING);
        CloseStream(ctx);
        ctx->opened.store(0);
        ctx->reopenPending.store(0);
        ctx->threadAlive.store(0);
        ctx->state.store(AUD_PCM_STATE_CLOSED);
    }
    DeviceLabel label = Label(ctx);
    AudHalAdaptLog(AUD_PCM_LOG_INFO, __FILE__, __LINE__, "Close Pcm done [card,Dev,dir][%u %u 0x%x]", label.cardId,
                   label.deviceId, label.direction);
    return AUD_PCM_OK;
}

// Sleeps until the time is up, a wake call comes, the device is closed or stillResting turns
// false, and does not say which. stillResting runs with g_restLock held, so it must not call
// AudPcmWakeRested, which takes the same lock.
void AudPcmRest(AudPcmDevInfo *ctx, bool (*stillResting)(void), u32 ms)
{
    std::unique_lock<std::mutex> hold(g_restLock);
    // Remembered under the lock, so any later wake call ends the rest, even one that changed
    // neither `opened` nor stillResting.
    const u64 calls = g_restCalls;
    g_restCv.wait_for(hold, std::chrono::milliseconds(ms), [&] {
        return g_restCalls != calls || ctx->opened.load() == 0 || !stillResting();
    });
}

// Corks the stream for the length of the rest and keeps the pointer throughout, so it belongs on
// the device thread, which is the one that closes the stream.
void AudPcmRestStream(AudPcmDevInfo *ctx, bool (*stillResting)(void), u32 checkMs)
{
    IAudio *audio = ctx->audio.load();
    (void)AudioSetParam(audio, AUD_PCM_PARAM_CORK, 1);
    // AudPcmRest may return early on a wake meant for another device, so the conditions are
    // checked again each time.
    while (stillResting() && ctx->opened.load() != 0) {
        AudPcmRest(ctx, stillResting, checkMs);
    }
    (void)AudioSetParam(audio, AUD_PCM_PARAM_CORK, 0);
    // Forgets the call from before the rest, as after a fresh open.
    ctx->lastCallSec = 0;
    ctx->lastCallUsec = 0;
}

void AudPcmWakeRested(void)
{
    {
        std::lock_guard<std::mutex> hold(g_restLock);
        // Raised under the lock, so a thread between its check and its sleep cannot miss the wake.
        // Callers change `opened` or their own condition before they call.
        g_restCalls++;
    }
    g_restCv.notify_all();
}

// Counts the time slept, not clock time, in steps of 5 ms: for ms = 12 it sleeps three times, 15
// ms in all, before it returns false. With ms = 0 it only looks once. It asks no thread to leave,
// so the devices have to be closed first.
bool AudPcmWaitThreadsGone(u32 ms)
{
    for (u32 waited = 0; g_threadsLive.load(std::memory_order_acquire) != 0; waited += kThreadsGonePollMs) {
        if (waited >= ms) {
            return false;
        }
        SleepMs(kThreadsGonePollMs);
    }
    return true;
}
