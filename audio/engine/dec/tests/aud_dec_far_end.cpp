/*
 * Spawns ffmpeg to send a tone as RTP to a loopback UDP socket and reads the datagrams back once
 * the child has exited, so a test holds the whole stream before it feeds the first packet. Other
 * helpers alter a packet's header, convert A-law, empty a play queue into sample vectors and fit a
 * sine to the samples. Failures are raised as gtest expectations inside the helpers, so those must
 * run within a test.
 */
#include "aud_dec_far_end.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <math.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "acm_queue.h"
#include "auds_codec_stream_process.h"
#include "auds_queue.h"

extern "C" char **environ;

namespace auddectest {

const FarEnd &AlawFarEnd()
{
    static const FarEnd far{"A-law", {"-c:a", "pcm_alaw"}, "8000", 1, 0, 8, 30.0};
    return far;
}

const FarEnd &OpusFarEnd()
{
    static const FarEnd far{"Opus", {"-c:a", "libopus", "-b:a", "64k"}, "48000", 17, 5, 97, 20.0};
    return far;
}

bool HaveFfmpeg()
{
    // The shell returns 127 when it finds no ffmpeg, so an absent program and a failing one both
    // give false.
    return system("ffmpeg -version > /dev/null 2>&1") == 0;
}

std::vector<std::vector<u8>> FfmpegStream(const FarEnd &far)
{
    std::vector<std::vector<u8>> got;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_GE(fd, 0);
    // Nothing reads the socket while ffmpeg runs, so the kernel has to hold the whole stream: 3 s
    // in 20 ms packets is about 150 datagrams.
    const int big = 4 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back. Binding before the
    // spawn keeps the first datagrams from being lost.
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    socklen_t len = sizeof(addr);
    EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len));
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                  "sine=frequency=1000:sample_rate=" + far.rate + ":duration=3:samples_per_frame=" +
                                      std::to_string(std::stoi(far.rate) / 50)};
    args.insert(args.end(), far.codecArgs.begin(), far.codecArgs.end());
    args.push_back("-f");
    args.push_back("rtp");
    args.push_back("rtp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change after this loop.
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_TRUE(spawned);
    if (spawned) {
        int status = 0;
        // Once ffmpeg has exited its datagrams are queued, so the non-blocking reads below can
        // take an empty socket as the end.
        EXPECT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (;;) {
        u8 buf[2048];
        const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        got.emplace_back(buf, buf + n);
    }
    close(fd);
    return got;
}

std::vector<u8> WithCsrcs(const std::vector<u8> &pkt)
{
    std::vector<u8> out(pkt.begin(), pkt.begin() + 12);
    // Keeps the version, padding and extension bits and sets the CSRC count: 0x80 becomes 0x82.
    // The packet must have no CSRCs of its own.
    out[0] = static_cast<u8>((out[0] & 0xF0) | 2);
    const u8 csrcs[8] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
    out.insert(out.end(), csrcs, csrcs + 8);
    out.insert(out.end(), pkt.begin() + 12, pkt.end());
    return out;
}

i16 AlawDecode(u8 v)
{
    // 0xD5 becomes 0x80: segment 0, step 0, positive, so +8. The largest code gives (0xF0 + 0x108)
    // << 6 = 32256.
    v ^= 0x55;
    i32 t = (v & 0x0F) << 4;
    const i32 seg = (v & 0x70) >> 4;
    t = seg == 0 ? t + 8 : (t + 0x108) << (seg - 1);
    return static_cast<i16>((v & 0x80) ? t : -t);
}

u8 AlawEncode(i16 pcm)
{
    // The nearest code by search: small and exact enough for a test.
    u8 best = 0;
    i32 bestErr = INT32_MAX;
    for (u32 c = 0; c < 256; c++) {
        const i32 err = abs(AlawDecode(static_cast<u8>(c)) - pcm);
        if (err < bestErr) {
            bestErr = err;
            best = static_cast<u8>(c);
        }
    }
    return best;
}

std::vector<std::vector<i16>> TakeFrames(u32 queue)
{
    std::vector<std::vector<i16>> frames;
    for (;;) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            break;
        }
        const auto *data = reinterpret_cast<const i16 *>(reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE);
        // The samples are copied out before the node is returned to its queue.
        frames.emplace_back(data, data + AUDS_CODEC_FRAME_SAMPLES);
        EXPECT_EQ(0u, AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__));
    }
    return frames;
}

i32 Peak(const std::vector<i16> &pcm)
{
    i32 peak = 0;
    for (i16 v : pcm) {
        peak = std::max(peak, abs(static_cast<i32>(v)));
    }
    return peak;
}

void Measure(const std::vector<i16> &pcm, double *hz, double *snrDb)
{
    std::vector<double> crossings;
    for (size_t i = 1; i < pcm.size(); i++) {
        if (pcm[i - 1] < 0 && pcm[i] >= 0) {
            // Samples -300 and 100 put the crossing 300 / 400 = 0.75 of a step after the first.
            crossings.push_back(static_cast<double>(i - 1) + static_cast<double>(-pcm[i - 1]) / (pcm[i] - pcm[i - 1]));
        }
    }
    ASSERT_GT(crossings.size(), 10u);
    *hz = 48000.0 * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const double w = 2 * M_PI * *hz / 48000.0;
    for (size_t i = 0; i < pcm.size(); i++) {
        const double si = sin(w * static_cast<double>(i));
        const double ci = cos(w * static_cast<double>(i));
        ss += si * si;
        sc += si * ci;
        cc += ci * ci;
        ys += pcm[i] * si;
        yc += pcm[i] * ci;
    }
    // Solves the 2x2 normal equations of a*sin + b*cos, so the tone's phase and level need not be
    // known; what the fit leaves over counts as noise.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double sig = 0, err = 0;
    for (size_t i = 0; i < pcm.size(); i++) {
        const double fit = a * sin(w * static_cast<double>(i)) + b * cos(w * static_cast<double>(i));
        sig += fit * fit;
        err += (pcm[i] - fit) * (pcm[i] - fit);
    }
    *snrDb = 10.0 * log10(sig / err);
}

}  // namespace auddectest
