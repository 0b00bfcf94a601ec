// Rate, frame-rate and screen-size control of a running share, the two
// periodic timers behind them, the statistics readers and the encode
// parameter report (pc_media_rate.h).
#include "pc_media_rate.h"

#include <arpa/inet.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "media_client_codec.h"
#include "media_client_stream.h"
#include "os_timer.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_util.h"
#include "pc_media_caps.h"
#include "pc_media_face.h"
#include "pc_session.h"

#define MEDIA_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

// Video record media types and the policy record's protocol codes.
constexpr u32 kMediaH264 = 0;
constexpr u32 kMediaH264Hw = 2;
constexpr u32 kMediaH264Svc = 3;
constexpr u32 kMediaH265 = 5;

std::mutex g_iframeLock;
ProjectionIFrameThrottle g_iframeThrottle;  // guarded by g_iframeLock
// Numbers the calls of GetActualEncodeParams, for its log line and for thinning that log.
std::atomic<u32> g_encParamCalls{0};
std::mutex g_screenLock;  // guards the blocks' currentScreen

// Parses [text, text + size).
bool ParseText(const char *text, size_t size, bool strict, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    // Strict reading accepts only an object or an array as the root and refuses comments. The
    // statistics readers use it; ParseResolutionJson does not.
    if (strict) {
        builder.settings_["strictRoot"] = true;
        builder.settings_["allowComments"] = false;
    }
    // newCharReader hands over ownership, so the reader is held in a unique_ptr and freed on
    // return.
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text, text + size, root, &errors);
}

// The member of an object, or null (also when value is no object).
const Json::Value *Member(const Json::Value &value, const char *name)
{
    // The type is tested first because JsonCpp's find reports an error on a value that is neither
    // an object nor null.
    return value.isObject() ? value.find(name, name + std::strlen(name)) : nullptr;
}

// "realTimeStatis".member when present, not null and an integer.
u32 ParseRealTimeStatis(const char *text, u32 length, const char *member, i32 *out)
{
    if (text == nullptr || out == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ParseFramerateJson: invalid input param!");
        return 1;
    }
    // Looks for the NUL only within length, so the text need not be terminated inside its buffer.
    size_t size = strnlen(text, length);
    Json::Value root;
    if (!ParseText(text, size, true, &root)) {
        MEDIA_LOG(PC_LOG_ERR, "json Parse failed!");
        return 1;
    }
    const Json::Value *statis = Member(root, "realTimeStatis");
    const Json::Value *value = statis != nullptr ? Member(*statis, member) : nullptr;
    // isInt is false for null, for text and for numbers outside the int range. The output is
    // written only after this test, so on failure it keeps its old value.
    if (value == nullptr || !value->isInt()) {
        MEDIA_LOG(PC_LOG_ERR, "invalid json %.*s", static_cast<int>(size), text);
        return 1;
    }
    *out = value->asInt();
    return 0;
}

// A JSON number as u32, clamped to its range.
u32 NumberToU32(const Json::Value &value)
{
    double d = value.asDouble();
    // Written as a negated comparison so that NaN is caught as well as zero and negative numbers;
    // all of them give 0.
    if (!(d > 0)) {
        return 0;
    }
    // Converting a double outside the u32 range is undefined in C++, so large values are capped
    // before the cast. The fraction is dropped: 29.97 becomes 29.
    return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(d);
}

// The timer handles are read by the worker's jobs while the client task
// frees them: every access is atomic.
void FreeTimer(void **handle, const char *failText, const char *okText)
{
    // Takes the timer and empties the handle in one step, so of two concurrent callers only one
    // gets the timer and frees it. The handle stays null even when the free fails.
    void *timer = __atomic_exchange_n(handle, nullptr, __ATOMIC_ACQ_REL);
    if (timer == nullptr) {
        return;
    }
    u32 ret = OsFreeRelTimer(timer);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, failText, static_cast<int>(ret));
    } else {
        MEDIA_LOG(PC_LOG_INFO, "%s", okText);
    }
}

// Set once a run of expiries without a report callback has been logged;
// cleared by a started timer and by an expiry that finds a callback.
std::atomic<bool> g_noReportLogged{false};

// The report reads the encoder's parameters from the media-control
// service, so it runs on the media worker, once however many periods it
// took; a timer freed meanwhile reports nothing more.
void RealTimeReport()
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr || __atomic_load_n(&block->pRealFrameRateTimer, __ATOMIC_ACQUIRE) == nullptr) {
        return;
    }
    ProjectionRealTimeReportCallback report = __atomic_load_n(&block->realTimeReportCallBack, __ATOMIC_ACQUIRE);
    if (report == nullptr) {
        // Nobody registered (no projection key): said once per timer run.
        if (!g_noReportLogged.exchange(true)) {
            MEDIA_LOG(PC_LOG_WARN, "realTimeReportCallBack is null.");
        }
        return;
    }
    // An expiry that finds a callback rearms the warning, so a later loss of the callback is
    // logged again.
    g_noReportLogged.store(false);
    report(nullptr, 0);
}

void RealFrameRateTimerProc(void *)
{
    (void)ProjectionMediaWorker::Post(RealTimeReport, ProjectionMediaWorker::kRealtimeReport);
}

// The screen check asks the media-control service for the monitors, so it
// runs on the media worker; a check still waiting there is not queued twice.
void ScreenSizeCheck()
{
    // The detection only compares sizes; the media channel is touched only when it reports a
    // difference.
    if (ProjectionClientDetectScreenChange() != 0) {
        (void)ProjectionClientUpdateScreenSize();
    }
}

void FillScreenRecord(const ZirScreenInfoS &current, ProjectionClientEncScreenInfo *screen)
{
    std::memset(screen, 0, sizeof(*screen));
    screen->currentWidth = current.width;
    screen->currentHeight = current.height;
    screen->screenId = current.screenId;
    screen->mainWidth = current.mainWidth;
    screen->mainHeight = current.mainHeight;
}

// Translates the video record's media type into the policy record's code. Types 2 and 3 share one
// code, and an unknown type is logged and reported as unsupported.
u32 PolicyProtocol(u32 mediaType)
{
    switch (mediaType) {
        case kMediaH264:
            return PC_ENC_PROTO_H264;
        case kMediaH264Hw:
        case kMediaH264Svc:
            return PC_ENC_PROTO_H264_HW;
        case kMediaH265:
            return PC_ENC_PROTO_H265;
        default:
            MEDIA_LOG(PC_LOG_WARN, "unsupport zir aux proto!");
            return PC_ENC_PROTO_UNSUPPORTED;
    }
}

}  // namespace

// ---- real-time frame timer ----

u32 ProjectionClientStartRealtimeFrameTimer(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    // Creates the timer only when the handle is empty; a later start reuses the one it finds.
    void *timer = __atomic_load_n(&block->pRealFrameRateTimer, __ATOMIC_ACQUIRE);
    if (timer == nullptr) {
        timer = OsCreateRelTimerM(RealFrameRateTimerProc, OS_REL_TIMER_PERIODIC, __LINE__, PC_MEDIA_LOG_SOURCE);
        if (timer == nullptr) {
            MEDIA_LOG(PC_LOG_ERR, "createreltimer RealFrameRateTimer fail");
            return 1;
        }
        // Stored before the start because RealTimeReport gives up when the handle is null; set
        // afterwards, an early expiry could be lost.
        __atomic_store_n(&block->pRealFrameRateTimer, timer, __ATOMIC_RELEASE);
        MEDIA_LOG(PC_LOG_INFO, "create RealFrameRateTimer timer success");
    }
    u32 ret = OsStartRelTimer(timer, PC_REALTIME_FRAME_PERIOD_MS, nullptr);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "StartRelTimer RealFrameRateTimer fail: %#x", ret);
        // Between the store and this point another task may have freed the timer through the
        // handle. Only the side that takes a non-null value out of it frees the timer.
        void *unstarted = __atomic_exchange_n(&block->pRealFrameRateTimer, nullptr, __ATOMIC_ACQ_REL);
        if (unstarted != nullptr) {
            (void)OsFreeRelTimer(unstarted);
        }
        return 1;
    }
    // A newly started run may log a missing report callback once more.
    g_noReportLogged.store(false);
    MEDIA_LOG(PC_LOG_INFO, "StartRelTimer RealFrameRateTimer success");
    return 0;
}

void ProjectionClientFreeFrameRateTimer(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block != nullptr) {
        FreeTimer(&block->pRealFrameRateTimer, "OsFreeRelTimer FrameRateTimer fail: %d", "Free FrameRateTimer success");
    }
}

// Works on the same handle as ProjectionClientFreeFrameRateTimer; whichever runs second finds it
// null and does nothing.
void CloseReportEncodeParamTimer(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block != nullptr) {
        FreeTimer(&block->pRealFrameRateTimer, "OsFreeRelTimer pRealFrameRateTimer fail: %d",
                  "Free pRealFrameRateTimer success");
    }
}

// ---- statistics ----

u32 ParseNetLossJson(const char *text, u32 length, i32 *out)
{
    return ParseRealTimeStatis(text, length, "netLostPer", out);
}

u32 ParseRTCPRecvJson(const char *text, u32 length, i32 *out)
{
    return ParseRealTimeStatis(text, length, "totalControlRecvPackets", out);
}

// Here frameRate is read from the root object, while the two readers above look inside
// realTimeStatis.
u32 ParseFramerateJson(const char *text, u32 length, u32 *out)
{
    if (text == nullptr || out == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ParseFramerateJson: invalid input param!");
        return 1;
    }
    Json::Value root;
    if (!ParseText(text, strnlen(text, length), true, &root)) {
        MEDIA_LOG(PC_LOG_ERR, "json Parse failed!");
        return 1;
    }
    const Json::Value *value = Member(root, "frameRate");
    // isUInt refuses negative numbers. Unlike a parse error, a missing or unsuitable member gives
    // 1 without a log line.
    if (value == nullptr || !value->isUInt()) {
        return 1;
    }
    *out = value->asUInt();
    return 0;
}

// ---- key frames, data rate and frame rate ----

u32 ProjectionClientForceSendIFrame(u32)
{
    {
        // The lock covers only the throttle's decision and is released before the call to the
        // service, so a slow call does not hold up other requests.
        PcLockGuard<std::mutex> guard(g_iframeLock, PC_LOCK_MEDIA_IFRAME);
        if (!g_iframeThrottle.Admit(ProjectionIFrameThrottle::Clock::now())) {
            MEDIA_LOG(PC_LOG_INFO, "skip i frame request in one sec");
            // A request that is skipped gives 0 like one that was sent, so the caller cannot tell
            // them apart.
            return 0;
        }
    }
    i32 stream = GetStreamId(WIRELESS_MEDIA_VIDEO);
    u32 ret = NuvzOrizaStreamControl(static_cast<u32>(stream), "{\"cmd\":\"forceIframe\"}");
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "forceIframe failed[%d]!", static_cast<int>(ret));
    }
    return ret;
}

u32 ProjectionClientFlowControl(u32, u32 rate, u32 adjust)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    MediaChanParams &video = block->vidChannelParams;
    // Only the average is compared; it stands for both rates, since the lines below set the
    // maximum and the average to the same value.
    if (rate == video.uiAvgDataRate) {
        MEDIA_LOG(PC_LOG_INFO, "datarate no change %u %u", rate, video.uiAvgDataRate);
        return 0;
    }
    video.uiMaxDataRate = rate;
    video.uiAvgDataRate = rate;
    MEDIA_LOG(PC_LOG_INFO, "uiMaxDataRate[%u]!", video.uiMaxDataRate);
    video.effectPriority = 1;
    ProjectionClientAdjUpdateFrameRate(&video, adjust);
    Json::Value root(Json::objectValue);
    // Just the bandwidth member is sent; the other settings of the channel are not mentioned in
    // the text.
    root["maxChannelBandwidth"] = rate;
    std::string text = JsonCompactText(root);
    u32 ret = NuvzOrizaStreamSetParam(video.streamId, PC_RATE_MEDIA_RTP_CHANNEL, text.c_str());
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "NuvzOrizaStreamSetParam %#x failed[%d]!", video.streamId, static_cast<int>(ret));
    }
    return ret;
}

u32 ProjectionClientFrameControl(u32, u32 rate, u32 adjust)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    MediaChanParams &video = block->vidChannelParams;
    if (rate == video.uiFrameRate) {
        MEDIA_LOG(PC_LOG_INFO, "framerate no change %u %u", rate, video.uiFrameRate);
        return 0;
    }
    MEDIA_LOG(PC_LOG_INFO, "change framerate from %u to %u", video.uiFrameRate, rate);
    video.uiFrameRate = rate;
    video.effectPriority = 1;
    // Gets the record after the new rate is in it and before the text is built. The text takes
    // uiFrameRate from the record and not the argument, so a change made to it here is what the
    // encoder receives.
    ProjectionClientAdjUpdateFrameRate(&video, adjust);
    // The frame rate alone: a whole codec record with the other fields 0
    // would set the encoder's bit rate, size, payload and codec to 0 too.
    Json::Value root(Json::objectValue);
    root["frameRate"] = video.uiFrameRate;
    (void)NuvzOrizaStreamSetParam(video.streamId, PC_RATE_MEDIA_VIDEO_ENC, JsonCompactText(root).c_str());
    // The result of the setting is dropped: unlike ProjectionClientFlowControl, 0 here says only
    // that the record was updated.
    return 0;
}

u32 ProjectionClientMtuControl(void)
{
    return 0;
}

// ---- screen size ----

u32 ProjectionClientStartScreenSizeTimer(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    // A timer that already exists is started again instead of creating a second one.
    if (block->pScrnSizeTimer == nullptr) {
        block->pScrnSizeTimer =
            OsCreateRelTimerM(ProjectionClientDetectScreenSize, OS_REL_TIMER_PERIODIC, __LINE__, PC_MEDIA_LOG_SOURCE);
        if (block->pScrnSizeTimer == nullptr) {
            MEDIA_LOG(PC_LOG_ERR, "OsCreateRelTimer pScrnSizeTimer failed");
            return 1;
        }
        MEDIA_LOG(PC_LOG_INFO, "create screenSizeTimer success");
    }
    u32 ret = OsStartRelTimer(block->pScrnSizeTimer, PC_SCREEN_SIZE_PERIOD_MS, nullptr);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "Start screenSizeTimer fail: %#x", ret);
        (void)OsFreeRelTimer(block->pScrnSizeTimer);
        // Cleared so that the next start creates a new timer instead of starting the freed one.
        block->pScrnSizeTimer = nullptr;
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "Start screenSizeTimer success");
    return 0;
}

namespace {

// What the stopping thread and the timer's stop callback share. done is kept apart from the
// condition variable so that a notification sent before the wait begins is not lost.
struct TimerStopped {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
};

void OnTimerStopped(void *arg)
{
    auto *stopped = static_cast<TimerStopped *>(arg);
    // done is set under the lock the waiter holds while testing it, so the change cannot fall
    // between its test and its sleep.
    PcLockGuard<std::mutex> guard(stopped->lock, PC_LOCK_MEDIA_RATE_STOP);
    stopped->done = true;
    stopped->cv.notify_all();
}

}  // namespace

// Stops in a fixed order: stop the timer, wait for the confirmation, drain the worker, free the
// timer. Both waits are bounded, and after a timeout the function logs and goes on. Called on the
// tick thread, it would block the very callback it waits for until the 2 seconds have passed.
void StopScreenSizeCheckTimer(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr || block->pScrnSizeTimer == nullptr) {
        return;
    }
    // The stop completes on the tick thread after any check that runs there,
    // so once it has, nothing the check reads (the configuration) is in use.
    auto stopped = std::make_shared<TimerStopped>();
    // The callback takes only a plain pointer, so it gets a heap copy of the shared_ptr. This
    // keeps the state alive when the wait below times out and the callback arrives after this
    // function has returned.
    auto *arg = new std::shared_ptr<TimerStopped>(stopped);
    if (OsStopRelTimerSafe(block->pScrnSizeTimer,
                           [](void *p) {
                               auto *held = static_cast<std::shared_ptr<TimerStopped> *>(p);
                               OnTimerStopped(held->get());
                               // Deleted only after the notification, because this may be the last
                               // reference to the lock and the condition variable in use there.
                               delete held;
                           },
                           arg) != 0) {
        // The stop was refused, so the copy meant for the callback is released here.
        delete arg;
    } else {
        PcLockHeld held(PC_LOCK_MEDIA_RATE_STOP, &stopped->lock);
        std::unique_lock<std::mutex> guard(stopped->lock);
        // The predicate covers both a callback that finished before the wait began and a spurious
        // wake-up.
        if (!stopped->cv.wait_for(guard, std::chrono::seconds(2), [&] { return stopped->done; })) {
            MEDIA_LOG(PC_LOG_WARN, "screen size timer stop not confirmed");
        }
    }
    // A check the timer queued before it stopped runs on the worker.
    if (!ProjectionMediaWorker::Drain(PC_SCREEN_CHECK_DRAIN_MS)) {
        MEDIA_LOG(PC_LOG_WARN, "screen size check still running");
    }
    FreeTimer(&block->pScrnSizeTimer, "OsFreeRelTimer pScrnSizeTimer fail: %#x", "Free screen size timer success");
}

void ProjectionClientDetectScreenSize(void *)
{
    (void)ProjectionMediaWorker::Post(ScreenSizeCheck, ProjectionMediaWorker::kScreenCheck);
}

// Returns 1 when the size or frame rate differs from the stored screen. A changed screen id is
// stored and logged but is no change by itself: moving to another monitor of equal size and rate
// gives 0.
u32 ProjectionClientDetectScreenChange(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 0;
    }
    ZirScreenInfoS info;
    std::memset(&info, 0, sizeof(info));
    if (block->pScrnSizeCallBack != nullptr) {
        // Called before the lock is taken, so the callback's own work does not run under
        // g_screenLock.
        block->pScrnSizeCallBack(&info);
    }
    PcLockGuard<std::mutex> guard(g_screenLock, PC_LOCK_MEDIA_SCREEN);
    ZirScreenInfoS &current = block->currentScreen;
    if (info.screenId != current.screenId) {
        MEDIA_LOG(PC_LOG_INFO, "screen change from %u to %u.", current.screenId, info.screenId);
        current.screenId = info.screenId;
    }
    // The new values are compared and not stored. The difference is therefore reported at each
    // check until PcSetCurrentScreen records the new size.
    return info.width != current.width || info.height != current.height || info.frameRate != current.frameRate
               ? 1
               : 0;
}

// Hands out a copy made under the lock, so a reader cannot see the width of one screen with the
// height of another. block and out must not be null; neither is checked.
void PcGetCurrentScreen(const ProjectionClientMediaBasic *block, ZirScreenInfoS *out)
{
    PcLockGuard<std::mutex> guard(g_screenLock, PC_LOCK_MEDIA_SCREEN);
    *out = block->currentScreen;
}

// The writing side of PcGetCurrentScreen: it replaces the whole record under the same lock,
// including the screen id that ProjectionClientDetectScreenChange may have updated alone.
void PcSetCurrentScreen(ProjectionClientMediaBasic *block, const ZirScreenInfoS *screen)
{
    PcLockGuard<std::mutex> guard(g_screenLock, PC_LOCK_MEDIA_SCREEN);
    block->currentScreen = *screen;
}

u32 ProjectionClientUpdateScreenSize(void)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "get tcp param fail");
        return 1;
    }
    // Without a share being sent there is no channel to adapt, which counts as success; the
    // listener is not called either.
    if (GetZirStatus() != PC_STATUS_SEND) {
        return 0;
    }
    MEDIA_LOG(PC_LOG_INFO, "screen update size");
    // The channel is updated before the listener is told, so a failed update ends here without a
    // notification.
    u32 ret = ProjectionClientUpdateMediaChannel(PcWordGet(conn->mediaSessionId), PcWordGet(conn->conferenceState));
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "ZirCM_UpdateEncResolution err:%u", ret);
        return 1;
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    ProjectionScreenSizeChangeCallback notify = block != nullptr ? block->screenSizeNotifyCallBack : nullptr;
    if (notify == nullptr) {
        MEDIA_LOG(PC_LOG_WARN, "screenSizeNotifyCallBack is null.");
        // A missing listener is no error, because the channel has already been updated.
        return 0;
    }
    ZirScreenInfoS current;
    // Read only now, after the channel update, and copied, so the listener is called without
    // g_screenLock held and may itself read the current screen.
    PcGetCurrentScreen(block, &current);
    notify(current.screenId, current.width, current.height);
    return 0;
}

u32 GetScreenSize(ZirScreenInfoS *info)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr || info == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    // There is no fallback here: a missing callback is an error and info stays as the caller left
    // it.
    if (block->pScrnSizeCallBack == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pScrnSizeCallBack null");
        return 1;
    }
    block->pScrnSizeCallBack(info);
    return 0;
}

u32 IsSupportCurrentScreenSize(void)
{
    ZirScreenInfoS info;
    std::memset(&info, 0, sizeof(info));
    if (GetScreenSize(&info) != 0) {
        MEDIA_LOG(PC_LOG_ERR, "get screen size fail");
        return 0;
    }
    // The limits apply to the long and the short side, not to width and height, so 1080 x 1920 is
    // judged like 1920 x 1080. A square screen takes the landscape branch.
    bool portrait = info.width < info.height;
    bool refused = portrait ? (info.height > PC_MAX_SCREEN_LONG || info.width > PC_MAX_SCREEN_SHORT)
                            : (info.width > PC_MAX_SCREEN_LONG || info.height > PC_MAX_SCREEN_SHORT);
    if (refused) {
        MEDIA_LOG(PC_LOG_WARN, "screen size is not support %u*%u", info.width, info.height);
        return 0;
    }
    MEDIA_LOG(PC_LOG_INFO, "screen size is support %u*%u", info.width, info.height);
    return 1;
}

// ---- encode parameters ----

u32 ProjectionClientGetRealtimeEncParam(ProjectionClientEncParam *record, ProjectionClientEncScreenInfo *screen)
{
    const ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr || record == nullptr || screen == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    const MediaChanParams &video = block->vidChannelParams;
    // Zeroed because not every field is set below; the data size and data rate, for example, stay
    // 0 in a real-time record.
    std::memset(record, 0, sizeof(*record));
    // Preset so that the record still holds a defined value when the size matches no format and
    // the lookup writes nothing.
    u32 format = PC_ENC_FORMAT_UNKNOWN;
    GetFormatBySize(video.uiFrameWidth, video.uiFrameHeight, &format);
    record->format = format;
    record->encFrameRate = video.uiFrameRate;
    record->encWidth = video.uiFrameWidth;
    record->encHeight = video.uiFrameHeight;
    ZirScreenInfoS current;
    PcGetCurrentScreen(block, &current);
    record->screenWidth = current.width;
    record->screenHeight = current.height;
    FillScreenRecord(current, screen);
    return 0;
}

u32 ProjectionClientGetFinalEncParam(ProjectionClientPolicyEncParam *record, ProjectionClientEncScreenInfo *screen)
{
    const ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr || record == nullptr || screen == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    const MediaChanParams &video = block->vidChannelParams;
    // The record is not cleared first, unlike in ProjectionClientGetRealtimeEncParam;
    // GetActualEncodeParams passes one it has zeroed.
    record->width = video.uiFrameWidth;
    record->height = video.uiFrameHeight;
    record->frameRate = video.uiFrameRate;
    record->protocol = PolicyProtocol(video.protocol);
    record->dataFrameRate = block->dataFormatFrameRate;
    record->dataWidth = block->dataFormatWidth;
    record->dataHeight = block->dataFormatHeight;
    ZirScreenInfoS current;
    PcGetCurrentScreen(block, &current);
    record->screenWidth = current.width;
    record->screenHeight = current.height;
    FillScreenRecord(current, screen);
    return 0;
}

// Fills record in host byte order and report with the same words in network byte order. A policy
// other than 0 selects the decided parameters, 0 the running ones; in both cases the encode size
// and rate finally come from the encoder.
u32 GetActualEncodeParams(u32 policy, ProjectionClientEncParam *record, ProjectionClientEncParam *report,
                          ProjectionClientEncScreenInfo *screen)
{
    if (record == nullptr || report == nullptr || screen == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "invalid param!");
        return 1;
    }
    std::memset(record, 0, sizeof(*record));
    std::memset(report, 0, sizeof(*report));
    if (policy != 0) {
        ProjectionClientPolicyEncParam decided;
        std::memset(&decided, 0, sizeof(decided));
        if (ProjectionClientGetFinalEncParam(&decided, screen) != 0) {
            return 1;
        }
        // Copied one by one because the two records are different types. The decided protocol has
        // no counterpart here, and format keeps the 0 from the memset.
        record->encFrameRate = decided.frameRate;
        record->encWidth = decided.width;
        record->encHeight = decided.height;
        record->dataFrameRate = decided.dataFrameRate;
        record->dataWidth = decided.dataWidth;
        record->dataHeight = decided.dataHeight;
        record->screenWidth = decided.screenWidth;
        record->screenHeight = decided.screenHeight;
    } else if (ProjectionClientGetRealtimeEncParam(record, screen) != 0) {
        return 1;
    }
    record->type = policy != 0 ? PC_ENC_TYPE_POLICY : PC_ENC_TYPE_REALTIME;

    // The encoder's own picture size and frame rate replace the record's.
    std::unique_ptr<char[]> text(new (std::nothrow) char[PC_ENC_PARAM_READ_LEN]);
    // Starts at 0 so that the values used below are defined when the buffer cannot be allocated or
    // the text cannot be parsed.
    ResolutionInfo actual{};
    if (text != nullptr) {
        // Terminated before the read, so that the parser never meets uninitialised memory if the
        // service writes nothing.
        text[0] = '\0';
        (void)NuvzOrizaStreamGetParam(static_cast<u32>(GetStreamId(WIRELESS_MEDIA_VIDEO)), PC_RATE_MEDIA_VIDEO_ENC,
                                      text.get(), PC_ENC_PARAM_READ_LEN);
        // ParseResolutionJson measures the text with strlen, so a reply that fills the buffer
        // needs this terminator.
        text[PC_ENC_PARAM_READ_LEN - 1] = '\0';
        (void)ParseResolutionJson(text.get(), &actual);
    }
    // The replacement has no condition: when nothing was read, the size and rate become 0 and the
    // values copied above do not survive.
    record->encWidth = actual.width;
    record->encHeight = actual.height;
    record->encFrameRate = actual.frameRate;

    // Treats the record as an array of u32, so it must consist of 32-bit fields only; a narrower
    // field or a string would be scrambled by the conversion.
    const u32 *words = reinterpret_cast<const u32 *>(record);
    u32 *out = reinterpret_cast<u32 *>(report);
    for (size_t i = 0; i < sizeof(*record) / sizeof(u32); ++i) {
        // Puts the high byte first: a width of 1920 (0x780) is stored as the bytes 00 00 07 80.
        // The log below reads record, which stays in host order.
        out[i] = htonl(words[i]);
    }

    // fetch_add gives the count before this call, so adding 1 numbers the first call 1.
    u32 call = g_encParamCalls.fetch_add(1) + 1;
    // Policy reports are logged at every call. Real-time ones come periodically, so only the first
    // of each PC_ENC_PARAM_LOG_EVERY calls is logged; policy calls advance the same counter.
    if (policy != 0 || call % PC_ENC_PARAM_LOG_EVERY == 1) {
        MEDIA_LOG(PC_LOG_INFO,
                  "No.%u Format:%u,encode %ux%u@%ufps, data %ux%u@%ufps, screen %ux%u, type:%u[0:realtime 1:policy], "
                  "currentScreen %ux%u, mainScreen %ux%u, currentScreenId %u",
                  call, record->format, record->encWidth, record->encHeight, record->encFrameRate, record->dataWidth,
                  record->dataHeight, record->dataFrameRate, record->screenWidth, record->screenHeight, record->type,
                  screen->currentWidth, screen->currentHeight, screen->mainWidth, screen->mainHeight,
                  screen->screenId);
    }
    return 0;
}

// Stores what it finds even when it returns 1. For {"frameRate":25} the missing resolution sets
// the result to 1, but the rate of 25 is still written; members that are absent leave the output
// fields as they were.
u32 ParseResolutionJson(const char *text, ResolutionInfo *out)
{
    if (text == nullptr || out == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ParseResolutionJson: invalid input param!");
        return 1;
    }
    Json::Value root;
    // The lenient reading accepts a plain number or text as the root, so the object test is made
    // here.
    if (!ParseText(text, std::strlen(text), false, &root) || !root.isObject()) {
        MEDIA_LOG(PC_LOG_ERR, "cJSON_Parse Null ptr.");
        return 1;
    }
    u32 ret = 0;
    const Json::Value *resolution = Member(root, "resolution");
    if (resolution == nullptr || !resolution->isObject()) {
        MEDIA_LOG(PC_LOG_ERR, "cJSON_Parse get resolution failed!");
        ret = 1;
    } else {
        const Json::Value *width = Member(*resolution, "width");
        const Json::Value *height = Member(*resolution, "height");
        // A missing or non-numeric width or height is passed over without affecting the result;
        // only a missing resolution object or frame rate makes it 1.
        if (width != nullptr && width->isNumeric()) {
            out->width = NumberToU32(*width);
        }
        if (height != nullptr && height->isNumeric()) {
            out->height = NumberToU32(*height);
        }
    }
    const Json::Value *frameRate = Member(root, "frameRate");
    if (frameRate == nullptr || !frameRate->isNumeric()) {
        MEDIA_LOG(PC_LOG_ERR, "cJSON_Parse get frameRate failed!");
        ret = 1;
    } else {
        out->frameRate = NumberToU32(*frameRate);
    }
    return ret;
}
