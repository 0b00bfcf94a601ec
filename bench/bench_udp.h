// Loopback UDP sockets for the benchmarks that set a bare socket loop beside
// the media path.
#ifndef BENCH_UDP_H
#define BENCH_UDP_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace bench {

// A UDP socket with 4 MiB buffers bound to an ephemeral port of 127.0.0.1,
// whose address goes to *addr; -1 on failure.
inline int BoundSocket(sockaddr_in *addr)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int buf = 4 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf));
    std::memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(*addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(addr), sizeof(*addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A receiving and a sending socket of BoundSocket, closed with the object.
struct SocketPair {
    sockaddr_in rxAddr{};
    sockaddr_in txAddr{};
    int rx = BoundSocket(&rxAddr);
    int tx = BoundSocket(&txAddr);
    SocketPair() = default;
    ~SocketPair()
    {
        for (int fd : {rx, tx}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;
    bool ok() const { return rx >= 0 && tx >= 0; }
};

}  // namespace bench

#endif  // BENCH_UDP_H
