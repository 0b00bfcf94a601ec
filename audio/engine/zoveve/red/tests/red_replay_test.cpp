// Seeded random streams through packer, parser and arrival buffer, folded
// into one digest: every packed byte, every result, the history count, every
// delivered packet and the buffer's count. A change to the hot paths that
// keeps the digests keeps the behaviour byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "red_test_support.h"

using redtest::Packet;

namespace {

// FNV-1a over everything the run produces.
struct Digest {
    // Start value of the running hash. Changing it, or the multiplier below, changes each recorded
    // digest in the test.
    u64 h = 1469598103934665603ull;
    void Bytes(const u8 *p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            // The xor comes before the multiply, which wraps modulo 2^64. Each step depends on the
            // previous h, so the order of the bytes counts as well as their values.
            h = (h ^ p[i]) * 1099511628211ull;
        }
    }
    void Word(u64 v)
    {
        u8 b[8];
        // Shifting out the low byte first fixes the byte order whatever the host uses: 0x0102 goes
        // in as 02, 01 and six zeros.
        for (int i = 0; i < 8; ++i) {
            b[i] = static_cast<u8>(v >> (8 * i));
        }
        Bytes(b, 8);
    }
};

struct Stream {
    u32 seed;
    u32 packets;
    u32 maxPayload;  // payload lengths 0..maxPayload
    u64 digest;
};

// One generator and one digest that both carry on through the object's life, so a second Go on the
// same object would start from a different state. Adding, removing or moving a draw shifts all
// later ones and so changes the digest, even when the code under test is unchanged.
class Replay {
public:
    explicit Replay(u32 seed) : rng_(seed) {}

    u64 Go(u32 packets, u32 maxPayload)
    {
        auto tx = std::make_unique<JvqRedState>();
        auto rx = std::make_unique<JvqRedState>();
        // The clock is global and earlier runs have moved it. Setting it back makes a stream
        // independent of those that ran before it.
        redtest::g_now = 1000;
        EXPECT_EQ(JVQ_RED_OK, JVQ_RED_Pack_Init(tx.get()));
        EXPECT_EQ(JVQ_RED_OK, JVQ_RED_Parse_Init(rx.get(), redtest::Now));
        u16 sn = static_cast<u16>(Next());
        u32 ts = Next();
        u32 status[JVQ_RED_DECSTAT_WORDS] = {};
        std::vector<Packet> late;
        for (u32 i = 0; i < packets; ++i) {
            if (Pick(40) == 0) {
                JVQ_RED_SetREDParams(tx.get(), Pick(4), static_cast<u8>(Pick(4)));
            }
            if (Pick(60) == 0) {
                JVQ_RED_SetREDMode(tx.get(), Pick(2));
            }
            if (Pick(80) == 0) {
                JVQ_ZovEVE_DA_SetRedPktNum(&rx->stArrival, static_cast<i32>(Pick(4)), static_cast<u8>(Pick(2)));
            }
            if (Pick(150) == 0) {
                // A delay of 10 to 59 ms.
                JVQ_ZovEVE_RED_SetPacketDelay(rx.get(), static_cast<i32>(10 + Pick(50)));
            }
            // Mostly 20 ms steps, now and then a jump past the 14-bit offset.
            ts += Pick(30) == 0 ? 16000u + Pick(2000) : 320u;
            // Wraps from 65535 to 0. The number also advances for packets dropped further down, so
            // a loss shows to the receiver as a gap.
            sn = static_cast<u16>(sn + 1);
            Packet p(Make(sn, ts, Length(maxPayload)));
            // The packer takes the plain length through len and hands back the packed length. It
            // rewrites the packet in p.buf, where p.rec points.
            i32 len = p.len;
            const u32 r = JVQ_ZovEVE_RED_RedundancyPack(tx.get(), &p.rec, &len);
            d_.Word(r);
            d_.Word(static_cast<u64>(len));
            d_.Word(static_cast<u64>(JVQ_ZovEVE_PacketPool_GetNum(tx->pstHistory)));
            p.len = len;
            d_.Bytes(p.buf, static_cast<size_t>(len));
            // The record still describes the packet before packing. It has to be rebuilt from the
            // new bytes and length before the parser is given p.rec.
            p.Reparse();
            if (Pick(20) == 0 && p.len > 12) {
                // The index runs from 12 to p.len - 1, so the fixed RTP header stays intact, and
                // xor with 1 to 255 changes the byte in every case. The test for more than 12
                // bytes also keeps Pick from dividing by zero.
                p.buf[12 + Pick(static_cast<u32>(p.len) - 12)] ^= static_cast<u8>(1u + Pick(255));
            }
            // Loss, late arrival and duplicates on the way.
            if (Pick(8) == 0) {
                // The sender's output is already in the digest. A lost or held-back packet also
                // skips the clock step and the takes at the end of the round.
                continue;
            }
            if (Pick(10) == 0) {
                late.push_back(p);
                continue;
            }
            Receive(rx.get(), p, status);
            // Late packets come back last in, first out, which reorders them among themselves too.
            // The draw happens only when one is waiting. Those still waiting when the loop ends
            // never arrive.
            if (!late.empty() && Pick(3) == 0) {
                Receive(rx.get(), late.back(), status);
                late.pop_back();
            }
            if (Pick(25) == 0) {
                Receive(rx.get(), p, status);
            }
            redtest::g_now += Pick(45);
            for (u32 n = Pick(3); n > 0; --n) {
                Take(rx.get());
            }
        }
        // Empties the arrival buffer. Each step of 100 ms is longer than the largest delay set
        // above, 59 ms. Takes that find nothing still add their result to the digest.
        for (u32 n = 0; n < 2 * JVQ_RED_ARRIVAL_ENTRIES; ++n) {
            redtest::g_now += 100;
            Take(rx.get());
        }
        d_.Bytes(reinterpret_cast<const u8 *>(status), sizeof(status));
        return d_.h;
    }

private:
    u32 Next() { return static_cast<u32>(rng_()); }
    // Gives 0 to n - 1; n must not be 0.
    u32 Pick(u32 n) { return Next() % n; }

    // With maxPayload 188, about three calls in four give 94 and the others 0 to 188. The + 1
    // makes the maximum itself reachable.
    u32 Length(u32 maxPayload)
    {
        // Mostly one size, as a codec gives, sometimes any size.
        return Pick(4) == 0 ? Pick(maxPayload + 1) : maxPayload / 2;
    }

    Packet Make(u16 sn, u32 ts, u32 payloadLen)
    {
        std::vector<u8> d = redtest::Rtp(static_cast<u8>(96 + Pick(3)), sn, ts, {}, static_cast<u8>(Pick(2)));
        if (Pick(10) == 0) {
            // CSRCs and an extension header.
            const u32 csrcs = 1 + Pick(3);
            const u32 words = Pick(3);
            // Sets version 2, the extension bit and the CSRC count in the low four bits. d holds
            // just the 12 fixed bytes at this point, so the CSRCs pushed next land where the
            // header expects them.
            d[0] = static_cast<u8>(0x90u | csrcs);
            for (u32 k = 0; k < 4 * csrcs; ++k) {
                d.push_back(static_cast<u8>(Next()));
            }
            d.push_back(0xBE);
            d.push_back(0xDE);
            d.push_back(0);
            // The extension length counts 32-bit words after these four bytes, and 0 is a legal
            // value. Packet::Reparse reads it to find the payload.
            d.push_back(static_cast<u8>(words));
            for (u32 k = 0; k < 4 * words; ++k) {
                d.push_back(static_cast<u8>(Next()));
            }
        }
        // Keeps the packet at JVQ_RED_PKT_MAX - 1 bytes or less. Packet::Set copies into a buffer
        // of JVQ_RED_PKT_MAX bytes without checking the length.
        const size_t room = JVQ_RED_PKT_MAX - 1 - d.size();
        for (u32 k = 0; k < payloadLen && k < room; ++k) {
            d.push_back(static_cast<u8>(Next()));
        }
        return Packet(d);
    }

    void Receive(JvqRedState *rx, const Packet &p, u32 *status)
    {
        // Preset to odd values, so that a parse that leaves an output unwritten gives a different
        // digest from one that writes 0.
        u32 blocks = 77;
        u8 delay = 9;
        const u32 r = JVQ_ZovEVE_RED_RFC2198Parse(rx, 16000, &p.rec, p.len, &blocks, &delay, status);
        d_.Word(r);
        d_.Word(blocks);
        d_.Word(delay);
        d_.Word(static_cast<u64>(rx->stArrival.iPktCount));
    }

    void Take(JvqRedState *rx)
    {
        u8 out[JVQ_RED_PKT_MAX];
        i32 len = -1;
        u32 got = 7;
        d_.Word(JVQ_ZovEVE_RED_GetPkt(rx, out, &len, &got));
        d_.Word(got);
        // Without a packet, out holds indeterminate stack bytes, which would make the digest vary
        // from run to run.
        if (got == 1) {
            d_.Word(static_cast<u64>(len));
            d_.Bytes(out, static_cast<size_t>(len));
        }
    }

    std::mt19937 rng_;
    Digest d_;
};

TEST(RedReplayTest, SeededStreamsGiveTheRecordedBytes)
{
    const Stream runs[] = {
        {1, 3000, 188, 10460211552673943739ull},   // 200-byte packets
        {2, 3000, 60, 5290119856612788931ull},     // small packets
        {3, 2000, 700, 7732890643961962178ull},    // blocks that no longer fit
        {4, 2000, 1100, 13710098264137039912ull},  // past the 10-bit block length
        {5, 5000, 188, 13621708453062429325ull},
    };
    for (const Stream &run : runs) {
        SCOPED_TRACE(run.seed);
        // A new Replay for each row gives a fresh generator and digest. EXPECT lets the remaining
        // streams run after a mismatch, and the trace names the seed.
        EXPECT_EQ(run.digest, Replay(run.seed).Go(run.packets, run.maxPayload));
    }
}

}  // namespace
