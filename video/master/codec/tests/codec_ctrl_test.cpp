/*
 * The codec task side without the engine running: the codec type map, the
 * dispatchers, the allocation-failure handler and the plug-in start and
 * capability calls against the fixture plug-ins.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "jvqv_codec_ctrl.h"
#include "jvqv_ctrl_records.h"
#include "codec_test_support.h"
#include "video_codec_open_dynamic.h"

namespace {

using codectest::FixtureCalls;

TEST(CodecCtrl, EngineCodecTypesMapOntoPluginTypes)
{
    const u32 cases[][2] = {
        {0, 1}, {1, 2}, {2, 0}, {3, 8}, {4, 3}, {5, 4}, {6, 6}, {7, 1},
        {8, 2}, {9, 0}, {10, 8}, {11, 3}, {12, 4}, {13, 5}, {14, 8}, {0xFFFFFFFF, 8},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JVQV_CodecTypeTransform(c[0]), c[1]) << c[0];
    }
}

TEST(CodecCtrl, DispatchersRefuseUnknownIds)
{
    JVQV_S_MESSAGE msg{};
    msg.usMsgID = 0x6014;
    EXPECT_EQ(JVQV_CodecMsgCtrl(&msg), 1u);
    EXPECT_EQ(JVQV_DecStmMsgCtrl(&msg), 1u);
    EXPECT_EQ(JVQV_EncImgMsgCtrl(&msg), 1u);
    EXPECT_EQ(JVQV_CodecMsgCtrl(nullptr), 1u);
    EXPECT_EQ(JVQV_EncImgMsgCtrl(nullptr), 1u);
    EXPECT_EQ(JVQV_DecStmMsgCtrl(nullptr), 1u);
    /* The timer ticks are handled here and answer 0. */
    msg.usMsgID = VIDEO_CODEC_100MS_TIMER;
    EXPECT_EQ(JVQV_CodecMsgCtrl(&msg), 0u);
    const u32 ticks = g_ulJvqvtest[105];
    msg.usMsgID = VIDEO_CODEC_1000MS_TIMER;
    EXPECT_EQ(JVQV_CodecMsgCtrl(&msg), 0u);
    EXPECT_EQ(g_ulJvqvtest[105], ticks + 1);
}

void EarlierHandler() {}

TEST(CodecCtrl, AllocationFailureHandlerRestoresTheEarlierOne)
{
    std::new_handler before = std::set_new_handler(EarlierHandler);
    JVQV_CodecTaskInit();  /* no engine: stops at the timers, handler installed */
    EXPECT_EQ(std::get_new_handler(), &JVQV_CodecNewHandler);
    JVQV_CodecTaskInit();  /* a second call keeps the earlier handler */
    EXPECT_EQ(std::get_new_handler(), &JVQV_CodecNewHandler);
    EXPECT_EQ(JVQV_GetCodecTaskInitFlag(), 0u);
    const u32 lacks = g_ulJvqvtest[99];
    JVQV_CodecNewHandler();
    EXPECT_EQ(std::get_new_handler(), &EarlierHandler);
    EXPECT_EQ(g_ulJvqvtest[99], lacks + 1);
    std::set_new_handler(before);
}

TEST(CodecCtrl, PluginsStartOnceThenGiveTheirCapabilities)
{
    JVQV_S_MESSAGE start{};
    start.ulParam1 = 2;
    const u32 starts = g_ulJvqvtest[391];
    const u32 started = g_ulJvqvtest[392];
    /* No loader yet. */
    EXPECT_EQ(JVQV_CodecStartMediaResource(&start), 1u);
    EXPECT_EQ(JVQV_CodecStartMediaResource(nullptr), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaGetInitFlag(), 0u);
    EXPECT_EQ(g_ulJvqvtest[391], starts + 1);  /* the null message is not counted */
    EXPECT_EQ(g_ulJvqvtest[392], started);

    EXPECT_EQ(JvqvCodecInitDlopen(nullptr), 1u);
    ASSERT_EQ(codectest::InstallFixtureLoader(), 0u);
    NuviVideoDlopen *loader = GetDlHandle();
    ASSERT_NE(loader, nullptr);
    /* A second bring-up answers 0 without reading any file. */
    std::string missing = "/nonexistent/nuvi_video_codec_lib.xml";
    EXPECT_EQ(JvqvCodecInitDlopen(&missing[0]), 0u);
    EXPECT_EQ(GetDlHandle(), loader);

    FixtureCalls("libnuvi_test_codec_enc.so");
    FixtureCalls("libnuvi_test_codec_dec.so");
    FixtureCalls("libnuvi_test_codec_enc_b.so");
    ASSERT_EQ(JVQV_CodecStartMediaResource(&start), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaGetInitFlag(), 1u);
    ASSERT_NE(Jvqv_GetCodecThreadPool(), nullptr);
    JVQV_GetCodecCapability();
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_enc.so"),
              "init(2,0);regThreadPool;init(2,0);regThreadPool;getAbility;getAbility;");
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_enc_b.so"), "B:init(2,0);B:regThreadPool;B:getAbility;");
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_dec.so"),
              "init(2,0);regThreadPool;init(2,0);regThreadPool;init(2,0);regThreadPool;"
              "getAbility;getAbility;getAbility;");
    /* Started once: a second start calls no plug-in. */
    EXPECT_EQ(JVQV_CodecStartMediaResource(&start), 0u);
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_enc.so"), "");
    EXPECT_EQ(g_ulJvqvtest[391], starts + 3);
    EXPECT_EQ(g_ulJvqvtest[392], started + 1);
}

}  // namespace
