// A dynamic wallpaper end to end in the booted engine: the codec adapter's
// wallpaper calls reach the real VCTL, stream processing (VSPC), the codec
// control's wallpaper decoder (VCODEC, with the real H.265 plug-in), the
// frame pacer (VRMS) and the decode step (VDECSTM); an x265 clip pair made
// by the test is decoded at location 1, and after its first picture the
// client hears of it through input engine 43.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codec_clip_support.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_wallpaper.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"
#include "om_cust_util.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

constexpr u32 kEvWallpaperDecOk = 6;

template <typename T>
T Peek(const T &field)
{
    T out;
    __atomic_load(&field, &out, __ATOMIC_RELAXED);
    return out;
}

std::mutex g_lock;
size_t g_pictures = 0;                          // guarded by g_lock
std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> g_held;  // guarded by g_lock

// The OS side of the decoded pictures: kept, and given back from the test's thread.
u32 TakePicture(u32, u32, void *picture)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_pictures++;
    if (picture != nullptr) {
        g_held.push_back(static_cast<OS_S_VIDEO_CODEC_IMG_INFO *>(picture));
    }
    return 0;
}

// Gives the pictures back to their plug-in; the pictures handed over so far.
size_t GiveBack()
{
    std::vector<OS_S_VIDEO_CODEC_IMG_INFO *> back;
    size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        back.swap(g_held);
        n = g_pictures;
    }
    for (OS_S_VIDEO_CODEC_IMG_INFO *img : back) {
        (void)JVQV_CodeczOrizaDecRelaseDecBuff(img);
    }
    return n;
}

TEST(McDecWallpaperBootedTest, AnX265ClipAtLocationOneNotifiesInputEngine43AfterItsFirstPicture)
{
    NUVI_ASSERT_PEER("ffmpeg");
    ExpectChildPasses([] {
        JvqvCodecWallpaperSetOsHandOver(TakePicture);
        const std::string libs = nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_codec_lib.xml");
        Engine engine(mctest::kCodecCap, { "VCTL", "VSPC", "VCODEC", "VDECSTM", "VRMS" }, mctest::kChipCap,
                      { { "nuvi_video_codec_lib.xml", libs } });
        ASSERT_EQ(0u, engine.Init().result);
        const std::string clip = codectest::MakeX265Clip(engine.tmp, "wall", 320, 240, 9, "info=0:bframes=0:open-gop=0");
        ASSERT_FALSE(clip.empty());
        const std::string dir = std::string(NuviOmCustUtilGetCfgPath()) + "/picture";
        (void)mkdir(dir.c_str(), 0755);
        nuvi::testing::WriteFile(dir + "/left.265", nuvi::testing::ReadFile(clip));
        nuvi::testing::WriteFile(dir + "/right.265", nuvi::testing::ReadFile(clip));
        Bytes paths(JVQV_WALLPAPER_MSG_LEN, 0);
        const std::string left = dir + "/left.265";
        const std::string right = dir + "/right.265";
        ASSERT_LT(right.size(), JVQV_WALLPAPER_PATH_LEN);
        std::memcpy(paths.data(), left.data(), left.size());
        std::memcpy(paths.data() + JVQV_WALLPAPER_PATH_LEN, right.data(), right.size());

        ASSERT_EQ(0u, JvqvSetDynamicWallpaper(paths.data()));
        JVQV_WALLPAPER_DEC_MNT_S *dec = JVQV_CodecGetWallpaperMnt(1);
        ASSERT_NE(nullptr, dec);
        ASSERT_TRUE(WaitFor([dec] {
            return Peek(dec->bStmLoaded) == 1 && Peek(JVQV_GetWallpaperMntPtr()->loaded) == 1;
        })) << "both the decoder control and the pacer loaded the clips";

        JvqvWallpaperDecStartParams start{};
        start.udwInputIndex = 55;
        start.udwCpuId[0] = JVQV_GetLocalCpuId();
        start.udwCpuNum = 1;
        VIDEO_S_STREAM_INFO *handle = nullptr;
        ASSERT_EQ(0u, JvqvWallpaperDecoderCreate(&handle, 1, &start, 181));
        ASSERT_NE(nullptr, handle);
        EXPECT_EQ(29u, handle->ulStreamNo);
        ASSERT_EQ(0u, JVQ_V_SetWallpaperDecState(1, 0)) << "the output shows location 1";
        ASSERT_TRUE(WaitFor([&engine] {
            (void)GiveBack();
            return engine.client->Count(kEvWallpaperDecOk) >= 1;
        })) << "pictures handed over: " << GiveBack() << ", frame requests sent: " << JvqvGetWallpaperStat(2);
        EXPECT_GE(GiveBack(), 1u) << "the notification follows a picture";
        const std::vector<mctest::Got> ok = mctest::Of(*engine.client, kEvWallpaperDecOk);
        ASSERT_EQ(1u, ok.size());
        EXPECT_EQ(43u, ok[0].head.ulParam1);
        EXPECT_EQ(1u, Peek(JVQV_GetWallpaperMntPtr()->clip[1].isDecOk));
        EXPECT_EQ(1u, Peek(dec->bDecActive));

        ASSERT_EQ(0u, JvqvWallpaperDecoderDelete(handle));
        EXPECT_TRUE(WaitFor([dec] {
            (void)GiveBack();
            return Peek(dec->bDecActive) == 0;
        })) << "the decoder is deleted";
        EXPECT_EQ(0u, Peek(JVQV_GetWallpaperMntPtr()->clip[1].isStart));
        engine.Stop();
        (void)GiveBack();
        JvqvCodecWallpaperSetOsHandOver(nullptr);
    });
}

}  // namespace
