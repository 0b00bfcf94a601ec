/*
 * A small meter of events per second over the time stamps of the last N
 * events.
 */
#ifndef NUVI_VIDEO_VLINK_FRAME_RATE_RECORDER_H
#define NUVI_VIDEO_VLINK_FRAME_RATE_RECORDER_H

#include <list>
#include <mutex>
#include <string>

#include "nuvi_base.h"

class FrameRateRecorder {
public:
    /* Nanoseconds of a steady clock. */
    using Clock = u64 (*)();

    /* extra is accepted and has no effect. The clock is the link's time
     * stamp unless one is given. */
    FrameRateRecorder(const std::string &name, unsigned long window, unsigned char extra, Clock clock = nullptr);
    ~FrameRateRecorder();
    FrameRateRecorder(const FrameRateRecorder &) = delete;
    FrameRateRecorder &operator=(const FrameRateRecorder &) = delete;

    /* One event now; the oldest stamp goes once window stamps are held. */
    void Record();
    /* Stamps held * 1000 / whole milliseconds from the oldest to the newest;
     * 0.0 with fewer than two stamps or less than a millisecond. */
    double GetRate();

private:
    std::mutex m_lock;
    const std::string m_name;
    const Clock m_clock;
    std::list<u64> m_stamps;  // guarded by m_lock; oldest first
    const u64 m_window;
    const u32 m_minimum = 2;
    bool m_stopped = false;  // guarded by m_lock
};

#endif /* NUVI_VIDEO_VLINK_FRAME_RATE_RECORDER_H */
