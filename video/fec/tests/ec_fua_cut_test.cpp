// Re-cutting FU-A / FU and single NAL unit packets into FU pieces for STND
// and RS: piece count and sizes, the S/E/marker bits, the NRI rule, the room
// of the open STND group, buffer failures and the ring's bound.
#include <gtest/gtest.h>

#include "fec_test_support.h"
#include "vid_ec_internal.h"

using namespace fectest;

namespace {

// Each test writes slice length, cut flag and group state straight into the encoder's management
// block, hands a pool buffer to one of the two cutters and collects the pieces from the data ring.
// Joining the pieces without their headers must give back the source bytes, whatever the number of
// cuts. Pieces have to be taken out before the next count is compared, since they stay in the ring
// until then.
constexpr u32 kChn = 4;

// The pool is declared before the channel, so it outlives the channel that uses its buffers. Its
// 64 buffers are more than the ring's slots, so a get fails only where a test asks for it.
struct Cutter {
    Pool pool{ 64 };
    std::unique_ptr<EncChan> enc;
    tagEcEncMgnt *m = nullptr;
    Cutter(u32 mode, u32 ptl = 2)
    {
        enc.reset(new EncChan(pool, EncParams(kChn, ptl, mode)));
        EXPECT_EQ(0u, enc->initRc);
        m = EcEncMgntOf(enc->h);
        m->stInit.uwSliceCutFlag = 1;
    }
    // The pieces in the ring, in order; their buffers go back to the pool.
    std::vector<Bytes> Take()
    {
        std::vector<Bytes> out;
        // The oldest piece lies udwDataCnt slots behind the write index. Adding the slot count
        // first keeps the unsigned subtraction from wrapping below zero: with 36 slots, write
        // index 3 and 5 pieces, it starts at slot 34 and runs on to 35, 0, 1 and 2.
        u32 at = (m->udwDataWrIdx + EC_ENC_DATA_SLOTS - m->udwDataCnt) % EC_ENC_DATA_SLOTS;
        for (u32 i = 0; i < m->udwDataCnt; ++i) {
            EC_ENC_SLOT_S &s = m->astData[(at + i) % EC_ENC_DATA_SLOTS];
            out.emplace_back(s.pucBuf, s.pucBuf + s.udwLen);
            pool.Put(s.pucBuf);
            // The slot is emptied so that it no longer points to a buffer already back in the
            // pool.
            s = EC_ENC_SLOT_S{};
        }
        m->udwDataCnt = 0;
        return out;
    }
    ~Cutter()
    {
        // Pieces left in the ring go back first, then the channel is closed, and only then can the
        // pool be full again.
        Take();
        enc.reset();
        EXPECT_EQ(pool.Size(), pool.Free());
    }
};

// An FU-A packet of payload length P (FU indicator excluded, FU header included).
Bytes FuA(size_t p, u8 fuHeader, bool marker)
{
    // The payload is the FU indicator plus p bytes, the first of them the FU header. P 1300 thus
    // makes a 1313-byte packet with 1299 bytes of fragment data.
    Bytes pl(p + 1);
    pl[0] = 0x7C;
    pl[1] = fuHeader;
    for (size_t i = 2; i < pl.size(); ++i) {
        pl[i] = static_cast<u8>(i * 13);
    }
    return Rtp(9, 3000, marker, pl);
}

// The data the pieces carry, behind their headers of `head` bytes.
Bytes Joined(const std::vector<Bytes> &pieces, size_t head)
{
    Bytes b;
    for (const Bytes &p : pieces) {
        b.insert(b.end(), p.begin() + static_cast<long>(head), p.end());
    }
    return b;
}

} // namespace

TEST(FuACut, PieceCountsAndSizes)
{
    struct Case {
        const char *name;
        u32 mode;
        u32 sliceLen, cutFlag;
        size_t p;
        u32 groupPktNum, groupCount;
        // An empty list stands for a full ring, where only the number of pieces and the joined
        // data are checked.
        std::vector<size_t> dataLens;  // fragment bytes per piece; one entry: whole
    };
    // For 1300 at slice 500 three pieces are needed. In the cut cases with listed sizes, each
    // piece but the last carries P / n rounded down plus 2: 433 + 2 = 435, and the last takes 1299
    // - 870 = 429. A STND group of 8 with 6 packets has room for 2, so 1200 is cut in two although
    // slice 300 alone would ask for more.
    const Case cases[] = {
        { "P 1300 at slice 500", VID_EC_MODE_RS, 500, 1, 1300, 0, 0, { 435, 435, 429 } },
        { "below half a slice stays whole", VID_EC_MODE_RS, 500, 1, 240, 0, 0, { 239 } },
        { "flag 2 keeps a 1400-byte packet", VID_EC_MODE_RS, 500, 2, 1400 - 13, 0, 0, { 1386 } },
        { "flag 2 cuts a 1460-byte packet", VID_EC_MODE_RS, 500, 2, 1460 - 13, 0, 0, { 484, 484, 478 } },
        { "STND group with room for 2", VID_EC_MODE_STND, 300, 1, 1200, 8, 6, { 602, 597 } },
        { "STND group without room stays whole", VID_EC_MODE_STND, 300, 1, 1200, 8, 7, { 1199 } },
        { "slice length 2 stops at the ring's 36 slots", VID_EC_MODE_RS, 2, 1, 1000, 0, 0, {} },
    };
    for (const Case &c : cases) {
        Cutter k(c.mode);
        k.m->stInit.uwSliceLen = c.sliceLen;
        k.m->stInit.uwSliceCutFlag = c.cutFlag;
        k.m->udwGroupPktNum = c.groupPktNum;
        k.m->udwGroupDataCnt = c.groupCount;
        Bytes src = FuA(c.p, 0x85, false);
        u8 *buf = k.pool.Give(src);
        u32 n = VidCutRfc3984FuAPkt(k.enc->h, buf, static_cast<u32>(src.size()));
        std::vector<Bytes> pieces = k.Take();
        ASSERT_EQ(n, pieces.size()) << c.name;
        if (c.dataLens.empty()) {
            EXPECT_EQ(EC_ENC_DATA_SLOTS, n) << c.name;
        } else {
            ASSERT_EQ(c.dataLens.size(), n) << c.name;
            for (size_t i = 0; i < n; ++i) {
                // The 14 bytes are 12 of RTP header, the FU indicator and the FU header.
                EXPECT_EQ(c.dataLens[i] + 14, pieces[i].size()) << c.name << " piece " << i;
            }
        }
        // This also holds when the ring's bound stops the cutting, so the rest of the data must
        // still be in the pieces.
        EXPECT_EQ(Bytes(src.begin() + 14, src.end()), Joined(pieces, 14)) << c.name << ": no byte lost";
    }
}

TEST(FuACut, StartEndAndMarkerBits)
{
    struct Case {
        const char *name;
        u8 fuHeader;
        bool marker;
    };
    for (const Case &c : { Case{ "start fragment", 0x85, false }, Case{ "end fragment", 0x45, true },
                           Case{ "middle fragment", 0x05, false } }) {
        Cutter k(VID_EC_MODE_RS);
        k.m->stInit.uwSliceLen = 500;
        Bytes src = FuA(1300, c.fuHeader, c.marker);
        // A CSRC count of 2 needs the 8 bytes inserted at offset 12. The source data then starts
        // at 22, while the pieces have no CSRCs and start theirs at 14.
        src[0] |= 0x02;  // two CSRCs the pieces drop
        src.insert(src.begin() + 12, 8, 0xCC);
        u8 *buf = k.pool.Give(src);
        ASSERT_EQ(3u, VidCutRfc3984FuAPkt(k.enc->h, buf, static_cast<u32>(src.size()))) << c.name;
        std::vector<Bytes> pieces = k.Take();
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Bytes &p = pieces[i];
            bool last = i + 1 == pieces.size();
            EXPECT_EQ(0x80, p[0]) << c.name << ": CC cleared";
            EXPECT_EQ(0x7C, p[12]) << c.name;
            // A piece may carry S only if it is the first and the source had S. Cutting a middle
            // fragment must not create a new start; the same goes for E and the marker on the last
            // piece.
            EXPECT_EQ(i == 0 && (c.fuHeader & 0x80), (p[13] & 0x80) != 0) << c.name << " S of piece " << i;
            EXPECT_EQ(last && (c.fuHeader & 0x40), (p[13] & 0x40) != 0) << c.name << " E of piece " << i;
            EXPECT_EQ(5, p[13] & 0x1F);
            EXPECT_EQ(last && c.marker, Marker(p)) << c.name;
            // The pieces all keep the source's sequence number; the cutter does not number them.
            EXPECT_EQ(Seq(src), Seq(p));
        }
        EXPECT_EQ(Bytes(src.begin() + 22, src.end()), Joined(pieces, 14)) << c.name;
    }
}

TEST(FuACut, SingleNalUnitsBecomeFuPieces)
{
    struct Case {
        const char *name;
        u32 ptl;
        u32 svc;
        Bytes head;      // NAL header of the source
        Bytes fuHead;    // FU indicator / payload header of the pieces
        u8 fuType;
    };
    // 0x65 is NRI 3, type 5; as FU-A with NRI 2 it becomes 0x5C, and with NRI 3 kept 0x7C. In
    // H.265 the type sits in bits 1 to 6, so 0x26 is type 19 and 0x62 is type 49.
    const Case cases[] = {
        { "H.264 NRI 11 becomes 10", 2, 0, { 0x65 }, { 0x5C }, 5 },
        { "H.264 NRI 00 stays", 2, 0, { 0x01 }, { 0x1C }, 1 },
        { "H.264 SVC keeps NRI 11", 2, 1, { 0x65 }, { 0x7C }, 5 },
        { "H.265 payload header of type 49", 3, 0, { 0x26, 0x01 }, { 0x62, 0x01 }, 19 },
    };
    for (const Case &c : cases) {
        Cutter k(VID_EC_MODE_RS, c.ptl);
        k.m->stInit.uwSliceLen = 600;
        k.m->stInit.udwIsSvc = c.svc;
        Bytes pl = c.head;
        for (int i = 0; i < 1000; ++i) {
            pl.push_back(static_cast<u8>(i));
        }
        Bytes src = Rtp(3, 10, true, pl);
        u8 *buf = k.pool.Give(src);
        u32 n = VidRfc3984FragUnitA(k.enc->h, buf, static_cast<u32>(src.size()));
        std::vector<Bytes> pieces = k.Take();
        ASSERT_EQ(2u, n) << c.name;
        // The pieces have 14 header bytes for H.264 and 15 for H.265, whose payload header takes
        // two bytes.
        size_t head = 12 + c.fuHead.size() + 1;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(c.fuHead, Bytes(pieces[i].begin() + 12, pieces[i].begin() + 12 + static_cast<long>(c.fuHead.size())))
                << c.name;
            u8 fu = pieces[i][head - 1];
            EXPECT_EQ(i == 0, (fu & 0x80) != 0) << c.name;
            EXPECT_EQ(i + 1 == n, (fu & 0x40) != 0) << c.name;
            // Six bits are needed for the H.265 type. For H.264, with its five-bit type, the same
            // mask also proves that the reserved bit is 0.
            EXPECT_EQ(c.fuType, fu & 0x3F) << c.name;
        }
        EXPECT_EQ(Bytes(pl.begin() + static_cast<long>(c.head.size()), pl.end()), Joined(pieces, head)) << c.name;
    }
    // A whole H.264 unit gets NRI 10.
    Cutter k(VID_EC_MODE_RS);
    // Slice length 0 leaves the unit uncut, yet its header is still rewritten: 0x65 becomes 0x45.
    k.m->stInit.uwSliceLen = 0;
    Bytes src = Rtp(3, 10, true, { 0x65, 1, 2, 3 });
    ASSERT_EQ(1u, VidRfc3984FragUnitA(k.enc->h, k.pool.Give(src), static_cast<u32>(src.size())));
    EXPECT_EQ(0x45, k.Take()[0][12]);
}

TEST(FuACut, BufferFailuresAndBadInput)
{
    {
        Cutter k(VID_EC_MODE_RS);
        k.m->stInit.uwSliceLen = 500;
        Bytes src = FuA(1300, 0x85, false);
        u8 *buf = k.pool.Give(src);
        k.pool.failGets = 1;
        ASSERT_EQ(1u, VidCutRfc3984FuAPkt(k.enc->h, buf, static_cast<u32>(src.size())));
        EXPECT_EQ(src, k.Take()[0]) << "without a first piece the packet stays whole";
    }
    {
        Cutter k(VID_EC_MODE_RS);
        k.m->stInit.uwSliceLen = 500;
        Bytes src = FuA(1300, 0x85, false);
        u8 *buf = k.pool.Give(src);
        // The second get fails: that piece is skipped, its bytes go on.
        k.pool.failGetAt = { k.pool.gets + 1 };
        u32 before = k.m->stStat.udwRsBufGet;
        u32 n = VidCutRfc3984FuAPkt(k.enc->h, buf, static_cast<u32>(src.size()));
        std::vector<Bytes> pieces = k.Take();
        ASSERT_EQ(2u, n);
        EXPECT_EQ(435u + 14, pieces[0].size());
        // The last piece takes over the bytes of the skipped one: 435 + 429 = 864.
        EXPECT_EQ(864u + 14, pieces[1].size());
        EXPECT_EQ(before + n - 1, k.m->stStat.udwRsBufGet) << "each new piece counts";
        EXPECT_EQ(Bytes(src.begin() + 14, src.end()), Joined(pieces, 14));
    }
    Cutter k(VID_EC_MODE_RS);
    // These packets are not pool buffers. The cutters must refuse them and leave the ring empty,
    // or a foreign pointer would later be put into the pool.
    Bytes shortPkt = Rtp(1, 1, false, { 0x7C });
    Bytes stapA = Rtp(1, 1, false, { 0x78, 0, 2, 0x67, 0 });
    EXPECT_EQ(1u, VidCutRfc3984FuAPkt(nullptr, shortPkt.data(), 13));
    EXPECT_EQ(0u, VidCutRfc3984FuAPkt(k.enc->h, nullptr, 100));
    EXPECT_EQ(0u, VidCutRfc3984FuAPkt(k.enc->h, shortPkt.data(), static_cast<u32>(shortPkt.size())));
    EXPECT_EQ(0u, VidRfc3984FragUnitA(k.enc->h, shortPkt.data(), static_cast<u32>(shortPkt.size())));
    EXPECT_EQ(0u, VidCutRfc3984FuAPkt(k.enc->h, stapA.data(), static_cast<u32>(stapA.size())))
        << "a STAP-A is never cut into FU pieces";
    EXPECT_EQ(0u, k.m->udwDataCnt);
    // A big STAP-A given to the single-unit cutter stays whole.
    k.m->stInit.uwSliceLen = 300;
    // 0x78 has type 24, a STAP-A, and is far longer than the slice length, so only the type can
    // keep it whole. Its NRI stays 3 as well, unlike that of a single unit.
    Bytes agg = { 0x78, 0x03, 0xE8, 0x67 };
    agg.resize(4 + 1000, 0x11);
    Bytes bigStap = Rtp(1, 1, false, agg);
    ASSERT_EQ(1u, VidRfc3984FragUnitA(k.enc->h, k.pool.Give(bigStap), static_cast<u32>(bigStap.size())));
    EXPECT_EQ(bigStap, k.Take()[0]);
}
