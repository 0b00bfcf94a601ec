// The frame-rate recorder of the encoder channel.
#include "frame_rate_recorder.h"

#include "video_adapt_common.h"

FrameRateRecorder::FrameRateRecorder(const std::string &name, u64 window, u8 n)
    : name_(name), window_(window), mask_(n >= 64 ? ~0ull : ((1ull << n) - 1ull)), clock_(OsVLinkGetTimestampNs)
{
    (void)mask_;
}

void FrameRateRecorder::Record()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (paused_ || window_ == 0) {
        return;
    }
    if (stamps_.size() >= window_) {
        stamps_.pop_front();
    }
    stamps_.push_back(clock_());
}

u32 FrameRateRecorder::GetRate()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (stamps_.size() < 2) {
        return 0;
    }
    const u64 spanMs = (stamps_.back() - stamps_.front()) / 1000000ull;
    if (spanMs == 0) {
        return 0;
    }
    // Rounded, not truncated: a steady input's intervals give its rate
    // exactly, and a newest stamp a millisecond late would read one less.
    const u64 intervals = static_cast<u64>(stamps_.size() - 1);
    return static_cast<u32>((intervals * 2000ull + spanMs) / (2ull * spanMs));
}

void FrameRateRecorder::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = paused;
}

void FrameRateRecorder::SetClock(std::function<u64()> clock)
{
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = std::move(clock);
}
