/*
 * Pan-tilt-zoom against the stand-in video link: the cut-out passed on and
 * read back, the boundary state of a cut-out, the move and speed maps.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "nuvi_video_eptz.h"
#include "vlink_standin.h"

namespace {

class EptzTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkStandinReset(); }
};

struct Boundary {
    u32 l, t, r, b;
    OsvEptzBoundaryState want;
};

bool Same(const OsvEptzBoundaryState &a, const OsvEptzBoundaryState &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

TEST_F(EptzTest, BoundaryStateOfTheCutOut)
{
    const Boundary cases[] = {
        {0, 0, 3840, 2160, {1, 1, 1, 1, 0, 1}},
        {1280, 720, 2560, 1440, {0, 0, 0, 0, 1, 0}},
        {100, 100, 1381, 820, {0, 0, 0, 0, 0, 0}},  // 1281 wide
        {0, 1440, 1280, 2160, {1, 0, 0, 1, 1, 0}},
    };
    for (const Boundary &c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        OsvEptzRect rect{c.l, c.t, c.r, c.b};
        ASSERT_EQ(OSV_SetEptzRect(67, &rect, 1), 0u);
        OsvEptzBoundaryState state;
        std::memset(&state, 0xAB, sizeof(state));
        ASSERT_EQ(OSV_GetEptzBoundaryState(67, &state), 0u);
        EXPECT_TRUE(Same(state, c.want));
        OsvEptzRect where{};
        ASSERT_EQ(OSV_GetCurrentLocation(67, &where), 0u);
        EXPECT_EQ(0, std::memcmp(&where, &rect, sizeof(rect)));
    }
    // What went to the link: the four edges, then 0.
    VlinkStandinCall set = VlinkStandinCallsOf("NuviVideoSetCropRect").back();
    ASSERT_EQ(set.bytes.size(), sizeof(tagNuviVideoRect));
    tagNuviVideoRect sent;
    std::memcpy(&sent, set.bytes.data(), sizeof(sent));
    EXPECT_EQ(sent.left, 0);
    EXPECT_EQ(sent.top, 1440);
    EXPECT_EQ(sent.width, 1280);
    EXPECT_EQ(sent.height, 2160);
    EXPECT_EQ(sent.reserved, 0u);
}

TEST_F(EptzTest, InvalidCutOutsAndFailedReadsLeaveTheStateAlone)
{
    const OsvEptzRect refused[] = {{0, 0, 3841, 2160}, {500, 0, 500, 2160}, {0, 700, 100, 700}, {0, 0, 3840, 2161},
                                   {3840, 0, 3840, 10}};
    for (const OsvEptzRect &r : refused) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        ASSERT_EQ(OSV_SetEptzRect(68, &r, 0), 0u);
        OsvEptzBoundaryState state;
        std::memset(&state, 0xAB, sizeof(state));
        EXPECT_EQ(OSV_GetEptzBoundaryState(68, &state), 1u);
        EXPECT_EQ(state.isLeft, 0xABABABABu);
    }
    VlinkStandinFail("NuviVideoGetCropRect", 9);
    OsvEptzBoundaryState state;
    std::memset(&state, 0xAB, sizeof(state));
    EXPECT_EQ(OSV_GetEptzBoundaryState(68, &state), 9u);
    EXPECT_EQ(state.isZoomMin, 0xABABABABu);
    OsvEptzRect where{1, 2, 3, 4};
    EXPECT_EQ(OSV_GetCurrentLocation(68, &where), 1u);
    EXPECT_EQ(where.left, 1u);
    tagNuviVideoRect raw{5, 6, 7, 8, 9};
    EXPECT_EQ(OSV_GetEptzRect(68, &raw), 9u);
    EXPECT_EQ(raw.left, 5);
    VlinkStandinFail("NuviVideoSetCropRect", 4);
    OsvEptzRect r{0, 0, 10, 10};
    EXPECT_EQ(OSV_SetEptzRect(68, &r, 0), 4u);
    EXPECT_EQ(OSV_SetEptzRect(68, nullptr, 0), 1u);
    EXPECT_EQ(OSV_GetEptzBoundaryState(68, nullptr), 1u);
}

TEST_F(EptzTest, SpecialModelHasItsOwnLimitAndZoomState)
{
    struct Case {
        const char *model;
        u32 zoomState;
        u32 wantMax;
    } cases[] = {
        {"KMR7100", 2, 1}, {"KMR7100", 0, 0}, {"KMR7100", 1, 1}, {"KMR8", 2, 1}, {"", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " state " << c.zoomState);
        tagNuviVideoRect rect{0, 0, 1037, 583, c.zoomState};
        OsvEptzBoundaryState state{};
        ASSERT_EQ(OsvEptzBoundaryOf(1, &rect, c.model, &state), 0u);
        EXPECT_EQ(state.isZoomMax, c.wantMax);
    }
    tagNuviVideoRect wide{0, 0, 1038, 583, 2};
    OsvEptzBoundaryState state{};
    ASSERT_EQ(OsvEptzBoundaryOf(1, &wide, "KMR7", &state), 0u);
    EXPECT_EQ(state.isZoomMax, 0u);
    ASSERT_EQ(OsvEptzBoundaryOf(1, &wide, "", &state), 0u);
    EXPECT_EQ(state.isZoomMax, 1u);
    tagNuviVideoRect whole{0, 0, 3840, 2160, 1};
    ASSERT_EQ(OsvEptzBoundaryOf(1, &whole, "KMR7", &state), 0u);
    EXPECT_EQ(state.isZoomMin, 0u) << "the link says it is not at the zoom-out limit";
}

TEST_F(EptzTest, MovesAndSpeedsAreMapped)
{
    const u32 commands[8] = {3, 4, 5, 6, 7, 8, 0, 2};
    for (u32 move = 0; move < 8; ++move) {
        VlinkStandinReset();
        ASSERT_EQ(OSV_SetEptzMove(69, move), 0u);
        std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoSetEptzMove");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<u64>{69, commands[move]})) << "move " << move;
    }
    VlinkStandinReset();
    EXPECT_EQ(OSV_SetEptzMove(69, 8), 1u);
    EXPECT_EQ(OSV_SetEptzMove(69, 9), 1u);
    EXPECT_TRUE(VlinkStandinCalls().empty());
    VlinkStandinFail("NuviVideoSetEptzMove", 3);
    EXPECT_EQ(OSV_SetEptzMove(69, 6), 3u);

    for (u32 speed = 0; speed <= 2; ++speed) {
        VlinkStandinReset();
        ASSERT_EQ(OSV_SetEptzMoveSpeed(69, speed), 0u);
        EXPECT_EQ(VlinkStandinCallsOf("NuviVideoSetEptzMoveSpeed").at(0).args, (std::vector<u64>{69, speed}));
    }
    VlinkStandinReset();
    EXPECT_EQ(OSV_SetEptzMoveSpeed(69, 3), 1u);
    EXPECT_TRUE(VlinkStandinCalls().empty());

    EXPECT_EQ(OsvCheckEptzIsOpened(), 0u);
    OSV_SetEptzIsOpened(1);
    EXPECT_EQ(OsvCheckEptzIsOpened(), 1u);
    OSV_SetEptzIsOpened(0);
}
