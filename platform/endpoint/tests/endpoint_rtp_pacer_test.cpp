// The casters' send clock, on a clock the test names: periods fall due at
// exact fractions of a second, and a caster that fell behind by more than
// a second paces from then on.
#include "endpoint_rtp_pacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using endpoint::rtp::Pacer;
using std::chrono::microseconds;

struct PacedCase {
    const char *what;
    uint32_t perSecond;
    int periods;          // advanced each at its due time
    microseconds lateBy;  // the last advance comes this late
    microseconds due;     // then the next period, from the start (or from the late advance)
    bool fromLate;
};

TEST(RtpPacer, PeriodsFallDueAtExactFractionsOfASecond)
{
    const microseconds ms(1000);
    const PacedCase cases[] = {
        {"sound, one packet", 50, 1, microseconds(0), 20 * ms, false},
        {"sound, a second", 50, 50, microseconds(0), 1000 * ms, false},
        {"30 frames a second do not drift", 30, 30, microseconds(0), 1000 * ms, false},
        {"30 frames, ten seconds", 30, 300, microseconds(0), 10000 * ms, false},
        {"a rate of 0 is one a second", 0, 2, microseconds(0), 2000 * ms, false},
        {"late under a second: the backlog goes", 50, 10, 900 * ms, 200 * ms, false},
        {"late over a second: paced from then on", 50, 10, 1500 * ms, microseconds(0), true},
    };
    for (const PacedCase &c : cases) {
        SCOPED_TRACE(c.what);
        const Pacer::Clock::time_point start{std::chrono::seconds(1000)};
        Pacer pacer(c.perSecond, start);
        EXPECT_EQ(start, pacer.due());
        Pacer::Clock::time_point late = start;
        for (int i = 0; i < c.periods; ++i) {
            const bool last = i + 1 == c.periods;
            late = pacer.due() + (last ? c.lateBy : microseconds(0));
            pacer.Advance(late);
        }
        EXPECT_EQ((c.fromLate ? late : start) + c.due, pacer.due());
    }
}

TEST(RtpPacer, WaitReturnsAtTheDueTimeOrAtTheStop)
{
    std::mutex lock;
    std::condition_variable changed;
    std::unique_lock<std::mutex> guard(lock);
    const auto start = Pacer::Clock::now();
    Pacer pacer(50, start);
    bool stop = false;
    // The first period is due at once; the second 20 ms later.
    ASSERT_TRUE(pacer.Wait(guard, changed, [&] { return stop; }));
    ASSERT_TRUE(pacer.Wait(guard, changed, [&] { return stop; }));
    EXPECT_GE(Pacer::Clock::now() - start, std::chrono::milliseconds(20));
    stop = true;
    EXPECT_FALSE(pacer.Wait(guard, changed, [&] { return stop; }));
    EXPECT_EQ(start + std::chrono::milliseconds(40), pacer.due());
}

}  // namespace
