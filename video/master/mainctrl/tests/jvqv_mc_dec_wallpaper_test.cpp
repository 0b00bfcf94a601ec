// The wallpaper decoder's main-control side in the booted engine: the codec
// adapter's wallpaper calls post to the real VCTL, whose commands reach
// recording VSPC and VRMS tasks (each gives its buffers back as the real
// task does); the decoder control's format report is posted as it sends it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "mc_dec_branch.h"
#include "mc_dec_test_buffers.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::Got;
using mctest::TestTask;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kEvWallpaperDecOk = 6;

Bytes Paths(const std::string &left, const std::string &right)
{
    Bytes b(JVQV_WALLPAPER_MSG_LEN, 0);
    std::memcpy(b.data(), left.data(), left.size());
    std::memcpy(b.data() + JVQV_WALLPAPER_PATH_LEN, right.data(), right.size());
    return b;
}

// The parameters buffer as the adapter sends it to VCTL; len: what ulParam2 says.
void PostParams(const Bytes &params, u32 len)
{
    mctest::SendBuffer(TASKIDX_VIO, TASKIDX_VCTL, VIDEO_SET_WALLPAPER_STM, 0, params, JVQV_WALLPAPER_MSG_LEN, len);
}

Bytes TakeBuffer(const Got &g)
{
    return mctest::TakeBuffer(g, JVQV_BUFFER_MSG);
}

const JvqvWallpaperStm &Clip(u32 loc)
{
    return JVQV_GetWallpaperMntPtr()->clip[loc];
}

TEST(McDecWallpaperTest, PathsGoToStreamProcessingAndVrmsOnlyWhenBothAreUsable)
{
    ExpectChildPasses([] {
        Engine engine;
        TestTask vspc("VSPC");
        TestTask vrms("VRMS");
        const Bytes good = Paths("/data/picture/left.265", "/data/picture/right.265");
        ASSERT_EQ(0u, JvqvSetDynamicWallpaper(good.data()));
        ASSERT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_SET_WALLPAPER_STM, 1));
        ASSERT_TRUE(vrms.WaitCount(VIDEO_SET_WALLPAPER_STM, 1));
        const Got copy = mctest::Of(vspc, MSG_APP_STMPROC_SET_WALLPAPER_STM)[0];
        const Got own = mctest::Of(vrms, VIDEO_SET_WALLPAPER_STM)[0];
        EXPECT_NE(copy.head.ulParam1, own.head.ulParam1) << "stream processing gets a copy";
        EXPECT_EQ(good, TakeBuffer(copy));
        EXPECT_EQ(good, TakeBuffer(own));

        Bytes unterminated = good;
        std::memset(unterminated.data(), 'a', JVQV_WALLPAPER_PATH_LEN);
        Bytes rightUnterminated = good;
        std::memset(rightUnterminated.data() + JVQV_WALLPAPER_PATH_LEN, 'b', JVQV_WALLPAPER_PATH_LEN);
        const struct {
            const char *what;
            Bytes params;
            u32 len;
        } refused[] = {
            { "left path runs to the end of its 256 bytes", unterminated, JVQV_WALLPAPER_MSG_LEN },
            { "right path runs to the end of the buffer", rightUnterminated, JVQV_WALLPAPER_MSG_LEN },
            { "a line break in a path", Paths("/data/picture/a\n.265", "/data/picture/b.265"),
              JVQV_WALLPAPER_MSG_LEN },
            { "a short buffer", good, 256 },
        };
        for (const auto &r : refused) {
            PostParams(r.params, r.len);
        }
        // Behind them a usable set: VCTL takes its messages in order.
        PostParams(good, JVQV_WALLPAPER_MSG_LEN);
        ASSERT_TRUE(vrms.WaitCount(VIDEO_SET_WALLPAPER_STM, 2));
        ASSERT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_SET_WALLPAPER_STM, 2));
        const std::vector<Got> toVrms = mctest::Of(vrms, VIDEO_SET_WALLPAPER_STM);
        const std::vector<Got> toVspc = mctest::Of(vspc, MSG_APP_STMPROC_SET_WALLPAPER_STM);
        ASSERT_EQ(2u, toVrms.size()) << "no refused set is forwarded";
        ASSERT_EQ(2u, toVspc.size());
        EXPECT_EQ(good, TakeBuffer(toVrms[1]));
        EXPECT_EQ(good, TakeBuffer(toVspc[1]));
        EXPECT_EQ(JVQV_WALLPAPER_MSG_LEN, toVrms[1].head.ulParam2);
    });
}

TEST(McDecWallpaperTest, WallpaperMessagesOnlyFromVideoTasks)
{
    ExpectChildPasses([] {
        Engine engine;
        TestTask vspc("VSPC");
        TestTask vrms("VRMS");
        const Bytes good = Paths("/data/picture/left.265", "/data/picture/right.265");
        void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, JVQV_WALLPAPER_MSG_LEN);
        ASSERT_NE(nullptr, buf);
        std::memcpy(buf, good.data(), good.size());
        const u32 own = static_cast<u32>(getuid());
        const struct {
            u16 id;
            u64 param1;
            u32 param2;
        } msgs[] = { { VIDEO_SET_WALLPAPER_STM, reinterpret_cast<u64>(buf), JVQV_WALLPAPER_MSG_LEN },
                     { VIDEO_WALLPAPER_DEC_CREATE, 29, 0 },
                     { VIDEO_WALLPAPER_DEC_DELETE, 29, 0 },
                     { VID_SUB_REPORT_WPDEC_FORMAT, 29, 0 } };
        for (const auto &m : msgs) {
            mctest::DirectMsg d = mctest::MakeDirect(OS_MSG_KIND_ASYN, m.id, {}, "MediaCtlSrvPro", own, m.param1,
                                                     m.param2);
            EXPECT_EQ(1u, JVQV_MCHandler(&d.block)) << m.id;
        }
        EXPECT_EQ(0u, Clip(0).isStart);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(buf, JVQV_WALLPAPER_MSG_LEN, JVQV_BUFFER_MSG)) << "the buffer was not taken";
        // The same set from the engine's own task goes through.
        PostParams(good, JVQV_WALLPAPER_MSG_LEN);
        ASSERT_TRUE(vrms.WaitCount(VIDEO_SET_WALLPAPER_STM, 1));
        ASSERT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_SET_WALLPAPER_STM, 1));
        EXPECT_EQ(0u, vspc.Count(MSG_APP_STMPROC_CREATE_WP_DEC) + vspc.Count(MSG_APP_STMPROC_DELETE_WP_DEC));
        (void)TakeBuffer(mctest::Of(vrms, VIDEO_SET_WALLPAPER_STM)[0]);
        (void)TakeBuffer(mctest::Of(vspc, MSG_APP_STMPROC_SET_WALLPAPER_STM)[0]);
    });
}

TEST(McDecWallpaperTest, CreateReportAndDeleteOfLocationOne)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        TestTask vspc("VSPC");
        const u32 cpu = JVQV_GetLocalCpuId();
        JvqvWallpaperDecStartParams start{};
        start.udwInputIndex = 55;
        start.udwCpuId[0] = cpu;
        start.udwCpuNum = 1;
        VIDEO_S_STREAM_INFO *handle = nullptr;
        ASSERT_EQ(0u, JvqvWallpaperDecoderCreate(&handle, 1, &start, 181));
        ASSERT_NE(nullptr, handle);
        ASSERT_EQ(29u, handle->ulStreamNo);
        ASSERT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_CREATE_WP_DEC, 1));
        const Got create = mctest::Of(vspc, MSG_APP_STMPROC_CREATE_WP_DEC)[0];
        EXPECT_EQ(181u, create.head.usSubMsgID) << "the image type";
        EXPECT_EQ(29u, create.head.ulParam1);
        EXPECT_EQ(1u, create.head.ulParam2) << "the location";
        engine.Drain();
        EXPECT_EQ(1u, Clip(1).isStart);
        EXPECT_EQ(0u, Clip(1).isDecOk);

        // The decoder control's report after the first picture.
        ASSERT_EQ(0u, engine.Post(VID_SUB_REPORT_WPDEC_FORMAT, 29));
        ASSERT_TRUE(engine.client->WaitCount(kEvWallpaperDecOk, 1));
        const Got ok = mctest::Of(*engine.client, kEvWallpaperDecOk)[0];
        EXPECT_EQ(43u, ok.head.ulParam1) << "location 1 shows through input engine 43";
        EXPECT_TRUE(ok.data.empty());
        EXPECT_EQ(1u, Clip(1).isDecOk);

        ASSERT_EQ(0u, JvqvWallpaperDecoderDelete(handle));
        ASSERT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_DELETE_WP_DEC, 1));
        const Got del = mctest::Of(vspc, MSG_APP_STMPROC_DELETE_WP_DEC)[0];
        EXPECT_EQ(1u, del.head.usSubMsgID) << "the location";
        EXPECT_EQ(29u, del.head.ulParam1);
        EXPECT_EQ(0u, del.head.ulParam2);
        engine.Drain();
        EXPECT_EQ(0u, Clip(1).isStart);
        EXPECT_EQ(0u, Clip(1).isDecOk);
        EXPECT_EQ(1u, mctest::Of(*engine.client, kEvWallpaperDecOk).size());
    });
}

TEST(McDecWallpaperTest, RefusedCreatesDeletesAndReportsSendNothing)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        TestTask vspc("VSPC");
        VIDEO_S_STM_DEC_INFO *wp = JVQV_StmWallPaperGetStmInfoPtr(30);
        ASSERT_NE(nullptr, wp);
        wp->udwWallpaperLoc = 0;
        wp->udwCpuCount = 0;
        engine.Drain();  // VCTL idle: the workers are called from here
        const struct {
            const char *what;
            u32 (*fn)(u32, u32);
            u32 stream, location, result;
        } cases[] = {
            { "create for a decoder stream", JVQV_MC_CreateWallpaperDecoder, 5, 1, 0x70000661 },
            { "create past the wallpaper streams", JVQV_MC_CreateWallpaperDecoder, 31, 1, 0x70000662 },
            { "create for the stream between", JVQV_MC_CreateWallpaperDecoder, 28, 0, 0x70000661 },
            { "delete at location 2", JVQV_MC_DeleteWallpaperDecoder, 29, 2, 0x70000662 },
            { "delete past the wallpaper streams", JVQV_MC_DeleteWallpaperDecoder, 31, 0, 0x70000661 },
            { "delete for a decoder stream", JVQV_MC_DeleteWallpaperDecoder, 5, 0, 0x70000663 },
            { "create over an empty CPU list", JVQV_MC_CreateWallpaperDecoder, 30, 0, 0 },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, c.fn(c.stream, c.location)) << c.what;
        }
        EXPECT_EQ(1u, Clip(0).isStart) << "an empty CPU list still marks the location started";

        // A CPU id of 0xFFFFFFFF stops the create; CPUs told before keep their decoder.
        wp->udwCpuCount = 2;
        wp->udwDecCpuId[0] = JVQV_GetLocalCpuId();
        wp->udwDecCpuId[1] = JVQV_INVALID_U32;
        EXPECT_EQ(0x70000663u, JVQV_MC_CreateWallpaperDecoder(30, 0));
        EXPECT_EQ(1u, JVQV_MC_DeleteWallpaperDecoder(30, 0));
        ASSERT_TRUE(vspc.WaitCount(MSG_APP_STMPROC_DELETE_WP_DEC, 1));
        EXPECT_EQ(1u, mctest::Of(vspc, MSG_APP_STMPROC_CREATE_WP_DEC).size());
        EXPECT_EQ(1u, Clip(0).isStart) << "a failed delete leaves the flags";

        // Reports: no wallpaper stream, and a decoder on two CPUs, notify nobody.
        JVQV_S_MESSAGE report{};
        report.usMsgID = VID_SUB_REPORT_WPDEC_FORMAT;
        report.ulParam1 = 5;
        EXPECT_EQ(0x70000661u, JVQV_McDealWallpaperDecReportFmt(&report));
        report.ulParam1 = 30;
        EXPECT_EQ(0u, JVQV_McDealWallpaperDecReportFmt(&report));
        EXPECT_EQ(0u, Clip(0).isDecOk);
        // A single-CPU decoder at location 0, even while idle, notifies input engine 42.
        wp->udwCpuCount = 1;
        (void)JvqvSetWallpaperSendStmStart(0, 0);
        ASSERT_EQ(0u, engine.Post(VID_SUB_REPORT_WPDEC_FORMAT, 0));  // refused: no stream
        ASSERT_EQ(0u, engine.Post(VID_SUB_REPORT_WPDEC_FORMAT, 30));
        ASSERT_TRUE(engine.client->WaitCount(kEvWallpaperDecOk, 1));
        engine.Drain();
        const std::vector<Got> ok = mctest::Of(*engine.client, kEvWallpaperDecOk);
        ASSERT_EQ(1u, ok.size());
        EXPECT_EQ(42u, ok[0].head.ulParam1);
        EXPECT_EQ(1u, Clip(0).isDecOk);
    });
}

}  // namespace
