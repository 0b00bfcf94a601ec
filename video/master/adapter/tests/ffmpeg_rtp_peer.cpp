/*
 * Runs an ffmpeg process as the receiving end of an RTP stream and lists a checksum for each frame
 * it decodes. The constructor writes the stream description, forks ffmpeg and starts a relay
 * thread that forwards datagrams to it while counting packets and marker bits. End waits for
 * enough markers, stops the relay, sends a BYE and collects the exit status. The destructor kills
 * a process that End did not collect.
 */
#include "ffmpeg_rtp_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nuvi_testing.h"
#include "rtp_test_ports.h"
#include "stmproc_test_support.h"

namespace rtppeer {

FfmpegRtpPeer::FfmpegRtpPeer(const std::string &dir) : out_(dir + "/got.md5"), port_(rtptest::FreePortPair())
{
    const std::string sdp = dir + "/s.sdp";
    nuvi::testing::WriteFile(sdp, "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=road\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                  "m=video " + std::to_string(port_) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                  "a=fmtp:96 packetization-mode=1\r\n");
    // One decoding thread and a flush per frame: the listing grows as frames come.
    const std::vector<std::string> argv = { "ffmpeg", "-nostdin", "-threads", "1", "-protocol_whitelist",
                                            "file,udp,rtp", "-buffer_size", "16777216", "-i", sdp,
                                            "-flush_packets", "1", "-fps_mode", "passthrough", "-f", "framemd5", "-" };
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    // execvp finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    const std::string log = out_ + ".log";
    pid_ = fork();
    if (pid_ == 0) {
        // The test's threads may block signals; ffmpeg starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        (void)sigprocmask(SIG_SETMASK, &none, nullptr);
        const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
            // _exit skips the exit handlers and stdio buffers copied from the test process, which
            // exit would run and flush a second time.
            _exit(127);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    OpenRelay();
}

void FfmpegRtpPeer::OpenRelay()
{
    const uint16_t port = rtptest::FreePortPair();
    relayFd_ = port != 0 ? rtptest::BoundUdpSocket(port) : -1;
    relayRtcpFd_ = port != 0 ? rtptest::BoundUdpSocket(static_cast<uint16_t>(port + 1)) : -1;  // takes the sender's reports
    if (relayFd_ < 0 || relayRtcpFd_ < 0) {
        return;
    }
    relayPort_ = port;
    relay_ = std::thread([this] {
        const sockaddr_in to = rtptest::Loopback(port_);
        rtptest::ReadDatagrams(relayFd_, stop_, [&](const uint8_t *data, size_t n) {
            // Accepts RTP version 2 with payload type 96 and at least the 12-byte fixed header. A
            // second byte of 0xE0 is type 96 with the marker set; in H.264 the marker ends a
            // frame, so marked_ counts frames.
            if (n >= 12 && (data[0] & 0xc0) == 0x80 && (data[1] & 0x7f) == 96) {
                relayed_++;
                marked_ += (data[1] & 0x80) != 0 ? 1 : 0;
            }
            (void)sendto(relayFd_, data, n, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        });
    });
}

void FfmpegRtpPeer::StopRelay()
{
    rtptest::StopReader(stop_, relay_, { &relayFd_, &relayRtcpFd_ });
}

FfmpegRtpPeer::~FfmpegRtpPeer()
{
    StopRelay();
    if (pid_ > 0) {
        (void)kill(pid_, SIGKILL);
        (void)waitpid(pid_, nullptr, 0);
    }
}

// Wait for this before sending: datagrams that reach an unbound UDP port are lost.
bool FfmpegRtpPeer::WaitBound() const
{
    return pid_ > 0 && port_ != 0 && nuvi::testing::WaitFor([this] { return nuvi::testing::HoldsUdpPort(pid_, port_); });
}

std::vector<std::string> FfmpegRtpPeer::Listed() const
{
    return sptest::Md5Column(nuvi::testing::ReadFile(out_));
}

std::string FfmpegRtpPeer::Log() const
{
    return nuvi::testing::ReadFile(out_ + ".log");
}

// The bound applies to each of the two waits, so a call can last about twice as long.
bool FfmpegRtpPeer::End(uint32_t frames, std::chrono::milliseconds bound)
{
    if (pid_ <= 0 || !nuvi::testing::WaitFor([&] { return marked_.load() >= frames; }, bound)) {
        return false;
    }
    // Stopping the relay first ensures that no forwarded packet follows the BYE.
    StopRelay();
    // An empty receiver report and a BYE, one compound, on the RTP port: ffmpeg
    // takes RTCP there too, and there it queues behind the stream's last
    // packets (its reader serves the RTCP socket first).
    const bool said = rtptest::SendRtcpBye(port_);
    int status = -1;
    const bool ended = said && nuvi::testing::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound);
    if (!ended) {
        return false;  // the destructor kills it
    }
    // The process is collected and its number may be reused, so the destructor must not signal it.
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace rtppeer
