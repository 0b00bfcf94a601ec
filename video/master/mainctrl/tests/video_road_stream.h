// The send stream of the road tests, made as media control's video codec
// module makes it: an X server of the test's own with a moving picture, an
// encoder stream with its parameters, the RTP channel's queue handed over,
// the screen input opened, started and connected, the encoder started.
#ifndef VIDEO_ROAD_STREAM_H
#define VIDEO_ROAD_STREAM_H

#include <chrono>
#include <functional>
#include <string>

#include "codec_peers.h"
#include "nuvi_video.h"
#include "rtp_channel_fixture.h"
#include "video_road_peer.h"

namespace roadstream {

constexpr u32 kScreenPort = 90;  // the first screen input
constexpr u32 kWidth = 1280;
constexpr u32 kHeight = 720;

// An X server of the screen's size with an X client playing a test pattern
// on it, for the rest of the child's life; DISPLAY names it.
bool MovingScreen(const std::string &dir);

// The encoder parameters the codec module gives for a main H.264 stream.
NuviVideoEncParam H264(u32 fr, u32 kbits);

struct SendStream {
    u32 encStmNo = 0;
    u32 inEngNo = 0;
    unsigned queue = 0;
    RtpChannel *channel = nullptr;
    codec_test::PeerMedia encoder{ 0x2020000 };  // the channel's encoder side
    std::chrono::steady_clock::time_point connected;
};

// Creates the stream with param and starts it towards the peer's relay
// (gtest assertions; the caller checks for a fatal failure).
void Start(rtptest::RtpWorld &world, roadpeer::RoadPeer &peer, const NuviVideoEncParam &param, SendStream *s);
// Takes it down as the codec module and the capture do.
void Stop(rtptest::RtpWorld &world, SendStream *s);

// A road test's case: in a child, the moving screen, the real engine booted
// in place of the stand-in, the key service, and the far end ready.
class RoadTest : public rtptest::RtpChannelTest {
protected:
    void OnRoad(const std::function<void(rtptest::RtpWorld &, roadpeer::RoadPeer &)> &body);
    // The same with the engine booted by boot, once the moving screen plays.
    void OnRoad(const std::function<bool()> &boot,
                const std::function<void(rtptest::RtpWorld &, roadpeer::RoadPeer &)> &body);
};

}  // namespace roadstream

#endif  // VIDEO_ROAD_STREAM_H
