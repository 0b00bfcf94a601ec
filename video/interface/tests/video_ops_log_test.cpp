// What the encoder/decoder and capability operations write to "Video.log":
// one FEC line per thousand loss reports, and an error record for every
// refusal and failed request. Each test runs in a forked child with the real
// log server, the engine stand-in and the client in that child's process.
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jvqv_trace.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video_caps.h"
#include "nuvi_video_codec.h"
#include "om_log_client.h"
#include "video_client_fixture.h"

using namespace video_client_test;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::Count;

namespace {

class VideoOpsLogTest : public ::testing::Test {
protected:
    // In the child: the log server, the client's "Video.log", the engine.
    void Start()
    {
        nuvi::testing::StageConfigFiles(tmp_, ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp_, "MediaCtlSrvPro", &roots_, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, JvqvLogInit("VideoClientTest"));
        ASSERT_EQ(0u, NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOT_VIDEO));
        engine_ = std::make_unique<VideoEngineStandin>();
        ASSERT_TRUE(engine_->Running());
    }

    // "Video.log" once a fresh marker has reached the file.
    std::string VideoLog()
    {
        std::string text;
        EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(roots_.logs, NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_VIDEO),
                                                      "Video.log", &text))
            << "marker never reached Video.log";
        return text;
    }

    TempDir tmp_;
    nuvi::testing::ServiceRoots roots_;
    std::unique_ptr<VideoEngineStandin> engine_;
};

// The stream numbers of the FEC "Begin" lines, in order.
std::vector<u32> FecLines(const std::string &text)
{
    static const std::regex kLine(R"(NuviVideoEncoderSetFecParam Begin, encStmNo\[(\d+)\], lossRate\[0\.500000\], )"
                                  R"(constLostNum\[2\])");
    std::vector<u32> numbers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kLine); it != std::sregex_iterator(); ++it) {
        numbers.push_back(static_cast<u32>(std::stoul((*it)[1].str())));
    }
    return numbers;
}

TEST_F(VideoOpsLogTest, FecRequestsAreLoggedOncePerThousandAndSentEveryTime)
{
    ExpectChildPasses([this] {
        Start();
        ASSERT_FALSE(HasFatalFailure());
        NuviVideoFecParam fec = {0.5f, 2};
        for (u32 i = 0; i < 2001; ++i) {
            ASSERT_EQ(0u, NuviVideoEncoderSetFecParam(i, &fec)) << i;
        }
        EXPECT_EQ(2001u, engine_->CountOf(NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM));
        EXPECT_EQ((std::vector<u32>{0, 1000, 2000}), FecLines(VideoLog()));

        // Eight reporters at once keep the period exact: 3000 more requests
        // pass the start of a period exactly three times.
        std::vector<std::thread> threads;
        for (u32 t = 0; t < 8; ++t) {
            threads.emplace_back([&fec, t] {
                for (u32 i = 0; i < 375; ++i) {
                    NuviVideoFecParam mine = fec;
                    EXPECT_EQ(0u, NuviVideoEncoderSetFecParam(10000 + t, &mine));
                }
            });
        }
        for (std::thread &th : threads) {
            th.join();
        }
        EXPECT_EQ(5001u, engine_->CountOf(NUVI_VIDEO_MSG_SET_ENC_FEC_PARAM));
        EXPECT_EQ(6u, FecLines(VideoLog()).size());
    });
}

TEST_F(VideoOpsLogTest, RefusalsAndFailuresAreErrorRecords)
{
    ExpectChildPasses([this] {
        Start();
        ASSERT_FALSE(HasFatalFailure());
        const std::string outside = tmp_.file("outside.yuv");
        nuvi::testing::WriteFile(outside, "yuv");
        NuviVideoEncParam svcEnc = {};
        svcEnc.codecType = NUVI_VIDEO_ENC_SVC_SW;
        NuviVideoDecParam svcDec = {};
        svcDec.codecType = NUVI_VIDEO_DEC_SVC_SW;
        NuviVideoEncParamEx badEx = {};
        NuviVideoEptzCtrlParam eptz = {};
        NuviVideoImageRequirement requirement = {};
        NuviVideoSpecDecStatus list[6] = {};
        engine_->SetAnswer(NUVI_VIDEO_MSG_ENC_START, Reply(8));
        struct Case {
            std::function<u32()> call;
            u32 expected;
            const char *logged;
        } cases[] = {
            {[&] { return NuviVideoEncoderSetParam(1, &svcEnc); }, 2, "Do not support NUVI_VIDEO_ENC_SVC_SW type"},
            {[&] { return NuviVideoDecoderSetParam(1, &svcDec); }, 2,
             "NuviVideoDecoderSetParam: Do not support NUVI_VIDEO_DEC_SVC_SW type"},
            {[&] { return NuviVideoEncoderSetParamEx(1, &badEx); }, 2, "error encparamex param"},
            {[&] { return NuviVideoDecoderGetStatusInfos(6, list, 191); }, 2,
             "NuviVideoDecoderGetStatusInfos:decParam len error"},
            {[] { return NuviVideoEncoderGetParam(1, nullptr); }, 2, "NuviVideoEncoderGetParam: encParam is NULL!"},
            {[&] { return NuviVideoSetViPortEptzParam(92, &eptz); }, 3, "port[92] is invalid"},
            {[] { return NuviVideoSetDynamicWallpapersStm(nullptr); }, 2, "wallpaperParam is nullptr"},
            {[&] { return NuviVideoVerifyImage(outside.c_str(), &requirement); }, 2,
             "NuviVideoVerifyImage: the image path is outside the configuration and image folders"},
            {[&] { return NuviVideoVerifyImage("/nonexistent/picture.yuv", &requirement); }, 2,
             "NuviVideoVerifyImage: the image path does not resolve"},
            {[] { return NuviVideoEncoderStart(4); }, 8, "NuviVideoEncoderStart failed[8]."},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.expected, c.call()) << c.logged;
        }
        EXPECT_EQ(1u, engine_->Requests().size());  // only the failing start reached the engine
        const std::string log = VideoLog();
        for (const Case &c : cases) {
            EXPECT_EQ(1u, Count(log, c.logged)) << c.logged;
        }
    });
}

}  // namespace
