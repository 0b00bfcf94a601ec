/*
 * The exponential filter that the encoder's overuse detector keeps its
 * averages in: samples, exponents and the upper limit in one table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "jvqv_overuse.h"

namespace {

struct Step {
    // Power that alpha is raised to as the weight of the old average: with alpha 0.5 and exp 2,
    // 0.25 * 10 + 0.75 * 20 = 17.5.
    float exp;
    float sample;
    float expected;
};

struct FilterCase {
    const char *what;
    float alpha;
    // At -1 no limit applies; otherwise the clamped value is the one kept.
    float max;
    std::vector<Step> steps;
};

TEST(CodecExpFilter, SmoothsByExponentAndClampsAtTheLimit)
{
    const FilterCase cases[] = {
        {"exp 1", 0.5f, -1.0f, {{1, 10, 10}, {1, 20, 15}}},
        {"exp 2", 0.5f, -1.0f, {{1, 10, 10}, {2, 20, 17.5f}}},
        {"the first sample whatever alpha and exp", 0.9f, -1.0f, {{3, 42, 42}}},
        {"a limit of 12 clamps, later samples smooth from 12", 0.5f, 12.0f, {{1, 10, 10}, {1, 20, 12}, {1, 4, 8}}},
        {"the limit holds for the first sample", 0.5f, 12.0f, {{1, 30, 12}}},
        {"a value of exactly -1 counts as no sample", 0.5f, -1.0f, {{1, -1, -1}, {1, 7, 7}}},
    };
    for (const FilterCase &c : cases) {
        VCMExpFilter f(c.alpha, c.max);
        EXPECT_FLOAT_EQ(f.Value(), -1.0f) << c.what;
        // The steps share one filter, so their order matters: after the clamp to 12, sample 4
        // gives 0.5 * 12 + 0.5 * 4 = 8.
        for (const Step &s : c.steps) {
            EXPECT_FLOAT_EQ(f.Apply(s.exp, s.sample), s.expected) << c.what;
            EXPECT_FLOAT_EQ(f.Value(), s.expected) << c.what;
        }
    }
    VCMExpFilter f(0.5f);
    f.Apply(1, 10);
    // Reset has to drop the stored 10; were it kept, the next sample would give 15 instead of 20.
    f.Reset(0.5f);
    EXPECT_FLOAT_EQ(f.Apply(1, 20), 20.0f);
}

}  // namespace
