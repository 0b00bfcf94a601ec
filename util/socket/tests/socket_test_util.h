// Loopback sockets and descriptor-limit helpers shared by the socket tests.
#ifndef SOCKET_TEST_UTIL_H
#define SOCKET_TEST_UTIL_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sockettest {

struct FdGuard {
    explicit FdGuard(int f) : fd(f) {}
    ~FdGuard()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    FdGuard(const FdGuard &) = delete;
    FdGuard &operator=(const FdGuard &) = delete;
    int fd;
};

inline sockaddr_in LoopbackAny()
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    return a;
}

// A socket bound to 127.0.0.1 on a free port; its address in *addr.
inline int BoundSocket(int type, sockaddr_in *addr)
{
    int s = socket(AF_INET, type, 0);
    if (s < 0) {
        return -1;
    }
    *addr = LoopbackAny();
    socklen_t len = sizeof(*addr);
    if (bind(s, reinterpret_cast<sockaddr *>(addr), sizeof(*addr)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(addr), &len) != 0) {
        close(s);
        return -1;
    }
    return s;
}

inline int BoundUdp(sockaddr_in *addr)
{
    return BoundSocket(SOCK_DGRAM, addr);
}

inline int BoundTcp(sockaddr_in *addr)
{
    return BoundSocket(SOCK_STREAM, addr);
}

// A listener, a client whose non-blocking connect was started, and the
// accepted server side once Accept ran.
struct TcpPair {
    int listener = -1;
    int client = -1;
    int server = -1;
    sockaddr_in addr{};

    bool Open()
    {
        listener = BoundTcp(&addr);
        if (listener < 0 || listen(listener, 4) != 0) {
            return false;
        }
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0 || fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK) != 0) {
            return false;
        }
        int ret = connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        return ret == 0 || errno == EINPROGRESS;
    }
    bool Accept()
    {
        server = accept(listener, nullptr, nullptr);
        return server >= 0;
    }
    void CloseClient()
    {
        close(client);
        client = -1;
    }
    ~TcpPair()
    {
        for (int fd : { listener, client, server }) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

inline bool CanRaiseFdLimit(rlim_t want)
{
    rlimit rl{};
    return getrlimit(RLIMIT_NOFILE, &rl) == 0 && (rl.rlim_max >= want || geteuid() == 0);
}

// Raises the soft limit (and the hard one, when needed and allowed).
inline bool RaiseFdLimit(rlim_t want)
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) {
        return false;
    }
    if (rl.rlim_cur >= want) {
        return true;
    }
    rl.rlim_cur = want;
    if (rl.rlim_max < want) {
        rl.rlim_max = want;
    }
    return setrlimit(RLIMIT_NOFILE, &rl) == 0;
}

}  // namespace sockettest

#endif  // SOCKET_TEST_UTIL_H
