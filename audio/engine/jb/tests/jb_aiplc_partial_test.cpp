// The jitter buffer with an AI library in this program's folder that
// lacks AiPlcApply and AiplcRegLog: the instance is made and initialised,
// the missing entry points answer as the binding says, and every step is
// the decoder's.
#include <gtest/gtest.h>

#include <algorithm>

#include "aiplc_binding.h"
#include "jb_test_support.h"

namespace {

using jbtest::Buffer;

TEST(JbAiPlcPartial, MissingEntryPointsFallBackToTheDecoder)
{
    Buffer b;
    ASSERT_NE(JVQ_JB_GetAiPlcHandle(), nullptr);
    // Opened, entry point missing: 0 for the log's, -1 for the others'.
    EXPECT_EQ(AudioAiplcRegLog(nullptr), 0);
    EXPECT_EQ(AudioAiPlcApply(nullptr, nullptr, 0), AIPLC_ERR_MISSING);
    ASSERT_EQ(b.Init(16000, 1, 0, AJB_ADAPTIVE_MODE, 4000, JVQ_JB_PLC_AI), 0);
    EXPECT_EQ(JVQ_JB_GetAiPlcSwitch(), 1u);
    (void)jbtest::TakeLog();
    std::vector<jbtest::Arrival> s;
    for (u32 i = 0; i < 10; ++i) {
        if (i != 4) {
            s.push_back({2 * i, static_cast<u16>(i), i * 320u, 9});
        }
    }
    const jbtest::PlayResult r = jbtest::Play(b, s, 24, 320);
    EXPECT_EQ(r.shortBlocks, 0u);
    const std::vector<i32> &calls = b.decoder.calls;
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ(std::count(calls.begin(), calls.begin() + 9, -1), 1);
    EXPECT_TRUE(jbtest::LogHas(jbtest::TakeLog(), "AiPlc Apply is fail, err = -1"));
    EXPECT_EQ(JVQ_JB_SetAiPlcSwitch(0), 0u);
}

}  // namespace
