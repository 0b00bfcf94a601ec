/*
 * VCODEC in a booted engine with the fixture plug-ins: the loaded types are
 * started and main control gets their capability records in one message;
 * the web-camera JPEG reaches VIO in an engine buffer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec_test_support.h"
#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"

namespace {

using jvqvtest::Got;
using jvqvtest::Inbox;
using nuvi::testing::ExpectChildPasses;

Inbox &VctlInbox()
{
    static Inbox inbox;
    return inbox;
}

Inbox &VioInbox()
{
    static Inbox inbox;
    return inbox;
}

u32 VctlHandler(TagMsgBlock *block)
{
    VctlInbox().Take(block);
    return 0;
}

u32 VioHandler(TagMsgBlock *block)
{
    VioInbox().Take(block);
    return 0;
}


/* The fixtures for the test terminal's CPU 1, and a name the loader refuses. */
const char kCodecLibXml[] =
    "<codecLibs><codecLib cpuId=\"1\"><enc>"
    "<lib codecType=\"1\">libnuvi_test_codec_enc.so</lib><lib codecType=\"2\">libnuvi_test_codec_enc.so</lib>"
    "<lib codecType=\"6\">libnuvi_test_codec_enc_b.so</lib><lib codecType=\"4\">../lib/libnuvi_test_codec_enc.so</lib>"
    "</enc><dec><lib codecType=\"1\">libnuvi_test_codec_dec.so</lib><lib codecType=\"3\">libnuvi_test_codec_dec.so</lib>"
    "</dec></codecLib></codecLibs>";

/* The engine with VCODEC on staged roots, the test's VCTL and VIO tasks
 * keeping what they receive; codecLibXml null stages no codec-library file. */
class BootedEngine {
public:
    void Start(const char *codecLibXml)
    {
        roots_.Start();
        const std::string dir = roots_.Tmp().file("cfg/video");
        jvqvtest::StageVideoDir(dir, jvqvtest::StartTasks({ "VCODEC" }));
        if (codecLibXml != nullptr) {
            nuvi::testing::WriteFile(dir + "/nuvi_video_codec_lib.xml", codecLibXml);
        }
        ASSERT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        ASSERT_EQ(0u, OsMsgRegTask("VCTL", 0, VctlHandler));
        ASSERT_EQ(0u, OsMsgRegTask("VIO", 0, VioHandler));
        vctl_ = std::thread([] { (void)OsMsgTaskRoutineByName("VCTL"); });
        vio_ = std::thread([] { (void)OsMsgTaskRoutineByName("VIO"); });
        JvqvSetMsgQueInitOk();
        engine_.reset(new jvqvtest::EngineThread());
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_CODEC_MAIN_CAPABILITY, 1));
    }

    /* The one capability message's records, its buffer given back. */
    std::vector<NuviVideoCodecAbility> Capabilities()
    {
        std::vector<NuviVideoCodecAbility> records;
        for (const Got &g : VctlInbox().All()) {
            if (g.msg.usMsgID != VIDEO_CODEC_MAIN_CAPABILITY) {
                continue;
            }
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(TASKIDX_VCODEC, g.msg.ulSenderPid);
            EXPECT_EQ(JVQV_CODEC_ABILITY_BYTES, g.msg.ulParam2);
            if (g.msg.ulParam2 != JVQV_CODEC_ABILITY_BYTES || g.msg.ulParam1 == 0) {
                continue;
            }
            records.resize(JVQV_CODEC_ABILITY_NUM);
            std::memcpy(records.data(), reinterpret_cast<const void *>(g.msg.ulParam1), JVQV_CODEC_ABILITY_BYTES);
            (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(g.msg.ulParam1), JVQV_CODEC_ABILITY_BYTES, 1);
        }
        return records;
    }

    std::string VideoLog() { return roots_.VideoLog(); }

    void Stop()
    {
        (void)OsMsgUnregTask(nullptr, 0, "VCTL");
        (void)OsMsgUnregTask(nullptr, 0, "VIO");
        for (std::thread *t : { &vctl_, &vio_ }) {
            if (t->joinable()) {
                t->join();
            }
        }
        /* The log server's start named this process's message system. */
        char proc[OS_MSG_NAME_LEN] = {};
        EXPECT_EQ(0u, OsMsgGetProcName(proc, sizeof(proc)));
        (void)OsMsgDestroy(proc);
        engine_.reset();
    }

private:
    jvqvtest::LoggedRoots roots_;
    std::thread vctl_;
    std::thread vio_;
    std::unique_ptr<jvqvtest::EngineThread> engine_;
};

TEST(CodecBoot, MainControlGetsTheLoadedTypesCapabilitiesOnce)
{
    ExpectChildPasses([] {
        BootedEngine engine;
        ASSERT_NO_FATAL_FAILURE(engine.Start(kCodecLibXml));
        EXPECT_EQ(1u, JVQV_GetCodecTaskInitFlag());
        EXPECT_EQ(1u, JVQV_CodeczOrizaGetInitFlag());
        const std::vector<NuviVideoCodecAbility> records = engine.Capabilities();
        ASSERT_EQ(JVQV_CODEC_ABILITY_NUM, records.size());
        /* Encoder slots 1, 2 and 6, decoder slots 8 + 1 and 8 + 3; type 4's
         * name is refused, so its slot stays zero like the others. */
        const NuviVideoCodecAbility zero{};
        for (u32 i = 0; i < JVQV_CODEC_ABILITY_NUM; i++) {
            const NuviVideoCodecAbility &r = records[i];
            const bool enc = i == 1 || i == 2 || i == 6;
            const bool dec = i == 9 || i == 11;
            if (!enc && !dec) {
                EXPECT_EQ(0, std::memcmp(&r, &zero, sizeof(r))) << "slot " << i;
                continue;
            }
            EXPECT_EQ(1u, r.support) << i;
            EXPECT_EQ(enc ? 1u : 0u, r.isEncoder) << i;
            EXPECT_EQ(enc ? 12u : 28u, r.maxChannel) << i;
            EXPECT_EQ(1920u, r.maxWidth) << i;
        }
        /* Each loaded type: init, the thread pool, then its capability. */
        EXPECT_EQ("init(2,0);regThreadPool;init(2,0);regThreadPool;getAbility;getAbility;",
                  codectest::FixtureCalls("libnuvi_test_codec_enc.so"));
        EXPECT_EQ("B:init(2,0);B:regThreadPool;B:getAbility;", codectest::FixtureCalls("libnuvi_test_codec_enc_b.so"));
        EXPECT_EQ("init(2,0);regThreadPool;init(2,0);regThreadPool;getAbility;getAbility;",
                  codectest::FixtureCalls("libnuvi_test_codec_dec.so"));
        const std::string log = engine.VideoLog();
        EXPECT_NE(std::string::npos, log.find("JVQV_CodecTaskInit OK!")) << log;

        /* The web-camera JPEG: a copy in a type-12 buffer that holds the
         * announced 128 bytes past it, zeroed. */
        const std::vector<u8> jpeg = { 0xff, 0xd8, 0x01, 0x02, 0x03, 0xff, 0xd9 };
        /* A used buffer first, so that a tail left as found shows. */
        void *used = JVQV_GetBuffer(12, static_cast<u32>(jpeg.size() + 128));
        ASSERT_NE(nullptr, used);
        std::memset(used, 0xaa, jpeg.size() + 128);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(used, static_cast<u32>(jpeg.size() + 128), 12));
        NuviVideoCodecEncStreamInfo stream{};
        stream.pStmBuffer = const_cast<u8 *>(jpeg.data());
        stream.stmBuffSize = jpeg.size();
        EXPECT_EQ(0, JvqvCodeczOrizaOutputJpegStream(24, &stream, 5));
        ASSERT_TRUE(VioInbox().WaitCount(0xe001, 1));
        for (const Got &g : VioInbox().All()) {
            if (g.msg.usMsgID != 0xe001) {
                continue;
            }
            EXPECT_EQ(24u, g.msg.usSubMsgID);
            EXPECT_EQ(TASKIDX_VCODEC, g.msg.ulSenderPid);
            ASSERT_EQ(jpeg.size() + 128, g.msg.ulParam2);
            const u8 *got = reinterpret_cast<const u8 *>(g.msg.ulParam1);
            EXPECT_EQ(jpeg, std::vector<u8>(got, got + jpeg.size()));
            EXPECT_EQ(std::vector<u8>(128, 0), std::vector<u8>(got + jpeg.size(), got + jpeg.size() + 128));
            EXPECT_EQ(1u, JVQV_ReturnBuffer(reinterpret_cast<void *>(g.msg.ulParam1), g.msg.ulParam2, 12));
        }
        engine.Stop();
    });
}

/* Without a codec-library file VCODEC still comes up: zero records, and an
 * encoder create finds no plug-in. */
TEST(CodecBoot, NoCodecLibraryFileStartsNoPlugin)
{
    ExpectChildPasses([] {
        BootedEngine engine;
        ASSERT_NO_FATAL_FAILURE(engine.Start(nullptr));
        EXPECT_EQ(1u, JVQV_GetCodecTaskInitFlag());
        const std::vector<NuviVideoCodecAbility> records = engine.Capabilities();
        ASSERT_EQ(JVQV_CODEC_ABILITY_NUM, records.size());
        const std::vector<u8> bytes(reinterpret_cast<const u8 *>(records.data()),
                                    reinterpret_cast<const u8 *>(records.data()) + JVQV_CODEC_ABILITY_BYTES);
        EXPECT_EQ(std::vector<u8>(JVQV_CODEC_ABILITY_BYTES, 0), bytes);
        JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(0);
        ASSERT_NE(nullptr, enc);
        enc->udwCodecType = 1;
        EXPECT_EQ(JVQV_CODEC_ERR_NO_FUN_SET, JVQV_CodeczOrizaCreEnc(0));
        enc->udwCodecType = 0;
        engine.Stop();
    });
}

}  // namespace
