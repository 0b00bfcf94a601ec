/*
 * The frame-rate meter of nuvi_video_vlink_frame_rate_recorder.h.
 */
#include "nuvi_video_vlink_frame_rate_recorder.h"

#include "video_adapt_common.h"

FrameRateRecorder::FrameRateRecorder(const std::string &name, unsigned long window, unsigned char, Clock clock)
    : m_name(name), m_clock(clock != nullptr ? clock : &OsVLinkGetTimestampNs), m_window(window)
{
}

FrameRateRecorder::~FrameRateRecorder()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_stamps.clear();
    m_stopped = true;
}

// Once m_window stamps are held, the oldest is overwritten, so the list stays in call order with
// the oldest at the front.
void FrameRateRecorder::Record()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopped) {
        return;
    }
    const u64 now = m_clock();
    // A window of 0 passes the size test at once; the empty test then makes the first call push a
    // node instead of reusing one.
    if (m_stamps.size() >= m_window && !m_stamps.empty()) {
        // The oldest stamp's node becomes the newest: no allocation once full.
        m_stamps.splice(m_stamps.end(), m_stamps, m_stamps.begin());
        m_stamps.back() = now;
        return;
    }
    m_stamps.push_back(now);
}

double FrameRateRecorder::GetRate()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stamps.size() < m_minimum) {
        return 0.0;
    }
    // Nanoseconds cut to whole milliseconds: 30 stamps spanning 500 ms give 60.0. A span under 1
    // ms becomes 0 and must not reach the division.
    const u64 spanMs = (m_stamps.back() - m_stamps.front()) / 1000000u;
    if (spanMs == 0) {
        return 0.0;
    }
    return static_cast<double>(m_stamps.size()) * 1000.0 / static_cast<double>(spanMs);
}
