// The socket handle layer, its handle map, transports and helpers, on real
// loopback sockets; limits and global state are exercised in forked children.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_socket.h"
#include "nuvi_testing.h"
#include "socket_test_util.h"
#include "tsocket.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// ---- log capture ----

std::mutex g_logMutex;
// Guarded by g_logMutex, since lines may come from any thread that logs.
std::vector<std::string> g_lines;
std::atomic<int> g_closeOnInfo{ -1 };  // handle to close from inside a "socket info:" line
// What tsocket_close returned when Capture called it from inside a log line.
std::atomic<int> g_closeResult{ 0 };

void Capture(u32 level, const char *text)
{
    {
        // The lock ends with this block, before the close below. Closing writes log lines of its
        // own and so enters Capture again, which would deadlock on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_logMutex);
        // Levels of 6 and above fall back to entry 0, which keeps the index inside the name table.
        // A stored line starts with the level name and a space, as in "W [...".
        g_lines.push_back(std::string(tsocket_log_level[level < 6 ? level : 0]) + " " + text);
    }
    int h = g_closeOnInfo.load();
    if (h >= 0 && std::strstr(text, "socket info:") != nullptr) {
        // Disarmed before the close, so that lines logged by the close cannot trigger another one.
        g_closeOnInfo = -1;
        g_closeResult = tsocket_close(h);
    }
}

// Looks for a part of any line captured since the last ClearLog, so tests that expect a line to be
// absent clear first.
bool Logged(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string &l : g_lines) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
}

bool FdOpen(int fd)
{
    // F_GETFD has no side effect and fails for a number that is not open. The number may be reused
    // by a later open, so the tests check right after the close.
    return fcntl(fd, F_GETFD) != -1;
}

sockaddr_in Loopback()
{
    return sockettest::LoopbackAny();
}

class TSocket : public ::testing::Test {
protected:
    // The log output is registered before tsocket_init, so each test starts with capture running
    // at trace level, an empty line list and a fresh handle map.
    void SetUp() override
    {
        tsocket_register_log_output(Capture);
        tsocket_set_log_level(TSOCKET_LOG_TRACE);
        ClearLog();
        ASSERT_EQ(0, tsocket_init());
    }
    void TearDown() override
    {
        // The forced variant closes whatever handles a test left open, including after a failed
        // assertion.
        tsocket_uninit_force();
    }

    // A UDP handle bound to 127.0.0.1 on a free port.
    static int BoundUdp(sockaddr_in *addr)
    {
        int h = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
        *addr = Loopback();
        socklen_t len = sizeof(*addr);
        // The order matters: the bind asks for port 0, and getsockname then writes the port the
        // system chose into *addr for the senders.
        if (h < 0 || tsocket_bind(h, reinterpret_cast<sockaddr *>(addr), sizeof(*addr)) != 0 ||
            tsocket_getsockname(h, reinterpret_cast<sockaddr *>(addr), &len) != 0) {
            return -1;
        }
        return h;
    }
};

// ---- last error ----

TEST(TSocketErrno, MapsErrnoIntoTheLayersNumbers)
{
    struct Case {
        int err;
        int expected;
    };
    // Known errors either keep their number, like 104 and 111, or are translated: ENOTDIR 20
    // becomes 2 and EINPROGRESS 115 becomes 11. Others, zero and negative values included, become
    // 1001. EBADF 9 is among those, although the layer reports 9 for its own bad handles.
    for (const Case &c : { Case{ 20, 2 }, Case{ 115, 11 }, Case{ 0, 1001 }, Case{ 5, 1001 }, Case{ 126, 1001 },
                           Case{ -3, 1001 }, Case{ 1, 1 }, Case{ 11, 11 }, Case{ 104, 104 }, Case{ 111, 111 },
                           Case{ 125, 125 }, Case{ 9, 1001 }, Case{ 4, 1001 } }) {
        EXPECT_EQ(c.expected, tsocket_error_from_errno(c.err)) << c.err;
    }
}

TEST(TSocketErrno, LastErrorIsPerThread)
{
    tsocket_setlasterror(77);
    // Starts at -1, so the 0 expected later must have been read inside the thread: a new thread
    // has no error yet.
    int other = -1;
    std::thread t([&] {
        other = tsocket_getlasterror();
        // The thread stores an error of its own, which must not disturb the 77 of the main thread.
        errno = ENOTDIR;
        tsocket_setlasterror_from_errno();
    });
    t.join();
    EXPECT_EQ(0, other);
    EXPECT_EQ(77, tsocket_getlasterror());
    errno = EINPROGRESS;
    // The main thread's 77 is replaced by the mapped errno, EINPROGRESS to 11.
    tsocket_setlasterror_from_sys_error();
    EXPECT_EQ(11, tsocket_getlasterror());

    errno = 5;
    // Zero leaves errno as it is, so the 5 survives; a non-zero value replaces it.
    tsocket_set_syserror(0);
    EXPECT_EQ(5, errno);
    tsocket_set_syserror(EPIPE);
    EXPECT_EQ(EPIPE, errno);
    // The key was made at load; a second one is refused.
    EXPECT_EQ(-1, tsocket_errno_init());
}

// ---- handle map ----

struct MapFixture : ::testing::Test {
    // Fills all eight slots, so a test starts with a full map in which id i belongs to &data[i].
    // The tests identify a slot by that address.
    void SetUp() override
    {
        map = tsocket_handlemap_init(8);
        ASSERT_NE(nullptr, map);
        for (int i = 0; i < 8; i++) {
            ASSERT_EQ(i, tsocket_handlemap_malloc(map, &data[i]));
        }
    }
    void TearDown() override
    {
        tsocket_handlemap_uninit(map, nullptr);
    }
    tsocket_handlemap *map = nullptr;
    int data[8] = {};
};

TEST(TSocketHandleMap, CapacityMustBeAPowerOfTwoUpTo1024)
{
    // 1 is a power of two but still refused, 3 and 6 are not powers of two, and 2048 is one that
    // exceeds the limit. The loop below covers both accepted ends.
    for (size_t cap : { 0, 1, 3, 6, 2048 }) {
        EXPECT_EQ(nullptr, tsocket_handlemap_init(cap)) << cap;
    }
    for (size_t cap : { 2, 1024 }) {
        tsocket_handlemap *m = tsocket_handlemap_init(cap);
        ASSERT_NE(nullptr, m) << cap;
        tsocket_handlemap_uninit(m, nullptr);
    }
}

TEST_F(MapFixture, FullMapAndLowestFreeId)
{
    int extra = 0;
    // The map is full, so even a valid pointer is refused and the map does not grow.
    EXPECT_EQ(-1, tsocket_handlemap_malloc(map, &extra));
    EXPECT_EQ(-1, tsocket_handlemap_malloc(map, nullptr));
    EXPECT_EQ(-1, tsocket_handlemap_malloc(nullptr, &extra));

    // Released out of order, handed out again in ascending order.
    for (int id : { 6, 2, 7, 4 }) {
        EXPECT_EQ(&data[id], tsocket_handlemap_free(map, id));
    }
    // Ids come back as 2, 4, 6, 7 although they were released as 6, 2, 7, 4: the lowest free id
    // wins, not the latest released.
    for (int id : { 2, 4, 6, 7 }) {
        EXPECT_EQ(id, tsocket_handlemap_malloc(map, &data[id]));
    }
}

TEST_F(MapFixture, ReferencesKeepTheSlot)
{
    // Slot 3 now has two references, the owner's and this one. The free below is refused while
    // this one is held, and close_data gives back no more than was opened, so the owner's
    // reference can only go through free.
    EXPECT_EQ(&data[3], tsocket_handlemap_open_data(map, 3));
    EXPECT_EQ(nullptr, tsocket_handlemap_free(map, 3));  // open reference held
    EXPECT_EQ(0, tsocket_handlemap_close_data(map, 3));
    EXPECT_EQ(-1, tsocket_handlemap_close_data(map, 3));  // the owner's reference stays
    EXPECT_EQ(&data[3], tsocket_handlemap_free(map, 3));
    EXPECT_EQ(nullptr, tsocket_handlemap_free(map, 3));   // already free
    EXPECT_EQ(nullptr, tsocket_handlemap_open_data(map, 3));

    // In a map of eight, 8 and 11 taken modulo the capacity would be slots 0 and 3, so these ids
    // show that the range is checked and not wrapped. Slot 0 is in use at this point and would
    // answer.
    for (int id : { -1, -5, 8, 11, 1024 }) {
        EXPECT_EQ(nullptr, tsocket_handlemap_open_data(map, id)) << id;
        EXPECT_EQ(nullptr, tsocket_handlemap_free(map, id)) << id;
        EXPECT_EQ(-1, tsocket_handlemap_close_data(map, id)) << id;
    }
}

TEST(TSocketHandleMap, VisitsAndReleasesUsedSlots)
{
    tsocket_handlemap *map = tsocket_handlemap_init(4);
    ASSERT_NE(nullptr, map);
    // Static, because the callback below has no captures and must still be able to name the
    // variable.
    static int a = 1, b = 2;
    ASSERT_EQ(0, tsocket_handlemap_malloc(map, &a));
    ASSERT_EQ(1, tsocket_handlemap_malloc(map, &b));
    // Slot 0 is released and taken again and slot 1 is released for good. One slot in use remains,
    // which the visit must report as id 0 with 1 of 4 used.
    ASSERT_EQ(&a, tsocket_handlemap_free(map, 0));
    ASSERT_EQ(0, tsocket_handlemap_malloc(map, &a));
    ASSERT_EQ(&b, tsocket_handlemap_free(map, 1));

    static std::vector<int> seen;
    seen.clear();
    tsocket_handlemap_output_all_handle(map, [](int id, void *data, const tsocket_handle_slot *slot, size_t used,
                                                size_t cap) {
        seen.push_back(id);
        EXPECT_EQ(&a, data);
        EXPECT_EQ(1, slot->used);
        EXPECT_EQ(1u, used);
        EXPECT_EQ(4u, cap);
    });
    EXPECT_EQ(std::vector<int>{ 0 }, seen);

    static std::vector<void *> freed;
    freed.clear();
    // The release callback runs for the data still in the map. b was already freed from its slot,
    // so it must not be handed over again.
    tsocket_handlemap_uninit(map, [](void *data) { freed.push_back(data); });
    EXPECT_EQ(std::vector<void *>{ &a }, freed);
}

// ---- sockets through the layer ----

TEST_F(TSocket, TcpRoundTripThroughHandles)
{
    int listener = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    ASSERT_GE(listener, 0);
    sockaddr_in addr = Loopback();
    socklen_t len = sizeof(addr);
    ASSERT_EQ(0, tsocket_bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    ASSERT_EQ(0, tsocket_listen(listener, 4));
    // The bind used port 0, so the real port has to be read back before the client can connect to
    // it.
    ASSERT_EQ(0, tsocket_getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len));

    int client = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    ASSERT_GE(client, 0);
    int on = 1;
    ASSERT_EQ(0, tsocket_ioctl(client, FIONBIO, &on));
    EXPECT_TRUE(Logged("tsocket_ioctl FIONBIO=1"));
    int flags = tsocket_fcntl(client, F_GETFL, 0);  // a value, not a failure
    ASSERT_GT(flags, 0);
    EXPECT_NE(0, flags & O_NONBLOCK);

    int ret = tsocket_connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    if (ret != 0) {
        EXPECT_EQ(EINPROGRESS, errno);  // the transport's errno survives the logging
        // EINPROGRESS is 115 in errno and 11 as the layer's last error; both views are checked
        // after the same call.
        EXPECT_EQ(11, tsocket_getlasterror());
    }
    tsocket_fdset w;
    tsocket_fd_zero(&w);
    tsocket_fd_set(client, &w);
    timeval tv{ 10, 0 };
    // The sets hold handles and not system descriptors, so the width is the client handle plus
    // one. Waiting here means the connect has finished before accept is called.
    ASSERT_EQ(1, tsocket_select(client + 1, nullptr, &w, nullptr, &tv));
    EXPECT_EQ(1, tsocket_fd_isset(client, &w));

    sockaddr_in peer{};
    socklen_t peerLen = sizeof(peer);
    int server = tsocket_accept(listener, reinterpret_cast<sockaddr *>(&peer), &peerLen);
    ASSERT_GE(server, 0);
    EXPECT_NE(server, client);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), peer.sin_addr.s_addr);
    // Seen from the client, the peer is the listener's address, so the port must be the one read
    // back after the bind.
    EXPECT_EQ(0, tsocket_getpeername(client, reinterpret_cast<sockaddr *>(&peer), &peerLen));
    EXPECT_EQ(addr.sin_port, peer.sin_port);

    ASSERT_EQ(5, tsocket_send(client, "hello", 5, 0));
    tsocket_fdset r;
    tsocket_fd_zero(&r);
    tsocket_fd_set(server, &r);
    ASSERT_EQ(1, tsocket_select(server + 1, &r, nullptr, nullptr, &tv));
    char buf[16] = {};
    ASSERT_EQ(5, tsocket_recv(server, buf, sizeof(buf), 0));
    EXPECT_STREQ("hello", buf);
    EXPECT_TRUE(Logged("recv 5 byte"));

    // The peer goes away: readable, then end of stream.
    ASSERT_EQ(0, tsocket_close(client));
    tsocket_fd_zero(&r);
    tsocket_fd_set(server, &r);
    ASSERT_EQ(1, tsocket_select(server + 1, &r, nullptr, nullptr, &tv));
    EXPECT_EQ(0, tsocket_recv(server, buf, sizeof(buf), 0));

    int value = 1;
    EXPECT_EQ(0, tsocket_setsockopt(server, IPPROTO_TCP, 1 /* TCP_NODELAY */, &value, sizeof(value)));
    socklen_t vlen = sizeof(value);
    value = 0;
    EXPECT_EQ(0, tsocket_getsockopt(server, IPPROTO_TCP, 1, &value, &vlen));
    EXPECT_NE(0, value);

    // The OS transport has no shutdown.
    tsocket_setlasterror(0);
    EXPECT_EQ(-1, tsocket_shutdown(server, SHUT_RDWR));
    EXPECT_EQ(9, tsocket_getlasterror());
}

TEST_F(TSocket, UdpAndNonBlockingErrors)
{
    sockaddr_in addr{};
    int rx = BoundUdp(&addr);
    ASSERT_GE(rx, 0);
    int tx = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    ASSERT_GE(tx, 0);

    char buf[8];
    // MSG_DONTWAIT on an empty queue fails at once where a plain read would block. EAGAIN is 11 in
    // both numberings.
    EXPECT_EQ(-1, tsocket_recvfrom(rx, buf, sizeof(buf), MSG_DONTWAIT, nullptr, nullptr));
    EXPECT_EQ(EAGAIN, errno);
    EXPECT_EQ(11, tsocket_getlasterror());

    ASSERT_EQ(3, tsocket_sendto(tx, "udp", 3, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    sockaddr_in from{};
    socklen_t fromLen = sizeof(from);
    ASSERT_EQ(3, tsocket_recvfrom(rx, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &fromLen));
    EXPECT_EQ(0, std::memcmp("udp", buf, 3));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), from.sin_addr.s_addr);

    // Refused connection: the mapped error, and errno as the system left it.
    int tcp = tsocket_socket(AF_INET, SOCK_STREAM, 0, nullptr);
    EXPECT_EQ(-1, tsocket_connect(tcp, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));  // UDP port: no TCP
    EXPECT_EQ(ECONNREFUSED, errno);
    EXPECT_EQ(111, tsocket_getlasterror());
    // The null address is reported as 22, the number of EINVAL.
    EXPECT_EQ(-1, tsocket_bind(tcp, nullptr, 0));
    EXPECT_EQ(22, tsocket_getlasterror());
}

TEST_F(TSocket, BadHandlesAndArguments)
{
    int h = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    ASSERT_GE(h, 0);
    int real = -1;
    // Fetches the system descriptor under the handle, so the test can later see whether closing
    // the handle really closed it.
    ASSERT_EQ(0, tsocket_getrealsocket(h, &real));
    EXPECT_TRUE(FdOpen(real));
    // 99 is a value the call must overwrite; the handle belongs to the OS transport, whose type is
    // 0.
    u32 type = 99;
    ASSERT_EQ(0, tsocket_getsocketettype(h, &type));
    EXPECT_EQ(0u, type);
    EXPECT_EQ(-1, tsocket_getrealsocket(h, nullptr));
    EXPECT_EQ(22, tsocket_getlasterror());
    EXPECT_EQ(-1, tsocket_getsocketettype(h, nullptr));
    EXPECT_EQ(22, tsocket_getlasterror());
    ASSERT_EQ(0, tsocket_close(h));
    EXPECT_FALSE(FdOpen(real));

    char buf[4];
    sockaddr_in a = Loopback();
    socklen_t len = sizeof(a);
    // The list has the handle just closed, negative values, 1023 as an in-range id that is not
    // open, and two ids past the map. The last error is reset before each call so that a leftover
    // 9 cannot pass for a new one.
    for (int bad : { h, -1, -7, 1023, 1024, 5000 }) {
        tsocket_setlasterror(0);
        EXPECT_EQ(-1, tsocket_close(bad)) << bad;
        EXPECT_EQ(9, tsocket_getlasterror()) << bad;
        tsocket_setlasterror(0);
        EXPECT_EQ(-1, tsocket_recv(bad, buf, sizeof(buf), 0)) << bad;
        EXPECT_EQ(9, tsocket_getlasterror()) << bad;
        tsocket_setlasterror(0);
        EXPECT_EQ(-1, tsocket_sendto(bad, buf, 1, 0, reinterpret_cast<sockaddr *>(&a), len)) << bad;
        EXPECT_EQ(9, tsocket_getlasterror()) << bad;
        tsocket_setlasterror(0);
        EXPECT_EQ(-1, tsocket_getsockname(bad, reinterpret_cast<sockaddr *>(&a), &len)) << bad;
        EXPECT_EQ(9, tsocket_getlasterror()) << bad;
        tsocket_setlasterror(0);
        EXPECT_EQ(-1, tsocket_accept(bad, nullptr, nullptr)) << bad;
        EXPECT_EQ(9, tsocket_getlasterror()) << bad;
        // shutdown leaves the last error of a bad handle alone
        tsocket_setlasterror(42);
        EXPECT_EQ(-1, tsocket_shutdown(bad, SHUT_RD)) << bad;
        EXPECT_EQ(42, tsocket_getlasterror()) << bad;
    }

    tsocket_socket_attr attr{ 3, 1 };
    // No transport is registered for the type in this attribute, so creation fails with 94 before
    // a handle is given out.
    EXPECT_EQ(-1, tsocket_socket(AF_INET, SOCK_DGRAM, 0, &attr));
    EXPECT_EQ(94, tsocket_getlasterror());
    EXPECT_EQ(-1, tsocket_socket(12345, SOCK_DGRAM, 0, nullptr));
    EXPECT_EQ(97, tsocket_getlasterror());  // EAFNOSUPPORT
    int listener = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    // The handle is valid, so this is an error of the system call and not a bad handle. Its errno
    // has no number of its own in the layer, hence 1001.
    EXPECT_EQ(-1, tsocket_accept(listener, nullptr, nullptr));  // datagram sockets do not accept
    EXPECT_EQ(1001, tsocket_getlasterror());
    // Handles are given out lowest first. With the listener at 0 the new one must be 1, and 1 - 0
    // - 1 is 0; a handle kept by the failed accept would make it 2.
    EXPECT_EQ(0, tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr) - listener - 1);  // the failed accept freed its handle
}

TEST_F(TSocket, CloseWhileAReferenceIsHeldKeepsTheDescriptor)
{
    int h = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    ASSERT_GE(h, 0);
    int real = -1;
    ASSERT_EQ(0, tsocket_getrealsocket(h, &real));

    // The log line of the debug print is written while it holds a reference.
    g_closeOnInfo = h;
    tsocket_debug_print_tsocket(h);
    // The close is refused because the print still holds a reference. The slot and the descriptor
    // both stay, so the handle can go on being used.
    EXPECT_EQ(-1, g_closeResult.load());
    EXPECT_TRUE(Logged("handlemap_free! sockfd="));
    EXPECT_TRUE(FdOpen(real));
    int again = -1;
    EXPECT_EQ(0, tsocket_getrealsocket(h, &again));
    EXPECT_EQ(real, again);

    // The print has returned its reference by now, so the same close succeeds and the descriptor
    // goes with it.
    ASSERT_EQ(0, tsocket_close(h));
    EXPECT_FALSE(FdOpen(real));
}

// ---- select ----

TEST_F(TSocket, SelectArgumentsAndSets)
{
    tsocket_fdset r;
    tsocket_fd_zero(&r);
    EXPECT_EQ(TSOCKET_FDSET_TYPE_EMPTY, r.type);
    timeval tv{ 0, 1000 };
    // An arbitrary value that must survive: selecting on an empty set fails without touching the
    // last error.
    tsocket_setlasterror(5);
    EXPECT_EQ(-1, tsocket_select(1, &r, nullptr, nullptr, &tv));  // cleared and never given a handle
    EXPECT_EQ(5, tsocket_getlasterror());
    EXPECT_TRUE(Logged("sd_set is empty nfds=1"));
    // With no sets at all the call is not an error but a wait of one millisecond that ends in a
    // time-out.
    EXPECT_EQ(0, tsocket_select(0, nullptr, nullptr, nullptr, &tv));

    int h = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    for (int bad : { 1024, 5000, -1 }) {
        tsocket_fd_set(bad, &r);
        EXPECT_EQ(0, tsocket_fd_isset(bad, &r)) << bad;
    }
    tsocket_fd_set(h + 1, &r);  // not open
    EXPECT_EQ(TSOCKET_FDSET_TYPE_EMPTY, r.type);
    tsocket_fd_set(h, &r);
    // The first open handle gives the set its transport type, here 0 for the OS transport. Closed
    // or out-of-range handles leave the type empty.
    EXPECT_EQ(0u, r.type);
    EXPECT_EQ(1, tsocket_fd_isset(h, &r));
    tsocket_fd_clr(h, &r);
    EXPECT_EQ(0, tsocket_fd_isset(h, &r));
    EXPECT_EQ(0u, r.type);
    // Clearing the last handle does not reset the type, so this failure takes another path than
    // the empty set above and does set an error, 9.
    EXPECT_EQ(-1, tsocket_select(1, &r, nullptr, nullptr, &tv));  // typed but holding nothing
    EXPECT_EQ(9, tsocket_getlasterror());

    tsocket_fd_set(h, &r);
    // Written straight into the bits, since tsocket_fd_set would refuse a handle that is not open.
    // It stands for a handle that was closed after it was put into the set.
    r.fds_bits[0] |= (u64)1 << (h + 1);  // a handle that is not open
    EXPECT_EQ(-1, tsocket_select(1, &r, nullptr, nullptr, &tv));
    EXPECT_EQ(9, tsocket_getlasterror());

    tsocket_fd_zero(&r);
    tsocket_fd_set(h, &r);
    // On a time-out the handle bits are cleared but the type stays, so the set is not taken for an
    // empty one afterwards.
    EXPECT_EQ(0, tsocket_select(1, &r, nullptr, nullptr, &tv));
    EXPECT_EQ(0, tsocket_fd_isset(h, &r));
    EXPECT_EQ(0u, r.type);  // the type word survives
}

TEST_F(TSocket, SelectSeesHandlesInTheUpperHalvesOfWords)
{
    std::vector<int> handles;
    std::vector<sockaddr_in> addrs;
    // 101 handles are needed because 100 is the highest id tested. The map is new, so the ids come
    // out as 0 to 100 and index both vectors.
    for (int i = 0; i <= 100; i++) {
        sockaddr_in a{};
        int h = BoundUdp(&a);
        ASSERT_EQ(i, h);
        handles.push_back(h);
        addrs.push_back(a);
    }
    // A plain system socket, so that sending does not take up a handle.
    sockettest::FdGuard tx(socket(AF_INET, SOCK_DGRAM, 0));
    // Handle 40 is bit 40 of word 0 and handle 100 is bit 36 of word 1. Both lie above bit 31, so
    // code that handled the words as 32 bit values would lose them.
    for (int h : { 40, 100 }) {
        ASSERT_EQ(1, sendto(tx.fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&addrs[h]), sizeof(addrs[h])));
    }
    tsocket_fdset r;
    tsocket_fd_zero(&r);
    for (int h : { 3, 40, 63, 64, 100 }) {
        tsocket_fd_set(h, &r);
    }
    timeval tv{ 10, 0 };
    // Both datagrams may not be queued at the first wake-up; wait for the pair.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] {
        // tsocket_select overwrites its sets, so each attempt works on a copy and keeps the full
        // set for the next one.
        tsocket_fdset copy = r;
        int n = tsocket_select(101, &copy, nullptr, nullptr, &tv);
        if (n != 2) {
            return false;
        }
        for (int h : { 3, 40, 63, 64, 100 }) {
            EXPECT_EQ(h == 40 || h == 100 ? 1 : 0, tsocket_fd_isset(h, &copy)) << h;
        }
        return true;
    }));
}

// A transport of type 1 on the OS functions whose select closes a handle
// between the two passes of tsocket_select.
int g_closeDuringSelect = -1;

int ClosingSelect(int nfds, void *r, void *w, void *e, timeval *tv)
{
    // The real wait comes first, so its result is already fixed when the handle is closed.
    // tsocket_select then finds the handle gone while it translates the result back.
    int ret = os_select(nfds, r, w, e, tv);
    if (g_closeDuringSelect >= 0) {
        EXPECT_EQ(0, tsocket_close(g_closeDuringSelect));
        // Cleared after one use, so later calls through this transport behave like the OS one.
        g_closeDuringSelect = -1;
    }
    return ret;
}

transport_socket_ops MakeOps(const char *name, u32 type)
{
    // Starts from a copy of the OS transport, so the new one works on real sockets and differs in
    // name and type alone.
    transport_socket_ops ops = transport_os_socket;
    ops.name = name;
    ops.type = type;
    return ops;
}

TEST_F(TSocket, HandleClosedDuringSelectIsReportedReady)
{
    // Static, because the registration keeps the pointer: the lookup below returns the address of
    // this very object.
    static transport_socket_ops ops = MakeOps("closing", 1);
    static transport_fd_set_ops setOps = transport_fd_set_os;
    setOps.type = 1;
    setOps.select = ClosingSelect;
    ASSERT_EQ(0, transport_register_socket(&ops, &setOps, nullptr));
    EXPECT_EQ(&ops, transport_get_socket_ops(1));

    tsocket_socket_attr attr{ 1, 1 };
    sockaddr_in addr = Loopback();
    socklen_t len = sizeof(addr);
    int quiet = tsocket_socket(AF_INET, SOCK_DGRAM, 0, &attr);
    int busy = tsocket_socket(AF_INET, SOCK_DGRAM, 0, &attr);
    ASSERT_GE(quiet, 0);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(0, tsocket_bind(busy, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    ASSERT_EQ(0, tsocket_getsockname(busy, reinterpret_cast<sockaddr *>(&addr), &len));
    // quiet sends to busy, so busy becomes readable while quiet has nothing to read. quiet can
    // only show up as ready because it was closed.
    ASSERT_EQ(1, tsocket_sendto(quiet, "x", 1, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));

    // Handles of different transports do not mix in one set.
    int osHandle = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
    tsocket_fdset r;
    tsocket_fd_zero(&r);
    // The first handle fixes the set to type 1, so the OS handle of type 0 is refused with a log
    // line and its bit stays clear.
    tsocket_fd_set(quiet, &r);
    tsocket_fd_set(osHandle, &r);
    EXPECT_EQ(0, tsocket_fd_isset(osHandle, &r));
    EXPECT_TRUE(Logged("tsocket_fd_set failed sockfd type=0 fd_set type=1"));
    tsocket_fd_set(busy, &r);

    g_closeDuringSelect = quiet;
    timeval tv{ 10, 0 };
    // busy counts because of its datagram and quiet because it was closed during the wait.
    // Reporting it ready lets the caller find out through the next call, which fails with 9.
    EXPECT_EQ(2, tsocket_select(3, &r, nullptr, nullptr, &tv));
    EXPECT_EQ(1, tsocket_fd_isset(quiet, &r));
    EXPECT_EQ(1, tsocket_fd_isset(busy, &r));
    EXPECT_TRUE(Logged("is close"));
    char buf[4];
    EXPECT_EQ(-1, tsocket_recv(quiet, buf, sizeof(buf), 0));
    EXPECT_EQ(9, tsocket_getlasterror());

    EXPECT_EQ(0, transport_unregister_socket("closing"));
    EXPECT_EQ(nullptr, transport_get_socket_ops(1));
    // The name is gone from the table, so a second removal fails.
    EXPECT_EQ(-1, transport_unregister_socket("closing"));
}

TEST(TSocketTransport, RegistrationTableHoldsFour)
{
    tsocket_register_log_output(Capture);
    EXPECT_EQ(&transport_os_socket, transport_get_socket_ops(0));
    EXPECT_EQ(&transport_fd_set_os, transport_get_fd_set_ops(0));
    EXPECT_EQ(nullptr, transport_os_socket.shutdown);
    EXPECT_STREQ("os_socket", transport_os_socket.name);
    ClearLog();
    EXPECT_EQ(nullptr, transport_get_socket_ops(7));
    EXPECT_TRUE(Logged("not find socket 7"));

    // Four additional transports are prepared, one more than fits beside the OS transport, which
    // already holds one of the four places.
    static transport_socket_ops ops[4] = { MakeOps("t1", 11), MakeOps("t2", 12), MakeOps("t3", 13),
                                           MakeOps("t4", 14) };
    static transport_fd_set_ops setOps[4];
    for (int i = 0; i < 4; i++) {
        setOps[i] = transport_fd_set_os;
        setOps[i].type = ops[i].type;
    }
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(0, transport_register_socket(&ops[i], &setOps[i], nullptr)) << i;
    }
    EXPECT_EQ(-1, transport_register_socket(&ops[3], &setOps[3], nullptr));
    EXPECT_TRUE(Logged("support socket type is much"));
    EXPECT_EQ(&ops[1], transport_get_socket_ops(12));
    EXPECT_EQ(&setOps[2], transport_get_fd_set_ops(13));
    // Frees a place in the middle of the table, which the transport refused before can then take.
    EXPECT_EQ(0, transport_unregister_socket("t2"));
    EXPECT_EQ(0, transport_register_socket(&ops[3], &setOps[3], nullptr));  // takes the freed slot
    // The table is shared by the whole process, so the places are given back for the tests that
    // follow.
    for (const char *name : { "t1", "t3", "t4" }) {
        EXPECT_EQ(0, transport_unregister_socket(name));
    }
}

TEST(TSocketTransport, FailingControlModuleStopsInit)
{
    // Runs in a child because the control module stays registered even after its transport is
    // removed, and would make later calls to tsocket_init fail.
    ExpectChildPasses([] {
        static int uninits = 0;
        static tsocket_ctrl_module failing{ "bad", "bad_ctrl", [] { return 7; }, [] { uninits++; } };
        static transport_socket_ops ops = MakeOps("bad", 21);
        static transport_fd_set_ops setOps = transport_fd_set_os;
        setOps.type = 21;
        ASSERT_EQ(0, transport_register_socket(&ops, &setOps, &failing));
        // The module's own return value, 7, comes back from tsocket_init, and the layer counts as
        // not initialised afterwards.
        EXPECT_EQ(7, tsocket_init());
        EXPECT_EQ(-1, tsocket_uninit());  // not initialised
        // Unregistering keeps the control module; a module without init fails.
        ASSERT_EQ(0, transport_unregister_socket("bad"));
        EXPECT_EQ(7, ctrl_init());
        failing.init = nullptr;
        EXPECT_EQ(-1, ctrl_init());
    });
}

TEST(TSocketLifecycle, InitCountsAndTheLastUninitClosesEverything)
{
    ExpectChildPasses([] {
        tsocket_register_log_output(Capture);
        EXPECT_EQ(-1, tsocket_uninit());
        EXPECT_EQ(-1, tsocket_uninit_force());
        // Configuration: zero is accepted without marking, then one word only.
        EXPECT_EQ(0, tsocket_config(0));
        EXPECT_EQ(0, tsocket_config(5));
        EXPECT_EQ(-1, tsocket_config(6));

        ASSERT_EQ(0, tsocket_init());
        // A second init adds to a count instead of starting over. The first uninit below therefore
        // leaves the handle open, and the second closes its descriptor.
        ASSERT_EQ(0, tsocket_init());
        EXPECT_EQ(-1, tsocket_config(1));
        int h = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
        int real = -1;
        ASSERT_EQ(0, tsocket_getrealsocket(h, &real));
        EXPECT_EQ(0, tsocket_uninit());
        EXPECT_TRUE(FdOpen(real));
        EXPECT_EQ(0, tsocket_getrealsocket(h, &real));  // still usable

        EXPECT_EQ(0, tsocket_uninit());
        EXPECT_FALSE(FdOpen(real));
        EXPECT_EQ(-1, tsocket_uninit());
        EXPECT_EQ(-1, tsocket_getrealsocket(h, &real));

        ASSERT_EQ(0, tsocket_init());
        h = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
        // The handle opened before the teardown has left no trace, so numbering starts at 0 again.
        EXPECT_EQ(0, h);  // a fresh map
        ASSERT_EQ(0, tsocket_getrealsocket(h, &real));
        // Closes the open handle although the test did not close it first.
        EXPECT_EQ(0, tsocket_uninit_force());
        EXPECT_FALSE(FdOpen(real));
    });
}

TEST(TSocketLimits, HandleMapOf1024)
{
    // Each handle needs a descriptor of its own, so a full map passes a limit of 1024 once the
    // standard descriptors are added.
    if (!sockettest::CanRaiseFdLimit(4096)) {
        GTEST_SKIP() << "descriptor limit cannot be raised";
    }
    ExpectChildPasses([] {
        ASSERT_TRUE(sockettest::RaiseFdLimit(4096));
        ASSERT_EQ(0, tsocket_init());
        for (int i = 0; i < TSOCKET_HANDLEMAP_CAP; i++) {
            ASSERT_EQ(i, tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr)) << i;
        }
        // dup returns the lowest free descriptor. Closing it at once means the next socket gets
        // the same number, which makes the leak check below possible.
        int probe = dup(0);
        ASSERT_GE(probe, 0);
        close(probe);  // the descriptor the next socket gets
        // The map is full although descriptors are still available, so the error is 24. The system
        // socket that was opened for the attempt must be closed again, which FdOpen(probe)
        // confirms.
        EXPECT_EQ(-1, tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr));
        EXPECT_EQ(24, tsocket_getlasterror());
        EXPECT_FALSE(FdOpen(probe));

        // Closed as 7 and then 5, but handed out as 5 and then 7: the lowest free handle comes
        // first.
        for (int h : { 7, 5 }) {
            ASSERT_EQ(0, tsocket_close(h));
        }
        EXPECT_EQ(5, tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr));
        EXPECT_EQ(7, tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr));
        EXPECT_EQ(0, tsocket_uninit());
    });
}

TEST(TSocketLimits, SelectOnDescriptorsAbove1023)
{
    if (!sockettest::CanRaiseFdLimit(4096)) {
        GTEST_SKIP() << "descriptor limit cannot be raised";
    }
    ExpectChildPasses([] {
        ASSERT_TRUE(sockettest::RaiseFdLimit(4096));
        int d;
        // The duplicates are left open on purpose: they occupy the low numbers, so the sockets
        // below get descriptors above 1100.
        do {  // push new descriptors above 1100
            d = dup(0);
            ASSERT_GE(d, 0);
        } while (d < 1100);
        ASSERT_EQ(0, tsocket_init());
        sockaddr_in addr = Loopback();
        socklen_t len = sizeof(addr);
        int rx = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
        int tx = tsocket_socket(AF_INET, SOCK_DGRAM, 0, nullptr);
        int real = -1;
        ASSERT_EQ(0, tsocket_getrealsocket(rx, &real));
        ASSERT_GT(real, 1100);
        ASSERT_EQ(0, tsocket_bind(rx, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
        ASSERT_EQ(0, tsocket_getsockname(rx, reinterpret_cast<sockaddr *>(&addr), &len));
        ASSERT_EQ(1, tsocket_sendto(tx, "z", 1, 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
        tsocket_fdset r;
        tsocket_fdset w;
        tsocket_fd_zero(&r);
        tsocket_fd_zero(&w);
        tsocket_fd_set(rx, &r);
        tsocket_fd_set(tx, &r);
        tsocket_fd_set(tx, &w);
        timeval tv{ 10, 0 };
        // The width of 2 covers handles 0 and 1, however large the descriptors are. rx is readable
        // and tx is writable, which makes 2; tx in the read set has no data and comes back clear.
        EXPECT_EQ(2, tsocket_select(2, &r, &w, nullptr, &tv));
        EXPECT_EQ(1, tsocket_fd_isset(rx, &r));
        EXPECT_EQ(0, tsocket_fd_isset(tx, &r));
        EXPECT_EQ(1, tsocket_fd_isset(tx, &w));
        EXPECT_EQ(0, tsocket_uninit());
    });
}

// ---- log ----

TEST(TSocketLog, LevelsAndLineFormat)
{
    tsocket_register_log_output(Capture);
    tsocket_register_log_output(nullptr);  // ignored
    EXPECT_EQ(&Capture, tsocket_get_register_log_output());
    tsocket_register_caas_log_output(Capture);
    EXPECT_EQ(&Capture, tsocket_get_register_caas_log_output());

    // Values above 6 are held at 6. At that threshold nothing is written, not even for the levels
    // above it that the loop tries.
    tsocket_set_log_level(9);
    EXPECT_EQ(6u, tsocket_get_log_level());
    ClearLog();
    for (u32 level = 0; level < 10; level++) {
        tsocket_log_output(level, 1, "x.c", "silenced %u", level);
    }
    EXPECT_FALSE(Logged("silenced"));

    tsocket_set_log_level(3);
    EXPECT_EQ(3u, tsocket_log_get_level());
    ClearLog();
    // Level 2 is under the threshold of 3 and is dropped, while level 3 passes. The line at level
    // 4 would pass as well but has no file name, and is dropped for that.
    tsocket_log_output(2, 10, "a/b/file.c", "below");
    tsocket_log_output(3, 42, "a/b/file.c", "at %s", "three");
    tsocket_log_output(4, 1, nullptr, "no file");
    EXPECT_FALSE(Logged("below"));
    EXPECT_FALSE(Logged("no file"));
    // The parts are the level name, the thread id, the file name without its directories, and the
    // line number, followed directly by the message.
    std::string expected = "W [" + std::to_string(tsocket_get_pthread_id()) + "][file.c:42]at three";
    EXPECT_TRUE(Logged(expected));

    // A message longer than the line is cut, not dropped.
    ClearLog();
    std::string longText(3000, 'q');
    tsocket_log_output(5, 1, "f.c", "%s", longText.c_str());
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        ASSERT_EQ(1u, g_lines.size());
        // The 2 stands for the level letter and the space that Capture puts in front; the rest is
        // the longest line the layer writes.
        EXPECT_LE(g_lines[0].size(), 2 + 1055u);
    }
    // The level is global, so full logging is restored for the tests that follow.
    tsocket_set_log_level(0);
}

// ---- small wrappers ----

TEST(TSocketUtility, Strings)
{
    struct Case {
        const char *s;
        const char *suffix;
        bool zero;
        int expected;  // when not zero: 1 or a sign
    };
    // The comparison ignores case and looks at the end of the first string, so
    // "Server.EXAMPLE.com" matches ".example.COM". A suffix longer than the string, a null
    // argument or an empty one gives 1 and not a match.
    for (const Case &c : { Case{ "Server.EXAMPLE.com", ".example.COM", true, 0 }, Case{ "abc", "abc", true, 0 },
                           Case{ "ab", "xab", false, 1 }, Case{ nullptr, "a", false, 1 },
                           Case{ "a", nullptr, false, 1 }, Case{ "", "a", false, 1 }, Case{ "a", "", false, 1 } }) {
        int r = tsocket_strricmp(c.s, c.suffix);
        if (c.zero) {
            EXPECT_EQ(0, r);
        } else {
            EXPECT_EQ(c.expected, r);
        }
    }
    EXPECT_NE(0, tsocket_strricmp("host.org", ".com"));

    char *d = tsocket_strdup("copy");
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("copy", d);
    tsocket_free(d);
    EXPECT_EQ(nullptr, tsocket_strdup(nullptr));
    // A count of 0 gives an empty string and not null, and 100 stops at the end of the four
    // characters.
    for (size_t n : { 0, 2, 4, 100 }) {
        char *p = tsocket_strndup("abcd", n);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(std::string("abcd").substr(0, n), p);
        tsocket_free(p);
    }
    EXPECT_EQ(INT_MAX, tsocket_int_abs(-INT_MAX));
    // INT_MIN has no positive counterpart in an int, so it comes back unchanged and the result can
    // still be negative.
    EXPECT_EQ(INT_MIN, tsocket_int_abs(INT_MIN));
    EXPECT_EQ(3, tsocket_int_abs(3));
}

TEST(TSocketUtility, ReallocKeepsBytesAndOnlyGrows)
{
    // Unlike the standard realloc, a null pointer is not treated as a new allocation.
    EXPECT_EQ(nullptr, tsocket_realloc(nullptr, 0, 16));
    auto *p = static_cast<char *>(tsocket_malloc(8));
    ASSERT_NE(nullptr, p);
    // Eight bytes include the terminator, so the grown block can be compared as a string.
    std::memcpy(p, "1234567", 8);
    // An equal or smaller size returns the same block. Only the growth to 64 gives a new one with
    // the bytes carried over; from then on p must not be used and q is the pointer to free.
    EXPECT_EQ(p, tsocket_realloc(p, 8, 8));
    EXPECT_EQ(p, tsocket_realloc(p, 8, 4));
    auto *q = static_cast<char *>(tsocket_realloc(p, 8, 64));
    ASSERT_NE(nullptr, q);
    EXPECT_STREQ("1234567", q);
    tsocket_free(q);
}

TEST(TSocketUtility, LocksSemaphoresThreadsAndEvents)
{
    pthread_mutex_t *m = tsocket_mutex_create();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, tsocket_mutex_lock(m));
    EXPECT_EQ(0, tsocket_mutex_unlock(m));
    // Takes the address of the pointer so that it can be set to null, which keeps the caller from
    // using the destroyed mutex. The semaphore call below works the same way.
    tsocket_mutex_destroy(&m);
    EXPECT_EQ(nullptr, m);
    EXPECT_EQ(-1, tsocket_mutex_lock(nullptr));

    // Starts at 0, so the wait below cannot pass until the thread has posted. That is how the test
    // knows that the thread ran.
    sem_t *s = tsocket_sem_create(0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(-1, tsocket_sem_p(nullptr));
    EXPECT_EQ(-1, tsocket_sem_v(nullptr));
    ASSERT_EQ(0, tsocket_pthread_create([](void *arg) -> void * {
        tsocket_sem_v(static_cast<sem_t *>(arg));
        return nullptr;
    }, s));
    EXPECT_EQ(0, tsocket_sem_p(s));  // the detached thread posted
    tsocket_sem_destroy(&s);
    EXPECT_EQ(nullptr, s);
    EXPECT_EQ(-1, tsocket_pthread_create(nullptr, nullptr));

    timeval tv{};
    EXPECT_EQ(0, tsocket_gettime(&tv));
    EXPECT_GT(tv.tv_sec, 0);
    EXPECT_EQ(-1, tsocket_gettime(nullptr));

    // No function is registered yet, so there is nobody to notify and the result is -1.
    EXPECT_EQ(-1, tsocket_ctrl_event_notify(1, 2, 3));
    ASSERT_EQ(0, tsocket_register_event_func([](int a, int b, int c) { return a + b + c; }));
    ASSERT_EQ(0, tsocket_register_event_func([](int a, int b, int c) { return a * b * c; }));
    // 2 * 3 * 4 is 24; the function registered first would have given 9, the sum.
    EXPECT_EQ(24, tsocket_ctrl_event_notify(2, 3, 4));  // the newest one
}

TEST(TSocketUtility, DebugSockaddr)
{
    tsocket_register_log_output(Capture);
    tsocket_set_log_level(0);
    ClearLog();
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    // Stored in network order, so the 4999 in the log line shows that the port is converted before
    // printing.
    a6.sin6_port = htons(4999);
    tsocket_debug_sockaddr(reinterpret_cast<sockaddr *>(&a6), sizeof(a6));
    EXPECT_TRUE(Logged("AF_INET6:family=10 port=4999"));
    tsocket_debug_sockaddr(nullptr, 16);
    EXPECT_TRUE(Logged("addr is NULL addrlen=16"));
    sockaddr other{};
    other.sa_family = AF_UNIX;
    tsocket_debug_sockaddr(&other, sizeof(other));
    EXPECT_TRUE(Logged("socket addr is not ipv4 or ipv6"));
    // A short IPv6 record is not read past its length.
    ClearLog();
    // With a length of 4 the record is too short for an IPv6 address even though its family says
    // so. The length has to be checked as well as the family.
    tsocket_debug_sockaddr(reinterpret_cast<sockaddr *>(&a6), 4);
    EXPECT_FALSE(Logged("AF_INET6"));
}

TEST(TSocketUtility, AssertAborts)
{
    // The death test runs the statement in a child process. The empty pattern accepts any message,
    // so only the abnormal end is checked.
    EXPECT_DEATH(tsocket_assert_in("x == y", "f.c", 3), "");
}

}  // namespace
