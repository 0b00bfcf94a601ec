// Shared by the tests that run the RTP stack or the stream layer over
// loopback UDP: free ports of 127.0.0.1, plain sockets of the test that
// take datagrams, outside programs started with their output in a log,
// tshark capturing lo with probe datagrams that show when it runs, and
// descriptors held open so that the next sockets lie above 1023.
#ifndef RTP_LOOPBACK_SUPPORT_H
#define RTP_LOOPBACK_SUPPORT_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "rtp_test_net.h"

namespace rtp_test {

// A UDP socket of the type given bound to a free port of 127.0.0.1, whose
// port goes to *port; with rcvBuf, its receive buffer is that large.
inline int BoundSocket(u16 *port, int type = SOCK_DGRAM | SOCK_CLOEXEC, int rcvBuf = 0)
{
    int fd = socket(AF_INET, type, 0);
    if (rcvBuf != 0) {
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
    }
    TransAddr a = Loopback(0);
    socklen_t len = sizeof(a.in4);
    EXPECT_EQ(0, bind(fd, &a.sa, sizeof(a.in4)));
    EXPECT_EQ(0, getsockname(fd, &a.sa, &len));
    *port = ntohs(a.in4.sin_port);
    return fd;
}

// The address of port of ip, a dotted IPv4 text.
inline TransAddr Addr(const char *ip, u16 port)
{
    TransAddr a{};
    a.in4.sin_family = AF_INET;
    a.in4.sin_port = htons(port);
    EXPECT_EQ(1, inet_pton(AF_INET, ip, &a.in4.sin_addr));
    return a;
}

// A plain UDP socket on 127.0.0.N: the far end of a stream.
struct UdpPeer {
    int fd = -1;
    u16 port = 0;
    explicit UdpPeer(const char *ip = "127.0.0.1")
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        TransAddr a = Addr(ip, 0);
        EXPECT_EQ(0, bind(fd, &a.sa, sizeof(a.in4)));
        socklen_t len = sizeof(a.in4);
        (void)getsockname(fd, &a.sa, &len);
        port = ntohs(a.in4.sin_port);
    }
    ~UdpPeer() { close(fd); }
    UdpPeer(const UdpPeer &) = delete;
    UdpPeer &operator=(const UdpPeer &) = delete;
    void SendTo(u16 to, const std::vector<u8> &b) const
    {
        TransAddr a = Addr("127.0.0.1", to);
        EXPECT_EQ(static_cast<ssize_t>(b.size()), sendto(fd, b.data(), b.size(), 0, &a.sa, sizeof(a.in4)));
    }
    // One datagram, waiting at most ms; empty when none came.
    std::vector<u8> Receive(int ms = 5000) const
    {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) {
            return {};
        }
        std::vector<u8> b(2048);
        ssize_t n = recv(fd, b.data(), b.size(), 0);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    }
    // Reads what is there now.
    void Drain() const
    {
        while (!Receive(0).empty()) {
        }
    }
};

// A port of 127.0.0.1 that was free a moment ago; 0 when none was found.
inline u16 FreePort()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    TransAddr a = Loopback(0);
    socklen_t len = sizeof(a.in4);
    u16 port = 0;
    if (fd >= 0 && bind(fd, &a.sa, sizeof(a.in4)) == 0 && getsockname(fd, &a.sa, &len) == 0) {
        port = ntohs(a.in4.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

// True when port of 127.0.0.1 is free for UDP now.
inline bool PortFree(u16 port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    TransAddr a = Loopback(port);
    bool ok = fd >= 0 && bind(fd, &a.sa, sizeof(a.in4)) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

// An even port P of 127.0.0.1 with P and P + 1 free, as RTP peers expect.
inline u16 FreePortPair()
{
    for (int tries = 0; tries < 200; tries++) {
        u16 p = static_cast<u16>(FreePort() & ~1u);
        if (p > 1024 && p < 65534 && PortFree(p) && PortFree(static_cast<u16>(p + 1))) {
            return p;
        }
    }
    return 0;
}

using nuvi::testing::HoldsUdpPort;

// A plain UDP socket of 127.0.0.1 that takes datagrams within a bound.
struct Sink {
    int fd = -1;
    u16 port = 0;
    Sink() { fd = BoundSocket(&port); }
    ~Sink() { close(fd); }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;
    // One datagram, waiting at most boundMs; empty when none came.
    std::vector<u8> Take(int boundMs = 5000) const
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, boundMs) != 1) {
            return {};
        }
        std::vector<u8> d(2048);
        ssize_t n = recv(fd, d.data(), d.size(), 0);
        d.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return d;
    }
};

// A program of the test with its output in a log; killed at the end unless
// it ended within a wait.
struct Peer {
    pid_t pid = -1;
    std::string log;
    Peer(const std::vector<std::string> &argv, const std::string &logPath) : log(logPath)
    {
        // Made before the fork: the child of a threaded process only calls
        // async-signal-safe functions until it runs the program.
        std::vector<char *> args;
        for (const std::string &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0) {
                dup2(null, 0);
            }
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Peer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            (void)waitpid(pid, nullptr, 0);
        }
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    // The exit status once it ended within the bound, -1 when it did not.
    int Wait(std::chrono::milliseconds bound = std::chrono::seconds(30))
    {
        int status = 0;
        bool ended = nuvi::testing::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
        if (!ended) {
            return -1;
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Waits (within a bound) for the program itself to have bound port.
    bool Bound(u16 port) const
    {
        return nuvi::testing::WaitFor([&] { return HoldsUdpPort(pid, port); }, std::chrono::seconds(20));
    }
    std::string Output() const { return nuvi::testing::ReadFile(log); }
};

// Runs a command and gives its standard output.
inline std::string Output(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    pclose(p);
    return out;
}

// The lines of a text that are not empty.
inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

// tshark capturing lo into file what filter takes. Probe datagrams to a
// port of their own show when the capture runs (tshark says it captures a
// moment before it does: "start", 5 bytes) and when it has seen all sent
// before the last one ("finish", 6 bytes).
struct LoCapture {
    u16 probePort = 0;
    u16 sendPort = 0;
    int probeFd = -1;   // the probes' receiving end
    int sendFd = -1;
    Peer cap;

    // Both probe ports are decoded as plain data: a random port may be one
    // a dissector claims (PROFINET's 34962–34964), whose summary has no "Len=".
    LoCapture(const std::string &file, const std::string &filter, const std::string &logPath)
        : probeFd(BoundSocket(&probePort, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK)),
          sendFd(BoundSocket(&sendPort)),
          cap({"tshark", "-i", "lo", "-l", "-P", "-w", file, "-f",
               filter + " or udp port " + std::to_string(probePort), "-d",
               "udp.port==" + std::to_string(probePort) + ",data", "-d",
               "udp.port==" + std::to_string(sendPort) + ",data"},
              logPath)
    {
    }
    ~LoCapture()
    {
        close(probeFd);
        close(sendFd);
    }
    LoCapture(const LoCapture &) = delete;
    LoCapture &operator=(const LoCapture &) = delete;

    // Sends the probe every 200 ms until tshark reports it (bounded); false
    // when it did not, or when tshark reported an error first.
    bool Probed(const char *payload)
    {
        const std::string seen = "Len=" + std::to_string(strlen(payload));
        const TransAddr to = Loopback(probePort);
        auto next = std::chrono::steady_clock::now();
        return nuvi::testing::WaitFor(
                   [&] {
                       const std::string t = cap.Output();
                       if (t.find(seen) != std::string::npos || t.find("ermission") != std::string::npos ||
                           t.find("rror") != std::string::npos) {
                           return true;
                       }
                       if (std::chrono::steady_clock::now() >= next) {
                           (void)sendto(sendFd, payload, strlen(payload), 0, &to.sa, sizeof(to.in4));
                           next += std::chrono::milliseconds(200);
                       }
                       u8 d[64];
                       while (recv(probeFd, d, sizeof d, 0) >= 0) {
                       }
                       return false;
                   },
                   std::chrono::seconds(20)) &&
               cap.Output().find(seen) != std::string::npos;
    }
    // Ends the capture; tshark's exit status, -1 when it did not end.
    int Stop()
    {
        kill(cap.pid, SIGINT);
        return cap.Wait();
    }
    std::string Output() const { return cap.Output(); }
};

// Descriptors of /dev/null held open for the object's life, the limit
// raised for them, so that the sockets made next lie above 1023.
struct HeldDescriptors {
    std::vector<int> fds;
    rlim_t hardLimit = 0;
    // Holds n; false, with hardLimit set, when the hard limit is below 1300.
    bool Hold(size_t n)
    {
        rlimit lim{};
        EXPECT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
        hardLimit = lim.rlim_max;
        if (lim.rlim_max < 1300) {
            return false;
        }
        lim.rlim_cur = lim.rlim_max < 4096 ? lim.rlim_max : 4096;
        EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &lim));
        while (fds.size() < n) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ADD_FAILURE() << "open /dev/null: " << strerror(errno);
                break;
            }
            fds.push_back(fd);
        }
        return true;
    }
    ~HeldDescriptors()
    {
        for (int fd : fds) {
            close(fd);
        }
    }
};

}  // namespace rtp_test

#endif /* RTP_LOOPBACK_SUPPORT_H */
