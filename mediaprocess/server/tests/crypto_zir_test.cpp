// The zir cipher: clear headers with the configured payload type, payloads
// through entry 0's algorithm with the session's IV, against Python's
// cryptography; creation refusals and packet failures.
#include <gtest/gtest.h>

#include <string.h>

#include "crypto_ciphers.h"
#include "crypto_test_support.h"

namespace {

using crypto_test::Bytes;
using crypto_test::Hex;
using crypto_test::MakeRtp;
using crypto_test::Rtp;

// Drives CRYPTO_EN_ZIR sessions through create, encrypt, decrypt and destroy, and compares the
// packets byte by byte. ZirCfg builds a repeatable configuration from Seq patterns, Make turns it
// into the fixture's one session, and Protect and Open run a packet through that session in either
// direction. Expected header bytes come from the input packet with its payload type replaced,
// expected payload bytes from crypto_test::Reference. Table tests that make a session per round
// destroy it before the next Make, because the fixture holds a single session pointer.
Bytes Seq(u32 n, u8 from)
{
    Bytes b(n);
    for (u32 i = 0; i < n; ++i) {
        // The cast wraps modulo 256: from 0x10, index 1 gives 0x17 and index 35 gives 16 + 245 =
        // 261, stored as 5. As 7 is odd, no value repeats within 256 bytes, so a shifted or
        // shortened key or IV cannot pass for the right one.
        b[i] = static_cast<u8>(from + 7u * i);
    }
    return b;
}

// Copies keyLen and ivLen bytes without a bound, so both must fit the arrays of the record. Tests
// of larger lengths raise the length fields afterwards.
ZirSecureCrypto ZirCfg(u32 alg, u32 keyLen, u32 ivLen, u8 pt = 120, u32 num = 1)
{
    ZirSecureCrypto c;
    memset(&c, 0, sizeof(c));
    Bytes k = Seq(keyLen, 0x10);
    memcpy(c.keys[0].key, k.data(), keyLen);
    c.keys[0].algorithm = alg;
    c.keys[0].keylen = keyLen;
    c.keys[0].pt = pt;
    // Entry 1 differs from entry 0 in its payload type alone, so a header showing 121 would reveal
    // that the wrong entry was used.
    c.keys[1] = c.keys[0];
    c.keys[1].pt = 121;
    // Set independently of the two filled entries; tests pass 0, 1 and 3 here.
    c.algNum = num;
    Bytes iv = Seq(ivLen, 0x40);
    memcpy(c.iv, iv.data(), ivLen);
    c.ivlen = ivLen;
    const char aad[] = "zir-aad";
    // sizeof counts the terminating zero, so one is taken off: 8 - 1 = 7 bytes of additional data.
    memcpy(c.aad, aad, sizeof(aad) - 1);
    c.addLen = sizeof(aad) - 1;
    return c;
}

struct ZirFixture : ::testing::Test {
    CryptoSession *s = nullptr;
    void SetUp() override { crypto_test::StartCatching(); }
    // Runs after tests that already destroyed their session too, so it relies on a null session
    // being accepted with result 0.
    void TearDown() override
    {
        EXPECT_EQ(0u, CryptoSessionDestory(&s));
        EXPECT_EQ(nullptr, s);
    }
    void Make(const ZirSecureCrypto &c) { ASSERT_EQ(0u, CryptoSessionCreate(CRYPTO_EN_ZIR, &c, &s)); }
    // Without rc the call must succeed; with rc the result is handed over unchecked, so a test
    // expecting failure has to compare it itself.
    Bytes Protect(const Bytes &in, u32 *rc = nullptr)
    {
        // The encrypt call is not told the capacity, so the spare room must cover any growth. The
        // largest growth expected in these tests is 16 bytes.
        Bytes out(in.size() + 64);
        u32 n = 0;
        u32 r = CryptoEncrypt(s, in.data(), static_cast<u32>(in.size()), out.data(), &n);
        if (rc != nullptr) {
            *rc = r;
        } else {
            EXPECT_EQ(0u, r);
        }
        // A failed call yields an empty packet whatever length it reported.
        out.resize(r == 0 ? n : 0);
        return out;
    }
    Bytes Open(const Bytes &in, u32 *rc = nullptr)
    {
        Bytes out(in.size() + 64);
        u32 n = 0;
        u32 r = CryptoDecrypt(s, in.data(), static_cast<u32>(in.size()), out.data(), &n);
        if (rc != nullptr) {
            *rc = r;
        } else {
            EXPECT_EQ(0u, r);
        }
        out.resize(r == 0 ? n : 0);
        return out;
    }
};

TEST_F(ZirFixture, EveryCipherMatchesTheReferenceAndComesBack)
{
    // Growth follows the mode: CBC pads to the next 16-byte block, so 33 bytes become 48 and grow
    // by 15; the stream modes keep the length; GCM appends a 16-byte tag.
    const struct {
        u32 alg;
        u32 keyLen, ivLen;
        const char *ref;
        u32 payload;
        u32 grows;  // protected payload length minus plain payload length
    } cases[] = {
        { CRYPTO_ALG_AES_CBC_1024, 16, 16, "cbc", 100, 12 },
        { CRYPTO_ALG_AES_CBC_1024, 16, 16, "cbc", 96, 16 },  // a whole block of padding
        { CRYPTO_ALG_AES_CBC_4096, 32, 16, "cbc", 100, 12 },
        { CRYPTO_ALG_AES_CBC_256, 32, 16, "cbc", 33, 15 },
        { CRYPTO_ALG_AES_CTR_128, 16, 16, "ctr", 100, 0 },
        { CRYPTO_ALG_AES_CTR_256, 32, 16, "ctr", 7, 0 },
        { CRYPTO_ALG_SM4_CTR, 16, 16, "sm4-ctr", 50, 0 },
        { CRYPTO_ALG_AES_EOFB_128, 16, 16, "ofb", 100, 0 },
        { CRYPTO_ALG_AES_GCM_256, 32, 12, "gcm", 100, 16 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " alg " + std::to_string(c.alg) + " payload " + std::to_string(c.payload));
        ZirSecureCrypto cfg = ZirCfg(c.alg, c.keyLen, c.ivLen);
        Make(cfg);
        Rtp r;
        r.payload = c.payload;
        Bytes in = MakeRtp(r);
        Bytes out = Protect(in);
        // Fatal on purpose, since the comparisons below read from byte 12 on and would run past a
        // packet that came back empty.
        ASSERT_EQ(in.size() + c.grows, out.size());
        Bytes want = in;
        // Byte 1 carries the marker bit above the seven-bit payload type, so a plain 120 also
        // states that the marker is clear.
        want[1] = 120;
        EXPECT_EQ(Hex(want.data(), 12), Hex(out.data(), 12));
        Bytes plain(in.begin() + 12, in.end());
        std::string ref = crypto_test::Reference(c.ref, Bytes(cfg.keys[0].key, cfg.keys[0].key + c.keyLen),
                                                 Bytes(cfg.iv, cfg.iv + c.ivLen), plain,
                                                 Bytes(cfg.aad, cfg.aad + cfg.addLen));
        ASSERT_FALSE(ref.empty()) << "python3 with cryptography is needed as the reference";
        EXPECT_EQ(ref, Hex(out.data() + 12, out.size() - 12));
        // Compared with want rather than in, because decryption leaves the payload type at 120.
        EXPECT_EQ(Hex(want), Hex(Open(out)));
        ASSERT_EQ(0u, CryptoSessionDestory(&s));
    }
}

TEST_F(ZirFixture, HeaderStaysClearWithOnlyThePayloadTypeChanged)
{
    const struct {
        u32 csrcs;
        // -1 leaves the extension out and 0 gives its 4-byte header alone: 15 CSRCs and 0 words
        // make 12 + 60 + 4 = 76 clear bytes.
        int extWords;
        bool marker;
        u32 clear;
    } cases[] = {
        { 2, 3, false, 36 },  // 12 + 8 CSRC + 4 extension header + 12
        { 2, 3, true, 36 },
        { 0, -1, true, 12 },
        { 15, 0, false, 76 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clear);
        Make(ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16));
        Rtp r;
        r.csrcs = c.csrcs;
        r.extWords = c.extWords;
        r.marker = c.marker;
        r.payload = 40;
        r.fill = 0xE0;  // payload bytes look like extension bytes
        Bytes in = MakeRtp(r);
        Bytes out = Protect(in);
        ASSERT_EQ(in.size(), out.size());
        Bytes want(in.begin(), in.begin() + c.clear);
        // With the marker set this is 0x80 | 0x78 = 0xF8, without it 0x78.
        want[1] = static_cast<u8>((c.marker ? 0x80 : 0) | 120);
        EXPECT_EQ(Hex(want), Hex(out.data(), c.clear));
        EXPECT_NE(Hex(in.data() + c.clear, 40), Hex(out.data() + c.clear, 40));
        Bytes back = Open(out);
        // Starts at byte 2 to step over the changed payload type, which is compared by itself
        // next.
        EXPECT_EQ(Hex(in.data() + 2, in.size() - 2), Hex(back.data() + 2, back.size() - 2));
        EXPECT_EQ(want[1], back[1]) << "the received payload type is not changed back";
        ASSERT_EQ(0u, CryptoSessionDestory(&s));
    }
}

TEST_F(ZirFixture, GcmTagGuardsThePayload)
{
    Make(ZirCfg(CRYPTO_ALG_AES_GCM_256, 32, 12));
    Rtp r;
    Bytes in = MakeRtp(r);
    Bytes out = Protect(in);
    ASSERT_EQ(12u + 116u, out.size());
    EXPECT_EQ(100u, Open(out).size() - 12u);
    // In the 128-byte packet these are the last tag byte at 127, the first tag byte at 112 and the
    // first payload byte at 12.
    for (size_t at : { out.size() - 1, out.size() - 16, size_t(12) }) {
        Bytes bad = out;
        bad[at] ^= 0x01;
        // Cleared per round, otherwise the error lines of an earlier position would satisfy the
        // checks.
        crypto_test::TraceLines().clear();
        u32 rc = 0;
        Open(bad, &rc);
        EXPECT_EQ(1u, rc) << at;
        EXPECT_TRUE(crypto_test::TraceHas("[ERROR][ZirDecrypt]")) << at;
        EXPECT_TRUE(crypto_test::TraceHas("] algorithm decrypt error")) << at;
    }
}

TEST_F(ZirFixture, EqualPayloadsGiveEqualCiphertexts)
{
    Make(ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16));
    Rtp a, b;
    // Only sequence number and timestamp differ, so equal output shows that neither enters the IV.
    b.seq = static_cast<u16>(a.seq + 1);
    b.ts = a.ts + 3000;
    Bytes pa = Protect(MakeRtp(a));
    Bytes pb = Protect(MakeRtp(b));
    EXPECT_EQ(Hex(pa.data() + 12, pa.size() - 12), Hex(pb.data() + 12, pb.size() - 12));
}

TEST_F(ZirFixture, EntryZeroAloneProtectsAndBothAreShown)
{
    // An algNum of 3 exceeds the two entries, yet the display below lists just two. Giving entry 1
    // another cipher makes it visible which one encrypts.
    ZirSecureCrypto cfg = ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16, 120, 3);
    cfg.keys[1].algorithm = CRYPTO_ALG_AES_CBC_256;
    cfg.keys[1].keylen = 32;
    Make(cfg);
    char text[512];
    u32 n = ZirDisplayCtx(text, sizeof(text), s);
    EXPECT_EQ(strlen(text), n);
    EXPECT_STREQ("Zir srtp session\r\n[0]: alg=AES_CTR_128 pt=120\r\n[1]: alg=AES_CBC_256 pt=121\r\nivLen: 16\r\n",
                 text);
    EXPECT_EQ(0u, ZirDisplayCtx(text, 0, s));
    // The return value leaves out the terminator: a 10-byte buffer holds 9 characters.
    EXPECT_EQ(9u, ZirDisplayCtx(text, 10, s));
    Rtp r;
    Bytes in = MakeRtp(r);
    Bytes out = Protect(in);
    std::string ref = crypto_test::Reference("ctr", Bytes(cfg.keys[0].key, cfg.keys[0].key + 16),
                                             Bytes(cfg.iv, cfg.iv + 16), Bytes(in.begin() + 12, in.end()));
    EXPECT_EQ(ref, Hex(out.data() + 12, out.size() - 12));
}

TEST_F(ZirFixture, SessionWithoutWorkingEntryFailsEveryPacket)
{
    const struct {
        const char *what;
        u32 alg0;
        u32 num;
    } cases[] = {
        { "no entries", CRYPTO_ALG_AES_CTR_128, 0 },
        { "unknown algorithm", 10, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ZirSecureCrypto cfg = ZirCfg(c.alg0, 16, 16, 120, c.num);
        // Creation succeeds for both cases; the unusable entry shows up only when a packet is
        // processed.
        Make(cfg);
        char text[512];
        ZirDisplayCtx(text, sizeof(text), s);
        EXPECT_NE(nullptr, strstr(text, "[0]: alg=Null"));
        Rtp r;
        Bytes in = MakeRtp(r);
        crypto_test::TraceLines().clear();
        u32 rc = 0;
        Protect(in, &rc);
        EXPECT_EQ(1u, rc);
        EXPECT_TRUE(crypto_test::TraceHas("[ERROR][ZirEncrypt]"));
        EXPECT_TRUE(crypto_test::TraceHas("] Not found cipher"));
        Open(in, &rc);
        EXPECT_EQ(1u, rc);
        ASSERT_EQ(0u, CryptoSessionDestory(&s));
    }
}

TEST_F(ZirFixture, CreateRefusesWhatTheRecordsCannotHold)
{
    const struct {
        const char *what;
        u32 keyLen, addLen, ivLen;
    } cases[] = {
        { "key over 128 bytes", 129, 7, 16 },
        { "additional data over 128 bytes", 16, 129, 16 },
        { "IV over 128 bytes", 16, 7, 129 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ZirSecureCrypto cfg = ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16);
        // Only the length fields are raised, after ZirCfg has copied valid 16-byte values. Each
        // case puts one length at 129, just past the limit.
        cfg.keys[0].keylen = c.keyLen;
        cfg.addLen = c.addLen;
        cfg.ivlen = c.ivLen;
        EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_ZIR, &cfg, &s));
        // A refused create must leave the pointer null, which lets the next round start without a
        // destroy.
        EXPECT_EQ(nullptr, s);
    }
    ZirSecureCrypto at = ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16);
    at.keys[0].keylen = 128;
    at.addLen = 128;
    at.ivlen = 128;
    EXPECT_EQ(0u, CryptoSessionCreate(CRYPTO_EN_ZIR, &at, &s)) << "128 bytes fit";
}

TEST_F(ZirFixture, PacketsShorterThanTheirHeaderAreRefused)
{
    Make(ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16));
    Rtp r;
    r.csrcs = 2;
    r.extWords = 3;
    r.payload = 0;
    Bytes whole = MakeRtp(r);
    // The whole packet is 12 + 8 + 4 + 12 = 36 bytes. The cuts fall inside the fixed header, right
    // after the CSRCs, inside the extension header, and one byte short of the last extension word.
    for (size_t cut : { size_t(11), size_t(20), size_t(23), whole.size() - 1 }) {
        Bytes in(whole.begin(), whole.begin() + cut);
        u32 rc = 0;
        Protect(in, &rc);
        EXPECT_EQ(1u, rc) << cut;
        Open(in, &rc);
        EXPECT_EQ(1u, rc) << cut;
    }
    EXPECT_EQ(whole.size(), Protect(whole).size()) << "an empty payload is a packet";
}

TEST_F(ZirFixture, DestroyClearsThePointerAndIgnoresNull)
{
    Make(ZirCfg(CRYPTO_ALG_AES_CTR_128, 16, 16));
    EXPECT_EQ(0u, ZirDestory(&s));
    EXPECT_EQ(nullptr, s);
    // The second call finds the session already null, the third gets no pointer at all; both count
    // as success.
    EXPECT_EQ(0u, ZirDestory(&s));
    EXPECT_EQ(0u, ZirDestory(nullptr));
}

}  // namespace
