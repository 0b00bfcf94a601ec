// An anti-packet-loss change posted to VCTL sets the SEC capability of the
// stream's network-side switch channel first, then of its local one.
#include <gtest/gtest.h>

#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "swhv.h"

namespace {

using mctest::Engine;
using nuvi::testing::ExpectChildPasses;

TEST(McEncRequestSwhvTest, AntiPacketLossGoesToTheRemoteThenTheLocalSwitchChannel)
{
    ExpectChildPasses([] {
        Engine engine;
        JVQV_Stm_SetEnableIcon(96, 1);
        JVQV_StmEnc_GetStmCfgInfoPtr(96)->ulEncPortNo = 0;
        JVQV_Enc_SetReady(0, 1);
        JVQV_Enc_GetPortInfoPtr(0)->udwEncCpuId = 0xFFFFFFFF;  // no VSPC here: the switch side only
        ASSERT_EQ(0u, engine.Post(VIDEO_TND_CAPACITY_OC, 13, 0, 96));
        ASSERT_TRUE(engine.swhv->WaitCount(SWITCH_MSG_MODIFY_ENC_SEC_CAP, 2));
        engine.Drain();
        std::vector<mctest::Got> got;
        for (const mctest::Got &g : engine.swhv->All()) {
            if (g.head.usMsgID == SWITCH_MSG_MODIFY_ENC_SEC_CAP) {
                got.push_back(g);
            }
        }
        ASSERT_EQ(2u, got.size());
        const u64 isLocOrRem[] = { 1, 0 };
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(96u, got[i].head.usSubMsgID);
            EXPECT_EQ(isLocOrRem[i] | 5u << 16, got[i].head.ulParam1) << i;  // coder id 0, capability 5
            EXPECT_EQ(0u, got[i].head.ulParam2);
        }
        EXPECT_EQ(5u, JVQV_StmEnc_GetStmInfoPtr(96)->udwSecCap);
        EXPECT_EQ(5u, JVQV_Enc_GetPortInfoPtr(0)->SecCap);
    });
}

}  // namespace
