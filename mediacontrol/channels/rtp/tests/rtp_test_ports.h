// Loopback ports for the channels the tests open.
#ifndef RTP_TEST_PORTS_H
#define RTP_TEST_PORTS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtptest {

// A UDP port of 127.0.0.1 that was free a moment ago, whose next port is
// free too (the RTCP side binds there).
inline uint16_t FreePortPair()
{
    for (int attempt = 0; attempt < 100; attempt++) {
        int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            getsockname(a, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close(a);
            continue;
        }
        const uint16_t port = ntohs(addr.sin_port);
        int b = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_port = htons(static_cast<uint16_t>(port + 1));
        const bool nextFree = port < 65534 && bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        close(b);
        close(a);
        if (nextFree) {
            return port;
        }
    }
    return 0;
}

}  // namespace rtptest

#endif  // RTP_TEST_PORTS_H
