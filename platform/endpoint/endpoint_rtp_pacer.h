// The casters' send clock: the n-th period of a stream of `perSecond`
// periods falls due at start + n / perSecond s, counted exactly, so a
// rate that does not divide a second (30 frames) does not drift from its
// RTP timestamps. A caster that fell more than a second behind (a stalled
// machine) paces from then on instead of sending the backlog in a burst.
#ifndef ENDPOINT_RTP_PACER_H
#define ENDPOINT_RTP_PACER_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace endpoint {
namespace rtp {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit Pacer(uint32_t perSecond, Clock::time_point start = Clock::now())
        : perSecond_(std::max<uint32_t>(1, perSecond)), start_(start)
    {
    }

    Clock::time_point due() const
    {
        return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
                            static_cast<int64_t>(count_ * 1000000000ull / perSecond_)));
    }

    // On to the next period, told what time it is now.
    void Advance(Clock::time_point now)
    {
        ++count_;
        if (due() + std::chrono::seconds(1) < now) {
            start_ = now;
            count_ = 0;
        }
    }

    // Waits (guard held) until the period is due or stop() holds, then
    // moves on; false when stopped.
    template <typename Stop>
    bool Wait(std::unique_lock<std::mutex> &guard, std::condition_variable &changed, Stop stop)
    {
        (void)changed.wait_until(guard, due(), stop);
        if (stop()) {
            return false;
        }
        Advance(Clock::now());
        return true;
    }

private:
    const uint32_t perSecond_;
    Clock::time_point start_;
    uint64_t count_ = 0;
};

}  // namespace rtp
}  // namespace endpoint

#endif  // ENDPOINT_RTP_PACER_H
