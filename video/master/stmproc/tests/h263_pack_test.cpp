// The H.263 walker and the RFC 2190 packer: GOB tables of made-up pictures,
// the cuts at GOB boundaries and inside bytes, and every GOB of ffmpeg-made
// pictures walked to its end macroblock by macroblock.
#include <gtest/gtest.h>

#include <cstring>

#include "h263_pack.h"
#include "h263_processor.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Bytes;

// A picture of n bytes with the header of source format fmt; the rest filler without start codes.
Bytes Picture(size_t n, u8 fmt, bool inter = false)
{
    // n must be at least 7, since the header bytes are written with no length check. The filler
    // 0x5A is 01011010, so it never holds the 16 zeros in a row that a start code needs.
    Bytes p(n, 0x5A);
    p[0] = 0;
    p[1] = 0;
    p[2] = 0x80;
    p[3] = 0x02;
    // The source format sits in bits 4 to 2 and the coding type in bit 1: CIF, format 3, gives
    // 0x0C for an intra picture and 0x0E for an inter one.
    p[4] = static_cast<u8>(fmt << 2 | (inter ? 2 : 0));
    p[5] = 0x08;  // PQUANT 8
    p[6] = 0x00;  // CPM 0, PEI 0
    return p;
}

// Overwrites three bytes with a start code that begins on a byte boundary. GN fills bits 6 to 2,
// below the code's one bit: GN 1 gives 00 00 84, while GN 0 would give 00 00 80, the start of a
// picture.
void AlignedGob(Bytes &p, size_t at, u8 gn)
{
    p[at] = 0;
    p[at + 1] = 0;
    p[at + 2] = static_cast<u8>(0x80 | gn << 2);
}

// A GOB start code k bits into byte at, GN gn.
void ShiftedGob(Bytes &p, size_t at, u32 k, u8 gn)
{
    u64 bits = static_cast<u64>(1) << 5 | gn;  // the start code's one bit, then GN
    // 16 zeros then the 6 bits above, beginning k bits into p[at].
    const u32 total = k + 16 + 6;
    const u32 bytes = (total + 7) / 8;
    // The bytes touched are handled as one big-endian number. With k = 5 the code ends at bit 27,
    // so 4 bytes are read and the 22-bit mask moves left by 32 - 27 = 5. Bits outside the mask
    // keep their old content, so byte at still ends the previous GOB with its first k bits.
    u64 word = 0;
    for (u32 i = 0; i < bytes; ++i) {
        word = word << 8 | p[at + i];
    }
    const u32 width = bytes * 8;
    const u64 mask = ((static_cast<u64>(1) << 22) - 1) << (width - total);
    word = (word & ~mask) | (bits << (width - total));
    for (u32 i = 0; i < bytes; ++i) {
        p[at + i] = static_cast<u8>(word >> (8 * (bytes - 1 - i)));
    }
}

TEST(H263WalkerTest, GobTablesOfMadeUpPictures)
{
    H263StreamProcessor w;
    ASSERT_EQ(0u, w.InitH263Params());
    {
        SCOPED_TRACE("CIF, 18 GOBs with headers");
        Bytes p = Picture(18 * 300, 3);
        for (u8 g = 1; g < 18; ++g) {
            AlignedGob(p, g * 300u, g);
        }
        ASSERT_EQ(0u, w.CheckEncInfo(p.data(), static_cast<u32>(p.size())));
        ASSERT_EQ(18, w.m_countOfGobs);
        // A CIF GOB is one row of 22 macroblocks, so GOB g begins at macroblock g * 22 of the
        // picture.
        for (u8 g = 0; g < 18; ++g) {
            EXPECT_EQ(g * 300u, w.GetGobbufferArr()[g]);
            EXPECT_EQ(22, w.GetCountOfMBsArr()[g]);
            EXPECT_EQ(g * 22, w.GetMbOffset(g));
        }
        // The entry behind the last GOB holds the picture length, so the end of GOB g can be read
        // from entry g + 1 without a special case. An index beyond the table gives -1 from
        // GetMbOffset.
        EXPECT_EQ(p.size(), w.GetGobbufferArr()[18]);
        EXPECT_EQ(3, w.h263PTypeFmt);
        EXPECT_EQ(8, w.m_pquant);
        EXPECT_EQ(-1, w.GetMbOffset(19));
    }
    {
        SCOPED_TRACE("QCIF, headers on GOBs 0, 3 and 6; a start code 5 bits into byte 100");
        Bytes p = Picture(400, 2);
        // The filler byte keeps its first five bits, 01011. They end in a 1, so the run of zeros
        // begins exactly at bit 5.
        ShiftedGob(p, 100, 5, 3);
        AlignedGob(p, 250, 6);
        w.ClearParams();
        ASSERT_EQ(0u, w.CheckEncInfo(p.data(), static_cast<u32>(p.size())));
        ASSERT_EQ(3, w.m_countOfGobs);
        EXPECT_EQ(100u, w.GetGobbufferArr()[1]);
        EXPECT_EQ(5, w.GetGobBufStartBitArr()[1]);
        // QCIF has 9 GOBs of 11 macroblocks. A GOB without a header is counted with the one before
        // it, so headers on 0, 3 and 6 give three entries of 3 * 11 = 33. The last entry runs to
        // the end of the picture.
        for (u8 g = 0; g < 3; ++g) {
            EXPECT_EQ(33, w.GetCountOfMBsArr()[g]);
        }
    }
    struct Bad {
        const char *what;
        Bytes picture;
    };
    Bytes startCode = Picture(100, 3), format6 = Picture(100, 6), tooMany = Picture(40 * 10 + 20, 3),
          backwards = Picture(300, 3);
    // 0x84 turns the picture start code into the start code of GOB 1, so the data no longer begins
    // with a picture.
    startCode[2] = 0x84;
    for (u8 g = 1; g <= 32; ++g) {
        AlignedGob(tooMany, g * 10u, g);
    }
    AlignedGob(backwards, 100, 5);
    AlignedGob(backwards, 200, 4);
    const Bad bad[] = {{"00 00 84", startCode},
                       {"extended source format", format6},
                       {"33 start codes", tooMany},
                       {"GOB numbers going back", backwards},
                       {"shorter than a header", Bytes(7, 0)}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        w.ClearParams();
        EXPECT_EQ(1u, w.CheckEncInfo(b.picture.data(), static_cast<u32>(b.picture.size())));
        // A refused picture must not leave a partial table: in the backwards case GOBs 0 and 5
        // come before the GOB 4 that breaks the order, and the count is still 0.
        EXPECT_EQ(0, w.m_countOfGobs);
    }
    EXPECT_EQ(1u, w.CheckEncInfo(nullptr, 100));
}

// One call of the packer's callback. The packet begins with the RFC 2190 payload header; there is
// no RTP header in front of it.
struct Sent {
    Bytes packet;
    u32 marker;
};

u32 Collect(void *ctx, u8 *packet, i32 length, u32 marker)
{
    // The bytes are copied here, so the tests can look at them after the packer has returned.
    static_cast<std::vector<Sent> *>(ctx)->push_back({Bytes(packet, packet + length), marker});
    return 0;
}

class H263PackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const H263PackConfig c = {0, H263_PACK_MAX_PAYLOAD, &sent, Collect};
        h = H263PACK_Create(&c);
        ASSERT_NE(nullptr, h);
    }
    void TearDown() override
    {
        H263PACK_Delete(h);
        // The terminal type is a global that outlives the handle; without the reset a test that
        // sets it would change the packets of the tests after it.
        g_JvqvStmH263TermType = 0;
    }
    // Sbit counts the leading bits of the first data byte to ignore, Ebit the trailing bits of the
    // last one. A first header byte of 0x18 means Sbit 3, and 0x05 means Ebit 5.
    static u32 Sbit(const Sent &s) { return (s.packet[0] >> 3) & 7u; }
    static u32 Ebit(const Sent &s) { return s.packet[0] & 7u; }
    H263PackHandle *h = nullptr;
    std::vector<Sent> sent;
};

TEST_F(H263PackTest, PicturesCutAtGobBoundariesInModeA)
{
    Bytes four = Picture(2000, 3);
    for (u8 g = 1; g < 4; ++g) {
        AlignedGob(four, g * 500u, g);
    }
    Bytes shared = Picture(1500, 3);
    // The bits kept from 0xA0 are 101, so the zeros start at bit 3. The filler would keep 010 and
    // make the run one zero longer.
    shared[700] = 0xA0;  // low five bits 0: the start code begins 3 bits in
    ShiftedGob(shared, 700, 3, 1);
    AlignedGob(shared, 1300, 2);
    const Bytes small = Picture(1200, 3);
    struct Case {
        const char *what;
        const Bytes *picture;
        u32 cisco;
        std::vector<size_t> dataLens;  // data bytes after the 4-byte header
        std::vector<u32> sbits, ebits;
    };
    const Case cases[] = {
        {"1200 bytes, default", &small, 0, {1200}, {0}, {0}},
        {"1200 bytes, Cisco", &small, 1, {1200}, {0}, {0}},
        {"four GOBs of 500", &four, 0, {1000, 1000}, {0, 0}, {0, 0}},
        {"start code 3 bits into byte 700", &shared, 0, {701, 800}, {0, 3}, {5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        g_JvqvStmH263TermType = c.cisco;
        ASSERT_EQ(0u, H263PACK_Pack(h, c.picture->data(), static_cast<i32>(c.picture->size())));
        ASSERT_EQ(c.dataLens.size(), sent.size());
        Bytes joined;
        for (size_t i = 0; i < sent.size(); ++i) {
            const Sent &s = sent[i];
            EXPECT_EQ(0, s.packet[0] & 0xC0);  // mode A
            EXPECT_EQ(3 << 5, s.packet[1] & 0xE0);
            EXPECT_EQ(c.dataLens[i], s.packet.size() - 4);
            EXPECT_EQ(c.sbits[i], Sbit(s));
            EXPECT_EQ(c.ebits[i], Ebit(s));
            EXPECT_EQ(i + 1 == sent.size() ? 1u : 0u, s.marker);
            // A byte shared with the previous packet is there once.
            joined.insert(joined.end(), s.packet.begin() + 4 + (Sbit(s) != 0 ? 1 : 0), s.packet.end());
        }
        EXPECT_EQ(*c.picture, joined);
    }
    // Not a picture: refused, nothing sent.
    sent.clear();
    Bytes junk(3000, 0x5A);
    EXPECT_EQ(0xFFFFFFFFu, H263PACK_Pack(h, junk.data(), static_cast<i32>(junk.size())));
    EXPECT_TRUE(sent.empty());
    // A null handle is not reported as an error: the call returns 0.
    EXPECT_EQ(0u, H263PACK_Pack(nullptr, junk.data(), 10));
    EXPECT_EQ(nullptr, H263PACK_Create(nullptr));
    const H263PackConfig noCallback = {0, H263_PACK_MAX_PAYLOAD, nullptr, nullptr};
    EXPECT_EQ(nullptr, H263PACK_Create(&noCallback));
}

// A QCIF intra picture whose first macroblock follows `stuffing` MCBPC
// stuffing codes; every macroblock is intra with only its DC coefficients.
Bytes StuffedPicture(u32 stuffing)
{
    std::vector<bool> bits;
    auto put = [&bits](u32 v, u32 n) {
        for (u32 i = n; i-- > 0;) {
            bits.push_back(((v >> i) & 1u) != 0);
        }
    };
    const Bytes head = Picture(7, 2);
    // The picture header is 50 bits long and ends inside byte 6, so the macroblock data has to
    // follow bit by bit, not from the next byte.
    for (u32 i = 0; i < 50; ++i) {
        bits.push_back(((head[i / 8] >> (7 - i % 8)) & 1u) != 0);
    }
    for (u32 i = 0; i < stuffing; ++i) {
        // The stuffing code is eight zeros and a one, so even a long row of them never forms the
        // 16 zeros of a start code.
        put(1, 9);
    }
    for (u32 m = 0; m < 99; ++m) {
        // An intra macroblock takes 1 + 4 + 6 * 8 = 53 bits here, and a QCIF picture has 99 of
        // them.
        put(1, 1);  // MCBPC: intra, no coded chroma
        put(3, 4);  // CBPY: no coded luma
        for (u32 b = 0; b < 6; ++b) {
            put(0xFF, 8);  // INTRADC
        }
    }
    Bytes p((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        p[i / 8] |= static_cast<u8>(bits[i] ? 0x80u >> (i % 8) : 0u);
    }
    return p;
}

TEST_F(H263PackTest, AMacroblockLongerThanAPacketFailsTheWholePicture)
{
    struct Case {
        u32 stuffing;
        u32 ret;
        size_t firstData;  // data bytes of the first packet
    } cases[] = {
        {1050, 0, 1195},           // the first macroblock ends in byte 1195: it fits
        {1057, 0xFFFFFFFFu, 0},    // it ends in byte 1202: "Error."
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stuffing);
        sent.clear();
        const Bytes p = StuffedPicture(c.stuffing);
        ASSERT_EQ(c.ret, H263PACK_Pack(h, p.data(), static_cast<i32>(p.size())));
        if (c.ret != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(0x80, sent[0].packet[0] & 0xC0);  // mode B
        // The picture has no GOB headers, so it can be cut only between macroblocks, and such
        // packets carry the 8-byte mode B header.
        EXPECT_EQ(c.firstData, sent[0].packet.size() - 8);
        Bytes joined;
        for (const Sent &s : sent) {
            joined.insert(joined.end(), s.packet.begin() + 8 + (Sbit(s) != 0 ? 1 : 0), s.packet.end());
        }
        EXPECT_EQ(p, joined);
    }
}

}  // namespace

namespace {

// The pictures of an H.263 stream made by ffmpeg with GOB headers.
std::vector<Bytes> FfmpegPictures(const nuvi::testing::TempDir &tmp, const std::string &rate)
{
    const std::string out = tmp.file("clip.h263");
    // The checks do not stop this function, because it returns a value. If ffmpeg fails, the list
    // comes back empty and the callers stop at their count of 60 pictures, 2 seconds at 30 a
    // second.
    EXPECT_EQ(0, sptest::Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc2=size=352x288:rate=30", "-t", "2", "-c:v", "h263", "-b:v", rate, "-ps", "600",
                              "-f", "h263", out}));
    const std::string d = nuvi::testing::ReadFile(out);
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < d.size(); ++i) {
        // The mask keeps the one bit and the five GN bits. GOB headers have a GN other than 0, so
        // they stay inside their picture and do not split it.
        if (d[i] == 0 && d[i + 1] == 0 && (static_cast<u8>(d[i + 2]) & 0xFC) == 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(d.size());
    std::vector<Bytes> pics;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        pics.emplace_back(d.begin() + static_cast<long>(starts[i]), d.begin() + static_cast<long>(starts[i + 1]));
    }
    return pics;
}

TEST(H263WalkerTest, EveryGobOfFfmpegPicturesWalksToWhereTheNextBegins)
{
    nuvi::testing::TempDir tmp;
    const std::vector<Bytes> pics = FfmpegPictures(tmp, "1M");
    ASSERT_EQ(60u, pics.size());
    H263StreamProcessor w;
    ASSERT_EQ(0u, w.InitH263Params());
    size_t bigGobs = 0;
    for (size_t n = 0; n < pics.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes &p = pics[n];
        const u32 len = static_cast<u32>(p.size());
        w.ClearParams();
        ASSERT_EQ(0u, w.CheckEncInfo(p.data(), len));
        ASSERT_GT(w.m_countOfGobs, 1);
        for (u8 g = 0; g < w.m_countOfGobs; ++g) {
            ASSERT_EQ(0u, w.CheckMB(p.data(), len, g)) << "GOB " << int(g);
            const u32 first = static_cast<u32>(w.GetMbOffset(g));
            const u32 count = w.GetCountOfMBsArr()[g];
            // Macroblock ends are bit counts. For a GOB that begins inside a byte they count from
            // the byte after it, hence the extra 1.
            const u32 start = w.GetGobbufferArr()[g] + (w.GetGobBufStartBitArr()[g] != 0 ? 1u : 0u);
            const u32 end = start + (w.m_mbEndArr[first + count - 1] + 7) / 8;
            // The next start code may begin inside the byte that this GOB ends in, so the end may
            // lie one byte past the table's entry. For the last GOB both limits are the picture
            // length.
            const u32 next = g + 1 < w.m_countOfGobs ? w.GetGobbufferArr()[g + 1] + 1 : len;
            // A GOB ends in the byte where the next start code begins, or at the picture end.
            EXPECT_GE(end, w.GetGobbufferArr()[g + 1]);
            EXPECT_LE(end, next);
            // The ends must rise strictly, since a macroblock takes at least one bit.
            for (u32 m = 1; m < count; ++m) {
                ASSERT_LT(w.m_mbEndArr[first + m - 1], w.m_mbEndArr[first + m]);
            }
            bigGobs += end - start > H263_PACK_MAX_PAYLOAD ? 1 : 0;
        }
    }
    // Without a GOB larger than a packet, the cutting by macroblocks would go untested on real
    // pictures.
    EXPECT_GT(bigGobs, 0u);  // some GOBs need cutting by macroblocks
}

TEST_F(H263PackTest, FfmpegPicturesCutIntoPacketsThatRejoinToThePicture)
{
    nuvi::testing::TempDir tmp;
    const std::vector<Bytes> pics = FfmpegPictures(tmp, "1M");
    ASSERT_EQ(60u, pics.size());
    for (u32 cisco : {0u, 1u}) {
        g_JvqvStmH263TermType = cisco;
        size_t modeB = 0;
        for (size_t n = 0; n < pics.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "picture " << n << " cisco " << cisco);
            sent.clear();
            ASSERT_EQ(0u, H263PACK_Pack(h, pics[n].data(), static_cast<i32>(pics[n].size())));
            Bytes joined;
            for (size_t i = 0; i < sent.size(); ++i) {
                const Sent &s = sent[i];
                const bool b = (s.packet[0] & 0x80) != 0;
                const size_t head = b ? 8 : 4;
                modeB += b ? 1 : 0;
                // The shared first byte is left out of the count, and one byte above the payload
                // limit is accepted.
                ASSERT_LE(s.packet.size() - head - (Sbit(s) != 0 ? 1 : 0), H263_PACK_MAX_PAYLOAD + 1);
                EXPECT_EQ(i + 1 == sent.size() ? 1u : 0u, s.marker);
                if (i == 0) {
                    EXPECT_EQ(0u, Sbit(s));
                } else {
                    // Two neighbours split a shared byte between them: 5 bits ignored at the end
                    // of one packet means 3 ignored at the start of the next. The modulo covers a
                    // cut on a byte boundary, where both are 0.
                    EXPECT_EQ((8 - Ebit(sent[i - 1])) % 8, Sbit(s));
                }
                joined.insert(joined.end(), s.packet.begin() + static_cast<long>(head) + (Sbit(s) != 0 ? 1 : 0),
                              s.packet.end());
            }
            EXPECT_EQ(0u, Ebit(sent.back()));
            EXPECT_EQ(pics[n], joined);
        }
        EXPECT_GT(modeB, 0u);
    }
}

}  // namespace
