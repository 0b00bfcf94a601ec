// System adaptation: the platform's constants, the process-name and address
// answers, the socket wrappers on loopback UDP and the failed-send report.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mp_sys_adaptation.h"

// Pins the fixed answers, so changing one of these values on purpose means changing it here too.
TEST(SysAdaptation, ConstantsAndStartValues)
{
    // 5 * 1024 * 1024; the receive value below is 1024 * 1024.
    EXPECT_EQ(5242880u, GetSocketBuffLen());
    EXPECT_EQ(1048576u, GetRevcSokcetBuffLen());
    EXPECT_EQ(1000u, GetBandwidthDetectTime());
    EXPECT_EQ(0u, MediaProIsMultiProcess());
    EXPECT_EQ(0u, MediaProIsNeedRecreateSocket());
    EXPECT_EQ(0u, IsMultiCastBindAny());
    EXPECT_EQ(0u, InitSocket());
    EXPECT_EQ(nullptr, GetSigList());
    EXPECT_EQ(200, g_iDelayWaitForRecover);
    EXPECT_EQ(60u, g_ulVideoJitterBufferLen);
    EXPECT_EQ(12u, g_ulTopBandWidthDiscardedTime);
}

TEST(SysAdaptation, EveryProcessNamePasses)
{
    // The second argument stays the same while the first matches, differs or is empty, so the
    // result does not depend on a match.
    for (const char *name : {"MediaProcess", "MediaControl", "", "x"}) {
        EXPECT_TRUE(CheckProcName(name, "MediaProcess")) << name;
    }
}

TEST(SysAdaptation, Ipv6AddressZero)
{
    struct Case {
        const char *text;  // null: no record
        bool zero;
    } const cases[] = {
        {"::", true},
        {"::1", false},
        {"fe80::1", false},
        {"::ffff:0.0.0.0", false},
        {nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        if (c.text == nullptr) {
            EXPECT_TRUE(IsIpv6AddrZero(nullptr));
            continue;
        }
        u8 record[MP_NW_ADDR_LEN];
        memset(record, 0xEE, sizeof(record));
        sockaddr_in6 addr;
        memset(&addr, 0, sizeof(addr));
        addr.sin6_family = AF_INET6;
        ASSERT_EQ(1, inet_pton(AF_INET6, c.text, &addr.sin6_addr));
        static_assert(sizeof(addr) == MP_NW_ADDR_LEN, "the record is a socket address");
        memcpy(record, &addr, sizeof(addr));
        EXPECT_EQ(c.zero, IsIpv6AddrZero(record));
    }
    // Only bytes 8..23 count.
    u8 record[MP_NW_ADDR_LEN];
    // Everything outside the address stays 0xFF, so a check that also read the family, port or
    // scope would fail here.
    memset(record, 0xFF, sizeof(record));
    memset(record + MP_NW_ADDR_IPV6_OFFSET, 0, MP_NW_ADDR_IPV6_LEN);
    EXPECT_TRUE(IsIpv6AddrZero(record));
}

TEST(SysAdaptation, SocketWrappersOnLoopback)
{
    int rx = socket(AF_INET, SOCK_DGRAM, 0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, and the sender has to learn it
    // through the name query below.
    ASSERT_EQ(0, bind(rx, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));

    sockaddr_in bound;
    socklen_t len = sizeof(bound);
    ASSERT_EQ(0, ProcessGetScoektName(rx, reinterpret_cast<sockaddr *>(&bound), &len));
    EXPECT_NE(0, bound.sin_port);

    const char payload[] = "rtp-packet";
    // The payload is 11 bytes, the ten characters and the terminator, which lets the received
    // buffer be compared as a string.
    EXPECT_EQ(static_cast<ssize_t>(sizeof(payload)),
              ProcessSendTo(tx, payload, sizeof(payload), 0, reinterpret_cast<sockaddr *>(&bound), len));
    // A negative length widens with its sign and is refused by the system.
    EXPECT_EQ(-1, ProcessSendTo(tx, payload, -1, 0, reinterpret_cast<sockaddr *>(&bound), len));

    char got[64];
    // Takes the first datagram off the queue, so the size asked for further down belongs to the
    // second send alone.
    ASSERT_EQ(static_cast<ssize_t>(sizeof(payload)), recv(rx, got, sizeof(got), 0));
    EXPECT_STREQ(payload, got);

    EXPECT_EQ(static_cast<ssize_t>(sizeof(payload)),
              ProcessSendTo(tx, payload, sizeof(payload), 0, reinterpret_cast<sockaddr *>(&bound), len));
    // Wait (bounded) for the datagram, then ask how much is there.
    pollfd ready = {rx, POLLIN, 0};
    // Without this wait the size query could run before the datagram is there and report 0; the
    // limit is 5 seconds.
    ASSERT_EQ(1, poll(&ready, 1, 5000));
    int pending = 0;
    ASSERT_EQ(0, ProcessDeviceIoCtrl(rx, FIONREAD, &pending));
    EXPECT_EQ(static_cast<int>(sizeof(payload)), pending);

    // Closing returns 0 on success, and each descriptor is closed exactly once.
    EXPECT_EQ(0, CloseSocket(tx));
    EXPECT_EQ(0, CloseSocket(rx));
    EXPECT_EQ(0, CycleDelayWaitTime(1));
}
