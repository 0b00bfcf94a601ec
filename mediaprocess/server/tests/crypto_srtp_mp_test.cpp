// SRTP over several SSRCs: one SRTP state per SSRC, the restriction's slots
// and re-sorting, first-packet mapping on receive, the asynchronous state.
#include <gtest/gtest.h>

#include <string.h>

#include "crypto_ciphers.h"
#include "crypto_test_support.h"

namespace {

using crypto_test::Bytes;
using crypto_test::Hex;
using crypto_test::MakeRtp;
using crypto_test::Rtp;

// Drives multi-SSRC SRTP sessions end to end and checks both the packets and the map behind them.
// The fixture makes a sender and a receiver from one configuration, so whatever tx protects rx can
// read, and the tests then look into each session's slots, counters, display text and caught trace
// lines. Trace lines pile up across calls, so tests clear them where an older line could satisfy a
// check.
SrtpSecureCrypto SrtpCfg()
{
    SrtpSecureCrypto c;
    // Clearing the record leaves the RTCP switches and the MKI method off, so only RTP is
    // protected.
    memset(&c, 0, sizeof(c));
    c.encAlg = CRYPTO_ALG_AES_CTR_128;
    c.authAlg = CRYPTO_ALG_HMAC_SHA1_80;
    c.isRtpEnc = 1;
    c.isRtpAuth = 1;
    c.keyNum = 1;
    c.keys[0].masterKeyLen = 16;
    for (u8 i = 0; i < 16; ++i) {
        c.keys[0].masterKey[i] = static_cast<u8>(0xA0 + i);
    }
    c.keys[0].saltLen = 14;
    // Session key lengths in bytes: 16 for AES-128, 20 for the HMAC-SHA1 key and 14 for the
    // 112-bit salt.
    c.rtpKeyLen = 16;
    c.rtpAuthKeyLen = 20;
    c.rtpSaltLen = 14;
    return c;
}

struct SrtpMpFixture : ::testing::Test {
    CryptoSession *tx = nullptr;
    CryptoSession *rx = nullptr;
    void SetUp() override
    {
        crypto_test::StartCatching();
        SrtpSecureCrypto c = SrtpCfg();
        ASSERT_EQ(0u, CryptoSessionCreate(CRYPTO_EN_SRTP_MP, &c, &tx));
        ASSERT_EQ(0u, CryptoSessionCreate(CRYPTO_EN_SRTP_MP, &c, &rx));
    }
    void TearDown() override
    {
        EXPECT_EQ(0u, CryptoSessionDestory(&tx));
        EXPECT_EQ(0u, CryptoSessionDestory(&rx));
    }
    // The casts hold because SetUp creates both sessions as CRYPTO_EN_SRTP_MP; they let a test
    // read the slots directly.
    SrtpMpSession *Tx() { return reinterpret_cast<SrtpMpSession *>(tx); }
    SrtpMpSession *Rx() { return reinterpret_cast<SrtpMpSession *>(rx); }
    // The fill follows the low byte of the sequence number, 0xFE for 65534, so neighbouring
    // packets differ in content as well as in header.
    static Bytes Packet(u32 ssrc, u16 seq)
    {
        Rtp r;
        r.ssrc = ssrc;
        r.seq = seq;
        r.payload = 60;
        r.fill = static_cast<u8>(seq);
        return MakeRtp(r);
    }
    // The 64 spare bytes leave room for what protection adds. The output is cut to the reported
    // length, or emptied on failure. in and out must be different objects, since out is
    // overwritten before in is read.
    u32 Run(CryptoSession *s, bool enc, const Bytes &in, Bytes *out)
    {
        out->assign(in.size() + 64, 0);
        u32 n = 0;
        u32 rc = enc ? CryptoEncrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n)
                     : CryptoDecrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n);
        out->resize(rc == 0 ? n : 0);
        return rc;
    }
    std::string Display(CryptoSession *s)
    {
        char text[8192];
        SrtpMpDisplayCtx(text, sizeof(text), s);
        return text;
    }
};

TEST_F(SrtpMpFixture, EverySsrcKeepsItsOwnIndexState)
{
    // B's packets fall between A's across A's sequence wrap; shared state
    // would lose A's roll-over counter and the receiver would refuse A.
    const struct {
        u32 ssrc;
        u16 seq;
    } order[] = {
        { 0xA, 65534 }, { 0xA, 65535 }, { 0xB, 10 }, { 0xA, 0 }, { 0xB, 11 }, { 0xA, 1 }, { 0xB, 12 }, { 0xA, 2 },
    };
    for (const auto &p : order) {
        SCOPED_TRACE(std::to_string(p.ssrc) + "/" + std::to_string(p.seq));
        Bytes in = Packet(p.ssrc, p.seq), prot, back;
        ASSERT_EQ(0u, Run(tx, true, in, &prot));
        ASSERT_EQ(0u, Run(rx, false, prot, &back));
        EXPECT_EQ(Hex(in), Hex(back));
    }
    // Two mapped sources with different inner sessions, on the sender as well as the receiver,
    // show that the round trips above did not pass by way of one shared state.
    for (SrtpMpSession *s : { Tx(), Rx() }) {
        EXPECT_EQ(2u, s->mapped);
        SrtpMpMapEntry *a = nullptr, *b = nullptr;
        ASSERT_EQ(0u, SrtpMpGetMapCtx(s, 0xA, &a));
        ASSERT_EQ(0u, SrtpMpGetMapCtx(s, 0xB, &b));
        EXPECT_NE(a->srtp, b->srtp);
    }
}

TEST_F(SrtpMpFixture, RestrictionPicksSlotsAndRefusesOthers)
{
    // The maximum comes first and the minimum second. A source's slot is its distance from the
    // minimum: 0x1005 - 0x1000 is slot 5, and the maximum itself lands in slot 16.
    ASSERT_EQ(0u, SrtpMpSetRestrict(tx, 0x1010, 0x1000));
    EXPECT_TRUE(crypto_test::TraceHas("[FUNC][SrtpMpSetRestrict]"));
    EXPECT_TRUE(crypto_test::TraceHas("min_ssrc=1000 max_ssrc=1010"));
    const struct {
        u32 ssrc;
        u32 rc;
        int slot;
    } cases[] = {
        { 0x1005, 0, 5 }, { 0x1000, 0, 0 }, { 0x1010, 0, 16 }, { 0x2000, 1, -1 }, { 0x0FFF, 1, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ssrc);
        // Cleared for each case so that a refusal is matched against its own trace and not that of
        // the case before.
        crypto_test::TraceLines().clear();
        Bytes prot;
        EXPECT_EQ(c.rc, Run(tx, true, Packet(c.ssrc, 1), &prot));
        if (c.slot >= 0) {
            EXPECT_EQ(1u, Tx()->map[c.slot].used);
            EXPECT_EQ(c.ssrc, Tx()->map[c.slot].ssrc);
        } else {
            char want[64];
            snprintf(want, sizeof(want), "] check ssrc %#x error, Asynchronous 0", c.ssrc);
            EXPECT_TRUE(crypto_test::TraceHas(want));
            EXPECT_TRUE(crypto_test::TraceHas("[ERROR][SrtpMpEncrypt]"));
        }
    }
    EXPECT_EQ(3u, Tx()->mapped);
    // Both limits count, so the range is 0x1010 - 0x1000 + 1 = 17, while only the three accepted
    // sources are mapped.
    EXPECT_NE(std::string::npos, Display(tx).find("Ssrc_min=1000 Ssrc_max=1010 Mapped=3 Range=17"));
}

TEST_F(SrtpMpFixture, NoSlotMeansNoProtectionRatherThanSharedState)
{
    const struct {
        const char *what;
        u32 max, min, first, count;
    } cases[] = {
        { "unrestricted table full", 0, 0, 0x100, SRTP_MP_MAP_NUM },
        { "minimum only, SSRC beyond the slots", 0, 0x1000, 0x1000 + SRTP_MP_MAP_NUM, 0 },
    };
    // The first case fills every slot and then offers one more source. The second fills none: its
    // source would need slot SRTP_MP_MAP_NUM, one past the last, so it fails with the table still
    // empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0u, SrtpMpSetRestrict(tx, c.max, c.min));
        Bytes prot;
        for (u32 i = 0; i < c.count; ++i) {
            ASSERT_EQ(0u, Run(tx, true, Packet(c.first + i, 1), &prot)) << i;
        }
        crypto_test::TraceLines().clear();
        EXPECT_EQ(1u, Run(tx, true, Packet(c.first + c.count, 1), &prot));
        EXPECT_TRUE(crypto_test::TraceHas("] get srtp error"));
        EXPECT_EQ(c.count, Tx()->mapped);
        // Frees the sources of this case, since the next one expects a mapped count that starts
        // from zero.
        for (SrtpMpMapEntry &e : Tx()->map) {
            SrtpMpFreeMapCtx(Tx(), &e);
        }
    }
}

TEST_F(SrtpMpFixture, SsrcIsMappedOnlyAfterAGoodFirstPacket)
{
    Bytes in = Packet(0x77, 5), prot, back;
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    Bytes bad = prot;
    // Without an MKI the packet ends in its tag, so flipping one bit of the last byte breaks
    // authentication and nothing else.
    bad.back() ^= 0x40;
    EXPECT_EQ(1u, Run(rx, false, bad, &back));
    EXPECT_TRUE(crypto_test::TraceHas("] srtp decrypt error"));
    EXPECT_EQ(1u, Rx()->newDecErrCnt);
    EXPECT_EQ(0u, Rx()->mapped);
    // The unaltered packet is still accepted, so the failed attempt took no slot and left no
    // replay record. The error count is not reset by this success, as the display check below
    // shows.
    EXPECT_EQ(0u, Run(rx, false, prot, &back));
    EXPECT_EQ(Hex(in), Hex(back));
    EXPECT_EQ(1u, Rx()->mapped);
    EXPECT_NE(std::string::npos, Display(rx).find("Mapped=1 Range=1 Asynchronous=0 newDecErrCnt=1\r\n"));
    EXPECT_NE(std::string::npos, Display(rx).find("Ssrc:0x77"));
    // Eleven bytes are one short of the fixed RTP header, whose last four bytes are the SSRC.
    Bytes tooShort(prot.begin(), prot.begin() + 11);
    EXPECT_EQ(1u, Run(rx, false, tooShort, &back));
}

TEST_F(SrtpMpFixture, NarrowingTheRestrictionResortsTheMap)
{
    ASSERT_EQ(0u, SrtpMpSetRestrict(tx, 0x1010, 0x1000));
    Bytes prot;
    for (u32 ssrc : { 0x1000u, 0x1005u, 0x1008u }) {
        // Sequence 65535 puts each source right before its wrap, so the packet sent after the
        // re-sort needs the roll-over state built up here.
        ASSERT_EQ(0u, Run(tx, true, Packet(ssrc, 65535), &prot));
        Bytes back;
        ASSERT_EQ(0u, Run(rx, false, prot, &back));
    }
    CryptoSession *kept = Tx()->map[5].srtp;
    // Raising the minimum from 0x1000 to 0x1004 shifts the slots by four: 0x1005 moves from 5 to 1
    // and 0x1008 from 8 to 4. 0x1000 falls below the range and is dropped, which takes the count
    // from 3 to 2.
    ASSERT_EQ(0u, SrtpMpSetRestrict(tx, 0x1010, 0x1004));
    EXPECT_EQ(2u, Tx()->mapped);
    EXPECT_FALSE(Tx()->map[0].used);
    EXPECT_EQ(0x1005u, Tx()->map[1].ssrc);
    EXPECT_EQ(kept, Tx()->map[1].srtp) << "the SSRC keeps its state";
    EXPECT_EQ(0x1008u, Tx()->map[4].ssrc);
    // 0x1005 goes on across its wrap with the state it kept.
    Bytes in = Packet(0x1005, 0), back;
    // A fresh sender state would protect sequence 0 with roll-over count 0, while the receiver,
    // having read 65535, expects 1 and would refuse the tag.
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    ASSERT_EQ(0u, Run(rx, false, prot, &back));
    EXPECT_EQ(Hex(in), Hex(back));
    crypto_test::TraceLines().clear();
    EXPECT_EQ(1u, Run(tx, true, Packet(0x1000, 1), &prot));
    EXPECT_TRUE(crypto_test::TraceHas("check ssrc 0x1000 error"));
}

TEST_F(SrtpMpFixture, AsynchronousStateEmptiesTheMapAndGatesTheCalls)
{
    Bytes prot, out(256);
    ASSERT_EQ(0u, Run(tx, true, Packet(0x5, 1), &prot));
    // The state is already off, so this call succeeds without touching the map; only a real
    // change, in either direction, empties it.
    ASSERT_EQ(0u, SrtpMpSetAsyncState(tx, false));
    EXPECT_EQ(1u, Tx()->mapped) << "no change keeps the map";
    ASSERT_EQ(0u, SrtpMpSetAsyncState(tx, true));
    EXPECT_EQ(0u, Tx()->mapped);
    crypto_test::TraceLines().clear();
    // While the asynchronous state is on, the ordinary call is refused with the same trace as a
    // source outside the restriction; the number at its end tells the two apart.
    EXPECT_EQ(1u, Run(tx, true, Packet(0x5, 2), &prot));
    EXPECT_TRUE(crypto_test::TraceHas("check ssrc 0x5 error, Asynchronous 1"));
    Bytes in = Packet(0x5, 3);
    u32 n = 0;
    // The SRTP sessions have no asynchronous form: the hand-over fails.
    EXPECT_EQ(1u, CryptoAsyncEncrypt(tx, nullptr, nullptr, in.data(), static_cast<u32>(in.size()), out.data(), &n));
    ASSERT_EQ(0u, SrtpMpSetAsyncState(tx, false));
    EXPECT_EQ(0u, Tx()->mapped);
    // With the state off again the asynchronous call is refused, and the ordinary one below works,
    // mapping the source afresh.
    EXPECT_EQ(1u, CryptoAsyncEncrypt(tx, nullptr, nullptr, in.data(), static_cast<u32>(in.size()), out.data(), &n));
    EXPECT_EQ(0u, Run(tx, true, in, &prot));
}

TEST_F(SrtpMpFixture, CreateRefusesAMissingOrKeylessConfiguration)
{
    CryptoSession *s = nullptr;
    // Cleared once for both attempts, so the trace checks at the end cover the two refusals
    // together. The handle must still be null after both.
    crypto_test::TraceLines().clear();
    EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_SRTP_MP, nullptr, &s));
    SrtpSecureCrypto c = SrtpCfg();
    c.keyNum = 0;
    EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_SRTP_MP, &c, &s));
    EXPECT_EQ(nullptr, s);
    EXPECT_TRUE(crypto_test::TraceHas("[ERROR][SrtpMpCreate]"));
    EXPECT_TRUE(crypto_test::TraceHas("] param invaild"));
}

}  // namespace
