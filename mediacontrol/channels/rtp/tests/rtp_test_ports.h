// Loopback ports for the channels the tests open.
#ifndef RTP_TEST_PORTS_H
#define RTP_TEST_PORTS_H

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstddef>
#include <initializer_list>
#include <thread>

#include "nuvi_testing.h"

namespace rtptest {

// A UDP port of 127.0.0.1 free a moment ago with its next port (the RTCP
// side), never one handed out before in this process.
inline uint16_t FreePortPair()
{
    return nuvi::testing::FreshUdpPortPair();
}

// 127.0.0.1 with that port.
inline sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A UDP socket bound to that loopback port; -1 when it could not be.
inline int BoundUdpSocket(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in a = Loopback(port);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// An empty receiver report and a BYE, one compound, to that loopback port:
// a peer reading RTP there (ffmpeg takes RTCP on its RTP port too) sees the
// stream's end behind its last packets.
inline bool SendRtcpBye(uint16_t port)
{
    const uint8_t bye[] = { 0x80, 0xc9, 0x00, 0x01, 0x4e, 0x55, 0x56, 0x49,
                            0x81, 0xcb, 0x00, 0x01, 0x4e, 0x55, 0x56, 0x49 };
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in to = Loopback(port);
    const bool said = fd >= 0 && sendto(fd, bye, sizeof(bye), 0, reinterpret_cast<const sockaddr*>(&to),
                                        sizeof(to)) == static_cast<ssize_t>(sizeof(bye));
    if (fd >= 0) {
        close(fd);
    }
    return said;
}

// Reads fd's datagrams until stop is set (looked at every 50 ms), each one
// handed to take(data, length, arrival) with the time the kernel received it
// (on the steady clock), which a reader that lost the processor for a while
// does not shift.
template <typename Take>
void ReadStampedDatagrams(int fd, const std::atomic<bool> &stop, Take take)
{
    const int on = 1;
    const bool stamped = setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on)) == 0;
    uint8_t data[2048];
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(timespec))];
    while (!stop.load()) {
        pollfd p{ fd, POLLIN, 0 };
        if (poll(&p, 1, 50) != 1) {
            continue;
        }
        iovec io{ data, sizeof(data) };
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(fd, &m, 0);
        if (n <= 0) {
            continue;
        }
        auto arrival = std::chrono::steady_clock::now();
        for (cmsghdr *c = CMSG_FIRSTHDR(&m); stamped && c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec at{};
                memcpy(&at, CMSG_DATA(c), sizeof(at));
                const auto since = std::chrono::system_clock::now().time_since_epoch() -
                                   (std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
                if (since > std::chrono::system_clock::duration::zero()) {
                    arrival -= std::chrono::duration_cast<std::chrono::steady_clock::duration>(since);
                }
            }
        }
        take(data, static_cast<size_t>(n), arrival);
    }
}

// As ReadStampedDatagrams, each datagram handed to take(data, length).
template <typename Take>
void ReadDatagrams(int fd, const std::atomic<bool> &stop, Take take)
{
    ReadStampedDatagrams(fd, stop, [&take](const uint8_t *data, size_t n, std::chrono::steady_clock::time_point) {
        take(data, n);
    });
}

// Ends a ReadDatagrams thread: sets stop, joins reader and closes the
// sockets (each set to -1).
inline void StopReader(std::atomic<bool> &stop, std::thread &reader, std::initializer_list<int *> fds)
{
    stop = true;
    if (reader.joinable()) {
        reader.join();
    }
    for (int *fd : fds) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace rtptest

#endif  // RTP_TEST_PORTS_H
