// The H.264/H.265 receive dispatch: HD parity recovery, mode learning from
// SEI payload types and the forbidden bit, pass-through of what no mode
// takes, the STND/RS group limits and escaping.
#include <gtest/gtest.h>

#include <cstring>

#include "fec_test_support.h"
#include "vid_ec_internal.h"

using namespace fectest;

namespace {

// Hand-built RTP packets go one at a time into a decoder channel, and the tests read back what it
// sent, how many buffers it returned and its status. The EC type in the status is the mode in
// force: 0 for none, 2 for HD, 3 for TND, 4 for STND and 5 for RS. Many tests keep the channel in
// an inner block, so that it is destroyed before the pool is counted; a buffer neither sent nor
// returned then shows up as missing.
constexpr u32 kChn = 20;

// The body is a byte ramp that wraps at 256, so packets with different seeds can be told apart:
// seed 1 gives 8, 15, 22 after the head. n must be at least 1, because the head is written without
// a check.
Bytes Nal(size_t n, u8 head, u8 seed)
{
    Bytes b(n);
    b[0] = head;
    for (size_t i = 1; i < n; ++i) {
        b[i] = static_cast<u8>(seed + i * 7);
    }
    return b;
}

// NAL type 6 is an SEI; 167 is its payload type and 4 its size, which covers just the four mark
// bytes.
Bytes HdStart() { return { 0x06, 167, 4, 'Z', 'O', 'L', 'T' }; }

// An HD check packet over the frame's payloads; its count is the frame's
// number of data packets, one more than the decoder holds after one loss.
Bytes HdCheck(const std::vector<Bytes> &frame, u8 count = 0)
{
    // The XOR field must be as long as the longest payload, since that may be the one lost. The
    // sum of lengths gives the lost length: with 30, 50, 20 and 40 the sum is 140, and 140 less
    // the 90 bytes received leaves 50.
    size_t xorLen = 0, total = 0;
    for (const Bytes &p : frame) {
        xorLen = std::max(xorLen, p.size());
        total += p.size();
    }
    // The mark starts at offset 3, the count is at 7 and the big-endian length sum at 8 to 11. The
    // malformed cases below patch offsets 4 and 11 directly, so they must follow any change of
    // this layout. A count of 0 means the real frame size.
    Bytes b = { 0x06, 168, static_cast<u8>(xorLen + 8), 'Z', 'O', 'L', 'T',
                count != 0 ? count : static_cast<u8>(frame.size()),
                static_cast<u8>(total >> 24), static_cast<u8>(total >> 16), static_cast<u8>(total >> 8),
                static_cast<u8>(total) };
    // Zero fill makes shorter payloads count as padded with zeros, which leave the XOR unchanged.
    Bytes x(xorLen, 0);
    for (const Bytes &p : frame) {
        for (size_t i = 0; i < p.size(); ++i) {
            x[i] ^= p[i];
        }
    }
    b.insert(b.end(), x.begin(), x.end());
    return b;
}

// The lengths differ on purpose. The second packet, which the tests lose, is the longest, so its
// bytes 40 to 49 can come from the XOR field alone.
struct HdFrame {
    std::vector<Bytes> data = { Nal(30, 0x41, 1), Nal(50, 0x41, 2), Nal(20, 0x41, 3), Nal(40, 0x41, 4) };
};

} // namespace

TEST(EcDecH264, HdParityRebuildsTheLostPacketInOrder)
{
    Pool pool(16);
    {
        DecChan dec(pool, DecParams(kChn, 2));
        HdFrame f;
        const u32 ts = 9000;
        EXPECT_EQ(0u, dec.Feed(Rtp(100, ts, false, HdStart())));
        for (size_t i = 0; i < f.data.size(); ++i) {
            // Skipping index 1 leaves sequence number 102 missing between 101 and 103.
            if (i != 1) {
                EXPECT_EQ(0u, dec.Feed(Rtp(static_cast<u16>(101 + i), ts, false, f.data[i])));
            }
        }
        EXPECT_TRUE(dec.sent.empty()) << "the frame is held for its check packet";
        EXPECT_EQ(0u, dec.Feed(Rtp(105, ts, false, HdCheck(f.data))));
        ASSERT_EQ(4u, dec.sent.size());
        for (size_t i = 0; i < 4; ++i) {
            const Bytes &p = dec.sent[i].bytes;
            EXPECT_EQ(f.data[i], Payload(p)) << i;
            // Numbers are compared with the first packet sent, so the test does not fix where the
            // outgoing numbering starts.
            EXPECT_EQ(Seq(dec.sent[0].bytes) + i, Seq(p)) << "continuous numbers";
            EXPECT_EQ(ts, Ts(p));
            // No packet was fed with a marker, so the decoder itself has to set this one.
            EXPECT_EQ(i == 3, Marker(p)) << "the marker goes back on the last data packet";
            EXPECT_EQ(0x80, p[0]);
            EXPECT_EQ(1u, dec.sent[i].flag);
        }
        // Five packets went in: four buffers were sent and one was returned, which accounts for
        // all of them.
        EXPECT_EQ(1u, dec.returned) << "the HD start packet never leaves";
        tagEcDecStatus st = dec.Status();
        EXPECT_EQ(2u, st.uwEcType);
        EXPECT_EQ(1u, st.udwLstPktNum);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

// The marker on packet 3 ends the frame while HD still waits for a check packet. Both held packets
// must leave then, or they would be stuck behind a check that never comes.
TEST(EcDecH264, HdFrameEndingWithoutCheckFlushesAndLeavesHd)
{
    Pool pool(16);
    DecChan dec(pool, DecParams(kChn, 2));
    dec.Feed(Rtp(1, 100, false, HdStart()));
    dec.Feed(Rtp(2, 100, false, Nal(20, 0x41, 1)));
    dec.Feed(Rtp(3, 100, true, Nal(20, 0x41, 2)));
    ASSERT_EQ(2u, dec.sent.size());
    EXPECT_FALSE(Marker(dec.sent[0].bytes));
    EXPECT_TRUE(Marker(dec.sent[1].bytes));
    EXPECT_EQ(0u, dec.Status().uwEcType);
    dec.Feed(Rtp(4, 200, true, Nal(20, 0x41, 3)));
    ASSERT_EQ(3u, dec.sent.size());
    EXPECT_EQ(0u, dec.sent[2].flag) << "the next frame passes through without EC type";
    EXPECT_EQ(3, Seq(dec.sent[2].bytes) - Seq(dec.sent[0].bytes) + 1);
}

// Unusable HD check packets are given back; the held packets leave as they are.
TEST(EcDecH264, MalformedHdCheckPacketsAreGivenBackAndCounted)
{
    // Each case turns the intact frame into one bad check packet, so the feeding sequence below
    // stays the same for all of them.
    struct Case {
        const char *name;
        std::function<Bytes(const std::vector<Bytes> &)> make;
    };
    // The count 9 fails because three packets are held and 4 is expected. Two size bytes of 255
    // each announce a further size byte, but the packet ends there. Adding 60 raises the length
    // sum from 140 to 200, so the lost length would be 110, more than the 50 bytes of the XOR
    // field.
    const Case cases[] = {
        { "wrong mark", [](const std::vector<Bytes> &f) { Bytes c = HdCheck(f); c[4] = 'X'; return c; } },
        { "count not held + 1", [](const std::vector<Bytes> &f) { return HdCheck(f, 9); } },
        { "XOR field cut short", [](const std::vector<Bytes> &f) { Bytes c = HdCheck(f); c.resize(c.size() - 10); return c; } },
        { "size bytes run off the end", [](const std::vector<Bytes> &) { return Bytes{ 0x06, 168, 255, 255 }; } },
        { "lost length out of range",
          [](const std::vector<Bytes> &f) { Bytes c = HdCheck(f); c[11] = static_cast<u8>(c[11] + 60); return c; } },
    };
    for (const Case &c : cases) {
        Pool pool(16);
        {
            DecChan dec(pool, DecParams(kChn, 2));
            HdFrame f;
            dec.Feed(Rtp(1, 100, false, HdStart()));
            dec.Feed(Rtp(2, 100, false, f.data[0]));
            dec.Feed(Rtp(4, 100, false, f.data[2]));
            dec.Feed(Rtp(5, 100, false, f.data[3]));
            EXPECT_EQ(VID_ECDEC_ERR_HD_CHECK, dec.Feed(Rtp(6, 100, false, c.make(f.data)))) << c.name;
            EXPECT_EQ(3u, dec.sent.size()) << c.name;
            // The start packet and the rejected check packet both come back, while the three data
            // packets are sent with no fourth one rebuilt.
            EXPECT_EQ(2u, dec.returned) << c.name;
            EXPECT_EQ(1u, dec.Status().audwEventCnt[VID_ECDEC_EVT_HD_CHECK_ERR]) << c.name;
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

TEST(EcDecH264, ForbiddenBitMakesTheChannelRsAndIsCleared)
{
    Pool pool(16);
    {
        DecChan dec(pool, DecParams(kChn, 2));
        // 0x41 with the top bit set is 0xC1: forbidden bit, nal_ref_idc 2, type 1. This single
        // data packet is enough to select RS, with no check packet seen before.
        Bytes nal = Nal(40, 0x41 | 0x80, 5);
        EXPECT_EQ(0u, dec.Feed(Rtp(7, 100, true, nal)));
        EXPECT_EQ(5u, dec.Status().uwEcType) << "RS";
        u32 reset = 0;
        // The reset makes the channel let go of the group, so the packet can be examined without
        // completing it.
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
        ASSERT_EQ(1u, dec.sent.size());
        Bytes want = nal;
        // Worked out, 0xC1 & 0x1F is 0x01, and 0x01 | 0x20 is 0x21. The rest of the payload must
        // be untouched.
        want[0] = static_cast<u8>((want[0] & 0x1F) | 0x20);  // forbidden bit cleared, nal_ref_idc 2 as 1
        EXPECT_EQ(want, Payload(dec.sent[0].bytes));
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcDecH264, WhatNoModeTakesIsHandedOn)
{
    struct Case {
        const char *name;
        Bytes payload;
        // An error code does not mean the packet was dropped: the one-byte payload returns an
        // error and is still sent.
        u32 rc;
    };
    const Case cases[] = {
        { "SEI of payload type 200", { 0x06, 200, 1, 0 }, 0 },
        { "data packet without EC type", Nal(30, 0x41, 1), 0 },
        { "payload of one byte", { 0x41 }, VID_ECDEC_ERR_RTP_LEN },
    };
    for (const Case &c : cases) {
        Pool pool(4);
        DecChan dec(pool, DecParams(kChn, 2));
        // This first packet sets the base for the outgoing numbers. The next one is 53 after 50,
        // and the gap of two lost packets has to stay visible to the receiver.
        dec.Feed(Rtp(50, 1, true, Nal(10, 0x41, 0)));
        EXPECT_EQ(c.rc, dec.Feed(Rtp(53, 2, true, c.payload))) << c.name;
        ASSERT_EQ(2u, dec.sent.size()) << c.name;
        EXPECT_EQ(c.payload, Payload(dec.sent[1].bytes)) << c.name;
        EXPECT_EQ(Seq(dec.sent[0].bytes) + 3, Seq(dec.sent[1].bytes)) << c.name << ": the hole stays";
        EXPECT_EQ(0u, dec.Status().uwEcType) << c.name;
    }
}

// RS groups: a ninth frame (third with SVC) or a 26th data packet in one
// group clears it, and the channel waits for the next RS packet.
TEST(EcDecH264, RsGroupLimitsClearTheGroup)
{
    struct Case {
        const char *name;
        u32 svc;
        bool marker;
        size_t clearedAt;  // packet index (from 0) that breaches the limit
    };
    // The type is checked after each packet before clearedAt, so a limit that strikes too early
    // fails as well. In the last case RS still holds after indexes 0 to 25 and ends at index 26.
    for (const Case &c : { Case{ "nine frames", 0, true, 8 }, Case{ "three SVC frames", 1, true, 2 },
                           Case{ "26 data packets", 0, false, 26 } }) {
        Pool pool(64);
        {
            tagEcDecInitParams p = DecParams(kChn, 2);
            p.udwIsSvc = c.svc;
            DecChan dec(pool, p);
            for (size_t i = 0; i <= c.clearedAt; ++i) {
                // With markers each packet is a frame with its own timestamp, so the frame limit
                // is reached first. Without them all packets share timestamp 0 and only the packet
                // count can breach.
                dec.Feed(Rtp(static_cast<u16>(i), static_cast<u32>(c.marker ? i : 0), c.marker, Nal(30, 0x41 | 0x80, 1)));
                if (i < c.clearedAt) {
                    EXPECT_EQ(5u, dec.Status().uwEcType) << c.name << " at " << i;
                }
            }
            tagEcDecStatus st = dec.Status();
            EXPECT_EQ(0u, st.uwEcType) << c.name;
            EXPECT_EQ(1u, st.audwEventCnt[VID_ECDEC_EVT_RS_LIMIT]) << c.name;
            // The packet that breaches the limit is sent too, after the group it cleared, so
            // nothing is lost.
            ASSERT_EQ(c.clearedAt + 1, dec.sent.size()) << c.name;
            for (size_t i = 0; i < dec.sent.size(); ++i) {
                EXPECT_EQ(dec.sent[0].bytes.size(), dec.sent[i].bytes.size());
                EXPECT_EQ(Seq(dec.sent[0].bytes) + i, Seq(dec.sent[i].bytes)) << c.name << ": in order";
            }
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

// The ring functions are called directly here, because the collision is forced by moving the write
// index by hand.
TEST(EcDecH264, RingSlotStillHoldingAPacketGivesItBack)
{
    Pool pool(8);
    {
        DecChan dec(pool, DecParams(kChn, 2));
        tagEcDecMgnt *m = EcDecMgntOf(dec.h);
        ASSERT_EQ(0u, EcDecH264StndRsInit(dec.h, H264_EC_TYPE_RS));
        // The lengths must agree with the packets below: 12 bytes of RTP header and 28 of NAL unit
        // make 40.
        auto item = [&](u8 *buf) {
            tagEcDecTndPktItem it;
            EcDecResetItem(&it);
            it.pucRtpBuf = buf;
            it.udwRtpLth = 40;
            it.pucNalu = buf + 12;
            it.udwNaluLth = 28;
            return it;
        };
        u8 *a = pool.Give(Rtp(1, 1, false, Nal(28, 0x41, 1)));
        u8 *b = pool.Give(Rtp(2, 1, false, Nal(28, 0x41, 2)));
        tagEcDecTndPktItem ia = item(a), ib = item(b);
        EXPECT_EQ(0u, EcDecH264StndRsDealDataPkt(dec.h, &ia, H264_EC_TYPE_RS));
        // Moving the write index back to 0 aims the second store at the slot that still holds the
        // first packet. That packet must be returned, not overwritten and leaked.
        m->stRing.udwWriteIdx = 0;
        EXPECT_EQ(0u, EcDecH264StndRsDealDataPkt(dec.h, &ib, H264_EC_TYPE_RS));
        EXPECT_EQ(1u, dec.returned);
        EXPECT_EQ(b, m->stRing.astData[0].pucRtpBuf);
        EXPECT_EQ(VID_ECDEC_ERR_CHECK_DATA, EcDecH264StndRsInit(dec.h, H264_EC_TYPE_HD));
        EXPECT_EQ(VID_ECDEC_ERR_NULL_HANDLE, EcDecH264StndRsInit(nullptr, H264_EC_TYPE_RS));
        // The second packet is still in the ring. The channel is marked as RS before it closes,
        // and the pool count below requires that buffer back.
        m->uwEcType = H264_EC_TYPE_RS;
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcDecH264, RbspToEbspEscapesZeroRuns)
{
    Pool pool(2);
    DecChan dec(pool, DecParams(kChn, 2));
    struct Case {
        Bytes in, out;
    };
    // A 3 goes in after two zeros when the next byte is 3 or less, so 4 passes unchanged. The
    // inserted byte restarts the zero count: four zeros become 0 0 3 0 0, with one escape only.
    for (const Case &c : { Case{ { 0, 0, 1, 0, 0, 0 }, { 0, 0, 3, 1, 0, 0, 3, 0 } }, Case{ { 0, 0, 4 }, { 0, 0, 4 } },
                           Case{ { 0, 0, 0, 0 }, { 0, 0, 3, 0, 0 } } }) {
        u8 dst[16] = {};
        u32 n = EcDecH264RbspToEbsp(dec.h, dst, c.in.data(), static_cast<u32>(c.in.size()), sizeof(dst));
        ASSERT_EQ(c.out.size(), n);
        EXPECT_EQ(c.out, Bytes(dst, dst + n));
    }
    // The six input bytes grow to eight, one more than fits, and the call must report this instead
    // of a shortened length.
    u8 small[7];
    const Bytes in = { 0, 0, 1, 0, 0, 0 };
    EXPECT_EQ(0xFFFFFFFFu, EcDecH264RbspToEbsp(dec.h, small, in.data(), 6, sizeof(small)));
}

// Mode changes close the old mode first, so its held packets leave before
// anything of the new mode.
TEST(EcDecH264, ModeChangesCloseTheOldModeFirst)
{
    Pool pool(16);
    {
        DecChan dec(pool, DecParams(kChn, 2));
        dec.Feed(Rtp(1, 100, false, Nal(30, 0x41 | 0x80, 1)));  // RS data, held
        dec.Feed(Rtp(2, 100, false, Nal(30, 0x41 | 0x80, 2)));
        EXPECT_TRUE(dec.sent.empty());
        EXPECT_EQ(0u, dec.Feed(Rtp(3, 200, false, HdStart())));
        ASSERT_EQ(2u, dec.sent.size()) << "the RS group left when HD started";
        EXPECT_EQ(2u, dec.Status().uwEcType);
        dec.Feed(Rtp(4, 200, false, Nal(20, 0x41, 3)));  // held for HD
        // The SEI payload type 172 selects RS while HD still holds one packet for its own check.
        dec.Feed(Rtp(5, 200, false, { 0x06, 172, 1, 0 }));
        ASSERT_EQ(3u, dec.sent.size()) << "the HD store left when RS checks came";
        EXPECT_EQ(Nal(20, 0x41, 3), Payload(dec.sent[2].bytes));
        EXPECT_EQ(5u, dec.Status().uwEcType);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

// No packet here has a marker, so the change from timestamp 100 to 200 is what ends the protected
// frame.
TEST(EcDecH264, TndFrameEndsOnANewTimestamp)
{
    Pool pool(16);
    DecChan dec(pool, DecParams(kChn, 2));
    dec.Feed(Rtp(1, 100, false, { 0x06, 169, 1, 0 }));
    EXPECT_EQ(3u, dec.Status().uwEcType);
    dec.Feed(Rtp(2, 100, false, Nal(20, 0x41, 1)));
    EXPECT_EQ(3u, dec.Status().uwEcType);
    dec.Feed(Rtp(3, 200, false, Nal(20, 0x41, 2)));
    EXPECT_EQ(0u, dec.Status().uwEcType) << "TND protects one frame per check sequence";
}

TEST(EcDecH264, StndCheckAfterAnUnprotectedFragment)
{
    Pool pool(16);
    DecChan dec(pool, DecParams(kChn, 2));
    // 0x7C is an FU-A indicator (type 28) and 0x85 a start fragment of type 5. Without the
    // forbidden bit it counts as unprotected, and its end has not arrived when the STND check
    // comes.
    EXPECT_EQ(0u, dec.Feed(Rtp(1, 100, false, { 0x7C, 0x85, 1, 2, 3 })));
    u32 rc = dec.Feed(Rtp(2, 100, false, { 0x06, 170, 1, 0 }));
    // The code is masked because other bits may be set in the same result.
    EXPECT_EQ(VID_EC_ERR_STND_AFTER_FRAG, rc & VID_EC_ERR_STND_AFTER_FRAG);
    EXPECT_EQ(4u, dec.Status().uwEcType);
    rc = dec.Feed(Rtp(3, 100, false, { 0x06, 170, 1, 0 }));
    EXPECT_NE(VID_EC_ERR_STND_AFTER_FRAG, rc & VID_EC_ERR_STND_AFTER_FRAG) << "the flag is cleared";
}
