// RTP stack utilities: wrap-aware differences, sequence indexes, averages,
// address records, the round-trip time of a report block, the sorted-array
// search, memory hooks, thread attributes, the local port probe and random
// numbers (the key-management stand-in in a forked child).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "keym_server.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "rtp_util.h"

namespace {

// Unsigned arithmetic wraps at this value, so kTop - 15 (0xFFFFFFF0) lies 16 steps before 0; from
// there to 5 is 16 + 5 = 21 steps.
const u32 kTop = 0xFFFFFFFFu;

TEST(RtpUtilDif, U32DifIsPositiveOnlyForTimeThatPassed)
{
    // The last row is the largest forward distance covered here; one bit pattern further on, at
    // 0x80000000, the sign bit is set and the result reads as negative.
    const struct {
        u32 a, b;
        i32 dif;
    } cases[] = {
        { 5, kTop - 15, 21 },          // a after b across the wrap
        { 100, 40, 60 },
        { 10, 15, -5 },
        { kTop - 15, 16, -32 },        // a before b across the wrap
        { 7, 7, 0 },
        { 0x7FFFFFFEu, 0, 0x7FFFFFFE },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.dif, (i32)RtpUtilU32Dif(c.a, c.b)) << c.a << " - " << c.b;
    }
    // However far back, a past time never reads as time that passed.
    for (u32 b : { 0u, 16u, 0x7FFFFFFFu, 0x80000000u, kTop - 15 }) {
        // b - back may itself wrap, which is intended: with b = 0 and back = 1 the first argument
        // is 0xFFFFFFFF and the difference reads as -1. The largest step, 0x80000000, is exactly
        // half the range and still has to land on the negative side.
        for (u32 back : { 1u, 32u, 0x10000u, 0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u }) {
            EXPECT_LE((i32)RtpUtilU32Dif(b - back, b), 0) << b << " back " << back;
        }
    }
}

TEST(RtpUtilDif, UsecDifAcrossTheWrapIsNegative)
{
    const u64 top = ~0ull;
    EXPECT_EQ(60u, RtpUtilUsecDif(100, 40));
    EXPECT_GT(0, (i64)RtpUtilUsecDif(40, 100));
    // The 64-bit form wraps at 2^64 instead of 2^32: top - 15 is 16 before zero, so minus 16 gives
    // -32. The function returns an unsigned value, hence the cast before looking at the sign.
    EXPECT_GT(0, (i64)RtpUtilUsecDif(top - 15, 16));
    EXPECT_EQ(21u, RtpUtilUsecDif(5, top - 15));
}

TEST(RtpUtilSeq, IndexFollowsTheSequenceAcrossCycles)
{
    // An index holds the cycle count in the high 16 bits and the sequence number in the low 16.
    // The cycle is chosen so that the result lies nearest to prev: 5 after 65520 is 21 steps ahead
    // and opens cycle 2, while 65520 after 5 is 21 steps behind and belongs to cycle 1. A plain
    // step back, 40000 to 39000, is reordering and keeps the cycle.
    const struct {
        u32 prev;
        u16 seq;
        u32 idx;
    } cases[] = {
        { (1u << 16) | 65520, 5, (2u << 16) | 5 },      // wrapped forward
        { (2u << 16) | 5, 65520, (1u << 16) | 65520 },  // late packet of the previous cycle
        { 5, 65520, 65520 },                            // no cycle before the first
        { (3u << 16) | 100, 200, (3u << 16) | 200 },
        { (3u << 16) | 40000, 39000, (3u << 16) | 39000 },
    };
    for (const auto &c : cases) {
        // Hex output puts the cycle in the upper four digits of the eight, so a wrong cycle stands
        // out in a failure message.
        EXPECT_EQ(c.idx, RtpUtilSeq2Idx(c.prev, c.seq)) << std::hex << c.prev << " " << c.seq;
    }
}

TEST(RtpUtilAvg, WindowMeanStartsTheNextWindow)
{
    RtpUtilAvg *avg = RtpUtilInitAvg(3);
    ASSERT_NE(nullptr, avg);
    EXPECT_EQ(0, RtpUtilAvgVal(avg));
    EXPECT_EQ(0u, RtpUtilAddAvgVal(avg, 10));
    EXPECT_EQ(0u, RtpUtilAddAvgVal(avg, 30));
    // The third value fills the window, which the return value 1 reports; the mean is (10 + 30 +
    // 20) / 3 = 20.
    EXPECT_EQ(1u, RtpUtilAddAvgVal(avg, 20));
    EXPECT_EQ(20, RtpUtilAvgVal(avg));
    EXPECT_EQ(30, RtpUtilAvgHistoryMax(avg));
    EXPECT_EQ(10, RtpUtilAvgHistoryMin(avg));
    EXPECT_EQ(0u, RtpUtilAddAvgVal(avg, 40));
    // The finished mean counts as the first sample of the new window, so after adding 40 there are
    // two samples and the sum is 20 + 40 = 60.
    EXPECT_EQ(2, avg->count);
    EXPECT_EQ(60, avg->sum);
    EXPECT_EQ(40, RtpUtilAvgHistoryMax(avg));
    RtpUtilAvgRest(avg);
    EXPECT_EQ(0, RtpUtilAvgVal(avg));
    // The reset clears the mean but leaves the history, so the maximum outlives it.
    EXPECT_EQ(40, RtpUtilAvgHistoryMax(avg));
    RtpUtilAvgFree(&avg);
    EXPECT_EQ(nullptr, avg);
    // The first free set the pointer to null, and a repeated free has to accept that.
    RtpUtilAvgFree(&avg);

    // A window of 0 reports full without dividing by an empty count.
    RtpUtilAvg *empty = RtpUtilInitAvg(0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(1u, RtpUtilAddAvgVal(empty, 8));
    EXPECT_EQ(1u, RtpUtilAddAvgVal(empty, 4));
    RtpUtilAvgFree(&empty);
}

TEST(RtpUtilAddress, FillStoresFamilyAddressAndPort)
{
    RtpNwAddr addr;
    memset(&addr, 0, sizeof(addr));
    // The wildcard address is refused with 1, and the port is not written either, as the next
    // check shows.
    EXPECT_EQ(1u, RtpUtilFillNwAddress(&addr, "0.0.0.0", 5004));
    EXPECT_EQ(0, addr.v4.sin_port);

    EXPECT_EQ(0u, RtpUtilFillNwAddress(&addr, "192.168.1.2", 5004));
    EXPECT_EQ(AF_INET, addr.family);
    // Reading raw bytes pins the network order whatever the host's own order: the port follows the
    // two-byte family, and 5004 is 0x138C.
    const u8 *bytes = reinterpret_cast<const u8 *>(&addr);
    EXPECT_EQ(0x13, bytes[2]);
    EXPECT_EQ(0x8C, bytes[3]);
    char text[INET6_ADDRSTRLEN] = "";
    RtpUtilNwAddressString(&addr, text, sizeof(text));
    EXPECT_STREQ("192.168.1.2", text);

    // A text that does not parse keeps the address and sets the port.
    EXPECT_EQ(0u, RtpUtilFillNwAddress(&addr, "not an address", 6000));
    EXPECT_EQ(AF_INET, addr.family);
    EXPECT_EQ(htons(6000), addr.v4.sin_port);
    // Null text succeeds here only because the record already holds an IPv4 address; the same call
    // on a zeroed record returns 1 further down.
    EXPECT_EQ(0u, RtpUtilFillNwAddress(&addr, nullptr, 6002));
    EXPECT_EQ(htons(6002), addr.v4.sin_port);

    RtpNwAddr v6;
    memset(&v6, 0, sizeof(v6));
    EXPECT_EQ(0u, RtpUtilFillNwAddress(&v6, "fe80::1", 7000));
    EXPECT_EQ(AF_INET6, v6.family);
    EXPECT_EQ(htons(7000), v6.v6.sin6_port);
    RtpUtilNwAddressString(&v6, text, sizeof(text));
    EXPECT_STREQ("fe80::1", text);
    EXPECT_EQ(1u, RtpUtilFillNwAddress(&v6, "::", 7000));

    RtpNwAddr other;
    memset(&other, 0, sizeof(other));
    EXPECT_EQ(1u, RtpUtilFillNwAddress(&other, nullptr, 1));
    // A family that is neither IPv4 nor IPv6 must leave the caller's buffer as it was, which the
    // preset text makes visible.
    other.family = AF_UNIX;
    strcpy(text, "kept");
    RtpUtilNwAddressString(&other, text, sizeof(text));
    EXPECT_STREQ("kept", text);
}

// The middle 32 bits of the NTP time ms milliseconds ago.
u32 NtpMiddleAgo(u32 ms)
{
    u32 sec = 0;
    u32 frac = 0;
    (void)RtpUtilGetNTPTime(&sec, &frac);
    // The low 16 bits of the seconds and the high 16 bits of the fraction form a clock in units of
    // 1/65536 s, the format of the LSR field in an RTCP report block.
    u32 now = (sec << 16) | (frac >> 16);
    // Converts milliseconds to the same units: 200 ms is 200 * 65536 / 1000 = 13107. The shift is
    // done in 64 bits because it would overflow 32 bits from 65536 ms on; the subtraction may wrap
    // just as the field does.
    return now - (u32)(((u64)ms << 16) / 1000);
}

TEST(RtpUtilNtp, NtpTimeIsTheWallClock)
{
    // Seconds between the NTP epoch of 1900 and the Unix epoch of 1970.
    const u32 kNtpUnixOffset = 2208988800u;
    u32 sec = 0;
    u32 frac = 0;
    // time() reads the coarse clock, which can lag the one the NTP time is read from.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t before = ts.tv_sec;
    const u32 monoBefore = RtpUtilMsTime();
    // Both clocks are read before and after this call, so each result only has to fall between its
    // two readings and no tolerance for a slow machine is needed.
    const u32 ms = RtpUtilGetNTPTime(&sec, &frac);
    const u32 monoAfter = RtpUtilMsTime();
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t after = ts.tv_sec;
    EXPECT_GE(sec, static_cast<u32>(before) + kNtpUnixOffset);
    EXPECT_LE(sec, static_cast<u32>(after) + kNtpUnixOffset);
    // The fraction has millisecond steps: 2^32 / 1000 truncates to 4294967 per millisecond, and
    // 999 of them still fit in 32 bits.
    EXPECT_LE(frac, 999u * 4294967u);
    // the answer stays the monotonic milliseconds
    EXPECT_GE(static_cast<i32>(RtpUtilU32Dif(ms, monoBefore)), 0);
    EXPECT_LE(static_cast<i32>(RtpUtilU32Dif(ms, monoAfter)), 0);
}

TEST(RtpUtilRtt, ReportBlockGivesTheRoundTrip)
{
    // A value no expected result depends on, so an output left alone can be told from one set to
    // 0.
    const u32 kUnchanged = 777;
    const u32 delay = (u32)((150ull << 16) / 1000);  // 150 ms held by the peer
    // The round trip is the time since the sender report minus the peer's delay: 200 - 150 = 50
    // ms. The other rows leave the output unset: 100 - 150 is negative, a report one second ahead
    // (1 << 16) is impossible, and 3500 - 150 = 3350 ms exceeds the limit.
    const struct {
        const char *name;
        u32 lsr;
        u32 dlsr;
        bool set;
    } cases[] = {
        { "round trip of 50 ms", NtpMiddleAgo(200), delay, true },
        { "no sender report", 0, delay, false },
        { "delay longer than the time since the report", NtpMiddleAgo(100), delay, false },
        { "report from the future", NtpMiddleAgo(0) + (1u << 16), 0, false },
        { "round trip of 3 s or more", NtpMiddleAgo(3500), delay, false },
    };
    for (const auto &c : cases) {
        RtpReportBlock block;
        memset(&block, 0, sizeof(block));
        block.lsr = c.lsr;
        block.dlsr = c.dlsr;
        u32 rtt = kUnchanged;
        RtpUtilCalcRTT(&block, &rtt);
        if (c.set) {
            // Truncation in the fixed-point conversions can cost a millisecond, hence 49. The
            // upper bound is wide because the table's times were taken earlier and the clock keeps
            // running until the calculation.
            EXPECT_GE(rtt, 49u) << c.name;
            EXPECT_LE(rtt, 2999u) << c.name;
        } else {
            EXPECT_EQ(kUnchanged, rtt) << c.name;
        }
    }
}

TEST(RtpUtilSortedArray, FindsValuesInEitherOrder)
{
    const u32 up[] = { 2, 4, 8, 16, 32 };
    const u32 down[] = { 32, 16, 8, 4, 2 };
    const u32 one[] = { 9 };
    for (const u32 *arr : { up, down }) {
        for (u32 v : { 2u, 4u, 8u, 16u, 32u }) {
            EXPECT_EQ(1u, RtpUtilCheckSortedArray(arr, 5, v)) << v;
        }
        // Covers a value below the range, two in gaps between neighbours and one above, so the
        // search must also end properly at both ends.
        for (u32 v : { 0u, 3u, 17u, 33u }) {
            EXPECT_EQ(0u, RtpUtilCheckSortedArray(arr, 5, v)) << v;
        }
    }
    EXPECT_EQ(1u, RtpUtilCheckSortedArray(one, 1, 9));
    // The length decides, not the contents: with 0 elements the 9 in the array must not be found.
    EXPECT_EQ(0u, RtpUtilCheckSortedArray(one, 0, 9));
    EXPECT_EQ(0u, RtpUtilCheckSortedArray(nullptr, 3, 9));
}

// The hooks are plain function pointers without a context argument, so their counts have to live
// at namespace scope.
int g_allocs = 0;
int g_frees = 0;
void *CountingMalloc(u32 size)
{
    ++g_allocs;
    void *p = malloc(size);
    if (p != nullptr) {
        // Fills the block with non-zero bytes, so zeros seen by the test can only come from
        // RtpUtilMemMalloc clearing it.
        memset(p, 0xEE, size);
    }
    return p;
}
void CountingFree(void *p)
{
    ++g_frees;
    free(p);
}

TEST(RtpUtilMem, ExternalHooksTakeOverAndBlocksStartZeroed)
{
    // Allocated before the hooks are installed and freed after they are removed, so that it goes
    // back to the allocator it came from.
    void *own = RtpUtilMemMalloc(64, "rtp_util_test", __func__, __LINE__);
    ASSERT_NE(nullptr, own);
    RtpUtilUseExternalMem(CountingMalloc, CountingFree);
    u8 *p = static_cast<u8 *>(RtpUtilMemMalloc(32, "rtp_util_test", __func__, __LINE__));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(std::string(32, '\0'), std::string(reinterpret_cast<char *>(p), 32));
    RtpUtilMemFree(p);
    // Freeing null must not reach the hook; g_frees stays at 1.
    RtpUtilMemFree(nullptr);
    EXPECT_EQ(1, g_allocs);
    EXPECT_EQ(1, g_frees);
    // A null pair restores the built-in allocator. This has to precede the free of own, which
    // would otherwise raise g_frees to 2.
    RtpUtilUseExternalMem(nullptr, nullptr);
    RtpUtilMemFree(own);
    EXPECT_EQ(1, g_frees);
}

TEST(RtpUtilProduct, SetTypeIsRead)
{
    // The product type outlives the call that sets it, so the old value is put back for tests that
    // run later in the same process.
    const u32 before = RtpUtilGetProduct();
    RtpUtilSetProduct(2);
    EXPECT_EQ(2u, RtpUtilGetProduct());
    RtpUtilSetProduct(before);
}

TEST(RtpUtilThread, MaxPriorityIsRoundRobinBelowTheTop)
{
    pthread_attr_t attr;
    // The attribute object is passed in uninitialised; the call initialises it, and the caller
    // destroys it afterwards. No thread is started, so the test needs no real-time scheduling
    // privilege.
    ASSERT_EQ(0u, RtpUtilSetMaxPriority(&attr));
    int policy = 0;
    ASSERT_EQ(0, pthread_attr_getschedpolicy(&attr, &policy));
    EXPECT_EQ(SCHED_RR, policy);
    struct sched_param param;
    ASSERT_EQ(0, pthread_attr_getschedparam(&attr, &param));
    EXPECT_EQ(sched_get_priority_max(SCHED_RR) - 1, param.sched_priority);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(1u, RtpUtilSetMaxPriority(nullptr));
}

// A socket bound to loopback port 0, and the port it got.
int BoundSocket(int type, u16 *port)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 from the memset, which asks the kernel for a free port and avoids
    // clashes with other programs.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0) {
        return -1;
    }
    // On Linux a TCP socket that is merely bound does not appear in /proc/net/tcp, so it has to
    // listen to be found there.
    if (type == SOCK_STREAM && listen(fd, 1) != 0) {
        return -1;
    }
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

TEST(RtpUtilPort, BoundPortsAreFoundInTheKernelTables)
{
    u16 udpPort = 0;
    u16 tcpPort = 0;
    int udp = BoundSocket(SOCK_DGRAM, &udpPort);
    int tcp = BoundSocket(SOCK_STREAM, &tcpPort);
    ASSERT_GE(udp, 0);
    ASSERT_GE(tcp, 0);
    // The descriptors stay open until both lookups are done, as closing them would release the
    // ports.
    EXPECT_EQ(1u, RtpUtilCheckLocalPort(AF_INET, IPPROTO_UDP, udpPort));
    EXPECT_EQ(1u, RtpUtilCheckLocalPort(AF_INET, IPPROTO_TCP, tcpPort));
    close(udp);
    close(tcp);
}

TEST(RtpUtilRandom, CryptoRandomNumbersDiffer)
{
    u32 a = RtpUtilRandWithoutSeed();
    u32 b = RtpUtilRandWithoutSeed();
    u32 c = RtpUtilRandWithoutSeed();
    // Two equal draws can happen by chance, so only three identical values count as a failure.
    EXPECT_FALSE(a == b && b == c);
}

TEST(RtpUtilRandom, KeyManagementGivesRandomNumbersOrZero)
{
    nuvi::testing::TempDir tmp;
    // Log path, message layer, storage path and the server thread are all process-wide, so they
    // are set up in a child and vanish with it.
    nuvi::testing::ExpectChildPasses([&] {
        // Ends the child by SIGALRM if a call never returns.
        alarm(120);
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        ASSERT_EQ(0u, OsMsgInit("MediaProcess"));
        // The length passed here includes the terminating NUL, unlike the one for the log path.
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
        // Nobody answers yet.
        EXPECT_EQ(0u, RtpUtilRand());
        // Started only after the zero answer has been checked. The thread is detached and never
        // joined; it lasts until the child exits.
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        // An answered version request shows that the server is up; drawing numbers earlier could
        // still yield the 0 of an unanswered request.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        u32 a = RtpUtilRand();
        u32 b = RtpUtilRand();
        // 0 is also a possible random value, so a single zero is tolerated but two are taken as no
        // answer.
        EXPECT_FALSE(a == 0 && b == 0);
        EXPECT_NE(a, b);
    });
}

}  // namespace
