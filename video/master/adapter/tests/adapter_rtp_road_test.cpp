// The real road of a send stream through the RTP channel module: an
// ffmpeg-made Annex B stream handed to stream processing as encoded frames
// (0x6020), packed by VSPS, routed by VLCM to the switch, written through the
// module's callback set to its send channel and sent as UDP to ffmpeg, whose
// decode, once the stream said BYE, equals the source frame for frame. The module runs in its test
// world (a child per case, video callbacks on).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter_rtp_road.h"
#include "codec_peers.h"
#include "ffmpeg_rtp_peer.h"
#include "keym_server.h"
#include "mediaprocess_client.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "rtp_channel_fixture.h"
#include "swhv_rtp_switch.h"

namespace {

using rtptest::FreePortPair;
using rtptest::RtpWorld;

using swrtp::ChannelJson;

class AdapterRtpRoadTest : public rtptest::RtpChannelTest {};

TEST_F(AdapterRtpRoadTest, AnFfmpegStreamLeavesTheRtpChannelAsRtpThatFfmpegDecodesFrameForFrame)
{
    rtptest::WorldOptions options;
    options.videoCallback = true;
    InChild(
        [&](RtpWorld &world) {
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
            std::thread([] { KeymServerTaskMain(nullptr); }).detach();
            char version[32];
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
            ASSERT_TRUE(adrtp::StartRoad());
            ASSERT_TRUE(world.Engine()->WaitForRequests(NUVI_VIDEO_MSG_SET_CALLBACK, 1, 10000));
            const auto requests = world.Engine()->RequestsOf(NUVI_VIDEO_MSG_SET_CALLBACK);
            ASSERT_GE(requests[0].data.size(), sizeof(NuviVideoCallback));
            ASSERT_TRUE(swrtp::SetCallbacks(requests[0].data.data(), requests[0].data.size()));
            codec_test::PeerMedia encoder(0x2020000);

            const std::string clip = adrtp::MakeClip(tmp.path());
            ASSERT_FALSE(clip.empty());
            rtppeer::FfmpegRtpPeer ffmpeg(tmp.path());
            ASSERT_TRUE(ffmpeg.Started());
            ASSERT_TRUE(ffmpeg.WaitBound()) << "ffmpeg did not bind: " << ffmpeg.Log();
            ASSERT_NE(0u, ffmpeg.RelayPort());

            // A send channel to ffmpeg (through the peer's counting relay); switch stream 96 routed to its queue.
            RtpChannel *channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel);
            channel->SetChannType(RtpParameters::VIDEO_CHAN);
            channel->SetDirection(RtpParameters::SEND);
            unsigned queue = 0;
            unsigned result = 1;
            std::unique_ptr<RtpParameters> p = channel->NewParameters();
            ASSERT_EQ(0, p->InitMembers(ChannelJson(FreePortPair(), ffmpeg.RelayPort())));
            ASSERT_TRUE(world.OnTask([&] {
                EXPECT_EQ(0, channel->CreateQueue(queue));
                std::vector<unsigned> queues = { queue, 0 };
                channel->ConnectQueue(queues, encoder.Control());
                result = channel->UpdateToRtpChannel(*p);
                channel->Start();
            }));
            ASSERT_EQ(0u, result);
            StreamStatistics stats;
            std::memset(&stats, 0, sizeof(stats));
            ASSERT_EQ(MP_RESULT_OK, NuvzOrizaProcessGetStatistics(channel->GetStrmNo(), &stats));
            const uint64_t before = swrtp::Handled();
            ASSERT_TRUE(swrtp::PostRoute(0, 1, 96, 0));
            ASSERT_TRUE(swrtp::PostRoute(1, 1, 96, queue));
            ASSERT_TRUE(swrtp::WaitHandled(before + 2));
            ASSERT_EQ(queue, swrtp::ShareQueue(96));

            // A stream's pace: a frame goes once the one before is on the wire (the media-process server
            // drops what its buffer pool cannot take when a whole clip comes at once on a loaded machine).
            EXPECT_EQ(60u, adrtp::SendClip(clip, [&](size_t frames) {
                return nuvi::testing::WaitFor([&] { return ffmpeg.Marked() >= frames; });
            }));
            // The last packet of each frame has the marker bit: once 60 went through the relay the stream
            // is out. Said BYE behind them, ffmpeg flushes the frames its parser and decoder hold and ends.
            ASSERT_TRUE(ffmpeg.End(60)) << ffmpeg.Relayed() << " packets relayed, " << ffmpeg.Marked() << " marked; "
                                        << adrtp::RoadState() << "; " << ffmpeg.Log();
            uint32_t sent = 0;
            ASSERT_TRUE(adrtp::WaitAllToSwitch(sent)) << sent << " to the switch";
            EXPECT_EQ(sent, ffmpeg.Relayed()) << "packets to the switch and datagrams sent";
            EXPECT_EQ(60u, ffmpeg.Marked());
            const std::vector<std::string> want = adrtp::SourceMd5(clip, tmp.path() + "/want.md5");
            EXPECT_EQ(60u, want.size());
            EXPECT_EQ(want, ffmpeg.Listed());
            world.CloseChannel(channel);
        },
        options);
}

}  // namespace
