// The network measurement: loss tables of 50-packet blocks, the delay
// analysis, the send bandwidth and the total-delay header extension.
#include <gtest/gtest.h>

#include <string.h>

#include "zoveve_nmi.h"
#include "zoveve_test_support.h"

namespace {

// Feeds hand-made RTP packets to one NMI state and checks the figures it derives from their order,
// timing and size. Put drives the receive side with a chosen arrival time and Short fetches a
// finished loss table, while the send tests pass packets to the state directly. A loss table, a
// delay or a bandwidth appears once its block or window is complete, so the numbering of the
// packets decides which call has something to return. The sequence number helpers are checked
// last, without any state.
constexpr u32 kSsrc = 0x0a0b0c0du;

class Nmi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock belongs to the test support and outlives a test, so it is put back before Init
        // receives it.
        zovtest::SetNow(0);
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Init(&n_, zovtest::Now));
        // -1 lies outside the 16-bit sequence range and so can't be taken for a packet number.
        dec_.iLastSn = -1;
    }
    u32 Put(u16 sn, u32 arrival, u32 ts = 0, size_t payload = 40)
    {
        // The default timestamp advances 320 ticks per sequence number, which is 20 ms at 16 kHz.
        // Tests can therefore express jitter through the arrival time alone.
        const std::vector<u8> p = zovtest::Rtp(111, sn, ts != 0 ? ts : sn * 320u, kSsrc, payload);
        // As the instance does: the codec's frequency before every packet.
        (void)JVQ_ZovEVE_NMI_SetCodecInfo(&n_, freq_);
        return JVQ_ZovEVE_NMI_Recv_PutPacket(&n_, p.data(), static_cast<i32>(p.size()), arrival, &dec_);
    }
    ZovEVELossTable Short(i32 expectType = 0)
    {
        ZovEVELossTable t{};
        u16 endSn = 0;
        // -2 is neither of the types the tests expect (0 for a short table, -1 for none), so an
        // output left unwritten fails the check below.
        i32 type = -2;
        EXPECT_EQ(0u, JVQ_ZovEVE_NMI_GetNetInfo(&n_, &t, &endSn, &type));
        EXPECT_EQ(expectType, type);
        endSn_ = endSn;
        return t;
    }
    ZovEVENmi n_;
    u32 freq_ = 16000;
    ZovEVEDecStatus dec_{};
    u16 endSn_ = 0;
};

TEST_F(Nmi, ABlockWithTwoGapsCountsTheirBurstsAndRuns)
{
    ASSERT_EQ(0u, Put(1000, 0));  // starts: the first block is 1050..1099
    for (u16 sn = 1001; sn < 1050; sn++) {
        ASSERT_EQ(0u, Put(sn, (sn - 1000) * 20u));
    }
    // 1060 to 1062 are skipped inside the block, and stopping at 1097 leaves 1098 and 1099 missing
    // at its end. That makes bursts of 3 and 2.
    for (u16 sn = 1050; sn <= 1097; sn++) {
        if (sn < 1060 || sn > 1062) {
            ASSERT_EQ(0u, Put(sn, (sn - 1000) * 20u));
        }
    }
    i32 type = 0;
    ZovEVELossTable none;
    ASSERT_EQ(0u, JVQ_ZovEVE_NMI_GetNetInfo2(&n_, &none, &type));
    EXPECT_EQ(-1, type);
    // A block closes when a packet beyond it arrives, so 1100 is needed even though 1099 never
    // came. The burst at the end is counted at this point.
    ASSERT_EQ(0u, Put(1100, 2000));
    const ZovEVELossTable t = Short();
    EXPECT_EQ(1099, endSn_);
    // The index is the burst length minus one and uiValue is the time lost: 3 packets of 20 ms
    // give 60 in entry 2.
    EXPECT_EQ(1u, t.astLoss[2].uiCnt);
    EXPECT_EQ(60u, t.astLoss[2].uiValue);
    EXPECT_EQ(1u, t.astLoss[1].uiCnt);
    EXPECT_EQ(40u, t.astLoss[1].uiValue);
    // Entry 9 also takes longer runs: the run of 10 and the run of 35 both land here, 45 packets
    // or 900 ms together.
    EXPECT_EQ(2u, t.astRun[9].uiCnt);  // 1050..1059 and 1063..1097
    EXPECT_EQ(45u * 20, t.astRun[9].uiValue);
    u32 loss = 0;
    ASSERT_EQ(0u, CalculateLossRate(&t, &loss));
    // The rate is per mille of the block: 5 lost of 50 is 100.
    EXPECT_EQ(100u, loss);
    EXPECT_EQ(100u, dec_.uiLossRate);
    u32 burst = 0;
    ASSERT_EQ(0u, JVQ_ZovEVE_NMI_GetMaxDropInterval(&n_, &burst));
    EXPECT_EQ(3u, burst);
    EXPECT_EQ(5u, dec_.uiGapLoss);  // 1060..1062 and 1098..1099
    // Fetched once: the next request has nothing.
    Short(-1);
}

TEST_F(Nmi, EmptyBlocksAndJumps)
{
    ASSERT_EQ(0u, Put(1000, 0));
    ASSERT_EQ(0u, Put(1049, 20));
    // A jump of 101 ends block 1050 (nothing arrived: an empty table) and
    // moves the block start by 50 once.
    ASSERT_EQ(0u, Put(1150, 40));
    ZovEVELossTable t = Short();
    EXPECT_EQ(1099, endSn_);
    u32 loss = 1;
    ASSERT_EQ(0u, CalculateLossRate(&t, &loss));
    // An empty table yields a rate of 0, not 1000, although the whole block is missing. The start
    // value 1 shows that the result was written.
    EXPECT_EQ(0u, loss);
    // The next packet ends block 1100 at once.
    ASSERT_EQ(0u, Put(1151, 60));
    t = Short();
    EXPECT_EQ(1149, endSn_);
    // Duplicates are refused; packets before the block start are not listed.
    ASSERT_EQ(0u, Put(1152, 80));
    EXPECT_EQ(1u, Put(1152, 81));
    // 1100 lies before the block start, now 1150, and is still accepted with 0, unlike the
    // duplicate, which gets 1.
    EXPECT_EQ(0u, Put(1100, 82));
}

TEST_F(Nmi, DelayAnalysisNeedsEightRisingDeltas)
{
    struct Case {
        const char *name;
        // Each delta is how much later than the 20 ms packet spacing a packet arrives, in
        // milliseconds. The first case sums to 8 * 5 = 40; the second sums to 8 and is reported as
        // 24. A single -2 rejects the window despite nine rising deltas, and the last case has
        // only seven.
        int deltas[10];
        bool reported;
        u32 delay;
    };
    const Case cases[] = {
        {"two zeros, eight positive", {5, 0, 5, 5, 5, 0, 5, 5, 5, 5}, true, 40},
        {"small sum is raised to 24", {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, true, 24},
        {"one of -2", {5, 5, 5, -2, 5, 5, 5, 5, 5, 5}, false, 0},
        {"three of -1 or 0", {5, 5, 0, -1, 0, 5, 5, 5, 5, 5}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Init(&n_, zovtest::Now));
        freq_ = 16000;
        u32 arrival = 0;
        ASSERT_EQ(0u, Put(10, arrival));  // starts the measurement
        ASSERT_EQ(0u, Put(11, arrival += 20));  // first packet of the analysis
        for (int i = 0; i < 10; i++) {
            // The sum is taken in int because a delta can be negative: -2 puts the packet 18 ms
            // after the one before.
            arrival = static_cast<u32>(static_cast<int>(arrival) + 20 + c.deltas[i]);
            ASSERT_EQ(0u, Put(static_cast<u16>(12 + i), arrival));
        }
        ASSERT_EQ(0u, Put(22, arrival + 20));  // evaluates the ten
        u32 ms = 0;
        if (c.reported) {
            ASSERT_EQ(0u, JVQ_ZovEVE_NMI_GetTotalDelay(&n_, &ms));
            EXPECT_EQ(c.delay, ms);
        }
        // A reported delay is handed out once, so this second fetch gets 3. In the other cases it
        // is the first fetch, and 3 means that nothing was found.
        EXPECT_EQ(3u, JVQ_ZovEVE_NMI_GetTotalDelay(&n_, &ms));
    }
    // A zero sample frequency stops the analysis with 4.
    freq_ = 0;
    EXPECT_EQ(4u, Put(23, 1000));
}

TEST_F(Nmi, SendBandwidthPerBlock)
{
    u32 bps = 0;
    u16 endSn = 0;
    std::vector<u8> p = zovtest::Rtp(111, 0, 0, kSsrc, 88);  // 100 bytes
    i32 len = static_cast<i32>(p.size());
    zovtest::SetNow(1000);
    // The sequence number is passed as an argument; the header bytes in p stay at 0 throughout.
    // Starting at 30 puts the first full block at 50..99.
    ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Send_PutPacket(&n_, 30, p.data(), &len, &bps, &endSn, 0));  // block 50..99
    u32 got = 0;
    for (u16 sn = 31; sn < 100; sn++) {
        zovtest::SetNow(1000 + (sn - 30) * 20u);
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Send_PutPacket(&n_, sn, p.data(), &len, &bps, &endSn, 0));
        if (bps != 0) {
            got = bps;
            // Unlike the receive side, the send side closes its block with the block's own last
            // packet.
            EXPECT_EQ(99, sn);
            EXPECT_EQ(99, endSn);
        }
    }
    // 50 packets of 100 bytes over 1.38 s (the block began at packet 30).
    EXPECT_EQ(5000u * 1000 / 1380, got);
}

TEST_F(Nmi, TotalDelayExtensionOnlyIntoAPacketWithoutOneAndWithRoom)
{
    struct Case {
        const char *name;
        size_t payload;
        bool hasExtension;
        u32 redundancyOn;
        bool inserted;
    };
    // With the 12-byte header and one CSRC, 1980 payload bytes make 1996, and 4 more reach the
    // 2000 limit exactly. 1981 would end at 2001.
    const Case cases[] = {
        {"plain packet", 100, false, 1, true},
        {"redundancy off", 100, false, 0, false},
        {"has its own extension", 100, true, 1, false},
        {"no room for 4 bytes", 1981, false, 1, false},
        {"exactly room", 1980, false, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Init(&n_, zovtest::Now));
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_SetTotalDelay(&n_, 0x1234));
        std::vector<u8> p = zovtest::Rtp(111, 7, 640, kSsrc, c.payload);
        p[0] = static_cast<u8>(p[0] | 0x01);  // one CSRC
        p.insert(p.begin() + 12, {0xc1, 0xc2, 0xc3, 0xc4});
        if (c.hasExtension) {
            p[0] = static_cast<u8>(p[0] | 0x10);
            p.insert(p.begin() + 16, {0xbe, 0xde, 0x00, 0x00});
        }
        const std::vector<u8> before = p;
        // The extension is inserted in place, so the buffer must be larger than the packet. len
        // carries the real length in and out.
        p.resize(2000);
        i32 len = static_cast<i32>(before.size());
        u32 bps = 0;
        u16 endSn = 0;
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Send_PutPacket(&n_, 7, p.data(), &len, &bps, &endSn, c.redundancyOn));
        if (!c.inserted) {
            EXPECT_EQ(before.size(), static_cast<size_t>(len));
            EXPECT_EQ(0, memcmp(before.data(), p.data(), before.size()));
            continue;
        }
        ASSERT_EQ(before.size() + 4, static_cast<size_t>(len));
        // 0x81 (version 2, one CSRC) gains the extension bit 0x10. The delay fills the first two
        // extension bytes, high byte first, and the length field of 0 words follows.
        EXPECT_EQ(0x91, p[0]);
        EXPECT_EQ(0, memcmp(p.data() + 12, before.data() + 12, 4));  // CSRC stays
        const u8 ext[4] = {0x12, 0x34, 0, 0};
        EXPECT_EQ(0, memcmp(p.data() + 16, ext, 4));
        EXPECT_EQ(0, memcmp(p.data() + 20, before.data() + 16, before.size() - 16));
        // Disarmed: the next packet goes out as it is.
        std::vector<u8> q = zovtest::Rtp(111, 8, 960, kSsrc, 100);
        i32 qlen = static_cast<i32>(q.size());
        q.resize(2000);
        ASSERT_EQ(0u, JVQ_ZovEVE_NMI_Send_PutPacket(&n_, 8, q.data(), &qlen, &bps, &endSn, 1));
        EXPECT_EQ(112, qlen);
        EXPECT_EQ(0x80, q[0]);
    }
}

TEST(ZovEveSeq, SequenceNumbersCompareWithWrap)
{
    struct Case {
        u16 a, b;
        i32 dif;
        u32 after;
    };
    // The result runs from -32767 to 32768: exactly half the range counts as ahead, one step more
    // as behind. Equal numbers are not "after" each other.
    const Case cases[] = {
        {5, 3, 2, 1},     {3, 5, -2, 0},         {1, 65535, 2, 1}, {65535, 1, -2, 0},
        {32768, 0, 32768, 1}, {32769, 0, -32767, 0}, {7, 7, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
        EXPECT_EQ(c.dif, JVQ_ZovEVE_Base_SeqNumberDif(c.a, c.b));
        EXPECT_EQ(c.after, JVQ_ZovEVE_Base_SeqNumberCMP(c.a, c.b));
    }
    // The clock wraps at 32 bits, so 1 is 2 ms after 0xFFFFFFFF.
    EXPECT_EQ(2, JVQ_ZovEVE_Base_SystemTimeDif(1, 0xFFFFFFFFu));
    EXPECT_EQ(0x78563412u, JVQ_ZOVEVE_OS_Socket_Ntohl(0x12345678u));
}

}  // namespace
