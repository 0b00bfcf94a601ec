// A UDP socket of a test bound to 127.0.0.1 on a free port, with a 4 MB
// receive buffer so bursts are not lost in the kernel.
#ifndef NUVI_TESTING_UDP_H
#define NUVI_TESTING_UDP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuvi {
namespace testing {

// Owns one IPv4 datagram socket for the object's lifetime, with the addresses for bind and send
// built by the same helper. Construction binds to port 0 and reads back the port the kernel chose;
// a failure there shows only through ok(), so check that before sending or receiving. Copying is
// barred because two owners would close the same descriptor.
class LoopbackUdp {
public:
    LoopbackUdp()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = Loopback(0);
        socklen_t len = sizeof(sa);
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &len) == 0;
        port_ = ntohs(sa.sin_port);
        // This asks for 4194304 bytes; the kernel may grant less, and the socket works either way.
        int size = 4 << 20;
        (void)setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    ~LoopbackUdp()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    LoopbackUdp(const LoopbackUdp &) = delete;
    LoopbackUdp &operator=(const LoopbackUdp &) = delete;

    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }

    void SendTo(uint16_t port, const uint8_t *data, size_t size) const
    {
        const sockaddr_in to = Loopback(port);
        (void)sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    }
    void SendTo(uint16_t port, const std::vector<uint8_t> &d) const { SendTo(port, d.data(), d.size()); }

    // The next datagram within waitMs, or an empty one; fromPort: its
    // source port.
    std::vector<uint8_t> Receive(int waitMs, uint16_t *fromPort = nullptr) const
    {
        pollfd p = {fd_, POLLIN, 0};
        // A timeout and a poll error both end here, leaving fromPort untouched; a negative waitMs
        // waits without limit.
        if (poll(&p, 1, waitMs) <= 0) {
            return {};
        }
        // A datagram longer than 4096 bytes is cut to that length.
        std::vector<uint8_t> d(4096);
        sockaddr_in sa{};
        socklen_t len = sizeof(sa);
        const ssize_t n = recvfrom(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&sa), &len);
        // A failed read gives an empty vector too, as does a datagram without payload.
        d.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (fromPort != nullptr) {
            *fromPort = ntohs(sa.sin_port);
        }
        return d;
    }

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sa;
    }

    int fd_ = -1;
    bool ok_ = false;
    uint16_t port_ = 0;
};

}  // namespace testing
}  // namespace nuvi

#endif
