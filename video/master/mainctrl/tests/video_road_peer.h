// The far end of the road test's send stream: a relay on loopback that
// counts the RTP it passes on, ffmpeg decoding it into nothing with every
// decoding error fatal, and ffprobe reading its picture size. The end of
// the stream is an RTCP BYE, behind which ffmpeg flushes and exits.
#ifndef VIDEO_ROAD_PEER_H
#define VIDEO_ROAD_PEER_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roadpeer {

// One frame as it arrived: its RTP timestamp, its payload bytes (RTP
// headers, extensions and padding left out) and its arrival (when the kernel received its last packet).
struct FrameSize {
    uint32_t timestamp = 0;
    uint64_t bytes = 0;
    std::chrono::steady_clock::time_point arrival;
};

// A program started with fixed arguments, no signal blocked, its standard
// output and error into files; its pid, or -1.
pid_t Spawn(const std::vector<std::string> &argv, const std::string &out, const std::string &err);
// Kills it and reaps it.
void Kill(pid_t pid);

class RoadPeer {
public:
    // ffmpeg and ffprobe reading H.264 (payload 96, packetization-mode 1)
    // from SDP files in dir, each on a free loopback port; the relay's
    // port takes the stream.
    explicit RoadPeer(const std::string &dir);
    ~RoadPeer();  // peers still running are killed
    RoadPeer(const RoadPeer &) = delete;
    RoadPeer &operator=(const RoadPeer &) = delete;

    // Both peers started, listening, and the relay open.
    bool Ready() const;
    uint16_t RelayPort() const { return relayPort_; }
    uint32_t Packets() const { return packets_.load(); }
    // Packets whose sequence number did not follow the one before.
    uint32_t Gaps() const { return gaps_.load(); }
    // Frames seen: packets with the marker bit.
    uint32_t Frames() const { return frames_.load(); }
    // Frames that arrived within span of the first packet (the relay's clock).
    uint32_t FramesWithin(std::chrono::milliseconds span) const;
    // True once a frame arrived later than span after the first packet.
    bool StreamedFor(std::chrono::milliseconds span) const;
    // Every whole frame so far, in arrival order.
    std::vector<FrameSize> FrameSizes() const;
    // Milliseconds from `since` to the first RTP packet; -1 before it.
    long FirstPacketAfter(std::chrono::steady_clock::time_point since) const;
    // ffprobe's "width,height" once it exited (bounded wait), else empty.
    std::string ProbedSize();
    // Ends the stream after a whole frame and says BYE behind it; true when
    // ffmpeg then exited 0 (bounded).
    bool End();
    // Frames ffmpeg decoded, from its progress report.
    uint32_t Decoded() const;
    // What ffmpeg wrote to its error output.
    std::string Log() const;
    // What ffprobe wrote to its error output.
    std::string ProbeLog() const;

private:
    std::string dir_;
    uint16_t decodePort_ = 0;
    uint16_t probePort_ = 0;
    uint16_t relayPort_ = 0;
    pid_t decoder_ = -1;
    pid_t prober_ = -1;
    int relayFd_ = -1;
    int relayRtcpFd_ = -1;
    std::atomic<uint32_t> packets_{ 0 };
    std::atomic<uint32_t> frames_{ 0 };
    std::atomic<uint32_t> gaps_{ 0 };
    uint16_t lastSeq_ = 0;  // the relay thread's
    std::atomic<bool> stop_{ false };
    std::atomic<bool> closing_{ false };  // forward up to the end of a frame,
    std::atomic<bool> closed_{ false };   // then nothing more
    mutable std::mutex lock_;
    std::vector<std::chrono::steady_clock::time_point> frameTimes_;  // guarded by lock_: marked packets' arrivals
    std::vector<FrameSize> frameSizes_;                              // guarded by lock_
    uint64_t frameBytes_ = 0;                                        // guarded by lock_: the open frame's
    std::chrono::steady_clock::time_point firstPacket_;  // guarded by lock_
    bool seen_ = false;                                  // guarded by lock_
    std::thread relay_;

    void Relay();
    void StopRelay();
};

}  // namespace roadpeer

#endif  // VIDEO_ROAD_PEER_H
