// A plain UDP socket on loopback for the media tests: the client's media
// socket, with bounded reads.
#ifndef LOOPBACK_UDP_H
#define LOOPBACK_UDP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace loopback {

// Gives a test one IPv4 loopback socket for both sending and receiving. The constructor binds it
// and records its port, which the test passes to the peer or matches against a sender. Reads first
// wait in poll, so a silent peer costs the caller the bound rather than a hang. The descriptor
// lives until the destructor closes it.
class Udp {
public:
    Udp()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        // The port is still zero here, so the kernel picks a free one; getsockname then reads it
        // back in network byte order.
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        int size = 4 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    ~Udp() { close(fd_); }
    uint16_t port() const { return port_; }
    void SendTo(uint16_t port, const std::vector<uint8_t> &d)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // A failed send marks the test as failed but lets it run on.
        EXPECT_EQ(sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(d.size()));
    }
    // The next datagram, waiting at most bound; false when none came.
    bool Receive(std::vector<uint8_t> *d, std::chrono::milliseconds bound, uint16_t *fromPort = nullptr)
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(bound.count())) != 1) {
            return false;
        }
        // Larger than any IPv4 UDP payload (65507 bytes), so no datagram is cut short.
        d->resize(65536);
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        ssize_t n = recvfrom(fd_, d->data(), d->size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
        d->resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (fromPort != nullptr) {
            *fromPort = ntohs(from.sin_port);
        }
        // An empty datagram also gives false, with d emptied; a timeout leaves d untouched.
        return n > 0;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace loopback

#endif  // LOOPBACK_UDP_H
