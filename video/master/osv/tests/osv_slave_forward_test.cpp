/*
 * Records for the slave CPU leave as MSC messages with the whole record in
 * a zero-filled pool buffer. The slave here is a chip whose CPU id is the
 * master's own, so the message reaches a test task standing for VLKSCFG.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"
#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_entry.h"
#include "os_vid_overlay.h"
#include "os_vid_vi_process.h"

namespace {

using jvqvtest::Got;
using jvqvtest::Inbox;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

Inbox &VctlInbox()
{
    static Inbox inbox;
    return inbox;
}

u32 VctlHandler(TagMsgBlock *block)
{
    VctlInbox().Take(block);
    return 0;
}

Inbox &CfgInbox()
{
    static Inbox inbox;
    return inbox;
}

u32 CfgHandler(TagMsgBlock *block)
{
    CfgInbox().Take(block);
    return 0;
}

const char *const kTerminalWithSlave =
    "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n  <chip isMaster=\"false\">1</chip>\n</terminal>\n";

void Boot(const TempDir &tmp)
{
    jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({"VCTL"}), kTerminalWithSlave);
    ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
    ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
    const std::string xml =
        "<video_memmory_queue terminal=\"10\"><platform chip=\"1\">"
        "<item name=\"QCFG\"><a>1</a><b>15</b><c>2</c><d>8192</d><e>1</e></item>"
        "<item name=\"QOVL\"><a>1</a><b>21</b><c>2</c><d>4096</d><e>1</e></item>"
        "</platform></video_memmory_queue>";
    const std::string path = tmp.file("video/nuvi_video_memory_queue.xml");
    nuvi::testing::WriteFile(path, xml);
    ASSERT_EQ(0u, NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)));
    ASSERT_EQ(0u, JVQV_CreateQueue());
    OsvCpuInfoIn cpu = {1, 11, 1, 1, 1, 1};
    ASSERT_EQ(0u, OS_VideoInit(&cpu));
    ASSERT_EQ(1u, OsvCheckInitStatus());
}

TEST(OsvSlaveForward, OutputRecordGoesOutWholeAndNothingRunsOnTheMaster)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        nuvi::testing::TaskLoop cfg("VLKSCFG", CfgHandler);
        Boot(tmp);

        tagOS_S_VO_PARAM rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.bEnable = 1;
        rec.ImgNo = 81;
        rec.ulCpuId = 1;
        rec.ulSubPicNum = 1;
        rec.aSubImg[0].SrcImg = 5;
        ASSERT_EQ(0u, OS_SetVoConfig(9, &rec));
        ASSERT_TRUE(CfgInbox().WaitCount(0xa002, 1));
        Got got = CfgInbox().All()[0];
        EXPECT_EQ("VIO", got.sendTask);
        EXPECT_EQ(9u, got.msg.usSubMsgID);
        EXPECT_EQ(4664u, got.msg.ulParam2);
        EXPECT_EQ(15u, got.routeWord);
        const auto *sent = reinterpret_cast<const tagOS_S_VO_PARAM *>(static_cast<uintptr_t>(got.msg.ulParam1));
        ASSERT_NE(nullptr, sent);
        EXPECT_EQ(0, std::memcmp(sent, &rec, sizeof(rec)));
        // The receiver owns the buffer now; nothing reached the master's store.
        EXPECT_EQ(0u, PortConfig::Instance().GetVoNewParamByPort(9)->ImgNo);
        EXPECT_EQ(1u, OsvGetVoConfigSendCnt());

        // The input counter skips the all-ones value.
        OsvSetConfigSendCnt(0xFFFFFFFEu, 0);
        tagOS_S_VI_PARAM vi;
        std::memset(&vi, 0, sizeof(vi));
        vi.ImgNo = 82;
        vi.ulCpuId = 1;
        ASSERT_EQ(0u, OS_SetViConfig(3, &vi));
        ASSERT_TRUE(CfgInbox().WaitCount(0xa001, 1));
        EXPECT_EQ(0u, OsvGetViConfigSendCnt());
        EXPECT_EQ(1072u, CfgInbox().All()[1].msg.ulParam2);
        EXPECT_EQ(0u, PortConfig::Instance().GetViNewParamByPort(3)->ImgNo);
    });
}

TEST(OsvSlaveForward, OverlaysOfEngineZeroGoToTheSlave)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        nuvi::testing::TaskLoop cfg("VLKSCFG", CfgHandler);
        Boot(tmp);

        u32 overlay[10 + 4] = {};
        overlay[0] = 0x010101;  // enable and both refresh flags
        overlay[3] = 640;       // width
        overlay[4] = 360;       // height
        overlay[8] = 99;        // bottom
        overlay[9] = 16;        // data length
        overlay[10] = 0xabcdef;
        EXPECT_EQ(1u, OsvSetOverlayConfig(1, overlay));
        EXPECT_EQ(1u, OsvSetOverlayConfig(0, nullptr));
        u32 before = OSV_GetOverlayCfgCnt();
        ASSERT_EQ(0u, OsvSetOverlayConfig(0, overlay));
        ASSERT_TRUE(CfgInbox().WaitCount(0xa008, 1));
        Got got = CfgInbox().All()[0];
        EXPECT_EQ(56u, got.msg.ulParam2);
        EXPECT_EQ(21u, got.routeWord);
        EXPECT_EQ(0, std::memcmp(reinterpret_cast<const void *>(static_cast<uintptr_t>(got.msg.ulParam1)), overlay,
                                 sizeof(overlay)));
        EXPECT_EQ(before + 1, OSV_GetOverlayCfgCnt());
        const OsvOverlayParam *entry = OsvGetOverlayParamByIdx(0);
        EXPECT_EQ(1u, entry->enable);
        EXPECT_EQ(640u, entry->width);
        EXPECT_EQ(99u, entry->bottom);
        EXPECT_EQ(1u, CfgInbox().All().size());
    });
}

TEST(OsvScreenNotify, StatusAndMotionGoToTheMainControl)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        nuvi::testing::TaskLoop vctl("VCTL", VctlHandler);
        jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({"VCTL"}));
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        NuviVideoViCaptureStatusNotify(90, 3);
        NuviVideoViMotionNotify(91, 1);
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_SCREEN_VI_MOTION, 1));
        ASSERT_TRUE(VctlInbox().WaitCount(VIDEO_SCREEN_CAPTURE_STATUS, 1));
        for (const Got &got : VctlInbox().All()) {
            EXPECT_EQ("VIO", got.sendTask);
            bool status = got.msg.usMsgID == VIDEO_SCREEN_CAPTURE_STATUS;
            EXPECT_EQ(status ? 90u : 91u, got.msg.ulParam1);
            EXPECT_EQ(status ? 3u : 1u, got.msg.ulParam2);
            EXPECT_EQ(0u, got.msg.usSubMsgID);
        }
    });
}

}  // namespace
