// The sec cipher: IVs from the header, block padding and tag as RTP padding,
// against Python's cryptography; key-set choice by payload type; refused
// packets.
#include <gtest/gtest.h>

#include <string.h>

#include "crypto_ciphers.h"
#include "crypto_test_support.h"

namespace {

using crypto_test::Bytes;
using crypto_test::Hex;
using crypto_test::MakeRtp;
using crypto_test::Rtp;

SecSecureItem SecItem(u32 alg, u32 keyLen, u32 auth = 0, u8 sync = 100, u8 raw = 96)
{
    SecSecureItem it;
    memset(&it, 0, sizeof(it));
    it.needEncrypted = alg != 0xFFu ? 1 : 0;
    it.EncryptAlgorith = alg;
    for (u32 i = 0; i < CRYPTO_KEY_MAX; ++i) {
        it.cipherKey[i] = static_cast<u8>(0x30 + i);
        it.authKey[i] = static_cast<u8>(0x90 + i);
        it.salt[i] = static_cast<u8>(0x5A ^ i);
    }
    it.cipherKeySize = keyLen;
    it.needAuthed = auth != 0 ? 1 : 0;
    it.autnAlg = auth;
    it.authKeyLen = 20;
    it.saltKeySize = 16;
    it.SyncFlag = sync;
    it.pt = raw;
    return it;
}

struct SecFixture : ::testing::Test {
    CryptoSession *tx = nullptr;
    CryptoSession *rx = nullptr;
    void SetUp() override { crypto_test::StartCatching(); }
    void TearDown() override { Drop(); }
    void Drop()
    {
        EXPECT_EQ(0u, CryptoSessionDestory(&tx));
        EXPECT_EQ(0u, CryptoSessionDestory(&rx));
    }
    void Make(u32 kind, const void *cfg)
    {
        ASSERT_EQ(0u, CryptoSessionCreate(kind, cfg, &tx));
        ASSERT_EQ(0u, CryptoSessionCreate(kind, cfg, &rx));
    }
    static u32 Run(CryptoSession *s, bool enc, const Bytes &in, Bytes *out)
    {
        out->assign(in.size() + 96, 0);
        u32 n = 0;
        u32 rc = enc ? CryptoEncrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n)
                     : CryptoDecrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n);
        out->resize(rc == 0 ? n : 0);
        return rc;
    }
};

Bytes Repeat(const u8 *seq, const u8 *ts, u32 n)
{
    Bytes iv;
    while (iv.size() < n) {
        for (u32 i = 0; i < 2 && iv.size() < n; ++i) {
            iv.push_back(seq[i]);
        }
        for (u32 i = 0; i < 4 && iv.size() < n; ++i) {
            iv.push_back(ts[i]);
        }
    }
    return iv;
}

TEST_F(SecFixture, PayloadMatchesTheReferenceAndComesBack)
{
    const struct {
        const char *what;
        u32 alg, keyLen;
        const char *ref;
        u32 payload;
        u32 pad;
        u32 csrcs;
    } cases[] = {
        { "AES_CBC_1024, 100 bytes", CRYPTO_ALG_AES_CBC_1024, 16, "cbc-raw", 100, 12, 0 },
        { "AES_CBC_1024, whole blocks", CRYPTO_ALG_AES_CBC_1024, 16, "cbc-raw", 96, 0, 0 },
        { "AES_CBC_4096", CRYPTO_ALG_AES_CBC_4096, 32, "cbc-raw", 50, 14, 0 },
        { "AES_CTR_128 pads too", CRYPTO_ALG_AES_CTR_128, 16, "ctr", 20, 12, 0 },
        { "AES_CBC_256 over a zero IV", CRYPTO_ALG_AES_CBC_256, 32, "cbc-raw", 100, 12, 0 },
        { "AES_EOFB_128 never pads", CRYPTO_ALG_AES_EOFB_128, 16, "ofb", 100, 0, 0 },
        { "two CSRCs travel encrypted", CRYPTO_ALG_AES_CBC_1024, 16, "cbc-raw", 24, 0, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SecSecureItem it = SecItem(c.alg, c.keyLen);
        Make(CRYPTO_EN_SEC, &it);
        Rtp r;
        r.seq = 0x1234;
        r.csrcs = c.csrcs;
        r.payload = c.payload;
        Bytes in = MakeRtp(r), prot, back;
        ASSERT_EQ(0u, Run(tx, true, in, &prot));
        ASSERT_EQ(in.size() + c.pad, prot.size());
        EXPECT_EQ(c.pad > 0, (prot[0] & 0x20) != 0) << "P bit";
        EXPECT_EQ(100, prot[1] & 0x7F);
        Bytes iv;
        if (c.alg == CRYPTO_ALG_AES_EOFB_128) {
            const u8 sq[2] = { 0x34, 0x12 };  // little-endian sequence, then ROC 0
            iv = { sq[0], sq[1], 0, 0, 0, 0, in[4], in[5], in[6], in[7], sq[0], sq[1], 0, 0, 0, 0 };
            for (u32 i = 0; i < 16; ++i) {
                iv[i] ^= it.salt[i];
            }
        } else if (c.alg == CRYPTO_ALG_AES_CTR_128 || c.alg == CRYPTO_ALG_AES_CBC_256) {
            iv.assign(16, 0);
        } else {
            iv = Repeat(&in[2], &in[4], 16);
        }
        Bytes plain(in.begin() + 12, in.end());
        plain.insert(plain.end(), c.pad, static_cast<u8>(c.pad));
        std::string ref = crypto_test::Reference(c.ref, Bytes(it.cipherKey, it.cipherKey + c.keyLen), iv, plain);
        ASSERT_FALSE(ref.empty()) << "python3 with cryptography is needed as the reference";
        EXPECT_EQ(ref, Hex(prot.data() + 12, prot.size() - 12));
        ASSERT_EQ(0u, Run(rx, false, prot, &back));
        Bytes want = in;
        want[1] = 96;
        EXPECT_EQ(Hex(want), Hex(back));
        Drop();
    }
}

TEST_F(SecFixture, OfbIvCarriesTheRollOverCounter)
{
    const struct {
        u32 saltSize;
        u16 seq;
        u32 roc;  // expected in the IV
    } order[] = {
        // A jump of more than half the sequence space at ROC 0 stays at ROC 0.
        { 16, 100, 0 }, { 16, 40000, 0 },
        { 16, 65535, 0 }, { 16, 0, 1 }, { 16, 1, 1 }, { 15, 2, 0 },
    };
    SecSecureItem it = SecItem(CRYPTO_ALG_AES_EOFB_128, 16);
    Make(CRYPTO_EN_SEC, &it);
    for (const auto &o : order) {
        SCOPED_TRACE(o.seq);
        if (o.saltSize != it.saltKeySize) {
            Drop();
            it.saltKeySize = o.saltSize;
            Make(CRYPTO_EN_SEC, &it);
        }
        Rtp r;
        r.seq = o.seq;
        r.payload = 30;
        Bytes in = MakeRtp(r), prot, back;
        ASSERT_EQ(0u, Run(tx, true, in, &prot));
        Bytes iv(16, 0);
        if (o.saltSize > 15) {
            const u8 s0 = static_cast<u8>(o.seq), s1 = static_cast<u8>(o.seq >> 8), rc = static_cast<u8>(o.roc);
            iv = { s0, s1, rc, 0, 0, 0, in[4], in[5], in[6], in[7], s0, s1, rc, 0, 0, 0 };
            for (u32 i = 0; i < 16; ++i) {
                iv[i] ^= it.salt[i];
            }
        }
        EXPECT_EQ(crypto_test::Reference("ofb", Bytes(it.cipherKey, it.cipherKey + 16), iv,
                                         Bytes(in.begin() + 12, in.end())),
                  Hex(prot.data() + 12, prot.size() - 12));
        ASSERT_EQ(0u, Run(rx, false, prot, &back));
        EXPECT_EQ(Hex(in.data() + 2, in.size() - 2), Hex(back.data() + 2, back.size() - 2));
    }
}

TEST_F(SecFixture, AuthenticationTrailerIsTagAndCountByte)
{
    SecSecureItem it = SecItem(CRYPTO_ALG_AES_CBC_1024, 16, CRYPTO_ALG_HMAC_SHA1_80);
    Make(CRYPTO_EN_SEC, &it);
    Rtp r;
    Bytes in = MakeRtp(r), prot, back;
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    ASSERT_EQ(in.size() + 12u + 10u + 1u, prot.size());
    EXPECT_EQ(0x20, prot[0] & 0x20);
    EXPECT_EQ(23, prot.back());
    std::string tag = crypto_test::Reference("hmac-sha1", Bytes(it.authKey, it.authKey + 20), Bytes(),
                                             Bytes(prot.begin(), prot.begin() + 12));
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(tag.substr(0, 20), Hex(prot.data() + prot.size() - 11, 10));
    ASSERT_EQ(0u, Run(rx, false, prot, &back));
    Bytes want = in;
    want[1] = 96;
    EXPECT_EQ(Hex(want), Hex(back));

    const struct {
        const char *what;
        size_t at;
        u8 value;
        const char *line;
    } bad[] = {
        { "tag byte", prot.size() - 5, 0, "] auth check failed 1000" },
        { "header byte under the tag", 4, 0, "] auth check failed 1000" },
        { "count larger than the packet", prot.size() - 1, 0xFF, "] invaild packet padding 255" },
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        Bytes p = prot;
        p[b.at] = b.value != 0 ? b.value : static_cast<u8>(p[b.at] ^ 1);
        crypto_test::TraceLines().clear();
        EXPECT_EQ(1u, Run(rx, false, p, &back));
        EXPECT_TRUE(crypto_test::TraceHas("[ERROR][SecDecrypt]"));
        EXPECT_TRUE(crypto_test::TraceHas(b.line));
    }
}

TEST_F(SecFixture, PaddingCountIsCheckedAgainstThePayload)
{
    // Without authentication the P bit is not covered: a count beyond the
    // payload is refused, never taken off the length.
    SecSecureItem it = SecItem(CRYPTO_ALG_AES_CTR_128, 16);
    Make(CRYPTO_EN_SEC, &it);
    Rtp r;
    r.payload = 32;
    Bytes in = MakeRtp(r), prot, back;
    in.back() = 200;
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    ASSERT_EQ(0, prot[0] & 0x20);
    prot[0] |= 0x20;
    crypto_test::TraceLines().clear();
    EXPECT_EQ(1u, Run(rx, false, prot, &back));
    EXPECT_TRUE(crypto_test::TraceHas("] invaild packet padding 200 44"));
    in.back() = 32;  // the whole payload is padding: allowed
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    prot[0] |= 0x20;
    ASSERT_EQ(0u, Run(rx, false, prot, &back));
    EXPECT_EQ(12u, back.size());
}

TEST_F(SecFixture, ExtensionStaysClearAndShortOrUnreadablePacketsAreRefused)
{
    SecSecureItem it = SecItem(CRYPTO_ALG_AES_CBC_1024, 16, CRYPTO_ALG_HMAC_SHA1_80);
    Make(CRYPTO_EN_SEC, &it);
    Rtp r;
    r.extWords = 2;
    r.payload = 40;
    Bytes in = MakeRtp(r), prot, back;
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    EXPECT_EQ(Hex(in.data() + 2, 22), Hex(prot.data() + 2, 22)) << "the extension is clear";
    EXPECT_NE(Hex(in.data() + 24, 16), Hex(prot.data() + 24, 16));
    ASSERT_EQ(0u, Run(rx, false, prot, &back));
    Bytes want = in;
    want[1] = 96;
    EXPECT_EQ(Hex(want), Hex(back));
    for (size_t cut : { size_t(11), size_t(15), size_t(23) }) {
        Bytes p(in.begin(), in.begin() + cut);
        crypto_test::TraceLines().clear();
        EXPECT_EQ(1u, Run(rx, false, p, &back)) << cut;
        EXPECT_TRUE(crypto_test::TraceHas("] error len CipherTextLen")) << cut;
        EXPECT_EQ(1u, Run(tx, true, p, &back)) << cut;
    }
    // CSRCs and an extension: the extension's length would be encrypted.
    r.csrcs = 2;
    Bytes both = MakeRtp(r);
    crypto_test::TraceLines().clear();
    EXPECT_EQ(1u, Run(tx, true, both, &prot));
    EXPECT_TRUE(crypto_test::TraceHas("] Write header error"));
    EXPECT_EQ(1u, Run(rx, false, both, &back));
}

TEST_F(SecFixture, KeySetFollowsThePayloadTypeOfReceivedPackets)
{
    SecSecureCrypto cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.items[0] = SecItem(CRYPTO_ALG_AES_CBC_1024, 16, 0, 96, 111);
    cfg.items[1] = SecItem(CRYPTO_ALG_AES_CBC_1024, 16, 0, 97, 111);
    cfg.items[1].cipherKey[0] ^= 0xFF;
    cfg.num = 2;
    Make(CRYPTO_EN_SEC_SYNCH, &cfg);
    SecSynchSession *peer = reinterpret_cast<SecSynchSession *>(rx);
    Rtp r;
    Bytes in = MakeRtp(r), prot, back;
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    EXPECT_EQ(96, prot[1]);
    // The far end sends with its second key set.
    reinterpret_cast<SecSynchSession *>(tx)->cur = &reinterpret_cast<SecSynchSession *>(tx)->slots[1];
    ASSERT_EQ(0u, Run(tx, true, in, &prot));
    EXPECT_EQ(97, prot[1]);
    ASSERT_EQ(0u, Run(rx, false, prot, &back));
    EXPECT_EQ(&peer->slots[1], peer->cur);
    EXPECT_EQ(111, back[1]);
    EXPECT_EQ(Hex(in.data() + 2, in.size() - 2), Hex(back.data() + 2, back.size() - 2));
    Bytes reply;
    ASSERT_EQ(0u, Run(rx, true, in, &reply));
    EXPECT_EQ(97, reply[1]) << "later sends use the chosen key set";

    prot[1] = 98;
    crypto_test::TraceLines().clear();
    EXPECT_EQ(1u, Run(rx, false, prot, &back));
    EXPECT_TRUE(crypto_test::TraceHas("[ERROR]["));
    EXPECT_TRUE(crypto_test::TraceHas("] Match pt to cryption failed pt=98"));

    char text[1024];
    u32 n = SecSynchDisplayCtx(text, sizeof(text), rx);
    EXPECT_EQ(strlen(text), n);
    EXPECT_NE(nullptr, strstr(text, "SEC Session:\r\nCipher:AES_CBC_1024 key_len=128bits mode=SOFT roc=0\r\n"
                                    "Auther:Null \r\nSyncFlg=96 Raw=111\r\n"));
    EXPECT_NE(nullptr, strstr(text, "SyncFlg=97 Raw=111"));

    ASSERT_EQ(0u, SecSynchSetAsyncState(rx, true));
    crypto_test::TraceLines().clear();
    EXPECT_EQ(1u, Run(rx, true, in, &reply));
    EXPECT_TRUE(crypto_test::TraceHas("] error state 1"));
    EXPECT_EQ(1u, Run(rx, false, prot, &back));
}

TEST_F(SecFixture, CreateRefusesWhatItCannotRun)
{
    SecSecureCrypto cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.items[0] = SecItem(CRYPTO_ALG_AES_CBC_1024, 16);
    const struct {
        const char *what;
        u32 kind;
        SecSecureItem item;
        u32 num;
        const char *line;
    } cases[] = {
        { "no entries", CRYPTO_EN_SEC_SYNCH, SecItem(0, 16), 0, "] Param inavild" },
        { "cipher key over 128", CRYPTO_EN_SEC, SecItem(0, 129), 1, "] CryptoCreateAlgorithm cipher failed" },
        { "GCM", CRYPTO_EN_SEC, SecItem(CRYPTO_ALG_AES_GCM_256, 32), 1, "] CryptoCreateAlgorithm cipher failed" },
        { "authentication id without a tag", CRYPTO_EN_SEC, SecItem(0, 16, CRYPTO_ALG_AES_CTR_128), 1,
          "] CryptoCreateAlgorithm auther failed" },
        { "second entry fails", CRYPTO_EN_SEC_SYNCH, SecItem(10, 16), 2, "] CryptoSessionCreate FAILED" },
        { "HMAC as the cipher", CRYPTO_EN_SEC, SecItem(CRYPTO_ALG_HMAC_SHA1_80, 20), 1,
          "] CryptoCreateAlgorithm cipher failed" },
        // A payload type has 7 bits: the sync flag would leave cut and never
        // match on receipt, the raw type would come back cut.
        { "sync flag 128", CRYPTO_EN_SEC, SecItem(0, 16, 0, 128), 1, "] Param inavild" },
        { "sync flag 255 in the second entry", CRYPTO_EN_SEC_SYNCH, SecItem(0, 16, 0, 255), 2, "] Param inavild" },
        { "raw payload type 200", CRYPTO_EN_SEC, SecItem(0, 16, 0, 100, 200), 1, "] Param inavild" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cfg.items[1] = c.item;
        cfg.num = c.num;
        crypto_test::TraceLines().clear();
        const void *param = c.kind == CRYPTO_EN_SEC ? static_cast<const void *>(&c.item) : &cfg;
        EXPECT_EQ(1u, CryptoSessionCreate(c.kind, param, &tx));
        EXPECT_EQ(nullptr, tx);
        EXPECT_TRUE(crypto_test::TraceHas(c.line));
    }
}

}  // namespace
