// The decoder messages change the receive-stream records: main control
// takes them from the engine's own tasks only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <utility>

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
        const u32 own = static_cast<u32>(getuid());
        const struct {
            u16 id;
            u16 sub;
            u64 param1;
        } msgs[] = { { VIDEO_DEC_ONE_STM, kStm, 0x5151 }, { VIDEO_DEL_DEC_STM, 0, kStm },
                     { VIDEO_PAUSE_DEC_STM, 0, kStm },    { VIDEO_RECREATE_DEC_STM, 1, kStm },
                     { VIDEO_TND_CAPACITY_OC_DEC, kStm, 12 } };
        for (const auto &sender : { std::make_pair("MediaCtlSrvPro", own), std::make_pair(JVQV_PROC_NAME, own + 1) }) {
            for (const auto &m : msgs) {
                mctest::DirectMsg d = mctest::MakeDirect(OS_MSG_KIND_ASYN, m.id, {}, sender.first, sender.second,
                                                         m.param1);
                std::memcpy(d.payload.data() + offsetof(JVQV_S_MESSAGE, usSubMsgID), &m.sub, sizeof(m.sub));
                EXPECT_EQ(1u, JVQV_MCHandler(&d.block)) << sender.first << " " << m.id;
            }
        }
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
