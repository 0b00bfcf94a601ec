// The real road of a send stream: an ffmpeg-made Annex B stream handed to
// stream processing as encoded frames (0x6020), packed by VSPS, routed by
// VLCM to the real switch, read from the switch's network-side queue and
// sent as UDP to ffmpeg, whose decode equals the source frame for frame.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "adapter_booted.h"
#include "adapter_enc_records.h"
#include "ffmpeg_rtp_peer.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing_services.h"
#include "stmproc_test_support.h"

namespace {

using adtest::Booted;
using adtest::Bytes;
using adtest::EncConfig;
using adtest::EncFrame;
using adtest::InUse;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

TEST(AdapterRoadTest, AnFfmpegStreamLeavesTheSwitchAsRtpThatFfmpegDecodesFrameForFrame)
{
    ExpectChildPasses([] {
        Booted b(true);
        const std::string clip = b.tmp.file("s.h264");
        ASSERT_EQ(0, sptest::Run({ "ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                                   "-frames:v", "60", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v",
                                   "baseline", "-preset", "veryfast", "-b:v", "2M", "-f", "h264", clip }));
        const std::string stream = nuvi::testing::ReadFile(clip);
        const std::vector<sptest::Unit> units = sptest::SplitAnnexB(Bytes(stream.begin(), stream.end()), false);
        ASSERT_FALSE(units.empty());

        // Encoder 0 packs for encoder port 0, which VLCM sends on switch stream 96.
        const tagJVQV_STMPROC_ENC_CONFIG_S cfg = EncConfig(0);
        ASSERT_EQ(0u, b.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, 0,
                             Bytes(reinterpret_cast<const u8 *>(&cfg), reinterpret_cast<const u8 *>(&cfg) + sizeof(cfg)),
                             JVQV_BUFFER_MSG));
        ASSERT_TRUE(adtest::WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 1));
        JVQV_SetInConfIcon(1);
        ASSERT_EQ(0u, JvqvSendLcStm(0, 96, 96));
        b.RouteStream96(2000);

        rtppeer::FfmpegRtpPeer ffmpeg(b.tmp.path());
        ASSERT_TRUE(ffmpeg.Started());
        ASSERT_TRUE(ffmpeg.WaitBound()) << "ffmpeg did not bind: " << ffmpeg.Log();
        const u16 port = ffmpeg.Port();

        // The network side: every packet the switch writes goes out as one datagram.
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::atomic<bool> stop{ false };
        std::atomic<u32> forwarded{ 0 };
        std::thread network([&] {
            while (!stop.load()) {
                const std::vector<Bytes> got = b.ReadNetwork();
                for (const Bytes &pkt : got) {
                    if (sendto(fd, pkt.data(), pkt.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
                        static_cast<ssize_t>(pkt.size())) {
                        forwarded++;
                    }
                }
                if (got.empty()) {
                    std::this_thread::yield();
                }
            }
        });

        size_t frames = 0;
        for (size_t next = 0; next < units.size();) {
            const size_t au = units[next].au;
            std::vector<const Bytes *> nals;
            for (; next < units.size() && units[next].au == au; ++next) {
                nals.push_back(&units[next].nal);
            }
            // An encoded-frame buffer is free again once VSPS packed the one before.
            ASSERT_TRUE(WaitFor([] { return InUse(JVQV_STMPROC_BUF_ENC_FRAME) < 4; }));
            ASSERT_EQ(0u, b.Send(TASKIDX_VCODEC, TASKIDX_VSPS, JVQV_STMPROC_MSG_ENC_RAW, 0,
                                 EncFrame(0, static_cast<u32>(au * 3000), nals), JVQV_STMPROC_BUF_ENC_FRAME));
            ++frames;
        }
        EXPECT_EQ(60u, frames);
        ASSERT_TRUE(WaitFor([] { return InUse(JVQV_STMPROC_BUF_ENC_FRAME) == 0; }));
        JVQV_LC_TRANS_INFO_S lc{};
        ASSERT_TRUE(WaitFor([&] {
            EXPECT_EQ(0u, JvqvGetLcTransInfo(0, &lc));
            return lc.ulRecv != 0 && lc.ulRecv == lc.ulSendToSwh && JvqvGetReadyCount(96) == 0 &&
                   forwarded.load() == lc.ulSendToSwh;
        })) << lc.ulRecv << " received, " << lc.ulSendToSwh << " to the switch, " << forwarded.load() << " sent";
        stop = true;
        network.join();
        close(fd);
        // Said BYE behind the last packet, ffmpeg flushes the frame its parser holds and ends.
        ASSERT_TRUE(ffmpeg.End()) << ffmpeg.Log();

        ASSERT_EQ(0, sptest::Run({ "ffmpeg", "-nostdin", "-i", clip, "-f", "framemd5", "-" }, b.tmp.file("want.md5")));
        const auto want = sptest::Md5Column(nuvi::testing::ReadFile(b.tmp.file("want.md5")));
        EXPECT_EQ(60u, want.size());
        EXPECT_EQ(want, ffmpeg.Listed());
    });
}

}  // namespace
