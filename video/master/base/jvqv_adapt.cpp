/*
 * Overuse detector of the software encoders and its exponential filter.
 * The periodic check decides under the detector's lock and calls the
 * owner's callback after releasing it, so the callback may change the
 * encoder's frame rate through this detector.
 */
#include <chrono>
#include <cmath>

#include "jvqv_internal.h"
#include "jvqv_overuse.h"
#include "jvqv_tables.h"
#include "os_log.h"
#include "os_time.h"

namespace {
// Measures how busy a software encoder is and asks its owner for a lower or higher frame rate.
// FrameCaptured smooths the gap between frames, FrameSent smooths the encode time, and usage_ is
// their ratio in percent. A thread started by StartCheckForOveruse compares the usage and the
// dropped frames with thresholds and passes a request to the callback; OnTargetFramerateUpdated
// then derives new limits from the new rate. The filters do not exist before the first start, so
// frame times are ignored until then.
constexpr float kFrameMs = 33.333332f;
// Caps the filter exponent, so one long pause weighs at most as much as seven frame gaps, about
// 233 ms.
constexpr float kMaxExp = 7.0f;
constexpr unsigned long kUpAfterUpDelayMs = 10000;
constexpr unsigned int kRampUpStartMs = 40000;
constexpr unsigned int kRampUpMaxMs = 240000;
constexpr int kCheckSleeps = 50;
}  // namespace

// In filtered_ -1 means no sample yet, in max_ it means no upper limit.
VCMExpFilter::VCMExpFilter(float alpha, float max) : alpha_(alpha), filtered_(-1.0f), max_(max) {}

void VCMExpFilter::Reset(float alpha)
{
    alpha_ = alpha;
    filtered_ = -1.0f;
}

// Weighs the old value by alpha_ to the power of exponent, so a sample after a longer gap counts
// for more. With alpha_ 0.995 and exponent 3 the old value keeps about 0.985 and the sample gets
// 0.015. The first sample is taken whole.
float VCMExpFilter::Apply(float exponent, float sample)
{
    if (filtered_ == -1.0f) {
        filtered_ = sample;
    } else {
        const float a = exponent == 1.0f ? alpha_ : static_cast<float>(std::pow(static_cast<double>(alpha_), exponent));
        filtered_ = a * filtered_ + (1.0f - a) * sample;
    }
    if (max_ != -1.0f && max_ < filtered_) {
        filtered_ = max_;
    }
    return filtered_;
}

void VCMExpFilter::UpdateBase(float alpha) { alpha_ = alpha; }
void VCMExpFilter::SetDrapMaxRatio(float max) { max_ = max; }
float VCMExpFilter::Value() const { return filtered_; }

OveruseDetector::OveruseDetector(unsigned int encNo) : encNo_(encNo)
{
    JVQV_LOG(JVQV_LOG_INFO, "OveruseDetector encNo:%u", encNo);
}

OveruseDetector::~OveruseDetector()
{
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // process.
    StopCheckForOveruse();
    JVQV_LOG(JVQV_LOG_INFO, "~OveruseDetector");
}

void OveruseDetector::SetClock(std::function<unsigned long()> clock)
{
    std::lock_guard<std::mutex> lock(lock_);
    clock_ = std::move(clock);
}

void OveruseDetector::StartCheckForOveruse()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (checkThread_.joinable()) {
        JVQV_LOG(JVQV_LOG_INFO, "check thread is already started!");
        return;
    }
    lowThr_ = 42;
    highThr_ = 85;
    maxSampleDiffMs_ = 45.0f;
    encodeTime_.reset(new VCMExpFilter(0.995f));
    frameDiff_.reset(new VCMExpFilter(0.998f));
    // Set before the thread exists, since CheckProcess leaves its loop at once when it reads
    // false.
    checking_.store(true);
    checkThread_ = std::thread([this] { CheckProcess(); });
}

// Must not be called from the callback, which runs on the check thread: a thread cannot join
// itself.
void OveruseDetector::StopCheckForOveruse()
{
    checking_.store(false);
    std::thread thread;
    {
        // Moved out under the lock but joined without it, because a check in progress needs lock_
        // to finish.
        std::lock_guard<std::mutex> lock(lock_);
        thread = std::move(checkThread_);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void OveruseDetector::CheckProcess()
{
    JVQV_LOG(JVQV_LOG_INFO, "into check process");
    while (checking_.load()) {
        CheckForOveruse();
        // Fifty naps of 100 ms put about five seconds between checks, yet a stop is noticed after
        // one nap.
        for (int i = 0; i < kCheckSleeps && checking_.load(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

// A check copies the callback before calling it, so the old one may still run once after this
// returns; what it captured must live that long.
void OveruseDetector::SetCallback(std::function<void(unsigned int, unsigned int)> callback)
{
    std::lock_guard<std::mutex> lock(lock_);
    callback_ = std::move(callback);
}

bool OveruseDetector::NeedSetCallBack()
{
    std::lock_guard<std::mutex> lock(lock_);
    return !callback_;
}

unsigned int OveruseDetector::TargetFramerate()
{
    std::lock_guard<std::mutex> lock(lock_);
    return targetFps_;
}

unsigned int OveruseDetector::DropThreshold()
{
    std::lock_guard<std::mutex> lock(lock_);
    return dropThr_;
}

float OveruseDetector::MaxSampleDiffMs()
{
    std::lock_guard<std::mutex> lock(lock_);
    return maxSampleDiffMs_;
}

unsigned int OveruseDetector::Usage()
{
    std::lock_guard<std::mutex> lock(lock_);
    return usage_;
}

// Expects lock_ to be held. The first row whose rate is strictly below targetFps_ wins, so rows
// with higher rates have to come first.
void OveruseDetector::UpdateLowEncodeUsageThresholdPercent()
{
    const std::pair<u32, u32> *table = lastWasUp_ ? g_overuseLowAfterUp : g_overuseLowDefault;
    for (int i = 0; i < 3; i++) {
        if (table[i].first < targetFps_) {
            lowThr_ = table[i].second;
            return;
        }
    }
    lowThr_ = 42;
}

void OveruseDetector::OnTargetFramerateUpdated(unsigned int fps)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (fps == 0 || fps == targetFps_) {
        return;
    }
    unsigned int clamped = fps < 7 ? 7 : (fps > 30 ? 30 : fps);
    targetFps_ = clamped;
    // Works out as half the frame rate, cut to a whole number: 30 fps gives 15 drops, 7 fps gives
    // 3.
    dropThr_ = static_cast<unsigned int>(static_cast<float>(clamped) * 0.1f * 50.0f * 100.0f / 1000.0f);
    maxSampleDiffMs_ = 1000.0f / static_cast<float>(clamped) * 1.35f;
    UpdateLowEncodeUsageThresholdPercent();
    JVQV_LOG(JVQV_LOG_INFO, "OnTargetFramerateUpdated framerateFps:%u, m_maxSampleDiffMs:%f, m_encUsageLowThr:%u", fps,
             static_cast<double>(maxSampleDiffMs_), lowThr_);
}

void OveruseDetector::FrameCaptured(unsigned long timeMs)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!frameDiff_) {
        return;
    }
    if (lastCaptureMs_ >= timeMs) {
        JVQV_LOG(JVQV_LOG_WARNING, "Invalid encodingStartTime:%llu, m_lastCaptureTime:%llu",
                 static_cast<unsigned long long>(timeMs), static_cast<unsigned long long>(lastCaptureMs_));
    } else if (lastCaptureMs_ != 0) {
        lastCaptureDiffMs_ = timeMs - lastCaptureMs_;
        const float exp = std::fmin(static_cast<float>(lastCaptureDiffMs_) / kFrameMs, kMaxExp);
        (void)frameDiff_->Apply(exp, static_cast<float>(lastCaptureDiffMs_));
    }
    // Stored even when the time went backwards, so the next gap is measured from the new base. The
    // first frame only sets this base.
    lastCaptureMs_ = timeMs;
}

// Expects lock_ to be held and frameDiff_ to exist. The floor of 1 ms keeps the division in
// FrameSent away from zero and from the -1 of an empty filter. After drops the gap is capped, so
// wide gaps cannot make the usage look low: at 30 fps an average of 66 ms counts as 45 ms.
float OveruseDetector::GetFrameDiffTime()
{
    float diff = frameDiff_->Value();
    if (diff < 1.0f) {
        diff = 1.0f;
    }
    if (dropped_ > 0 && diff > maxSampleDiffMs_) {
        diff = maxSampleDiffMs_;
    }
    return diff;
}

void OveruseDetector::FrameSent(unsigned long timeMs)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!encodeTime_) {
        return;
    }
    if (lastCaptureMs_ >= timeMs) {
        JVQV_LOG(JVQV_LOG_WARNING, "Invalid encodeCompletedTime:%llu, m_lastCaptureTime:%llu",
                 static_cast<unsigned long long>(timeMs), static_cast<unsigned long long>(lastCaptureMs_));
        return;
    }
    framesSent_++;
    const float exp = std::fmin(static_cast<float>(lastCaptureDiffMs_) / kFrameMs, kMaxExp);
    (void)encodeTime_->Apply(exp, static_cast<float>(timeMs - lastCaptureMs_));
    if (framesSent_ >= minFrames_) {
        // Share of the frame gap spent encoding, rounded: 20 ms out of 33.3 ms gives 60.
        usage_ = static_cast<unsigned int>(encodeTime_->Value() * 100.0f / GetFrameDiffTime() + 0.5f);
    } else {
        // Until enough frames are measured, the middle of the two thresholds stands in: 42 and 85
        // give 64.
        usage_ = static_cast<unsigned int>(static_cast<float>(lowThr_ + highThr_) * 0.5f + 0.5f);
    }
}

void OveruseDetector::AddFrameDropNum()
{
    std::lock_guard<std::mutex> lock(lock_);
    dropped_++;
    if (dropThr_ != 0 && dropped_ % dropThr_ == 0) {
        // Every few frames while the encoder cannot keep up.
        OS_LOG_EVERY(JVQV_LOG, OS_LOG_STEADY_PERIOD_MS, JVQV_LOG_INFO, "AddFrameDrop drop num:%u, thr:%u", dropped_,
                     dropThr_);
    }
}

// Changes highChecks_, so it may run only once per check. Too many drops count as overuse at once,
// while high usage must last for highChecksNeeded_ checks in a row.
bool OveruseDetector::IsOverusing()
{
    if (dropped_ > dropThr_) {
        return true;
    }
    if (usage_ >= highThr_) {
        highChecks_++;
    } else {
        highChecks_ = 0;
    }
    return highChecks_ >= highChecksNeeded_;
}

// Nothing is counted during the wait after the last step up. Low checks need not be consecutive:
// one at or above lowThr_ leaves the count as it is.
bool OveruseDetector::IsUnderusing(unsigned long now)
{
    const unsigned long delay = lastWasUp_ ? kUpAfterUpDelayMs : rampUpDelayMs_;
    if (now < lastAdaptUpMs_ + delay) {
        return false;
    }
    UpdateLowEncodeUsageThresholdPercent();
    if (usage_ < lowThr_) {
        lowChecks_++;
    }
    return lowChecks_ >= lowChecksNeeded_;
}

// Sets the wait before the next step up when a step down follows a step up. If the higher rate
// held for 40 s and there were at most four steps down before, the wait is 40 s; otherwise it
// doubles, as in 40, 80, 160 and then 240 s at most.
void OveruseDetector::UpdateRampUpDelayMs(unsigned long now)
{
    if (lastAdaptUpMs_ <= lastAdaptDownMs_) {
        return;
    }
    if (now - lastAdaptUpMs_ > 39999 && adaptDownCount_ <= 4) {
        rampUpDelayMs_ = kRampUpStartMs;
    } else {
        rampUpDelayMs_ = rampUpDelayMs_ * 2 > kRampUpMaxMs ? kRampUpMaxMs : rampUpDelayMs_ * 2;
    }
}

void OveruseDetector::CheckForOveruse()
{
    std::function<void(unsigned int, unsigned int)> callback;
    unsigned int request = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        checkCount_++;
        if (checkCount_ <= 3 || usage_ == 0 || framesSent_ < minFrames_) {
            return;
        }
        const unsigned long now = clock_ ? clock_() : static_cast<unsigned long>(OsGetSystemTime());
        const unsigned int highBefore = highChecks_;
        const unsigned int lowBefore = lowChecks_;
        const unsigned int droppedBefore = dropped_;
        if (IsOverusing()) {
            lowChecks_ = 0;
            // Has to come before lastAdaptDownMs_ is set: with now stored there, the last step
            // would look like a step down and the wait would stay unchanged.
            UpdateRampUpDelayMs(now);
            highChecks_ = 0;
            lastAdaptDownMs_ = now;
            adaptDownCount_++;
            lastWasUp_ = false;
            request = kAdaptDown;
            dropped_ = 0;
        } else if (IsUnderusing(now)) {
            lowChecks_ = 0;
            lastAdaptUpMs_ = now;
            lastWasUp_ = true;
            request = kAdaptUp;
            dropped_ = 0;
        }
        const unsigned long upDelay = lastWasUp_ ? kUpAfterUpDelayMs : rampUpDelayMs_;
#define CHECK_FORMAT                                                                                             \
    "%s encNo:%u use:%3u%% hT:%3u%% lT:%2u%%| t: %6u %8.4f %8.4f %8.4f %4u %8.4f| fr:%2u| up[%3u thr:%3u %3u] " \
    "|[%3u thr:%3u] | dn[%3u:Thr%3u]."
#define CHECK_ARGS                                                                                                  \
    "CheckForOveruse", encNo_, usage_, highThr_, lowThr_, static_cast<unsigned>(upDelay),                           \
        static_cast<double>(maxSampleDiffMs_), static_cast<double>(frameDiff_->Value()),                            \
        static_cast<double>(encodeTime_->Value()), rampUpDelayMs_, static_cast<double>(GetFrameDiffTime()), targetFps_, \
        adaptDownCount_, highBefore, highChecksNeeded_, lowBefore, lowChecksNeeded_, droppedBefore, dropThr_
        // A check runs every few seconds while the encoder runs: one that
        // adapts is always written, the others once a minute.
        if (request != 0) {
            JVQV_LOG(JVQV_LOG_INFO, CHECK_FORMAT, CHECK_ARGS);
        } else {
            OS_LOG_EVERY(JVQV_LOG, OS_LOG_STEADY_PERIOD_MS, JVQV_LOG_INFO, CHECK_FORMAT, CHECK_ARGS);
        }
#undef CHECK_ARGS
#undef CHECK_FORMAT
        callback = callback_;
    }
    if (request == kAdaptDown) {
        AdaptDown(callback);
    } else if (request == kAdaptUp) {
        AdaptUp(callback);
    }
}

void OveruseDetector::AdaptDown(const std::function<void(unsigned int, unsigned int)> &callback)
{
    // Without a callback the request is lost, though CheckForOveruse has already moved its
    // counters and times on.
    if (!callback) {
        JVQV_LOG(JVQV_LOG_ERROR, "m_encCapCallback is nullptr");
        return;
    }
    callback(encNo_, kAdaptDown);
    JVQV_LOG(JVQV_LOG_INFO, "AdaptDown encNo:%u", encNo_);
}

void OveruseDetector::AdaptUp(const std::function<void(unsigned int, unsigned int)> &callback)
{
    if (!callback) {
        JVQV_LOG(JVQV_LOG_ERROR, "m_encCapCallback nullptr");
        return;
    }
    callback(encNo_, kAdaptUp);
    JVQV_LOG(JVQV_LOG_INFO, "AdaptUp encNo:%u", encNo_);
}
