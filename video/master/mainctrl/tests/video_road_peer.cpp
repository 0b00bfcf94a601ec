#include "video_road_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "nuvi_testing.h"
#include "rtp_test_ports.h"

namespace roadpeer {

namespace {

// The payload's size: what the packet holds behind its fixed header, its
// contributing sources and its extension, less its padding; 0 when those
// run past the end.
size_t PayloadBytes(const uint8_t *data, size_t n)
{
    size_t head = 12 + 4u * (data[0] & 0x0f);
    if ((data[0] & 0x10) != 0) {
        if (n < head + 4) {
            return 0;
        }
        head += 4 + 4u * ((data[head + 2] << 8) | data[head + 3]);
    }
    const size_t padding = (data[0] & 0x20) != 0 ? data[n - 1] : 0;
    return n >= head + padding ? n - head - padding : 0;
}

std::string Sdp(uint16_t port)
{
    return "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=road\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=video " +
           std::to_string(port) + " RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n";
}

}  // namespace

pid_t Spawn(const std::vector<std::string> &argv, const std::string &out, const std::string &err)
{
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The test's threads may block signals; the program starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        (void)sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
            _exit(127);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Kill(pid_t pid)
{
    if (pid > 0) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
    }
}

RoadPeer::RoadPeer(const std::string &dir)
    : dir_(dir), decodePort_(rtptest::FreePortPair()), probePort_(rtptest::FreePortPair())
{
    nuvi::testing::WriteFile(dir + "/s.sdp", Sdp(decodePort_));
    nuvi::testing::WriteFile(dir + "/p.sdp", Sdp(probePort_));
    // Receive buffers that hold a few seconds of the stream: a decoder or prober starved of the processor for a
    // moment loses nothing on loopback.
    decoder_ = Spawn({ "ffmpeg", "-nostdin", "-v", "error", "-xerror", "-protocol_whitelist", "file,udp,rtp",
                       "-buffer_size", "16777216", "-i", dir + "/s.sdp", "-progress", dir + "/progress.txt", "-f",
                       "null", "-" },
                     "/dev/null", dir + "/ffmpeg.log");
    prober_ = Spawn({ "ffprobe", "-v", "error", "-protocol_whitelist", "file,udp,rtp", "-buffer_size", "16777216",
                      "-select_streams", "v:0",
                      "-show_entries", "stream=width,height", "-of", "csv=p=0", dir + "/p.sdp" },
                    dir + "/probe.txt", dir + "/ffprobe.log");
    const uint16_t port = rtptest::FreePortPair();
    relayFd_ = port != 0 ? rtptest::BoundUdpSocket(port) : -1;
    // The relay counts the sequence gaps: it too holds a few seconds of the stream.
    const int relayBytes = 16 << 20;
    if (relayFd_ >= 0 && setsockopt(relayFd_, SOL_SOCKET, SO_RCVBUFFORCE, &relayBytes, sizeof(relayBytes)) != 0) {
        (void)setsockopt(relayFd_, SOL_SOCKET, SO_RCVBUF, &relayBytes, sizeof(relayBytes));
    }
    relayRtcpFd_ = port != 0 ? rtptest::BoundUdpSocket(static_cast<uint16_t>(port + 1)) : -1;  // takes the sender's reports
    if (relayFd_ >= 0 && relayRtcpFd_ >= 0) {
        relayPort_ = port;
        relay_ = std::thread([this] { Relay(); });
    }
}

RoadPeer::~RoadPeer()
{
    StopRelay();
    Kill(decoder_);
    Kill(prober_);
}

bool RoadPeer::Ready() const
{
    // Each peer holds its own port: one that lost its port to another socket has ended or will end.
    return decoder_ > 0 && prober_ > 0 && relayPort_ != 0 && nuvi::testing::WaitFor([this] {
               return nuvi::testing::HoldsUdpPort(decoder_, decodePort_) &&
                      nuvi::testing::HoldsUdpPort(prober_, probePort_);
           });
}

void RoadPeer::Relay()
{
    const sockaddr_in to[] = { rtptest::Loopback(decodePort_), rtptest::Loopback(probePort_) };
    rtptest::ReadStampedDatagrams(relayFd_, stop_, [&](const uint8_t *data, size_t n,
                                                       std::chrono::steady_clock::time_point arrival) {
        // The stream's packets only (the peers' own receiver reports come back here too), none after the end.
        if (n < 12 || (data[0] & 0xc0) != 0x80 || (data[1] & 0x7f) != 96 || closed_.load()) {
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            const uint16_t seq = static_cast<uint16_t>((data[2] << 8) | data[3]);
            if (!seen_) {
                seen_ = true;
                firstPacket_ = arrival;
            } else if (seq != static_cast<uint16_t>(lastSeq_ + 1)) {
                gaps_++;
            }
            lastSeq_ = seq;
            packets_++;
            frameBytes_ += PayloadBytes(data, n);
            if ((data[1] & 0x80) != 0) {
                const auto now = arrival;
                frameTimes_.push_back(now);
                const uint32_t ts = (uint32_t{ data[4] } << 24) | (uint32_t{ data[5] } << 16) |
                                    (uint32_t{ data[6] } << 8) | data[7];
                frameSizes_.push_back(FrameSize{ ts, frameBytes_, now });
                frameBytes_ = 0;
                frames_++;
            }
        }
        for (const sockaddr_in &addr : to) {
            (void)sendto(relayFd_, data, n, 0, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr));
        }
        if (closing_.load() && (data[1] & 0x80) != 0) {
            closed_ = true;
        }
    });
}

void RoadPeer::StopRelay()
{
    rtptest::StopReader(stop_, relay_, { &relayFd_, &relayRtcpFd_ });
}

uint32_t RoadPeer::FramesWithin(std::chrono::milliseconds span) const
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!seen_) {
        return 0;
    }
    const auto end = firstPacket_ + span;
    return static_cast<uint32_t>(
        std::count_if(frameTimes_.begin(), frameTimes_.end(), [&](const auto &t) { return t < end; }));
}

bool RoadPeer::StreamedFor(std::chrono::milliseconds span) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return seen_ && !frameTimes_.empty() && frameTimes_.back() >= firstPacket_ + span;
}

std::vector<FrameSize> RoadPeer::FrameSizes() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return frameSizes_;
}

long RoadPeer::FirstPacketAfter(std::chrono::steady_clock::time_point since) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return seen_ ? static_cast<long>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(firstPacket_ - since).count())
                 : -1;
}

std::string RoadPeer::ProbedSize()
{
    int status = -1;
    if (prober_ <= 0 ||
        !nuvi::testing::WaitFor([&] { return waitpid(prober_, &status, WNOHANG) == prober_; },
                                std::chrono::seconds(30))) {
        return std::string();
    }
    prober_ = -1;
    std::string size = nuvi::testing::ReadFile(dir_ + "/probe.txt");
    size.erase(std::remove(size.begin(), size.end(), '\n'), size.end());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? size : std::string();
}

bool RoadPeer::End()
{
    closing_ = true;
    const bool whole = nuvi::testing::WaitFor([this] { return closed_.load(); });
    StopRelay();
    if (!whole || decoder_ <= 0) {
        return false;
    }
    // An empty receiver report and a BYE, one compound, on the RTP port: ffmpeg takes RTCP there too, and
    // there it queues behind the stream's last packets.
    const bool said = rtptest::SendRtcpBye(decodePort_);
    int status = -1;
    if (!said || !nuvi::testing::WaitFor([&] { return waitpid(decoder_, &status, WNOHANG) == decoder_; },
                                         std::chrono::seconds(30))) {
        return false;  // the destructor kills it
    }
    decoder_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint32_t RoadPeer::Decoded() const
{
    // The report's blocks each carry "frame=N"; the last one counts.
    const std::string text = nuvi::testing::ReadFile(dir_ + "/progress.txt");
    const size_t at = text.rfind("frame=");
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(text.substr(at + 6)));
}

std::string RoadPeer::Log() const
{
    return nuvi::testing::ReadFile(dir_ + "/ffmpeg.log");
}

std::string RoadPeer::ProbeLog() const
{
    return nuvi::testing::ReadFile(dir_ + "/ffprobe.log");
}

}  // namespace roadpeer
