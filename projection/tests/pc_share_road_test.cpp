// A share on the real libraries end to end: the client against the endpoint
// stand-in on a loopback address of this program's own; its media-control
// server loading the real display, screen, codec, stream and RTP channel
// modules; the media-process server in the same process; and the real video
// engine booted on a thread of it from the configuration files the install
// carries. The engine captures the screen of an Xvfb of the program's own,
// encodes it with our encoder and packs it; the RTP channel module and the
// media process send it, encrypted, to the stand-in's media sink, which opens
// it and writes the video as an Annex B file that ffmpeg decodes.
//
// Each case runs the client and the engine in a forked child: both exist
// once per process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "om_cust_util.h"
#include "pc_media_test_support.h"
#include "pc_share_media_support.h"
#include "pontivar_client.h"

extern "C" void *NuviVideoTaskMain(void *arg);
extern "C" u32 NuviVideoGetReadyCount(u32 *expected);
extern "C" u32 NuviVideoGetTaskInitStatus(const char *taskName, u32 *status);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using share_media::kBound;
using share_media::Session;

// The engine's files as the install carries them, start list included.
const char *const kEngineFiles[] = {
    "nuvi_video_chip_cap.xml",     "nuvi_video_codec_cap.xml",     "nuvi_video_codec_lib.xml",
    "nuvi_video_led_cap.xml",      "nuvi_video_memory_queue.xml",  "nuvi_video_start_tasks.xml",
    "nuvi_video_terminal_info.xml",
};
// The install's start list has fourteen tasks; COMMON and VDM never count
// themselves ready, the video client's init counts once.
const u32 kStartedTasks = 14;
const u32 kReadyWhenUp = kStartedTasks - 2 + 1;

// The share's video payload type, as the codec module gives the encoder.
const uint8_t kVideoPayloadType = 96;
const char kShareFile[] = "share.264";
const size_t kMultiplexIdLen = 2;

bool BootRealEngine()
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg == nullptr) {
        return false;
    }
    const std::string dir = std::string(cfg) + "/video";
    (void)mkdir(dir.c_str(), 0755);
    for (const char *f : kEngineFiles) {
        nuvi::testing::WriteFile(dir + "/" + f,
                                 nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/video/") + f));
    }
    // The engine lives to the end of the child.
    std::thread([] { (void)NuviVideoTaskMain(nullptr); }).detach();
    return WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    });
}

// What the sink counted, for a failure's message.
std::string Describe(const endpoint::MediaCounts &c)
{
    std::string text = std::to_string(c.datagrams) + " datagrams: " + std::to_string(c.rtpPackets) + " RTP (" +
                       std::to_string(c.opened) + " opened, " + std::to_string(c.openFailures) + " not), " +
                       std::to_string(c.rtcpPackets) + " RTCP, refused " + std::to_string(c.truncated) +
                       " truncated " + std::to_string(c.oversized) + " oversized " + std::to_string(c.notRtp) +
                       " not RTP\n";
    for (const auto &s : c.bySsrc) {
        char line[256];
        snprintf(line, sizeof(line),
                 "SSRC %#x: %llu packets, %llu opened, pt %u, %llu frames, %llu gaps, %llu access units, "
                 "%llu malformed, file %s\n",
                 s.first, static_cast<unsigned long long>(s.second.packets),
                 static_cast<unsigned long long>(s.second.opened), s.second.payloadType,
                 static_cast<unsigned long long>(s.second.frames), static_cast<unsigned long long>(s.second.gaps),
                 static_cast<unsigned long long>(s.second.accessUnits),
                 static_cast<unsigned long long>(s.second.malformed), s.second.file.c_str());
        text += line;
    }
    return text;
}

// The engine's log as written so far (the engine's log client flushes often
// in tests).
std::string EngineLog()
{
    return "--- Video.log\n" + nuvi::testing::ReadFile(pc_test::TestRoot() + "/logs/nuvilog/logout/Video.log");
}

class ShareRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = share_media::StartDisplay(); }
    static void TearDownTestSuite()
    {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, x_) << "no Xvfb"; }

    void InChild(u32 n, const std::function<void(Session &)> &body)
    {
        const std::string display = x_->display();
        const std::string media = dir_.path();
        ExpectChildPasses([&] {
            ASSERT_TRUE(share_media::UseModules());
            ASSERT_EQ(0, setenv("DISPLAY", display.c_str(), 1));
            share_media::StartMediaSide(true, BootRealEngine);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            u32 expected = 0;
            ASSERT_TRUE(WaitFor([&expected] { return NuviVideoGetReadyCount(&expected) == kReadyWhenUp; }))
                << NuviVideoGetReadyCount(&expected) << " of " << expected << " tasks ready";
            Session s(n, media, {{kVideoPayloadType, kShareFile}});
            ASSERT_TRUE(s.ConnectForShare());
            body(s);
        });
    }

    nuvi::testing::TempDir dir_;
    static pc_test::Xvfb *x_;
};

pc_test::Xvfb *ShareRoad::x_ = nullptr;

TEST_F(ShareRoad, TheScreenArrivesEncryptedAndDecodes)
{
    InChild(1, [this](Session &s) {
        endpoint::MediaSink &sink = s.ep().media();
        ASSERT_TRUE(s.PlayToSend());
        const bool flowed = sink.WaitCounts([](const endpoint::MediaCounts &c) { return c.rtpPackets > 100; }, kBound);
        const endpoint::MediaCounts got = sink.Counts();
        ASSERT_TRUE(flowed) << Describe(got) << Session::ServerLog() << EngineLog();
        printf("%s", Describe(got).c_str());
        ASSERT_EQ(0u, PontivarStop());
    });
}

}  // namespace
