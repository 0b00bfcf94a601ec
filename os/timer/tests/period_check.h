// The timer tests' check that a periodic timer keeps its period on the
// monotonic clock, however late a loaded machine runs its thread.
#ifndef PERIOD_CHECK_H
#define PERIOD_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// times: a periodic timer's expiries (monotonic ns). A gap of about k periods
// stands for k - 1 missed periods, which are not replayed; expiries and
// missed periods together match the time between the first and the latest
// expiry within 2 % and one for the round in flight. The median gap is the
// period: a timer re-armed from when it ran, not from when it was due, is a
// tick late at every expiry.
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
    const double expected = static_cast<double>(times.back() - times.front()) / (periodMs * 1e6);
    EXPECT_NEAR(expected, periods, expected * 0.02 + 1.0)
        << periodMs << " ms over " << (times.back() - times.front()) / 1000000 << " ms, " << times.size()
        << " expiries";
}

#endif  // PERIOD_CHECK_H
