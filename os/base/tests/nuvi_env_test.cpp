// A period setting's text: only a whole number of milliseconds in range is taken.
#include <gtest/gtest.h>

#include "nuvi_env.h"

namespace {

TEST(NuviParsePeriodMs, OnlyAWholeNumberInRangeIsTaken)
{
    struct Case {
        const char *text;
        bool taken;
        u32 ms;  // the value after the call (7 when not taken)
    };
    const Case cases[] = {
        {"1", true, 1},          {"3000", true, 3000},  {"0", false, 7},     {"3001", false, 7},
        {"", false, 7},          {"-5", false, 7},      {"+5", false, 7},    {" 5", false, 7},
        {"5 ", false, 7},        {"5ms", false, 7},     {"2.5", false, 7},   {"99999999999999999999", false, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        u32 ms = 7;
        EXPECT_EQ(c.taken, NuviParsePeriodMs(c.text, 3000, &ms) != 0);
        EXPECT_EQ(c.ms, ms);
    }
    u32 ms = 7;
    EXPECT_EQ(0, NuviParsePeriodMs(nullptr, 3000, &ms));
    EXPECT_EQ(7u, ms);
}

}  // namespace
