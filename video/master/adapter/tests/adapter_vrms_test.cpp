// VRMS's wallpaper messages booted with the engine: the clip pair loaded
// from checked paths, and the frame requests paced by the 10 ms tick on a
// clock the test moves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "adapter_booted.h"
#include "nuvi_testing_services.h"

namespace {

using adtest::Booted;
using adtest::Bytes;
using adtest::Of;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

std::atomic<u32> g_now{ 100000 };
u32 TestClock() { return g_now.load(); }

// The two 256-byte path slots of a wallpaper message.
Bytes Paths(const std::string &left, const std::string &right)
{
    Bytes b(JVQV_WALLPAPER_MSG_LEN, 0);
    std::memcpy(b.data(), left.data(), left.size());
    std::memcpy(b.data() + JVQV_WALLPAPER_PATH_LEN, right.data(), right.size());
    return b;
}

// Moves the clock on by one tick period; the next tick is counted (the timer's or the one sent here).
void Tick(Booted &b, u32 count)
{
    g_now += 10;
    ASSERT_EQ(0u, b.SendValue(TASKIDX_VRMS, TASKIDX_VRMS, VIDEO_WALLPAPER_TIMER, 0, 0));
    ASSERT_TRUE(WaitFor([count] { return JvqvGetReceiveTimerMsgCount() == count; })) << count;
}

// The tick runs on the test's clock from now on, its count from 0: a rate message behind any tick the
// engine's timer had posted shows VRMS past it.
void FreezeTicks(Booted &b, u32 rate)
{
    JvqvSetWallpaperClock(TestClock);
    ASSERT_EQ(0u, b.SendValue(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_FRAMERATE, 0, 1));
    ASSERT_TRUE(WaitFor([] { return JvqvGetWallpaperFrameRate() == 1; }));
    ASSERT_EQ(0u, b.SendValue(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_FRAMERATE, 0, rate));
    ASSERT_TRUE(WaitFor([rate] { return JvqvGetWallpaperFrameRate() == rate; }));
    JvqvSetReceiveTimerMsgCount(0);
}

// A clip of n frames as the frame cutter reads it: parameter sets, then one first slice per frame.
std::string Clip(u32 frames)
{
    std::string s;
    for (u32 type : { 32u, 33u, 34u }) {
        s += std::string("\0\0\0\1", 4) + static_cast<char>(type << 1) + '\1' + std::string(6, 'p');
    }
    for (u32 i = 0; i < frames; i++) {
        s += std::string("\0\0\0\1", 4) + static_cast<char>((i == 0 ? 19 : 1) << 1) + '\1' + '\xC0' + std::string(5, 's');
    }
    return s;
}

// The configuration root's picture folder with two clips of n frames; their paths as a message payload.
Bytes ClipPair(Booted &b, u32 frames)
{
    const std::string pictures = b.tmp.file("cfg/picture");
    (void)mkdir(pictures.c_str(), 0755);
    nuvi::testing::WriteFile(pictures + "/left.265", Clip(frames));
    nuvi::testing::WriteFile(pictures + "/right.265", Clip(frames));
    return Paths(pictures + "/left.265", pictures + "/right.265");
}

std::vector<u64> Requests()
{
    std::vector<u64> out;
    for (const adtest::Got &g : Of("VDECSTM", MSG_APP_STMPROC_DEC_WP_STM)) {
        EXPECT_EQ(0u, g.head.usSubMsgID);
        out.push_back(g.head.ulParam1);
    }
    return out;
}

TEST(AdapterWallpaperTest, AClipPairFromAllowedFoldersIsRequestedFrameByFrameAtTheOutputRate)
{
    ExpectChildPasses([] {
        Booted b;
        const Bytes pair = ClipPair(b, 7);
        const std::string pictures = b.tmp.file("cfg/picture");
        nuvi::testing::WriteFile(b.tmp.file("outside.265"), Clip(7));

        // Refused: a short message, a path outside the allowed folders, a path without its end.
        ASSERT_EQ(0u, b.Send(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_STM, 0, Bytes(300, 'a'), JVQV_BUFFER_MSG));
        ASSERT_EQ(0u, b.Send(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_STM, 0,
                             Paths(pictures + "/left.265", b.tmp.file("outside.265")), JVQV_BUFFER_MSG));
        Bytes open = Paths(pictures + "/left.265", pictures + "/right.265");
        std::memset(open.data(), 'a', JVQV_WALLPAPER_PATH_LEN);
        ASSERT_EQ(0u, b.Send(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_STM, 0, open, JVQV_BUFFER_MSG));
        // Accepted: both clips read in count-only mode.
        ASSERT_EQ(0u, b.Send(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_STM, 0, pair, JVQV_BUFFER_MSG));
        ASSERT_TRUE(WaitFor([] { return __atomic_load_n(&JVQV_GetWallpaperMntPtr()->loaded, __ATOMIC_ACQUIRE) == 1; }));
        EXPECT_EQ(7u, JVQV_GetWallpaperMntPtr()->clip[0].frameNum);
        EXPECT_EQ(7u, JVQV_GetWallpaperMntPtr()->clip[1].frameNum);

        // Position 0 runs on the local CPU at 25 frames per second and its decoder confirms every frame.
        VIDEO_S_STM_DEC_INFO *left = JVQV_StmWallPaperGetStmInfoPtr(29);
        VIDEO_S_STM_DEC_INFO *right = JVQV_StmWallPaperGetStmInfoPtr(30);
        left->udwWallpaperLoc = 0;
        right->udwWallpaperLoc = 1;
        left->udwDecCpuId[0] = JVQV_GetLocalCpuId();
        left->udwCpuCount = 1;
        ASSERT_EQ(0u, b.SendValue(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_DEC_STATE, 0, 0, 0));
        ASSERT_TRUE(WaitFor([left] { return __atomic_load_n(&left->bWallpaperStop, __ATOMIC_ACQUIRE) == 0; }));
        FreezeTicks(b, 25);
        ASSERT_EQ(0u, JvqvSetWallpaperSendStmStart(1, 0));
        ASSERT_EQ(0u, JvqvSetWallpaperSendStmStartP(1, 0));
        EXPECT_EQ(1u, JvqvSetWallpaperSendStmStart(1, 2));
        for (u32 c = 1; c <= 32; ++c) {
            Tick(b, c);
        }
        ASSERT_TRUE(WaitFor([] { return Requests().size() >= 8; }));
        EXPECT_EQ((std::vector<u64>{ 0, 1, 2, 3, 4, 5, 6, 0 }), Requests());
        // A tick 5 ms after the last one is ignored and does not count.
        g_now += 5;
        ASSERT_EQ(0u, b.SendValue(TASKIDX_VRMS, TASKIDX_VRMS, VIDEO_WALLPAPER_TIMER, 0, 0));
        Tick(b, 33);
        EXPECT_EQ(8u, Requests().size());
        JvqvSetWallpaperClock(nullptr);
    });
}

TEST(AdapterWallpaperTest, At30FramesPerSecondThreeTicksInTenStepAndAnUnconfirmedFrameRepeats)
{
    ExpectChildPasses([] {
        Booted b;
        ASSERT_EQ(0u, JvqvLoadWallpaper265Stm(reinterpret_cast<const char *>(ClipPair(b, 3).data())));
        VIDEO_S_STM_DEC_INFO *left = JVQV_StmWallPaperGetStmInfoPtr(29);
        left->udwWallpaperLoc = 0;
        JVQV_StmWallPaperGetStmInfoPtr(30)->udwWallpaperLoc = 1;
        left->udwDecCpuId[0] = JVQV_GetLocalCpuId();
        left->udwCpuCount = 1;
        __atomic_store_n(&left->bWallpaperStop, 0u, __ATOMIC_RELEASE);
        FreezeTicks(b, 30);
        ASSERT_EQ(0u, JvqvSetWallpaperSendStmStart(1, 0));
        for (u32 c = 1; c <= 10; ++c) {
            Tick(b, c);
        }
        ASSERT_TRUE(WaitFor([] { return Requests().size() >= 3; }));
        EXPECT_EQ((std::vector<u64>{ 0, 0, 0 }), Requests());  // ticks 2, 5, 8; not confirmed: frame 0 again
        ASSERT_EQ(0u, JvqvSetWallpaperSendStmStartP(1, 0));
        for (u32 c = 11; c <= 20; ++c) {
            Tick(b, c);
        }
        ASSERT_TRUE(WaitFor([] { return Requests().size() >= 6; }));
        EXPECT_EQ((std::vector<u64>{ 0, 0, 0, 0, 1, 2 }), Requests());
        // A rate other than 25 or 30 requests nothing.
        ASSERT_EQ(0u, b.SendValue(TASKIDX_VCTL, TASKIDX_VRMS, VIDEO_SET_WALLPAPER_FRAMERATE, 0, 24));
        ASSERT_TRUE(WaitFor([] { return JvqvGetWallpaperFrameRate() == 24; }));
        for (u32 c = 21; c <= 30; ++c) {
            Tick(b, c);
        }
        EXPECT_EQ(6u, Requests().size());
        JvqvSetWallpaperClock(nullptr);
    });
}

}  // namespace
