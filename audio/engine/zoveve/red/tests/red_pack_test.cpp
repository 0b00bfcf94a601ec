// The RED packer over its history and the parser into the arrival buffer,
// on packets built byte by byte.
#include <gtest/gtest.h>

#include <memory>

#include "red_test_support.h"

using redtest::Be16;
using redtest::Be32;
using redtest::Packet;
using redtest::Payload;
using redtest::Rtp;

namespace {

constexpr u8 kPt = 111;
// Must match the 16000 that Parse passes: the parser divides the rate by 50 and gets the same 320
// samples per packet.
constexpr u32 kTsStep = 320;  // 20 ms at 16 kHz

// Holds one state that both packs and parses, so a test can feed the packer's output straight back
// through the arrival buffer.
class RedPackTest : public ::testing::Test {
protected:
    // The table tests also call this at the start of each case, to empty the history and the
    // arrival buffer and restore the default mode, depth and payload type.
    void SetUp() override
    {
        redtest::g_now = 1000;
        ASSERT_EQ(JVQ_RED_OK, JVQ_RED_Init(state.get(), redtest::Now));
    }
    // Packs packet sn of a stream of payloads of len bytes; returns the result.
    u32 PackOne(u16 sn, size_t len, Packet *out = nullptr)
    {
        // The payload is seeded with the sequence number, so a test can tell which packet a block
        // was copied from.
        Packet p(Rtp(kPt, sn, 5000u + sn * kTsStep, Payload(len, static_cast<u8>(sn))));
        i32 n = p.len;
        // Packing happens in place: the RED packet replaces the bytes in p's buffer, and n goes in
        // as the plain length and comes back as the packed one.
        u32 r = JVQ_ZovEVE_RED_RedundancyPack(state.get(), &p.rec, &n);
        p.len = n;
        if (out != nullptr) {
            *out = p;
        }
        return r;
    }
    i32 History() const { return JVQ_ZovEVE_PacketPool_GetNum(state->pstHistory); }
    // Empties the arrival buffer through the public getter and returns the packets in delivery
    // order, lowest sequence number first.
    std::vector<std::vector<u8>> Drain()
    {
        std::vector<std::vector<u8>> got;
        // A redundant packet number of 0 turns off the wait for copies; the clock stands still in
        // these tests, so a waiting packet would never come due.
        JVQ_ZovEVE_DA_SetRedPktNum(&state->stArrival, 0, 0);
        u8 buf[JVQ_RED_PKT_MAX];
        for (;;) {
            i32 len = 0;
            u32 have = 0;
            EXPECT_EQ(JVQ_RED_OK, JVQ_ZovEVE_RED_GetPkt(state.get(), buf, &len, &have));
            if (have == 0) {
                return got;
            }
            got.emplace_back(buf, buf + len);
        }
    }
    u32 Parse(const Packet &p, u32 *blocks, u32 *status = nullptr)
    {
        u8 delay = 9;
        return JVQ_ZovEVE_RED_RFC2198Parse(state.get(), 16000, &p.rec, p.len, blocks, &delay, status);
    }

    // The history pointer set by JVQ_RED_Init points into this same object, so the state must stay
    // where it is after SetUp.
    std::unique_ptr<JvqRedState> state = std::make_unique<JvqRedState>();
};

TEST_F(RedPackTest, InitSetsModeOnePayloadType127AndEmptyHistory)
{
    // The nonzero start values show that the getter really writes its zeros.
    u32 max = 9, depth = 9;
    u8 pt = 0;
    EXPECT_EQ(JVQ_RED_OK, JVQ_RED_GetREDParams(state.get(), &max, &depth));
    EXPECT_EQ(JVQ_RED_OK, JVQ_RED_GetREDPt(state.get(), &pt));
    EXPECT_EQ(0u, max);
    EXPECT_EQ(0u, depth);
    EXPECT_EQ(127u, pt);
    EXPECT_EQ(JVQ_RED_MODE_ALWAYS, state->ulMode);
    EXPECT_EQ(0, History());
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_RED_Init(nullptr, redtest::Now));
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_RED_Pack_Init(nullptr));
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_RED_Parse_Init(nullptr, redtest::Now));
    // The maximum keeps the largest depth; either output may be null.
    EXPECT_EQ(JVQ_RED_OK, JVQ_RED_SetREDParams(state.get(), 3, 0));
    EXPECT_EQ(JVQ_RED_OK, JVQ_RED_SetREDParams(state.get(), 1, 0));
    EXPECT_EQ(JVQ_RED_OK, JVQ_RED_GetREDParams(state.get(), &max, nullptr));
    EXPECT_EQ(3u, max);
    // Two header bits hold the offset, so 3 is the largest that fits and 4 is refused.
    EXPECT_EQ(JVQ_RED_ERR_VALUE, JVQ_RED_SetREDParams(state.get(), 1, 4));
}

// Mode, depth and history fill against the result and what the caller's
// packet becomes.
TEST_F(RedPackTest, ModeDepthAndHistoryDecideWhetherAPacketIsWrapped)
{
    struct Case {
        const char *name;
        u32 mode;
        u32 depth;
        u16 before;       // packets packed first
        u32 result;
        i32 growth;       // bytes added to the 112-byte packet
        i32 historyAfter;
    };
    // The result follows the history, not the wrapping: mode 1 builds a primary-only packet while
    // the history fills, yet still reports not applied. Mode 0 with depth 0 returns before
    // anything is stored, hence its history of 0. In the last row a full history adds the primary
    // byte, one 4-byte block header and 100 bytes of data, 105 in all.
    const Case cases[] = {
        {"mode 0 depth 0: untouched, no history", 0, 0, 3, JVQ_RED_OK, 0, 0},
        {"mode 0, history filling", 0, 2, 3, JVQ_RED_NOT_APPLIED, 0, 4},
        {"mode 1, history filling: primary only", 1, 2, 3, JVQ_RED_NOT_APPLIED, 1, 4},
        {"mode 1 depth 0, history filling", 1, 0, 3, JVQ_RED_NOT_APPLIED, 1, 4},
        {"mode 1 depth 0, history full", 1, 0, 10, JVQ_RED_OK, 1, 10},
        {"mode 0 depth 1, history full", 0, 1, 10, JVQ_RED_OK, 1 + 4 + 100, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        JVQ_RED_SetREDMode(state.get(), c.mode);
        JVQ_RED_SetREDParams(state.get(), c.depth, 0);
        // Ten earlier packets are what makes the history full. The eleventh is then stored and the
        // oldest released, so the count stays at 10.
        for (u16 sn = 0; sn < c.before; ++sn) {
            PackOne(sn, 100);
        }
        Packet out(Rtp(0, 0, 0, {}));
        EXPECT_EQ(c.result, PackOne(c.before, 100, &out));
        EXPECT_EQ(112 + c.growth, out.len);
        EXPECT_EQ(c.historyAfter, History());
        // Wrapping rewrites the payload type to the default 127; a packet that did not grow must
        // still carry its own type.
        EXPECT_EQ(c.growth == 0 ? kPt : 127u, out.buf[1] & 0x7Fu);
    }
}

TEST_F(RedPackTest, DepthTwoCarriesTheTwoPrecedingPacketsOldestFirst)
{
    JVQ_RED_SetREDParams(state.get(), 2, 0);
    // Sizes run from 40 to 49 bytes, so a block's length alone identifies its packet: 48 is packet
    // 8 and 49 is packet 9.
    for (u16 sn = 0; sn < 10; ++sn) {
        PackOne(sn, 40 + sn);
    }
    Packet red(Rtp(0, 0, 0, {}));
    ASSERT_EQ(JVQ_RED_OK, PackOne(10, 60, &red));
    const u8 *p = red.buf + 12;
    // Packet 10 has timestamp 5000 + 3200 = 8200 and packet 8 has 7560, which gives the 640
    // expected in the first header.
    const u32 h1 = Be32(p), h2 = Be32(p + 4);
    EXPECT_EQ(0x80000000u, h1 & 0x80000000u);
    EXPECT_EQ(kPt, (h1 >> 24) & 0x7Fu);
    EXPECT_EQ(640u, (h1 >> 10) & 0x3FFFu);  // packet 8
    EXPECT_EQ(48u, h1 & 0x3FFu);
    EXPECT_EQ(320u, (h2 >> 10) & 0x3FFFu);  // packet 9
    EXPECT_EQ(49u, h2 & 0x3FFu);
    EXPECT_EQ(kPt, p[8]);  // primary: F = 0
    EXPECT_EQ(12 + 60 + 2 * 4 + 1 + 48 + 49, red.len);
    // Block data starts at 9, after two 4-byte headers and the primary byte; the second block
    // follows at 9 + 48 = 57 and the primary payload at 57 + 49 = 106.
    EXPECT_EQ(Payload(48, 8), std::vector<u8>(p + 9, p + 9 + 48));
    EXPECT_EQ(Payload(49, 9), std::vector<u8>(p + 57, p + 57 + 49));
    EXPECT_EQ(Payload(60, 10), std::vector<u8>(p + 106, p + 106 + 60));
    EXPECT_EQ(10, History());

    // Parsed again, three packets come out as they were sent.
    u32 blocks = 0;
    u32 status[JVQ_RED_DECSTAT_WORDS] = {};
    ASSERT_EQ(JVQ_RED_OK, Parse(red, &blocks, status));
    EXPECT_EQ(2u, blocks);
    EXPECT_EQ(2u, status[JVQ_RED_DECSTAT_LAST_BLOCKS]);
    EXPECT_EQ(2u, status[JVQ_RED_DECSTAT_RED_COUNT]);
    const auto got = Drain();
    ASSERT_EQ(3u, got.size());
    // The rebuilt packets must equal the originals byte for byte. For packet 8 the parser gets the
    // distance 640 / 320 = 2, so sequence 10 - 2 and timestamp 8200 - 640 = 7560.
    for (u16 k = 0; k < 3; ++k) {
        const u16 sn = static_cast<u16>(8 + k);
        EXPECT_EQ(Rtp(kPt, sn, 5000u + sn * kTsStep, Payload(k == 2 ? 60 : 40 + sn, static_cast<u8>(sn))), got[k])
            << sn;
    }
}

TEST_F(RedPackTest, OffsetSkipsTheMostRecentPacketsAndMarksBits23To22)
{
    // Depth 1 with offset 2 passes over packets 9 and 8 and takes packet 7.
    JVQ_RED_SetREDParams(state.get(), 1, 2);
    for (u16 sn = 0; sn < 10; ++sn) {
        PackOne(sn, 30);
    }
    Packet red(Rtp(0, 0, 0, {}));
    ASSERT_EQ(JVQ_RED_OK, PackOne(10, 30, &red));
    const u32 h = Be32(red.buf + 12);
    // The offset occupies the top two bits of the 14-bit timestamp offset field, so the check
    // below finds 960 and 2 << 12 together in it.
    EXPECT_EQ(2u, (h >> 22) & 3u);
    // Packet 7, three before: its timestamp offset is 960 with bit 23 set by the offset.
    EXPECT_EQ((960u | (2u << 12)), (h >> 10) & 0x3FFFu);
    // The block's data begins 5 bytes into the payload, behind one block header and the primary
    // byte.
    EXPECT_EQ(Payload(30, 7), std::vector<u8>(red.buf + 12 + 5, red.buf + 12 + 5 + 30));
    // The history order is unchanged: the next packet carries packet 8.
    Packet next(Rtp(0, 0, 0, {}));
    // Packet 10 is now the newest entry, so skipping two passes over 10 and 9 and reaches 8.
    ASSERT_EQ(JVQ_RED_OK, PackOne(11, 30, &next));
    EXPECT_EQ(Payload(30, 8), std::vector<u8>(next.buf + 12 + 5, next.buf + 12 + 5 + 30));
}

TEST_F(RedPackTest, BlocksThatCannotBeDescribedOrDoNotFitAreLeftOut)
{
    struct Case {
        const char *name;
        u32 depth;
        std::vector<u32> tsGap;     // timestamp step before each of the 10 history packets and the new one
        std::vector<size_t> sizes;  // payload of each of the 11 packets
        u32 blocks;                 // redundant blocks written
        i32 history;                // history entries after
    };
    const std::vector<u32> even(11, kTsStep);
    std::vector<u32> jump = even;
    // Only the last step is long. Packet 8 then lies one past 16383, the largest value 14 bits
    // hold, while packet 9 at 16064 still fits.
    jump[10] = 16384 - kTsStep;  // packet 9 is 16384 - 320 back, packet 8 is 16384 back
    // The dropped entry in the first case leaves history for good: ten entries lose packet 8, gain
    // the new one and release the oldest, which leaves 9. In the second case the header, primary
    // byte and payload take 713 bytes; one block makes 1413, and another would make 2113. In the
    // third, packet 8 is passed over but stays stored, so the count remains 10.
    const Case cases[] = {
        {"timestamp offset 16384 drops the entry", 2, jump, std::vector<size_t>(11, 20), 1, 9},
        {"blocks stop before 2000 bytes", 3, even, std::vector<size_t>(11, 700), 1, 10},
        {"a block above 1023 bytes is not described", 2, even,
         {20, 20, 20, 20, 20, 20, 20, 20, 1100, 20, 20}, 1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        JVQ_RED_SetREDParams(state.get(), c.depth, 0);
        u32 ts = 0;
        Packet red(Rtp(0, 0, 0, {}));
        u32 r = 0;
        for (u16 sn = 0; sn < 11; ++sn) {
            ts += c.tsGap[sn];
            Packet p(Rtp(kPt, sn, ts, Payload(c.sizes[sn], static_cast<u8>(sn))));
            i32 n = p.len;
            r = JVQ_ZovEVE_RED_RedundancyPack(state.get(), &p.rec, &n);
            p.len = n;
            red = p;
        }
        EXPECT_EQ(JVQ_RED_OK, r);
        EXPECT_LE(red.len, static_cast<i32>(JVQ_RED_PKT_MAX));
        u32 n = 0;
        // Block headers have the top bit set and the primary header has it clear, so the count
        // ends there without knowing the expected number.
        while ((red.buf[12 + 4 * n] & 0x80u) != 0) {
            ++n;
        }
        EXPECT_EQ(c.blocks, n);
        EXPECT_EQ(c.history, History());
        for (u32 i = 0; i < n; ++i) {
            EXPECT_LE((Be32(red.buf + 12 + 4 * i) >> 10) & 0x3FFFu, JVQ_RED_TS_OFFSET_MAX);
        }
    }
}

TEST_F(RedPackTest, APacketWithNoRoomForTheRedHeaderIsRefused)
{
    // This packet is exactly at the maximum, so even the single primary header byte does not fit.
    // The refusal comes before the history is touched and leaves the length as it was.
    Packet p(Rtp(kPt, 1, 1, Payload(JVQ_RED_PKT_MAX - 12, 1)));
    i32 n = p.len;
    EXPECT_EQ(JVQ_RED_ERR_VALUE, JVQ_ZovEVE_RED_RedundancyPack(state.get(), &p.rec, &n));
    EXPECT_EQ(static_cast<i32>(JVQ_RED_PKT_MAX), n);
    EXPECT_EQ(0, History());
    // A record that does not describe its buffer is refused as well.
    Packet q(Rtp(kPt, 2, 2, Payload(20, 2)));
    // The buffer holds 20 payload bytes after its 12-byte header, and the record now claims 40.
    q.rec.ulPayloadLength = 40;
    n = q.len;
    EXPECT_EQ(JVQ_RED_ERR_VALUE, JVQ_ZovEVE_RED_RedundancyPack(state.get(), &q.rec, &n));
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_ZovEVE_RED_RedundancyPack(nullptr, &q.rec, &n));
}

// RED payloads whose block headers or lengths do not fit are refused with
// nothing stored; good ones give their blocks.
TEST_F(RedPackTest, ParserReadsBlockHeadersOnlyInsideThePayload)
{
    struct Case {
        const char *name;
        std::vector<u8> payload;
        u32 result;
        size_t stored;
    };
    // Result 2 is the block error. Lengths are checked before the first block is stored, so a
    // refused packet leaves the arrival buffer empty. In the fourth case the 8-byte block with its
    // header and the primary byte uses up all 13 bytes, and the primary needs at least one of its
    // own.
    const Case cases[] = {
        {"F-bit headers up to the end", {0x80 | kPt, 0x00, 0x05, 0x00, 0x80 | kPt, 0x00, 0x05, 0x00}, 2, 0},
        {"a header cut short", {0x80 | kPt, 0x00, 0x05}, 2, 0},
        {"only a block header", {0x80 | kPt, 0x00, 0x05, 0x00}, 2, 0},
        {"block lengths past the end", {0x80 | kPt, 0x01, 0x40, 0x08, kPt, 1, 2, 3, 4, 5, 6, 7, 8}, 2, 0},
        {"primary without data", {kPt}, 2, 0},
        {"empty payload", {}, 2, 0},
        {"no redundant header: primary only", {kPt, 9, 8, 7}, 0, 1},
        {"one block of 2 and the primary", {0x80 | kPt, 0x01, 0x40, 0x02, kPt, 1, 2, 3}, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Packet red(Rtp(127, 500, 90000, c.payload));
        u32 blocks = 77;
        EXPECT_EQ(c.result, Parse(red, &blocks));
        EXPECT_EQ(c.stored, static_cast<size_t>(state->stArrival.iPktCount));
        if (c.result == 0) {
            // The block count covers redundant blocks only, while the buffer also holds the
            // primary.
            EXPECT_EQ(c.stored - 1, blocks);
        }
    }
    Packet red(Rtp(127, 500, 90000, {kPt, 1}));
    u32 blocks = 0;
    u8 delay = 0;
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_ZovEVE_RED_RFC2198Parse(nullptr, 16000, &red.rec, red.len, &blocks, &delay, nullptr));
}

TEST_F(RedPackTest, ParserTakesDistanceFromTheTimestampOffset)
{
    struct Case {
        const char *name;
        u32 tsOffset;
        u16 wantSn;
    };
    // Distance is the timestamp offset divided by 320, rounded down. Twelve packets is beyond the
    // accepted distance, and 100 gives 0, which would be the primary's own number; both fall back
    // to the block's position, here 1.
    const Case cases[] = {
        {"offset of one packet", 320, 499},
        {"offset of two packets: distance 2", 640, 498},
        {"offset of twelve packets: kept at 1", 12 * 320, 499},
        {"offset below one packet: kept at 1", 100, 499},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Builds the 32-bit block header by hand: top bit, payload type, timestamp offset, and a
        // length of 2 for the bytes 0xAA and 0xBB.
        const u32 h = 0x80000000u | (static_cast<u32>(kPt) << 24) | (c.tsOffset << 10) | 2u;
        Packet red(Rtp(127, 500, 90000, {static_cast<u8>(h >> 24), static_cast<u8>(h >> 16), static_cast<u8>(h >> 8),
                                          static_cast<u8>(h), kPt, 0xAA, 0xBB, 0xCC}));
        u32 blocks = 0;
        ASSERT_EQ(JVQ_RED_OK, Parse(red, &blocks));
        const auto got = Drain();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(c.wantSn, Be16(got[0].data() + 2));
        // The timestamp uses the offset as received even where the distance was not taken from it:
        // 12 * 320 gives 86160 although the sequence number is 499.
        EXPECT_EQ(90000u - c.tsOffset, Be32(got[0].data() + 4));
        EXPECT_EQ(std::vector<u8>({0xAA, 0xBB}), std::vector<u8>(got[0].begin() + 12, got[0].end()));
        EXPECT_EQ(500u, Be16(got[1].data() + 2));
        EXPECT_EQ(std::vector<u8>({0xCC}), std::vector<u8>(got[1].begin() + 12, got[1].end()));
    }
}

// Type 111 is not the configured 127, so the parser hands the whole packet to the arrival buffer
// without reading block headers.
TEST_F(RedPackTest, APacketOfAnotherPayloadTypePassesUnchanged)
{
    Packet p(Rtp(kPt, 42, 4200, Payload(33, 4)));
    u32 blocks = 5;
    EXPECT_EQ(JVQ_RED_OK, Parse(p, &blocks));
    const auto got = Drain();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(p.Bytes(), got[0]);
}

TEST_F(RedPackTest, HeaderWithCsrcAndExtensionIsCarriedIntoEveryBlock)
{
    JVQ_RED_SetREDParams(state.get(), 1, 0);
    auto make = [](u16 sn) {
        std::vector<u8> d = Rtp(kPt, sn, sn * kTsStep, {});
        d[0] = 0x91;  // one CSRC, extension
        // One 4-byte CSRC, the 4-byte extension header and one 4-byte extension word bring the RTP
        // header from 12 to 24 bytes.
        const std::vector<u8> more = {0xCA, 0xFE, 0xBA, 0xBE, 0xBE, 0xDE, 0x00, 0x01, 0x10, 0x20, 0x30, 0x40};
        d.insert(d.end(), more.begin(), more.end());
        const auto pl = Payload(25, static_cast<u8>(sn));
        d.insert(d.end(), pl.begin(), pl.end());
        return d;
    };
    Packet red(Rtp(0, 0, 0, {}));
    for (u16 sn = 0; sn <= 10; ++sn) {
        red = Packet(make(sn));
        i32 n = red.len;
        JVQ_ZovEVE_RED_RedundancyPack(state.get(), &red.rec, &n);
        red.len = n;
    }
    // The packer changes the bytes and the length but not the record, and the parser refuses a
    // record whose lengths disagree with the packet.
    red.Reparse();
    EXPECT_EQ(24u, red.rec.ulHeaderLength);
    u32 blocks = 0;
    ASSERT_EQ(JVQ_RED_OK, Parse(red, &blocks));
    const auto got = Drain();
    ASSERT_EQ(2u, got.size());
    // Packet 9 is rebuilt on packet 10's header with only type, sequence and timestamp rewritten;
    // it matches because both packets carry the same CSRC and extension.
    EXPECT_EQ(make(9), got[0]);
    EXPECT_EQ(make(10), got[1]);
}

}  // namespace
