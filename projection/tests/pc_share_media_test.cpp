// A share whose media really leaves: the client against the endpoint
// stand-in on a loopback address of this program's own; its media-control
// server loading the real display, screen, codec, stream and RTP channel
// modules (the stream and device test modules beside them for the rest); the
// media-process server in the same process; the video-engine stand-in
// feeding test frames into the encoder's RTP queue and cursor packets into
// the cursor's, its screen-capture input a monitor of an Xvfb of the test's
// own. The stand-in's media sink counts and opens what reaches its project
// port, and tshark decodes a capture of that port.
//
// The case runs the client in a forked child, because the client's global
// state exists once per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media.h"
#include "media_stream.h"
#include "nuvi_testing.h"
#include "nuvi_video_codec.h"
#include "pc_channel.h"
#include "pc_media_channel.h"
#include "pc_media_test_support.h"
#include "pc_reverse_ctrl.h"
#include "pc_share_media_support.h"
#include "pontivar_client.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using share_media::kBound;
using share_media::Session;

const u32 kRtpChannelMedia = 0x3000000;
// The client's streams put a multiplex id of this length in front of each packet.
const size_t kMultiplexIdLen = 2;
// Enough video for several whole frames of 30 to 200 KB.
const uint64_t kVideoPackets = 600;

// What the sink and the engine counted, for a failure's message.
std::string Describe(const endpoint::MediaCounts &c)
{
    const nuvi::video::TestFrameCounts fed = share_media::Engine()->FrameCounts();
    std::string text = std::to_string(c.datagrams) + " datagrams: " + std::to_string(c.rtpPackets) + " RTP (" +
                       std::to_string(c.opened) + " opened, " + std::to_string(c.openFailures) + " not), " +
                       std::to_string(c.rtcpPackets) + " RTCP, refused " + std::to_string(c.truncated) + " truncated " +
                       std::to_string(c.oversized) + " oversized " + std::to_string(c.notRtp) + " not RTP; engine fed " +
                       std::to_string(fed.packets) + " video and " + std::to_string(fed.cursorPackets) +
                       " cursor packets (" + std::to_string(fed.cursorFailures) + " cursor failures)\n";
    for (const auto *table : {&c.bySsrc, &c.byMultiplexId}) {
        for (const auto &s : *table) {
            char line[200];
            snprintf(line, sizeof(line), "%s %#x: %llu packets, %llu opened, %llu checks failed, pt %u, %llu RTCP\n",
                     table == &c.bySsrc ? "SSRC" : "multiplex id", s.first,
                     static_cast<unsigned long long>(s.second.packets),
                     static_cast<unsigned long long>(s.second.opened),
                     static_cast<unsigned long long>(s.second.checkFailures), s.second.payloadType,
                     static_cast<unsigned long long>(s.second.rtcpPackets));
            text += line;
        }
    }
    for (const std::string &u : c.unopened) {
        text += "not opened: " + u + "\n";
    }
    return text;
}

class ShareMedia : public share_media::WithDisplay {
protected:
    void InChild(u32 n, const std::function<void(Session &)> &body, bool mediaProcess = true)
    {
        const std::string display = x_->display();
        ExpectChildPasses([&] {
            ASSERT_TRUE(share_media::UseModules());
            ASSERT_EQ(0, setenv("DISPLAY", display.c_str(), 1));
            share_media::StartMediaSide(mediaProcess);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            Session s(n);
            ASSERT_TRUE(s.ConnectForShare());
            body(s);
        });
    }

    nuvi::testing::TempDir dir_;
};

// Video and cursor RTP reach the project port, zir-protected under the
// grant's keys: the sink opens every packet, the video packets hold the
// engine's test frames unchanged, and tshark decodes the capture as RTP with
// nothing malformed. Stopping the share stops the flow and frees its streams
// and RTP channels.
TEST_F(ShareMedia, VideoAndCursorRtpReachTheProjectPortEncryptedAsGranted)
{
    const std::string file = dir_.path() + "/share.pcapng";
    InChild(1, [&file](Session &s) {
        endpoint::MediaSink &sink = s.ep().media();
        sink.SetPayloadCheck([](const uint8_t *p, size_t n) { return nuvi::video::CheckTestFramePacket(p, n); });
        share_media::Capture capture(file, s.ep().address(), s.ep().project_port());
        ASSERT_TRUE(capture.capturing()) << "tshark does not capture on lo";

        ASSERT_TRUE(s.PlayToSend());
        const i32 video = GetStreamId(WIRELESS_MEDIA_VIDEO);
        const i32 mouse = GetStreamId(WIRELESS_MEDIA_MOUSE);
        ASSERT_NE(-1, video);
        ASSERT_NE(-1, mouse);

        // Enough video and some cursor, each under its own multiplex id.
        auto enough = [](const endpoint::MediaCounts &c) {
            size_t streams = 0;
            for (const auto &m : c.byMultiplexId) {
                streams += m.second.packets > 0 ? 1 : 0;
            }
            return c.rtpPackets >= kVideoPackets && streams >= 2;
        };
        const bool flowed = sink.WaitCounts(enough, kBound);
        endpoint::MediaCounts got = sink.Counts();
        ASSERT_TRUE(flowed) << Describe(got) << Session::ServerLog();
        const endpoint::StreamCounts &v = got.byMultiplexId.at(share_media::Busiest(got));
        EXPECT_GE(v.markers, 1u) << "whole frames";
        EXPECT_EQ(v.opened, v.packets) << "every video packet opened with the grant's keys\n" << Describe(got);
        EXPECT_EQ(v.checkFailures, 0u) << "the frames came as the engine fed them";

        // Stopping: the engine stops feeding, the port goes quiet, the
        // streams and channels are gone.
        ASSERT_EQ(0u, PontivarStop());
        ASSERT_TRUE(WaitFor([] { return GetStreamId(WIRELESS_MEDIA_VIDEO) == -1; }, kBound));
        ASSERT_TRUE(share_media::Engine()->WaitForFrames(
            [](const nuvi::video::TestFrameCounts &c) { return c.feeding == 0 && c.cursors == 0; }, 20000));
        EXPECT_TRUE(sink.WaitQuiet(std::chrono::milliseconds(1000), kBound));
        EXPECT_EQ(nullptr, ZOrizaStream::QueryStreamById(static_cast<u32>(video)));
        EXPECT_EQ(nullptr, ZOrizaStream::QueryStreamById(static_cast<u32>(mouse)));
        ZOriza *rtp = ZOriza::GetMedia(static_cast<int>(kRtpChannelMedia));
        ASSERT_NE(nullptr, rtp);
        EXPECT_TRUE(WaitFor([rtp] { return rtp->GetController().empty(); }, kBound)) << "every RTP channel closed";

        got = sink.Counts();
        EXPECT_EQ(got.openFailures, 0u) << "every packet opened with the grant's keys\n" << Describe(got);
        EXPECT_EQ(got.refused(), 0u);
        ASSERT_TRUE(capture.Stop());
        // tshark reads the packets the endpoint reads: RTP (and RTCP) behind
        // the multiplex id, none malformed.
        share_media::RtpDecode decoded;
        std::string why;
        ASSERT_TRUE(share_media::DecodeAsRtp(file, s.ep().project_port(), kMultiplexIdLen, &decoded, &why)) << why;
        // The capture may miss datagrams on a busy machine; what it holds is
        // all RTP or RTCP.
        EXPECT_GT(decoded.datagrams, 0u);
        EXPECT_LE(decoded.datagrams, got.datagrams);
        EXPECT_EQ(decoded.rtp + decoded.rtcp, decoded.datagrams) << "tshark decodes every media packet as RTP";
        EXPECT_EQ(decoded.malformed, 0u);

        // Every stream carries a dynamic payload type; the cursor's (any
        // multiplex id but the video's, which has the most packets) numbers
        // its packets one by one from the first.
        std::map<uint32_t, std::vector<share_media::RtpHeaderSeen>> byId;
        for (const share_media::RtpHeaderSeen &h : decoded.headers) {
            byId[h.multiplexId].push_back(h);
        }
        ASSERT_GE(byId.size(), 2u) << "video and cursor";
        uint32_t videoId = 0;
        size_t most = 0;
        for (const auto &stream : byId) {
            if (stream.second.size() > most) {
                most = stream.second.size();
                videoId = stream.first;
            }
        }
        // Each stream also keeps one SSRC of its own, never 0.
        std::set<uint32_t> ssrcs;
        for (const auto &stream : byId) {
            SCOPED_TRACE(testing::Message() << "multiplex id " << std::hex << stream.first);
            const uint32_t ssrc = stream.second.front().ssrc;
            EXPECT_NE(ssrc, 0u);
            ssrcs.insert(ssrc);
            for (const share_media::RtpHeaderSeen &h : stream.second) {
                ASSERT_GE(h.payloadType, 96u) << "a dynamic payload type, seq " << h.seq;
                ASSERT_LE(h.payloadType, 127u);
                ASSERT_EQ(h.ssrc, ssrc) << "seq " << h.seq;
            }
            if (stream.first == videoId) {
                continue;
            }
            for (size_t i = 1; i < stream.second.size(); ++i) {
                ASSERT_EQ(static_cast<uint16_t>(stream.second[i - 1].seq + 1), stream.second[i].seq)
                    << "packet " << i << " of the cursor's " << stream.second.size();
            }
        }
        EXPECT_EQ(ssrcs.size(), byId.size()) << "no two streams share an SSRC";
    });
}

// The endpoint's grant (the stand-in's codec information) and the share's
// run at it: a few seconds of media from an engine that writes far more
// than the grant (test frames of 30 to 200 KB at 30 frames a second), long
// enough for several windows of two seconds.
const uint32_t kGrantKbps = 4096;
const double kWindowSeconds = 2.0;
const uint32_t kRateRunSeconds = 5;
const u32 kFedFrameRate = 30;

// The wire holds the granted rate: over any two seconds of the capture,
// what reaches the project port (link, IP and UDP headers included) stays
// within 1.1 times the grant, while the engine writes several times that;
// what leaves still opens and holds the engine's frames as fed.
TEST_F(ShareMedia, TheWireHoldsTheGrantedBitRate)
{
    const std::string file = dir_.path() + "/rate.pcapng";
    InChild(3, [&file](Session &s) {
        endpoint::MediaSink &sink = s.ep().media();
        sink.SetPayloadCheck([](const uint8_t *p, size_t n) { return nuvi::video::CheckTestFramePacket(p, n); });
        share_media::Engine()->SetTestFrameRate(kFedFrameRate);
        share_media::Capture capture(file, s.ep().address(), s.ep().project_port());
        ASSERT_TRUE(capture.capturing()) << "tshark does not capture on lo";
        ASSERT_TRUE(s.PlayToSend());
        // The engine's own clock drives the run: its frames come at 30 a second.
        ASSERT_TRUE(share_media::Engine()->WaitForFrames(
            [](const nuvi::video::TestFrameCounts &c) { return c.frames >= uint64_t{kFedFrameRate} * kRateRunSeconds; },
            static_cast<u32>(std::chrono::milliseconds(kBound).count())));
        const nuvi::video::TestFrameCounts fed = share_media::Engine()->FrameCounts();
        const endpoint::MediaCounts got = sink.Counts();
        ASSERT_TRUE(capture.Stop());
        ASSERT_EQ(0u, PontivarStop());

        const uint64_t grantBytes = uint64_t{kGrantKbps} * 1000 / 8;
        ASSERT_GT(fed.bytes, 2 * grantBytes * kRateRunSeconds) << "the engine writes beyond the grant";
        ASSERT_GT(got.rtpPackets, 0u) << Describe(got);
        EXPECT_EQ(got.openFailures, 0u) << Describe(got);
        const endpoint::StreamCounts &v = got.byMultiplexId.at(share_media::Busiest(got));
        EXPECT_EQ(v.checkFailures, 0u) << "what left is what the engine fed\n" << Describe(got);
        std::vector<share_media::CapturedDatagram> datagrams;
        std::string why;
        ASSERT_TRUE(share_media::ReadCapture(file, &datagrams, &why)) << why;
        size_t windows = 0;
        const uint64_t most = share_media::MostBytesInWindow(datagrams, kWindowSeconds, &windows);
        ASSERT_GT(windows, 0u) << "the capture spans less than one window";
        // The limiter's budget grows with the time since its last round: a
        // window after a stall of the sender (a busy machine) also carries the
        // stall's share, and shows a gap of that length on the wire.
        const double gap = share_media::LongestGap(datagrams);
        EXPECT_LE(static_cast<double>(most), 1.1 * grantBytes * (kWindowSeconds + gap))
            << most * 8 / kWindowSeconds / 1000 << " kbit/s in the busiest window of " << kWindowSeconds
            << " s, on a grant of " << kGrantKbps << " kbit/s; longest gap " << gap << " s\n"
            << Describe(got);
    });
}

// Every encoder parameter record that reached the engine along a share.
std::vector<NuviVideoEncParam> EncoderParams()
{
    std::vector<NuviVideoEncParam> params;
    for (const nuvi::video::EngineRequest &r : share_media::Engine()->RequestsOf(NUVI_VIDEO_MSG_SET_ENC_PARAM)) {
        NuviVideoEncParam param;
        if (r.data.size() >= sizeof(param)) {
            memcpy(&param, r.data.data(), sizeof(param));
            params.push_back(param);
        }
    }
    return params;
}

std::string Describe(const std::vector<NuviVideoEncParam> &params)
{
    std::string text;
    for (const NuviVideoEncParam &p : params) {
        text += std::to_string(p.br) + " kbit/s " + std::to_string(p.w) + "x" + std::to_string(p.h) + " pt " +
                std::to_string(p.pt) + " codec " + std::to_string(p.codecType) + "; ";
    }
    return text;
}

// The encoder's target follows the channel: it is created at the grant, and
// each bit rate the endpoint asks for later (its frame and code rate request)
// reaches the running encoder through the RTP channel's bandwidth and the
// media process's send-queue watch; a rate above the grant takes the encoder
// back to the grant; codec information for the rate alone re-sends the
// encoder's parameters at that rate; the frame rate of a request changes
// nothing else of the encoder. The engine feeds a frame a second, so the send queue
// never stands and asks for no reduction of its own.
TEST_F(ShareMedia, TheEncoderIsCreatedAtTheGrantAndFollowsTheEndpointsRateRequests)
{
    InChild(4, [](Session &s) {
        share_media::Engine()->SetTestFrameRate(1);
        ASSERT_TRUE(s.PlayToSend());
        ASSERT_TRUE(WaitFor([] { return !EncoderParams().empty(); }, kBound));
        const NuviVideoEncParam created = EncoderParams().front();
        EXPECT_EQ(kGrantKbps, created.br) << "created at the grant: " << Describe(EncoderParams());
        // The endpoint's codec information for the bit rate alone (no frame rate, no profile).
        std::vector<uint8_t> rateOnly = pc_test::ShareCodecInfo();
        const uint32_t kRateOnlyKbps = 1500;
        for (size_t at : { size_t{ 8 }, size_t{ 16 } }) {
            std::fill(rateOnly.begin() + at, rateOnly.begin() + at + 4, 0);
        }
        for (int i = 0; i < 4; ++i) {
            rateOnly[20 + i] = static_cast<uint8_t>(kRateOnlyKbps >> (8 * i));
        }
        const struct {
            const char *name;
            std::vector<uint8_t> message;
            u32 encoder;  // the bit rate the encoder is given
        } steps[] = {
            { "a lower rate", pc_test::Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, kFedFrameRate, 2048),
              2048 },
            { "a higher one", pc_test::Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, kFedFrameRate, 3000),
              3000 },
            { "one above the grant",
              pc_test::Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, kFedFrameRate, 8000), kGrantKbps },
            { "codec information for the rate alone", pc_test::Data(PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND, rateOnly),
              kRateOnlyKbps },
            { "a rate below that", pc_test::Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE, kFedFrameRate, 1024),
              1024 },
        };
        for (const auto &step : steps) {
            SCOPED_TRACE(step.name);
            ASSERT_TRUE(s.ep().SendPayload(step.message));
            EXPECT_TRUE(WaitFor([&] { return EncoderParams().back().br == step.encoder; }, kBound))
                << "the engine was asked for " << Describe(EncoderParams());
        }
        ASSERT_EQ(0u, PontivarStop());
        // The frame rate the requests carry changes nothing else of the encoder.
        for (const NuviVideoEncParam &p : EncoderParams()) {
            ASSERT_TRUE(p.br != 0 && p.w == created.w && p.h == created.h && p.pt == created.pt &&
                        p.codecType == created.codecType)
                << Describe(EncoderParams());
        }
    });
}

// Without the media-process service the RTP channels get no media-process
// stream, so the video encode stream does not start: the play request
// fails, and the endpoint gets no start request (20005), only the stop.
TEST_F(ShareMedia, AShareWhoseVideoStreamCannotStartFailsWithoutAStartRequest)
{
    InChild(
        2,
        [](Session &s) {
            s.ep().UpdateScenario([](endpoint::Scenario &sc) { sc.answerShareStart = true; });
            ASSERT_EQ(0u, PontivarPlay());
            // The reverse control, without an input device here, may report
            // itself unavailable before the play request's error comes; no
            // other error may come.
            auto errors = [&s] {
                std::vector<u32> got;
                for (size_t i = 0; i < s.capture()->Count(PONTIVAR_ON_ERROR_NOTIFY); ++i) {
                    got.push_back(s.capture()->Get(PONTIVAR_ON_ERROR_NOTIFY, i).param1);
                }
                return got;
            };
            ASSERT_TRUE(WaitFor(
                [&errors] {
                    const std::vector<u32> got = errors();
                    return std::find(got.begin(), got.end(), 3u) != got.end();
                },
                kBound))
                << "the failed play request" << Session::ServerLog();
            for (u32 status : errors()) {
                EXPECT_TRUE(status == 3u || status == PONTIVAR_REVERSE_CTRL_UNAVAILABLE) << status;
            }
            ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, kBound));
            EXPECT_EQ(0u, s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX));
            EXPECT_EQ(0u, s.capture()->Count(PONTIVAR_ON_PLAY_RESULT));
            EXPECT_EQ(-1, GetStreamId(WIRELESS_MEDIA_VIDEO));
            EXPECT_EQ(0u, s.ep().media().Counts().datagrams) << "no packet left";
            const std::string server = Session::ServerLog();
            EXPECT_NE(std::string::npos, server.find("Start err, m_strmNo = INVAILD_STRMNO.")) << server;
            EXPECT_NE(std::string::npos, pc_test::ClientLogText().find("does not run, state 3"));
        },
        false);
}

}  // namespace
