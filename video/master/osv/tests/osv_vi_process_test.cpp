/*
 * The input node forwarders against the stand-in video link: arguments pass
 * unchanged, overlay types are mapped, failures come back as 1 or the
 * link's code.
 */
#include <gtest/gtest.h>

#include <vector>

#include "os_vid_vi_process.h"
#include "vlink_standin.h"

namespace {

class ViProcessTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkStandinReset(); }
};

TEST_F(ViProcessTest, OverlayTypesAreMappedAndLargeOnesRefused)
{
    // The link numbers the types differently: 2 becomes 0, 3 stays 3 and 4 becomes 2. Type 5 is
    // refused before the link is called, so its linkType is never compared.
    struct Case {
        u32 type;
        u32 result;
        bool called;
        u64 linkType;
    } cases[] = {{0, 0, true, 0}, {1, 0, true, 1}, {2, 0, true, 0}, {3, 0, true, 3}, {4, 0, true, 2}, {5, 1, false, 0}};
    for (const Case &c : cases) {
        // Clears the records in each round, so the count of 0 or 1 belongs to this type alone.
        VlinkStandinReset();
        u32 queId = 0;
        EXPECT_EQ(NuviVideoOverlayParamCreateNode(62, 7, &queId, c.type), c.result) << c.type;
        std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoVlinkOverlayParamCreate");
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u) << c.type;
        if (c.called) {
            EXPECT_EQ(calls[0].args[0], 62u);
            EXPECT_EQ(calls[0].args[1], 7u);
            EXPECT_EQ(calls[0].args[3], c.linkType) << c.type;
        }
    }
    VlinkStandinFail("NuviVideoVlinkOverlayParamCreate", 6);
    u32 queId = 0;
    EXPECT_EQ(NuviVideoOverlayParamCreateNode(62, 7, &queId, 0), 6u);
    // The failure with code 6 is still planted, so an answer of 1 shows that the null pointer is
    // refused without asking the link.
    EXPECT_EQ(NuviVideoOverlayParamCreateNode(62, 7, nullptr, 0), 1u);
}

TEST_F(ViProcessTest, ForwardersPassTheirArguments)
{
    u64 windows[2] = {0x11, 0x22};
    EXPECT_EQ(OS_AddFilterWindow(66, 2, windows), 0u);
    EXPECT_EQ(OS_DeleteFilterWindow(66, 1, windows), 0u);
    std::vector<VlinkStandinCall> add = VlinkStandinCallsOf("NuviVideoVlinkAddFilterWindow");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].args, (std::vector<u64>{66, 2}));
    // Each window is a 64-bit value: two give 16 bytes, and the single one deleted gives 8.
    EXPECT_EQ(add[0].bytes.size(), 16u);
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoVlinkDeleteFilterWindow")[0].bytes.size(), 8u);

    std::vector<NuviVideoDefreezeStrategy> strategies(1);
    strategies[0].strategy = 2;
    EXPECT_EQ(NuviVideoViFreezeAppShareNode(5, true, strategies), 0u);
    // The last value is the number of strategies in the vector, here one.
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoVlinkFreezeLastFrame")[0].args, (std::vector<u64>{5, 1, 1}));

    EXPECT_EQ(NuviVideoSetAnnotationStatusAppShareNode(63, 2, true), 0u);
    u32 handle = 0;
    EXPECT_EQ(NuviVideoGetQueHandleDataAuxInNode(62, &handle), 0u);
    EXPECT_EQ(NuviVideoGetQueHandleDataAuxInNode(62, nullptr), 1u);
    EXPECT_EQ(NuviVideoOverlayParamEnableNode(3, true), 0u);
    EXPECT_EQ(NuviVideoOverlayParamDestroyNode(3), 0u);
    EXPECT_EQ(NuviVideoOverlayParamUpdateNode(3, nullptr), 0u);

    VlinkStandinFail("NuviVideoVlinkAddFilterWindow", 4);
    // The filter window calls turn any link failure into 1, here from 4, while the overlay calls
    // hand back the link's own code, as the 9 below shows.
    EXPECT_EQ(OS_AddFilterWindow(66, 2, windows), 1u);
    VlinkStandinFail("NuviVideoVlinkOverlayParamDestroy", 9);
    EXPECT_EQ(NuviVideoOverlayParamDestroyNode(3), 9u);
}

TEST_F(ViProcessTest, AppPositionReachesANameTheLinkLacks)
{
    tagNuviVideoAppPositionParam pos = {{1, 2}};
    EXPECT_EQ(NuviVideoReFreshAppShareNodeParam(66, &pos), 1u);
    EXPECT_EQ(NuviVideoReFreshAppShareNodeParam(66, nullptr), 1u);
    // Both calls answer 1, with a position and with null, so the result does not tell the causes
    // apart. The empty record shows that neither reached the link.
    EXPECT_TRUE(VlinkStandinCalls().empty());
}

}  // namespace
