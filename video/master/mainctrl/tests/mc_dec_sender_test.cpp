// The decoder messages change the receive-stream records: main control
// takes them from the engine's own tasks only.
#include <gtest/gtest.h>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"

namespace {

using mctest::Engine;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kStm = 5;

TEST(McDecSenderTest, DecoderMessagesOnlyFromVideoTasks)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        JVQV_Stm_SetEnableIcon(kStm, 1);
        mctest::ExpectRefusedFromOutside({ { VIDEO_DEC_ONE_STM, kStm, 0x5151 },
                                           { VIDEO_DEL_DEC_STM, 0, kStm },
                                           { VIDEO_PAUSE_DEC_STM, 0, kStm },
                                           { VIDEO_RECREATE_DEC_STM, 1, kStm },
                                           { VIDEO_TND_CAPACITY_OC_DEC, kStm, 12 } });
        engine.Drain();
        EXPECT_TRUE(engine.swhv->All().empty()) << "no route asked for";
        EXPECT_EQ(1u, JVQV_Stm_IsEnabled(kStm)) << "the stream was left as it was";
        EXPECT_EQ(0u, JVQV_StmDec_GetStmInfoPtr(kStm)->decParams.eAntiPktLoss);

        // From an engine task the deletion is taken: the port was never ready, so the stream is reset.
        ASSERT_EQ(0u, engine.Post(VIDEO_DEL_DEC_STM, kStm));
        engine.Drain();
        EXPECT_EQ(0u, JVQV_Stm_IsEnabled(kStm));
    });
}

}  // namespace
