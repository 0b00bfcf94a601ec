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
#include "video_codec_open_dynamic.h"

namespace {

std::string FixtureCalls(const std::string &file)
{
    const char *dir = std::getenv("NUVI_TEST_BINARY_DIR");
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/lib/" + file;
    void *h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) {
        return "<not loaded>";
    }
    auto fn = reinterpret_cast<const char *(*)(int)>(dlsym(h, "FixtureCalls"));
    std::string calls = fn != nullptr ? fn(1) : "<no log>";
    dlclose(h);
    return calls;
}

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
    msg.usMsgID = VIDEO_CODEC_1000MS_TIMER;
    EXPECT_EQ(JVQV_CodecMsgCtrl(&msg), 0u);
}

void EarlierHandler() {}

TEST(CodecCtrl, AllocationFailureHandlerRestoresTheEarlierOne)
{
    std::new_handler before = std::set_new_handler(EarlierHandler);
    JVQV_CodecTaskInit();  /* no engine: stops at the timers, handler installed */
    EXPECT_EQ(std::get_new_handler(), &JVQV_CodecNewHandler);
    EXPECT_EQ(JVQV_GetCodecTaskInitFlag(), 0u);
    JVQV_CodecNewHandler();
    EXPECT_EQ(std::get_new_handler(), &EarlierHandler);
    std::set_new_handler(before);
}

TEST(CodecCtrl, PluginsStartOnceThenGiveTheirCapabilities)
{
    JVQV_S_MESSAGE start{};
    start.ulParam1 = 2;
    /* No loader yet. */
    EXPECT_EQ(JVQV_CodecStartMediaResource(&start), 1u);
    EXPECT_EQ(JVQV_CodecStartMediaResource(nullptr), 1u);
    EXPECT_EQ(JVQV_CodeczOrizaGetInitFlag(), 0u);

    char dir[] = "/tmp/codec_ctrl_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/nuvi_video_codec_lib.xml";
    std::ofstream(path) << "<r><c cpuId=\"0\"><enc><i codecType=\"1\">libnuvi_test_codec_enc.so</i>"
                           "<i codecType=\"2\">libnuvi_test_codec_enc.so</i></enc>"
                           "<dec><i codecType=\"3\">libnuvi_test_codec_dec.so</i></dec></c></r>";
    EXPECT_EQ(JvqvCodecInitDlopen(nullptr), 1u);
    const u32 cpu = JVQV_GetLocalCpuId();
    if (cpu != 0) {
        std::ofstream(path) << "<r><c cpuId=\"" << cpu << "\"><enc><i codecType=\"1\">libnuvi_test_codec_enc.so</i>"
                               "<i codecType=\"2\">libnuvi_test_codec_enc.so</i></enc>"
                               "<dec><i codecType=\"3\">libnuvi_test_codec_dec.so</i></dec></c></r>";
    }
    ASSERT_EQ(JvqvCodecInitDlopen(&path[0]), 0u);
    NuviVideoDlopen *loader = GetDlHandle();
    ASSERT_NE(loader, nullptr);
    /* A second bring-up answers 0 without reading any file. */
    std::string missing = std::string(dir) + "/none.xml";
    EXPECT_EQ(JvqvCodecInitDlopen(&missing[0]), 0u);
    EXPECT_EQ(GetDlHandle(), loader);
    std::remove(path.c_str());
    rmdir(dir);

    FixtureCalls("libnuvi_test_codec_enc.so");
    FixtureCalls("libnuvi_test_codec_dec.so");
    ASSERT_EQ(JVQV_CodecStartMediaResource(&start), 0u);
    EXPECT_EQ(JVQV_CodeczOrizaGetInitFlag(), 1u);
    ASSERT_NE(Jvqv_GetCodecThreadPool(), nullptr);
    JVQV_GetCodecCapability();
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_enc.so"),
              "init(2,0);regThreadPool;init(2,0);regThreadPool;getAbility;getAbility;");
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_dec.so"), "init(2,0);regThreadPool;getAbility;");
    /* Started once: a second start calls no plug-in. */
    EXPECT_EQ(JVQV_CodecStartMediaResource(&start), 0u);
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_enc.so"), "");
}

}  // namespace
