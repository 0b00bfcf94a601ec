// Portable socket wrappers and the poll-based select, on real loopback sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "nuvi_socket.h"
#include "nuvi_testing.h"
#include "socket_test_util.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using sockettest::FdGuard;
using sockettest::TcpPair;

// The value is compared with the literal 10 and with the platform's AF_INET6, so a change on
// either side shows up.
TEST(PlovSocket, FixedAnswers)
{
    EXPECT_EQ(1, PLOV_InitSocket());
    PLOV_DInitSocket();
    EXPECT_EQ(10, FQZ_Socket_Get_AF_INET6());
    EXPECT_EQ(AF_INET6, FQZ_Socket_Get_AF_INET6());
}

// Covers the wrappers that answer -1 for a null pointer. The socket is a real open one, so the
// failures come from the null argument and not from a bad descriptor.
TEST(PlovSocket, NullArgumentsGetTheirFixedResult)
{
    FdGuard s(PLOV_Socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(s.fd, 0);
    char byte = 0;
    int value = 0;
    socklen_t len = sizeof(value);
    sockaddr_in addr{};
    socklen_t alen = sizeof(addr);
    EXPECT_EQ(-1, PLOV_Bind(s.fd, nullptr, sizeof(addr)));
    EXPECT_EQ(-1, PLOV_Connect(s.fd, nullptr, sizeof(addr)));
    EXPECT_EQ(-1, PLOV_Send(s.fd, nullptr, 1, 0));
    EXPECT_EQ(-1, PLOV_Recv(s.fd, nullptr, 1, 0));
    EXPECT_EQ(-1, PLOV_SetSockOpt(s.fd, SOL_SOCKET, SO_REUSEADDR, nullptr, sizeof(value)));
    EXPECT_EQ(-1, PLOV_GetSockOpt(s.fd, SOL_SOCKET, SO_TYPE, nullptr, &len));
    EXPECT_EQ(-1, PLOV_GetSockOpt(s.fd, SOL_SOCKET, SO_TYPE, &value, nullptr));
    EXPECT_EQ(-1, PLOV_GetSockName(s.fd, nullptr, &alen));
    EXPECT_EQ(-1, PLOV_GetSockName(s.fd, reinterpret_cast<sockaddr *>(&addr), nullptr));
    EXPECT_EQ(-1, PLOV_GetPeerName(s.fd, nullptr, &alen));
    EXPECT_EQ(-1, PLOV_GetPeerName(s.fd, reinterpret_cast<sockaddr *>(&addr), nullptr));
    // A negative length is refused instead of becoming a huge size.
    errno = 0;
    EXPECT_EQ(-1, PLOV_Send(s.fd, &byte, -1, 0));
    EXPECT_EQ(EINVAL, errno);
    errno = 0;
    // The buffer is valid here, since a null one would return 0 before the length is looked at.
    EXPECT_EQ(-1, PLOV_Recvfrom(s.fd, &byte, -5, 0, nullptr, nullptr));
    EXPECT_EQ(EINVAL, errno);
}

TEST(PlovSocket, NullBufferDatagramCallsLeaveTheSocketAlone)
{
    sockaddr_in addr{};
    FdGuard rx(sockettest::BoundUdp(&addr));
    FdGuard tx(PLOV_Socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(rx.fd, 0);
    ASSERT_GE(tx.fd, 0);
    const auto *sa = reinterpret_cast<const sockaddr *>(&addr);
    // Nothing may be sent by this call; otherwise the reads below could meet something other than
    // "ping" first.
    EXPECT_EQ(0, PLOV_Sendto(tx.fd, nullptr, 4, 0, sa, sizeof(addr)));
    ASSERT_EQ(4, PLOV_Sendto(tx.fd, "ping", 4, 0, sa, sizeof(addr)));
    // Returning 0 without a system call is what keeps the datagram in the queue. A real read into
    // a 16 byte buffer would have consumed it.
    EXPECT_EQ(0, PLOV_Recvfrom(rx.fd, nullptr, 16, 0, nullptr, nullptr));

    // The datagram is still queued for the real read.
    char buf[16] = {};
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    ASSERT_EQ(4, PLOV_Recvfrom(rx.fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &fromLen));
    // The 16 byte buffer starts zeroed and four bytes arrive, so the text is terminated.
    EXPECT_STREQ("ping", buf);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), from.sin_addr.s_addr);
}

TEST(PlovSocket, AddressTexts)
{
    struct Case {
        const char *text;
        u32 expected;
    };
    // The broadcast address and the unparsable text give the same number, so a caller cannot tell
    // them apart from the result. The expected loopback value is in network order.
    for (const Case &c : { Case{ nullptr, 0u }, Case{ "255.255.255.255", 0xFFFFFFFFu },
                           Case{ "no address", 0xFFFFFFFFu }, Case{ "127.0.0.1", htonl(INADDR_LOOPBACK) } }) {
        EXPECT_EQ(c.expected, PLOV_InetAddr(c.text)) << (c.text != nullptr ? c.text : "(null)");
    }

    in6_addr a6{};
    in_addr a4{};
    EXPECT_EQ(1, PLOV_Inet_Pton(AF_INET6, "::1", &a6));
    EXPECT_EQ(1, PLOV_Inet_Pton(AF_INET, "10.1.2.3", &a4));
    // inet_pton wants all four parts, so "10.1.2" is 0 for malformed text, while the unknown
    // family on the next line gives -1.
    EXPECT_EQ(0, PLOV_Inet_Pton(AF_INET, "10.1.2", &a4));
    EXPECT_EQ(-1, PLOV_Inet_Pton(12345, "10.1.2.3", &a4));
    EXPECT_EQ(0, PLOV_Inet_Pton(AF_INET, nullptr, &a4));
    EXPECT_EQ(0, PLOV_Inet_Pton(AF_INET, "10.1.2.3", nullptr));

    char text[INET6_ADDRSTRLEN];
    EXPECT_STREQ("::1", PLOV_Inet_Ntop(AF_INET6, &a6, text, sizeof(text)));
    // "::1" needs four bytes with its terminator, so two cannot hold it and the result is null.
    EXPECT_EQ(nullptr, PLOV_Inet_Ntop(AF_INET6, &a6, text, 2));  // too small
    EXPECT_EQ(nullptr, PLOV_Inet_Ntop(AF_INET, nullptr, text, sizeof(text)));
    EXPECT_EQ(nullptr, PLOV_Inet_Ntop(AF_INET, &a4, nullptr, sizeof(text)));
}

TEST(PlovSocket, AddrInfoReadsTheAddressThroughTheSecondPointer)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // AI_NUMERICHOST keeps the test off the network. AI_CANONNAME asks for a name as well, so both
    // of the exchanged pointers carry a value.
    hints.ai_flags = AI_NUMERICHOST | AI_CANONNAME;
    PLOV_AddrInfo *list = nullptr;
    ASSERT_EQ(0, PLOV_GetAddrInfo("127.0.0.1", "80", &hints, &list));
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, list->ai_addr);
    EXPECT_EQ(AF_INET, list->ai_family);
    EXPECT_EQ(sizeof(sockaddr_in), list->ai_addrlen);
    // Reading a sockaddr_in with the right family, address and port shows that ai_addr holds the
    // address after the swap and not the name.
    const auto *in = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
    EXPECT_EQ(AF_INET, in->sin_family);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), in->sin_addr.s_addr);
    EXPECT_EQ(htons(80), in->sin_port);
    PLOV_FreeAddrInfo(list);  // swaps back before freeing; the sanitizer build checks the free
    PLOV_FreeAddrInfo(nullptr);

    // Resolution failures.
    PLOV_AddrInfo *none = nullptr;
    hints.ai_flags = AI_NUMERICHOST;
    // The text is not a numeric address, so resolution fails without a name query. The list stays
    // null, and the result is -1 instead of the resolver's own code.
    EXPECT_EQ(-1, PLOV_GetAddrInfo("not-a-number.invalid", "80", &hints, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(-1, PLOV_GetAddrInfo("127.0.0.1", "80", &hints, nullptr));
}

// Two chained nodes show that the walk follows ai_next; the first node is checked through one
// field and the second through the other.
TEST(PlovSocket, SwapExchangesEveryNode)
{
    char name[] = "n";
    sockaddr sa{};
    PLOV_AddrInfo second{};
    second.ai_canonname = name;
    second.ai_addr = &sa;
    PLOV_AddrInfo first{};
    first.ai_canonname = name;
    first.ai_addr = &sa;
    first.ai_next = &second;
    plovAddrInfoSwapNameAndAddr(&first);
    EXPECT_EQ(reinterpret_cast<char *>(&sa), first.ai_canonname);
    EXPECT_EQ(reinterpret_cast<sockaddr *>(name), second.ai_addr);
    plovAddrInfoSwapNameAndAddr(nullptr);
}

TEST(PlovFdSet, HoldsAnyDescriptorAndAnswersExactlyOne)
{
    PLOV_FdSet set;
    PLOV_FD_ZERO(&set);
    // The values sit on the edges: 63 and 64 are neighbours in different words, and 1023 and 1024
    // are the last descriptor of the bit array and the first of the high list.
    for (int d : { 0, 1, 63, 64, 127, 1023, 1024, 1500, 70000 }) {
        EXPECT_EQ(0, PLOV_FD_ISSET(d, &set)) << d;
        PLOV_FD_SET(d, &set);
        PLOV_FD_SET(d, &set);  // twice holds it once
        EXPECT_EQ(1, PLOV_FD_ISSET(d, &set)) << d;
    }
    // 1024, 1500 and 70000 are in the high list. Each was set twice, so a count of 6 would mean
    // that duplicates were stored.
    EXPECT_EQ(3u, set.highCount);
    EXPECT_EQ((u64)1 << 63, set.fdsBits[0] & ((u64)1 << 63));  // documented bit layout
    // Clears one descriptor from each storage form. Removing 1500 moves 70000 into its place, so
    // the check that 70000 is still found covers that move.
    for (int d : { 63, 1500 }) {
        PLOV_FD_CLR(d, &set);
        EXPECT_EQ(0, PLOV_FD_ISSET(d, &set)) << d;
    }
    EXPECT_EQ(1, PLOV_FD_ISSET(70000, &set));
    EXPECT_EQ(1, PLOV_FD_ISSET(64, &set));

    // Negative descriptors and null sets are ignored by the setters and answered with 0 by the
    // query.
    PLOV_FD_SET(-1, &set);
    EXPECT_EQ(0, PLOV_FD_ISSET(-1, &set));
    PLOV_FD_SET(5, nullptr);
    PLOV_FD_CLR(5, nullptr);
    PLOV_FD_ZERO(nullptr);
    EXPECT_EQ(0, PLOV_FD_ISSET(5, nullptr));
    PLOV_FD_ZERO(&set);
    EXPECT_EQ(0, PLOV_FD_ISSET(70000, &set));
    EXPECT_EQ(0, PLOV_FD_ISSET(0, &set));
}

TEST(PlovSelect, TcpConnectDataAndPeerClose)
{
    TcpPair pair;
    ASSERT_TRUE(pair.Open());
    // Ten seconds is a ceiling and not a delay. One variable serves several calls because
    // PLOV_Select does not write the remaining time back.
    timeval tv{ 10, 0 };

    // The non-blocking connect completes: writable.
    PLOV_FdSet w;
    PLOV_FD_ZERO(&w);
    PLOV_FD_SET(pair.client, &w);
    // Accept may only run after this wait in the test's order: a writable client means that the
    // connect has finished.
    ASSERT_EQ(1, PLOV_Select(pair.client + 1, nullptr, &w, nullptr, &tv));
    EXPECT_EQ(1, PLOV_FD_ISSET(pair.client, &w));
    ASSERT_TRUE(pair.Accept());

    // Nothing to read yet: time-out, the set comes back empty.
    PLOV_FdSet r;
    PLOV_FD_ZERO(&r);
    PLOV_FD_SET(pair.server, &r);
    // A zero time-out checks once and returns without sleeping.
    timeval none{ 0, 0 };
    EXPECT_EQ(0, PLOV_Select(pair.server + 1, &r, nullptr, nullptr, &none));
    EXPECT_EQ(0, PLOV_FD_ISSET(pair.server, &r));

    // Data: readable; one count per descriptor and set.
    ASSERT_EQ(3, PLOV_Send(pair.client, "abc", 3, 0));
    PLOV_FD_ZERO(&r);
    PLOV_FD_ZERO(&w);
    PLOV_FD_SET(pair.server, &r);
    PLOV_FD_SET(pair.server, &w);
    // The server side can be read and written at the same moment, so one descriptor counts twice.
    // The width of 1024 is larger than needed and changes nothing.
    ASSERT_EQ(2, PLOV_Select(1024, &r, &w, nullptr, &tv));
    EXPECT_EQ(1, PLOV_FD_ISSET(pair.server, &r));
    EXPECT_EQ(1, PLOV_FD_ISSET(pair.server, &w));
    char buf[8] = {};
    EXPECT_EQ(3, PLOV_Recv(pair.server, buf, sizeof(buf), 0));

    // Urgent data wakes the exception set.
    ASSERT_EQ(1, static_cast<int>(send(pair.client, "!", 1, MSG_OOB)));
    PLOV_FdSet e;
    PLOV_FD_ZERO(&e);
    PLOV_FD_SET(pair.server, &e);
    ASSERT_EQ(1, PLOV_Select(1024, nullptr, nullptr, &e, &tv));
    EXPECT_EQ(1, PLOV_FD_ISSET(pair.server, &e));

    // Peer close: readable, and the read sees the end.
    pair.CloseClient();
    PLOV_FD_ZERO(&r);
    PLOV_FD_SET(pair.server, &r);
    ASSERT_EQ(1, PLOV_Select(1024, &r, nullptr, nullptr, &tv));
    // Drains whatever is still queued, so that the 0 read afterwards stands for the end of the
    // stream.
    while (PLOV_Recv(pair.server, buf, sizeof(buf), 0) > 0) {
    }
    EXPECT_EQ(0, PLOV_Recv(pair.server, buf, sizeof(buf), 0));
}

TEST(PlovSelect, RefusedConnectReportsWritableWithTheError)
{
    // A port that nobody listens on: bind one and close it again.
    sockaddr_in addr{};
    {
        // The guard closes the probe at the end of this block, which leaves addr with a port that
        // was free a moment ago.
        FdGuard probe(sockettest::BoundTcp(&addr));
        ASSERT_GE(probe.fd, 0);
    }
    FdGuard c(PLOV_Socket(AF_INET, SOCK_STREAM, 0));
    int on = 1;
    ASSERT_EQ(0, PLOV_IoctlSocket(c.fd, FIONBIO, &on));
    int ret = PLOV_Connect(c.fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    // On a non-blocking socket the refusal may be reported by connect itself or arrive later, so
    // both errors are accepted.
    if (ret != 0) {
        ASSERT_TRUE(errno == EINPROGRESS || errno == ECONNREFUSED) << errno;
    }
    PLOV_FdSet w;
    PLOV_FD_ZERO(&w);
    PLOV_FD_SET(c.fd, &w);
    timeval tv{ 10, 0 };
    // A failed connect must end the wait as writable, which works because POLLERR counts as ready
    // for the write set. The reason is then read through SO_ERROR.
    ASSERT_EQ(1, PLOV_Select(c.fd + 1, nullptr, &w, nullptr, &tv));
    int err = 0;
    socklen_t len = sizeof(err);
    ASSERT_EQ(0, PLOV_GetSockOpt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len));
    EXPECT_EQ(ECONNREFUSED, err);
}

TEST(PlovSelect, BadArgumentsFailAndLeaveTheSets)
{
    FdGuard s(PLOV_Socket(AF_INET, SOCK_DGRAM, 0));
    // Duplicating and closing yields a number that was valid and is now closed, while the original
    // socket stays open for the cases below.
    int closedFd = dup(s.fd);
    ASSERT_GE(closedFd, 0);
    close(closedFd);

    PLOV_FdSet r;
    PLOV_FD_ZERO(&r);
    PLOV_FD_SET(closedFd, &r);
    timeval tv{ 1, 0 };
    errno = 0;
    EXPECT_EQ(-1, PLOV_Select(closedFd + 1, &r, nullptr, nullptr, &tv));
    EXPECT_EQ(EBADF, errno);
    // A failed call leaves the caller's set as it was, so the descriptor is still marked.
    EXPECT_EQ(1, PLOV_FD_ISSET(closedFd, &r));

    struct Case {
        int nfds;
        timeval tv;
    };
    PLOV_FD_ZERO(&r);
    PLOV_FD_SET(s.fd, &r);
    // One bad value per case: a negative width, negative seconds and negative microseconds. None
    // of them may clear the set.
    for (const Case &c : { Case{ -1, { 0, 0 } }, Case{ 8, { -1, 0 } }, Case{ 8, { 0, -5 } } }) {
        timeval t = c.tv;
        errno = 0;
        EXPECT_EQ(-1, PLOV_Select(c.nfds, &r, nullptr, nullptr, &t));
        EXPECT_EQ(EINVAL, errno);
        EXPECT_EQ(1, PLOV_FD_ISSET(s.fd, &r));
    }

    // More high descriptors than a set holds: refused, not silently dropped.
    PLOV_FdSet big;
    PLOV_FD_ZERO(&big);
    // The loop includes PLOV_FD_HIGH_MAX, so it offers one descriptor more than the list holds and
    // the last one raises overflow. The numbers need not be open, because the call is refused
    // before it polls.
    for (int d = 0; d <= PLOV_FD_HIGH_MAX; d++) {
        PLOV_FD_SET(PLOV_FD_LOW_MAX + d, &big);
    }
    EXPECT_EQ(1u, big.overflow);
    errno = 0;
    EXPECT_EQ(-1, PLOV_Select(1024, &big, nullptr, nullptr, &tv));
    EXPECT_EQ(EINVAL, errno);
}

TEST(PlovSelect, NoSetsOnlyWaits)
{
    // 1000 microseconds, a sleep of one millisecond with nothing to watch.
    timeval tv{ 0, 1000 };
    EXPECT_EQ(0, PLOV_Select(0, nullptr, nullptr, nullptr, &tv));
    // The time value is read, not written.
    EXPECT_EQ(0, tv.tv_sec);
    EXPECT_EQ(1000, tv.tv_usec);
    // Microseconds past a second are carried over, as select does.
    timeval carried{ 0, 1000001 };
    PLOV_FdSet r;
    PLOV_FD_ZERO(&r);
    sockaddr_in addr{};
    FdGuard rx(sockettest::BoundUdp(&addr));
    FdGuard tx(PLOV_Socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_EQ(1, PLOV_Sendto(tx.fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    PLOV_FD_SET(rx.fd, &r);
    // 1000001 microseconds become 1 s and 1000 ns. The datagram is already queued, so the call
    // returns 1 early instead of waiting that long.
    EXPECT_EQ(1, PLOV_Select(rx.fd + 1, &r, nullptr, nullptr, &carried));
}

TEST(PlovSelect, DescriptorsAbove1023WithAFixedWidth)
{
    if (!sockettest::CanRaiseFdLimit(4096)) {
        GTEST_SKIP() << "descriptor limit cannot be raised";
    }
    // The raised limit and the fixed descriptor numbers stay in a child process and do not reach
    // the other tests.
    ExpectChildPasses([] {
        ASSERT_TRUE(sockettest::RaiseFdLimit(4096));
        sockaddr_in addr{};
        int udp = sockettest::BoundUdp(&addr);
        ASSERT_GE(udp, 0);
        // dup2 places the socket at an exact number above 1023. The original is closed afterwards,
        // so 1500 alone refers to it.
        ASSERT_EQ(1500, dup2(udp, 1500));
        close(udp);
        TcpPair pair;
        ASSERT_TRUE(pair.Open());
        ASSERT_EQ(3000, dup2(pair.client, 3000));

        FdGuard tx(PLOV_Socket(AF_INET, SOCK_DGRAM, 0));
        ASSERT_EQ(2, PLOV_Sendto(tx.fd, "hi", 2, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));

        PLOV_FdSet r;
        PLOV_FdSet w;
        PLOV_FD_ZERO(&r);
        PLOV_FD_ZERO(&w);
        PLOV_FD_SET(1500, &r);
        PLOV_FD_SET(3000, &w);
        PLOV_FD_SET(3000, &r);  // nothing to read on the client: must come back clear
        timeval tv{ 10, 0 };
        // The width is below both descriptors and must not exclude them. 1500 counts as readable
        // and 3000 as writable, which makes 2; 3000 is in two sets but adds one.
        EXPECT_EQ(2, PLOV_Select(1024, &r, &w, nullptr, &tv));
        EXPECT_EQ(1, PLOV_FD_ISSET(1500, &r));
        EXPECT_EQ(0, PLOV_FD_ISSET(3000, &r));
        EXPECT_EQ(1, PLOV_FD_ISSET(3000, &w));
        char buf[4] = {};
        EXPECT_EQ(2, PLOV_Recv(1500, buf, sizeof(buf), 0));
    });
}

TEST(PlovSocket, NoInheritMarksCloseOnExec)
{
    FdGuard s(PLOV_Socket(AF_INET, SOCK_STREAM, 0));
    // The flag must be clear at the start, or the check after the call would prove nothing.
    ASSERT_EQ(0, fcntl(s.fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(0, fqz_set_socketport_no_inherit(s.fd));
    EXPECT_EQ(FD_CLOEXEC, fcntl(s.fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(-1, fqz_set_socketport_no_inherit(-1));
}

}  // namespace
