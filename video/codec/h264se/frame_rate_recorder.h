/*
 * FrameRateRecorder: the time stamps of the last pictures, for the measured
 * input rate of an encoder channel. The video link pipeline has the same
 * class; this plug-in carries its own copy.
 */
#ifndef FRAME_RATE_RECORDER_H
#define FRAME_RATE_RECORDER_H

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "nuvi_base.h"

class FrameRateRecorder {
public:
    FrameRateRecorder(const std::string &name, u64 window, u8 n);
    FrameRateRecorder(const FrameRateRecorder &) = delete;
    FrameRateRecorder &operator=(const FrameRateRecorder &) = delete;

    void Record();
    /* Pictures a second between the kept stamps: (count - 1) x 1000 /
     * (newest - oldest in whole ms), to the nearest whole rate; 0 below two
     * stamps or for a zero span. A few stamps of a channel fed under its
     * frame rate never read above it, and a steady channel whose stamps
     * come a little late reads its own rate. */
    u32 GetRate();
    void SetPaused(bool paused);
    /* Time stamps in ns; OsVLinkGetTimestampNs unless a test sets a clock. */
    void SetClock(std::function<u64()> clock);

private:
    const std::string name_;
    const u64 window_;
    const u64 mask_;
    std::mutex lock_;
    std::deque<u64> stamps_;  // guarded by lock_
    bool paused_ = false;     // guarded by lock_
    std::function<u64()> clock_;  // guarded by lock_
};

#endif /* FRAME_RATE_RECORDER_H */
