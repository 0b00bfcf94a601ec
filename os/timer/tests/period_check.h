// The timer tests' check that a periodic timer keeps its period on the
// monotonic clock, however late a loaded machine runs its thread.
#ifndef PERIOD_CHECK_H
#define PERIOD_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// times: a periodic timer's expiries (monotonic ns). The median gap is the
// period: a timer re-armed from when it ran, not from when it was due, is a
// tick late at every expiry. A loaded machine makes the timer late, and miss
// periods, which are not replayed; so, against the time between the first
// and the latest expiry (within 2 % and one for the round in flight):
// - the expiries are never more than the periods elapsed;
// - the expiries with the missed periods are not fewer, a gap of about k
//   periods standing for k - 1 missed. A late expiry followed by one on time
//   (a long gap and a short) reads as one more, so this bound is one-sided.
inline void ExpectKeepsPeriod(const std::vector<int64_t> &times, double periodMs, double slackMs)
{
    ASSERT_GE(times.size(), 3u) << periodMs;
    std::vector<double> gaps;
    double periods = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        const double gap = static_cast<double>(times[i] - times[i - 1]) / 1e6;
        gaps.push_back(gap);
        periods += std::max(1.0, std::floor(gap / periodMs + 0.5));
    }
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(periodMs, gaps[gaps.size() / 2], slackMs) << "the median gap of a " << periodMs << " ms timer";
    const double elapsed = static_cast<double>(times.back() - times.front()) / (periodMs * 1e6);
    const double slack = elapsed * 0.02 + 1.0;
    const std::string what = std::to_string(static_cast<int>(periodMs)) + " ms timer over " +
                             std::to_string(elapsed) + " periods, " + std::to_string(gaps.size()) + " expiries";
    EXPECT_LE(static_cast<double>(gaps.size()), elapsed + slack) << "missed periods replayed: " << what;
    EXPECT_GE(periods, elapsed - slack) << "periods lost with no gap for them: " << what;
}

#endif  // PERIOD_CHECK_H
