// ffmpeg as the far end of a send stream: it reads RTP from a hand-written
// SDP into a framemd5 listing. The stream's end is an RTCP BYE: once every
// stream said BYE its reader reports the end of the input, it flushes the
// frames its parser and decoder still hold and exits. A SIGINT is no end:
// after the first one ffmpeg keeps waiting in its reader for a next datagram.
#ifndef FFMPEG_RTP_PEER_H
#define FFMPEG_RTP_PEER_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace rtppeer {

class FfmpegRtpPeer {
public:
    // ffmpeg reading H.264 (payload 96, packetization-mode 1) on a free
    // loopback port (RTCP on the next), its listing in dir/got.md5, its log
    // beside it.
    explicit FfmpegRtpPeer(const std::string &dir);
    ~FfmpegRtpPeer();  // a peer still running is killed
    FfmpegRtpPeer(const FfmpegRtpPeer &) = delete;
    FfmpegRtpPeer &operator=(const FfmpegRtpPeer &) = delete;

    bool Started() const { return pid_ > 0; }
    uint16_t Port() const { return port_; }
    // A loopback port (RTCP on the next) whose datagrams go on to ffmpeg
    // unchanged; 0 when it could not be opened. Relayed counts the RTP
    // packets of payload type 96 among them, Marked those with the marker bit.
    uint16_t RelayPort() const { return relayPort_; }
    uint32_t Relayed() const { return relayed_.load(); }
    uint32_t Marked() const { return marked_.load(); }
    // Waits (bounded) until ffmpeg listens on its RTP port.
    bool WaitBound() const;
    // The md5 column listed so far.
    std::vector<std::string> Listed() const;
    std::string Log() const;
    // Waits (bounded) until the relay passed the last packets of frames
    // frames (those with the marker bit), says BYE behind them and waits
    // (bounded) until ffmpeg exited 0.
    bool End(uint32_t frames = 0, std::chrono::milliseconds bound = std::chrono::seconds(30));

private:
    std::string out_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    int relayFd_ = -1;
    int relayRtcpFd_ = -1;
    uint16_t relayPort_ = 0;
    std::atomic<uint32_t> relayed_{ 0 };
    std::atomic<uint32_t> marked_{ 0 };
    std::atomic<bool> stop_{ false };
    std::thread relay_;

    void OpenRelay();
    void StopRelay();
};

}  // namespace rtppeer

#endif  // FFMPEG_RTP_PEER_H
