// SRTP and SRTCP sessions: the key derivation against the published vectors,
// interop with libsrtp2 (byte-equal output, each side reading the other's
// packets) over the roll-over of the sequence number, SRTCP index words,
// SRTCP from several sources, MKI keys and their lifetime, sources that come
// and go on one session, the security-level byte, the replay window, the
// checks made on received packets before the session changes, and the
// records the create refuses.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <srtp2/srtp.h>
#include <string.h>

#include <atomic>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "crypto_ciphers.h"
#include "crypto_srtp.h"
#include "srtp_test_profiles.h"
#include "crypto_test_support.h"

namespace {

using crypto_test::Bytes;

Bytes Hex(const char *s)
{
    return crypto_test::FromHex(s);
}

// The crypto trace is caught from the start of the program.
const bool g_catching = (crypto_test::StartCatching(), true);

// Its newest line.
std::string LastTrace()
{
    const std::vector<std::string> &lines = crypto_test::TraceLines();
    return lines.empty() ? std::string() : lines.back();
}

using srtp_test::IsGcm;
using srtp_test::kProfiles;
using srtp_test::Profile;

/* Master key i of a test: key bytes and salt bytes from a pattern. */
void FillKey(SrtpSecureKey *k, const Profile &p, u32 i)
{
    k->masterKeyLen = static_cast<u8>(p.keyLen);
    k->saltLen = static_cast<u8>(p.saltLen);
    for (u32 b = 0; b < p.keyLen; b++) {
        k->masterKey[b] = static_cast<u8>(0x11 * (i + 1) + 3 * b);
    }
    for (u32 b = 0; b < p.saltLen; b++) {
        k->salt[b] = static_cast<u8>(0xA0 + 7 * b + i);
    }
}

SrtpSecureCrypto Config(const Profile &p, u32 keyNum = 1)
{
    SrtpSecureCrypto c;
    memset(&c, 0, sizeof(c));
    c.encAlg = p.encAlg;
    c.authAlg = p.authAlg;
    c.isRtpEnc = c.isRtcpEnc = 1;
    c.isRtpAuth = c.isRtcpAuth = IsGcm(p) ? 0 : 1;
    c.keyNum = keyNum;
    for (u32 i = 0; i < keyNum; i++) {
        FillKey(&c.keys[i], p, i);
    }
    c.rtpKeyLen = c.rtcpKeyLen = p.keyLen;
    c.rtpAuthKeyLen = c.rtcpAuthKeyLen = p.authKeyLen;
    c.rtpSaltLen = c.rtcpSaltLen = p.saltLen;
    return c;
}

/* A configuration of several keys with 1-byte MKIs 0x01, 0x02, ... */
SrtpSecureCrypto MkiConfig(const Profile &p, u32 life, u32 keys = 2)
{
    SrtpSecureCrypto c = Config(p, keys);
    c.mkiMethod = 1;
    for (u32 i = 0; i < keys; i++) {
        c.keys[i].mkiLen = 1;
        c.keys[i].mki[0] = static_cast<u8>(i + 1);
        c.keys[i].keyLife = life;
    }
    return c;
}

/* libsrtp2's key: master key then salt. */
Bytes PeerKey(const SrtpSecureKey &k)
{
    Bytes b(k.masterKey, k.masterKey + k.masterKeyLen);
    b.insert(b.end(), k.salt, k.salt + k.saltLen);
    return b;
}


/* One of our sessions, destroyed at the end of its scope. */
struct Ours {
    CryptoSession *s = nullptr;
    bool rtcp;
    Ours(const SrtpSecureCrypto &c, bool isRtcp = false) : rtcp(isRtcp)
    {
        EXPECT_EQ(0u, isRtcp ? CryptoSessionCreate(CRYPTO_EN_SRTCP, &c, &s) : CryptoSessionCreate(CRYPTO_EN_SRTP, &c, &s));
    }
    ~Ours()
    {
        if (s != nullptr) {
            EXPECT_EQ(0u, rtcp ? SrtcpDestory(&s) : SrtpDestory(&s));
            EXPECT_EQ(nullptr, s);
        }
    }
    // Through the session's own kind entry, as the stream layer calls it.
    bool Run(bool enc, const Bytes &in, Bytes *out)
    {
        out->assign(in.size() + SRTP_OUT_MARGIN, 0);
        u32 n = 0;
        u32 r = enc ? CryptoEncrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n)
                    : CryptoDecrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n);
        out->resize(r == 0 ? n : 0);
        return r == 0;
    }
    bool Protect(const Bytes &in, Bytes *out) { return Run(true, in, out); }
    bool Unprotect(const Bytes &in, Bytes *out) { return Run(false, in, out); }
    std::string Display()
    {
        char text[512];
        u32 n = rtcp ? SrtcpDisplayCtx(text, sizeof(text), s) : SrtpDisplayCtx(text, sizeof(text), s);
        return std::string(text, n);
    }
};

/* A libsrtp2 session for one direction. */
struct Peer {
    srtp_t ctx = nullptr;
    Bytes keys[2];
    srtp_master_key_t mk[2];
    srtp_master_key_t *mkp[2];
    u8 mkiIds[2];
    Peer(const Profile &p, const SrtpSecureCrypto &c, bool inbound)
    {
        static bool inited = srtp_init() == srtp_err_status_ok;
        EXPECT_TRUE(inited);
        srtp_policy_t pol;
        memset(&pol, 0, sizeof(pol));
        p.policy(&pol.rtp);
        p.policy(&pol.rtcp);
        pol.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
        pol.window_size = 128;
        for (u32 i = 0; i < c.keyNum && i < 2; i++) {
            keys[i] = PeerKey(c.keys[i]);
        }
        if (c.mkiMethod == 1) {
            for (u32 i = 0; i < c.keyNum; i++) {
                mkiIds[i] = c.keys[i].mki[0];
                mk[i] = {keys[i].data(), &mkiIds[i], c.keys[i].mkiLen};
                mkp[i] = &mk[i];
            }
            pol.keys = mkp;
            pol.num_master_keys = c.keyNum;
        } else {
            pol.key = keys[0].data();
        }
        EXPECT_EQ(srtp_err_status_ok, srtp_create(&ctx, &pol));
    }
    ~Peer()
    {
        srtp_dealloc(ctx);
    }
    bool Protect(const Bytes &in, Bytes *out, bool rtcp = false, int mkiIndex = -1)
    {
        out->assign(in.size() + SRTP_MAX_TRAILER_LEN + 16, 0);
        memcpy(out->data(), in.data(), in.size());
        int n = static_cast<int>(in.size());
        const unsigned use = mkiIndex >= 0 ? 1u : 0u;
        const unsigned idx = mkiIndex >= 0 ? static_cast<unsigned>(mkiIndex) : 0u;
        srtp_err_status_t r = rtcp ? srtp_protect_rtcp_mki(ctx, out->data(), &n, use, idx)
                                   : srtp_protect_mki(ctx, out->data(), &n, use, idx);
        out->resize(r == srtp_err_status_ok ? static_cast<size_t>(n) : 0);
        return r == srtp_err_status_ok;
    }
    bool Unprotect(const Bytes &in, Bytes *out, bool rtcp = false, bool mki = false)
    {
        *out = in;
        int n = static_cast<int>(in.size());
        srtp_err_status_t r = rtcp ? srtp_unprotect_rtcp_mki(ctx, out->data(), &n, mki ? 1u : 0u)
                                   : srtp_unprotect_mki(ctx, out->data(), &n, mki ? 1u : 0u);
        out->resize(r == srtp_err_status_ok ? static_cast<size_t>(n) : 0);
        return r == srtp_err_status_ok;
    }
};

const u32 kSsrc = 0x1234ABCDu;

/* An RTP packet; every fifth carries two CSRCs and a two-word extension. */
Bytes Rtp(u16 seq, u32 n, u32 ssrc = kSsrc)
{
    const bool rich = seq % 5 == 0;
    Bytes b = {static_cast<u8>(rich ? 0x92 : 0x80), 96, static_cast<u8>(seq >> 8), static_cast<u8>(seq),
               static_cast<u8>(seq * 7u >> 8), static_cast<u8>(seq * 7u), 0, 0,
               static_cast<u8>(ssrc >> 24), static_cast<u8>(ssrc >> 16), static_cast<u8>(ssrc >> 8),
               static_cast<u8>(ssrc)};
    if (rich) {
        const u8 more[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xBE, 0xDE, 0, 2, 0x10, 0xAA, 0, 0, 0x21, 0xBB, 0xCC, 0};
        b.insert(b.end(), more, more + sizeof(more));
    }
    for (u32 i = 0; b.size() < n; i++) {
        b.push_back(static_cast<u8>(seq + i));
    }
    return b;
}

Bytes Rtcp(u32 n, u32 ssrc = kSsrc)
{
    Bytes b = {0x81, 200, 0, static_cast<u8>((n / 4) - 1), static_cast<u8>(ssrc >> 24), static_cast<u8>(ssrc >> 16),
               static_cast<u8>(ssrc >> 8), static_cast<u8>(ssrc)};
    for (u32 i = 0; b.size() < n; i++) {
        b.push_back(static_cast<u8>(i * 3));
    }
    return b;
}

class SrtpProfiles : public ::testing::TestWithParam<Profile> {};

// 70 000 packets from sequence 65 000 each way: our output is byte-equal to
// libsrtp2's, and each side reads the other's packets back to the original.
TEST_P(SrtpProfiles, InteropAcrossTheRollOver)
{
    const Profile &p = GetParam();
    const SrtpSecureCrypto c = Config(p);
    Ours tx(c);
    Ours rx(c);
    Peer peerTx(p, c, false);
    Peer peerRx(p, c, true);
    Bytes ours;
    Bytes theirs;
    Bytes back;
    for (u32 i = 0; i < 70000; i++) {
        const u16 seq = static_cast<u16>(65000u + i);
        const Bytes pkt = Rtp(seq, 40 + i % 200);
        ASSERT_TRUE(tx.Protect(pkt, &ours)) << i;
        ASSERT_TRUE(peerTx.Protect(pkt, &theirs)) << i;
        ASSERT_EQ(theirs, ours) << "packet " << i;
        ASSERT_TRUE(peerRx.Unprotect(ours, &back)) << i;
        ASSERT_EQ(pkt, back) << i;
        ASSERT_TRUE(rx.Unprotect(theirs, &back)) << i;
        ASSERT_EQ(pkt, back) << i;
    }
    EXPECT_NE(std::string::npos, rx.Display().find("Roc:2 Maxseq:3927 ")) << rx.Display();
}

// A packet 65530 that arrives after 0, 1, 2 is read with ROC - 1 by both
// sides; delivered once more, our side refuses it as a replay.
TEST_P(SrtpProfiles, LatePacketBeforeTheWrapUsesThePreviousRoc)
{
    const Profile &p = GetParam();
    const SrtpSecureCrypto c = Config(p);
    Ours tx(c);
    Ours rx(c);
    Peer peerTx(p, c, false);
    Peer peerRx(p, c, true);
    std::vector<Bytes> plain;
    std::vector<Bytes> ours;
    std::vector<Bytes> theirs;
    for (u32 i = 0; i <= 13; i++) { /* 65525 .. 65535, 0, 1, 2 */
        const u16 seq = static_cast<u16>(65525u + i);
        plain.push_back(Rtp(seq, 100));
        Bytes a;
        Bytes b;
        ASSERT_TRUE(tx.Protect(plain.back(), &a));
        ASSERT_TRUE(peerTx.Protect(plain.back(), &b));
        ASSERT_EQ(b, a);
        ours.push_back(a);
        theirs.push_back(b);
    }
    const size_t late = 5; /* 65530 */
    Bytes back;
    for (size_t i = 0; i < plain.size(); i++) {
        if (i != late) {
            ASSERT_TRUE(rx.Unprotect(theirs[i], &back));
            ASSERT_TRUE(peerRx.Unprotect(ours[i], &back));
        }
    }
    ASSERT_TRUE(rx.Unprotect(theirs[late], &back));
    EXPECT_EQ(plain[late], back);
    ASSERT_TRUE(peerRx.Unprotect(ours[late], &back));
    EXPECT_EQ(plain[late], back);
    EXPECT_FALSE(rx.Unprotect(theirs[late], &back));
    EXPECT_NE(std::string::npos, LastTrace().find("replayed")) << LastTrace();
    EXPECT_NE(std::string::npos, rx.Display().find("Roc:1 Maxseq:2 ")) << rx.Display();
}

// SRTCP: our index words run 0x80000000, 0x80000001 and libsrtp2 reads them;
// we read libsrtp2's packets.
TEST_P(SrtpProfiles, SrtcpIndexWordsAndInterop)
{
    const Profile &p = GetParam();
    const SrtpSecureCrypto c = Config(p);
    Ours tx(c, true);
    Ours rx(c, true);
    Peer peerTx(p, c, false);
    Peer peerRx(p, c, true);
    const u32 t = IsGcm(p) ? 0u : (p.authAlg == CRYPTO_ALG_HMAC_SHA1_32 ? 4u : 10u);
    Bytes out;
    Bytes back;
    for (u32 i = 0; i < 3; i++) {
        const Bytes pkt = Rtcp(28 + 4 * i);
        ASSERT_TRUE(tx.Protect(pkt, &out));
        ASSERT_GE(out.size(), t + 4);
        const u8 *w = out.data() + out.size() - t - 4;
        EXPECT_EQ(0x80000000u + i, (u32(w[0]) << 24) | (u32(w[1]) << 16) | (u32(w[2]) << 8) | w[3]);
        ASSERT_TRUE(peerRx.Unprotect(out, &back, true)) << i;
        EXPECT_EQ(pkt, back);
        ASSERT_TRUE(peerTx.Protect(pkt, &out, true));
        ASSERT_TRUE(rx.Unprotect(out, &back)) << i;
        EXPECT_EQ(pkt, back);
        EXPECT_FALSE(rx.Unprotect(out, &back)) << "replayed SRTCP " << i;
    }
}

// SRTCP from two sources of one peer: libsrtp2 keeps an index and a replay
// list per SSRC, as RFC 3711 does, and so do we: every packet of both is
// read, first 300 of A, then 100 of B, then both in turn, and each is
// refused when it comes again.
TEST_P(SrtpProfiles, SrtcpFromTwoSourcesOfOnePeerIsRead)
{
    const Profile &p = GetParam();
    const SrtpSecureCrypto c = Config(p);
    Ours rx(c, true);
    Peer peerTx(p, c, false);
    const u32 a = 0xA1A2A3A4u;
    const u32 b = 0xB1B2B3B4u;
    std::vector<u32> from(300, a);
    from.insert(from.end(), 100, b);
    for (u32 i = 0; i < 100; i++) {
        from.push_back(i % 2 == 0 ? a : b);
    }
    u32 readA = 0;
    u32 readB = 0;
    Bytes out;
    Bytes back;
    for (size_t i = 0; i < from.size(); i++) {
        const Bytes sr = Rtcp(28 + 4 * (i % 3), from[i]);
        ASSERT_TRUE(peerTx.Protect(sr, &out, true)) << i;
        if (rx.Unprotect(out, &back) && back == sr) {
            (from[i] == a ? readA : readB)++;
        }
        EXPECT_FALSE(rx.Unprotect(out, &back)) << "replayed " << i;
    }
    EXPECT_EQ(350u, readA);
    EXPECT_EQ(150u, readB);
}

// Two master keys with MKIs 0x01 and 0x02 through libsrtp2's multi-key
// policies: its packets under either key are read by ours, ours by it, and
// our output equals its output under the same key.
TEST_P(SrtpProfiles, MkiKeysWithLibsrtp)
{
    const Profile &p = GetParam();
    const SrtpSecureCrypto c = MkiConfig(p, 0);
    Ours rx(c);
    Ours rtcpRx(c, true);
    Peer peerTx(p, c, false);
    Peer peerRx(p, c, true);
    Bytes out;
    Bytes back;
    for (u32 i = 0; i < 6; i++) {
        const int key = (i / 2) % 2;
        const Bytes pkt = Rtp(static_cast<u16>(100 + i), 120);
        ASSERT_TRUE(peerTx.Protect(pkt, &out, false, key));
        ASSERT_TRUE(rx.Unprotect(out, &back)) << i;
        EXPECT_EQ(pkt, back);
        EXPECT_NE(std::string::npos, rx.Display().find("Value:" + std::to_string(key + 1))) << rx.Display();
        const Bytes rtcp = Rtcp(32);
        ASSERT_TRUE(peerTx.Protect(rtcp, &out, true, key));
        ASSERT_TRUE(rtcpRx.Unprotect(out, &back)) << i;
        EXPECT_EQ(rtcp, back);
    }
    /* Our sender on key 1 (MKI 0x02) against libsrtp2 on the same key. */
    SrtpSecureCrypto c1 = c;
    c1.keyIndex = 1;
    Ours tx(c1);
    Peer peerTx1(p, c, false);
    Bytes theirs;
    for (u32 i = 0; i < 3; i++) {
        const Bytes pkt = Rtp(static_cast<u16>(500 + i), 90);
        ASSERT_TRUE(tx.Protect(pkt, &out));
        ASSERT_TRUE(peerTx1.Protect(pkt, &theirs, false, 1));
        EXPECT_EQ(theirs, out);
        ASSERT_TRUE(peerRx.Unprotect(out, &back, false, true));
        EXPECT_EQ(pkt, back);
    }
}

// Lifetime 4 (2^4 packets) on the send side: packets 1-17 carry MKI 0x01,
// 18-34 MKI 0x02, then 0x01 again; libsrtp2 reads every one of them.
TEST_P(SrtpProfiles, MkiLifetimeRotatesTheSendKey)
{
    const Profile &p = GetParam();
    const SrtpSecureCrypto c = MkiConfig(p, 4);
    Ours tx(c);
    Peer peerRx(p, c, true);
    const u32 t = IsGcm(p) ? 0u : (p.authAlg == CRYPTO_ALG_HMAC_SHA1_32 ? 4u : 10u);
    Bytes out;
    Bytes back;
    for (u32 n = 1; n <= 40; n++) {
        const Bytes pkt = Rtp(static_cast<u16>(7000 + n), 64);
        ASSERT_TRUE(tx.Protect(pkt, &out));
        const u8 want = (n <= 17) ? 1 : (n <= 34 ? 2 : 1);
        EXPECT_EQ(want, out[out.size() - t - 1]) << "packet " << n;
        ASSERT_TRUE(peerRx.Unprotect(out, &back, false, true)) << n;
        EXPECT_EQ(pkt, back);
    }
}

// SRTCP with lifetime 4: after 17 packets the next key's MKI goes out and
// the index goes on, as RFC 3711 has it (one index per source across its
// master keys): libsrtp2, with one replay list per source, reads every
// packet, and so does our receiver, which follows the key by MKI.
TEST(SrtcpMki, LifetimeRotatesTheKeyAndTheIndexGoesOn)
{
    const Profile &p = kProfiles[0];
    const SrtpSecureCrypto c = MkiConfig(p, 4);
    Ours tx(c, true);
    Ours rx(c, true);
    Peer peerRx(p, c, true);
    Bytes out;
    Bytes back;
    for (u32 n = 1; n <= 40; n++) {
        ASSERT_TRUE(tx.Protect(Rtcp(28), &out));
        const u8 *w = out.data() + out.size() - 10 - 1 - 4;
        const u32 word = (u32(w[0]) << 24) | (u32(w[1]) << 16) | (u32(w[2]) << 8) | w[3];
        EXPECT_EQ(0x80000000u | (n - 1), word) << n;
        EXPECT_EQ(n <= 17 || n > 34 ? 1 : 2, out[out.size() - 11]) << n;
        ASSERT_TRUE(peerRx.Unprotect(out, &back, true, true)) << n;
        EXPECT_EQ(Rtcp(28), back);
        ASSERT_TRUE(rx.Unprotect(out, &back)) << n;
        EXPECT_EQ(Rtcp(28), back);
    }
}

// Through two whole rotations of the master keys (lifetime 7: 129 packets a
// key) no key is used twice with one index, and a packet recorded one full
// rotation earlier, under the key now in use again, is refused like every
// other old packet.
TEST(SrtcpMki, NoIndexTwiceUnderAKeyAndOldPacketsAreRefused)
{
    const u32 perKey = 129;
    for (u32 keys : {2u, 3u}) {
        SCOPED_TRACE(keys);
        const SrtpSecureCrypto c = MkiConfig(kProfiles[0], 7, keys);
        Ours tx(c, true);
        Ours rx(c, true);
        std::vector<Bytes> sent;
        std::set<std::pair<u8, u32>> used;
        Bytes back;
        const u32 rotation = keys * perKey;
        u32 again = 0;
        for (u32 n = 1; n <= 2 * rotation + 30; n++) {
            Bytes out;
            ASSERT_TRUE(tx.Protect(Rtcp(28), &out));
            const u8 *w = out.data() + out.size() - 10 - 1 - 4;
            const u32 word = (u32(w[0]) << 24) | (u32(w[1]) << 16) | (u32(w[2]) << 8) | w[3];
            again += used.insert({out[out.size() - 11], word}).second ? 0 : 1;
            ASSERT_TRUE(rx.Unprotect(out, &back)) << n;
            sent.push_back(out);
        }
        EXPECT_EQ(0u, again) << "packets whose key and index were used before";
        // One rotation back, under the first key ahead of where it stands
        // now; in the first round; under the last key; just behind the window.
        for (u32 n : {rotation + 60, rotation + 100, 60u, 5u, rotation - 3, 2 * rotation - 40}) {
            EXPECT_FALSE(rx.Unprotect(sent[n - 1], &back)) << n;
            EXPECT_NE(std::string::npos, LastTrace().find("replayed srtcp index")) << n << ": " << LastTrace();
        }
        Bytes next;
        ASSERT_TRUE(tx.Protect(Rtcp(28), &next));
        EXPECT_TRUE(rx.Unprotect(next, &back));
    }
}

// The clock the source ageing reads, moved by the tests.
std::atomic<u32> g_nowMs{5000};

u32 TestNow()
{
    return g_nowMs.load();
}

struct TestClock {
    TestClock() { CryptoSetClock(TestNow); }
    ~TestClock() { CryptoSetClock(nullptr); }
    void Pass(u32 ms) { g_nowMs += ms; }
};

/* A session of any kind, destroyed at the end of its scope. */
struct Any {
    CryptoSession *s = nullptr;
    Any(u32 kind, const SrtpSecureCrypto &c) { EXPECT_EQ(0u, CryptoSessionCreate(kind, &c, &s)); }
    ~Any() { EXPECT_EQ(0u, CryptoSessionDestory(&s)); }
    bool Run(bool enc, const Bytes &in, Bytes *out)
    {
        out->assign(in.size() + SRTP_OUT_MARGIN, 0);
        u32 n = 0;
        u32 r = enc ? CryptoEncrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n)
                    : CryptoDecrypt(s, in.data(), static_cast<u32>(in.size()), out->data(), &n);
        out->resize(r == 0 ? n : 0);
        return r == 0;
    }
};

// 200 sources one after another on one multi-SSRC session each way, and 300
// on one SRTCP session, against libsrtp2: a source that ends (its BYE) or
// falls silent gives up its slot, and every packet of every source is read.
// A source that comes back goes on from its index: across its sequence wrap
// on both sides, its old packets refused as replays.
TEST(SrtpSources, TwoHundredOneAfterAnother)
{
    const struct {
        const char *what;
        bool bye;
    } cases[] = {{"each ends", true}, {"each falls silent", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        TestClock clock;
        const Profile &p = kProfiles[0];
        const SrtpSecureCrypto c = Config(p);
        Any rx(CRYPTO_EN_SRTP_MP, c);
        Any tx(CRYPTO_EN_SRTP_MP, c);
        Peer peerTx(p, c, false);
        Peer peerRx(p, c, true);
        const u32 sources = 200;
        std::vector<Bytes> firstIn;
        u32 read = 0;
        u32 sent = 0;
        for (u32 i = 0; i < sources; i++) {
            const u32 ssrc = 0x7000u + i;
            for (u32 n = 0; n < 5; n++) { /* 65533 .. 1: across the wrap */
                const Bytes pkt = Rtp(static_cast<u16>(65533u + n), 80, ssrc);
                Bytes wire;
                Bytes back;
                ASSERT_TRUE(peerTx.Protect(pkt, &wire));
                if (n == 0) {
                    firstIn.push_back(wire);
                }
                read += rx.Run(false, wire, &back) && back == pkt ? 1 : 0;
                sent += tx.Run(true, pkt, &wire) && peerRx.Unprotect(wire, &back) && back == pkt ? 1 : 0;
            }
            if (k.bye) {
                EXPECT_EQ(0u, CryptoEndSsrc(rx.s, ssrc));
                EXPECT_EQ(0u, CryptoEndSsrc(tx.s, ssrc));
                EXPECT_EQ(1u, CryptoEndSsrc(tx.s, ssrc)) << "ended already";
            } else {
                clock.Pass(CRYPTO_SOURCE_IDLE_MS);
            }
        }
        EXPECT_EQ(5 * sources, read);
        EXPECT_EQ(5 * sources, sent);
        Bytes back;
        for (u32 i : {0u, 99u, 199u}) {
            EXPECT_FALSE(rx.Run(false, firstIn[i], &back)) << "old packet of source " << i;
        }
        for (u32 i : {0u, 150u}) {
            const Bytes pkt = Rtp(2, 80, 0x7000u + i);
            Bytes wire;
            ASSERT_TRUE(peerTx.Protect(pkt, &wire));
            EXPECT_TRUE(rx.Run(false, wire, &back) && back == pkt) << "source " << i << " back";
            ASSERT_TRUE(tx.Run(true, pkt, &wire));
            EXPECT_TRUE(peerRx.Unprotect(wire, &back) && back == pkt) << "source " << i << " sends again";
        }

        // SRTCP: more sources than its 256 places.
        Any rtcp(CRYPTO_EN_SRTCP, c);
        u32 reports = 0;
        std::vector<Bytes> firstSr;
        for (u32 i = 0; i < 300; i++) {
            const u32 ssrc = 0x9000u + i;
            for (u32 n = 0; n < 3; n++) {
                const Bytes sr = Rtcp(28, ssrc);
                Bytes wire;
                ASSERT_TRUE(peerTx.Protect(sr, &wire, true));
                if (n == 0) {
                    firstSr.push_back(wire);
                }
                reports += rtcp.Run(false, wire, &back) && back == sr ? 1 : 0;
            }
            if (k.bye) {
                EXPECT_EQ(0u, CryptoEndSsrc(rtcp.s, ssrc));
            } else {
                clock.Pass(CRYPTO_SOURCE_IDLE_MS);
            }
        }
        EXPECT_EQ(3u * 300, reports);
        for (u32 i : {100u, 299u}) {
            EXPECT_FALSE(rtcp.Run(false, firstSr[i], &back)) << "old report of source " << i;
        }
    }
}

// A source keeps its slot while it sends: with every slot taken by sources
// that are not silent for long enough, a new one is refused.
TEST(SrtpSources, ALiveSourceKeepsItsSlot)
{
    TestClock clock;
    const Profile &p = kProfiles[0];
    const SrtpSecureCrypto c = Config(p);
    Any rx(CRYPTO_EN_SRTP_MP, c);
    Peer peerTx(p, c, false);
    Bytes wire;
    Bytes back;
    for (u32 i = 0; i < 128; i++) {
        ASSERT_TRUE(peerTx.Protect(Rtp(10, 60, 0x100u + i), &wire));
        ASSERT_TRUE(rx.Run(false, wire, &back)) << i;
    }
    clock.Pass(CRYPTO_SOURCE_IDLE_MS - 1);
    ASSERT_TRUE(peerTx.Protect(Rtp(10, 60, 0x999u), &wire));
    EXPECT_FALSE(rx.Run(false, wire, &back));
    EXPECT_NE(std::string::npos, LastTrace().find("get srtp error")) << LastTrace();
    /* Source 0x100 speaks again: the others fall silent first. */
    ASSERT_TRUE(peerTx.Protect(Rtp(11, 60, 0x100u), &wire));
    ASSERT_TRUE(rx.Run(false, wire, &back));
    clock.Pass(1);
    ASSERT_TRUE(peerTx.Protect(Rtp(11, 60, 0x999u), &wire));
    EXPECT_TRUE(rx.Run(false, wire, &back));
    SrtpMpMapEntry *e = nullptr;
    EXPECT_EQ(0u, SrtpMpGetMapCtx(reinterpret_cast<SrtpMpSession *>(rx.s), 0x100u, &e));
    EXPECT_EQ(1u, SrtpMpGetMapCtx(reinterpret_cast<SrtpMpSession *>(rx.s), 0x101u, &e));
}

INSTANTIATE_TEST_SUITE_P(Crypto, SrtpProfiles, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<Profile> &i) { return std::string(i.param.name); });

// The session keys of the published AES-CM key derivation vectors (128-bit
// master key, 112-bit master salt): a packet we protect equals one made with
// those session keys directly through EVP.
TEST(SrtpKeyDerivation, PublishedVectors)
{
    SrtpSecureCrypto c = Config(kProfiles[0]);
    const Bytes mk = Hex("E1F97A0D3E018BE0D64FA32C06DE4139");
    const Bytes ms = Hex("0EC675AD498AFEEBB6960B3AABE6");
    memcpy(c.keys[0].masterKey, mk.data(), mk.size());
    memcpy(c.keys[0].salt, ms.data(), ms.size());
    const Bytes ck = Hex("C61E7A93744F39EE10734AFE3FF7A087");
    const Bytes cs = Hex("30CBBC08863D8C85D49DB34A9AE1");
    const Bytes ak = Hex("CEBE321F6FF7716B6FD4AB49AF256A156D38BAA4");
    Ours tx(c);
    const Bytes pkt = Rtp(1, 60);
    Bytes out;
    ASSERT_TRUE(tx.Protect(pkt, &out));

    u8 iv[16] = {0};
    iv[4] = kSsrc >> 24;
    iv[5] = (kSsrc >> 16) & 0xFF;
    iv[6] = (kSsrc >> 8) & 0xFF;
    iv[7] = kSsrc & 0xFF;
    iv[13] = 1; /* index 1 */
    for (size_t i = 0; i < cs.size(); i++) {
        iv[i] ^= cs[i];
    }
    Bytes want(pkt.begin(), pkt.begin() + 12);
    want.resize(pkt.size() + 4);
    EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
    int l = 0;
    ASSERT_EQ(1, EVP_EncryptInit_ex(x, EVP_aes_128_ctr(), nullptr, ck.data(), iv));
    ASSERT_EQ(1, EVP_EncryptUpdate(x, want.data() + 12, &l, pkt.data() + 12, static_cast<int>(pkt.size() - 12)));
    EVP_CIPHER_CTX_free(x);
    u8 mac[20];
    unsigned ml = 0;
    HMAC(EVP_sha1(), ak.data(), static_cast<int>(ak.size()), want.data(), want.size(), mac, &ml);
    want.resize(pkt.size());
    want.insert(want.end(), mac, mac + 10);
    EXPECT_EQ(want, out);
}

// The security-level byte: its value per level, written before the MKI,
// and a packet carrying another level's byte is refused.
TEST(SrtpSecurityLevel, ByteWrittenAndChecked)
{
    const struct {
        u32 level;
        u8 byte;
    } cases[] = {{1, 0x0F}, {2, 0x4B}, {3, 0x87}, {4, 0xC3}, {0, 0}, {5, 0}};
    for (const auto &k : cases) {
        EXPECT_EQ(k.byte, SrtpGetSecurityLevel(k.level)) << k.level;
    }
    SrtpSecureCrypto c = MkiConfig(kProfiles[0], 0);
    c.securityLevel = 2;
    Ours tx(c);
    Ours rx(c);
    Bytes out;
    Bytes back;
    const Bytes pkt = Rtp(10, 80);
    ASSERT_TRUE(tx.Protect(pkt, &out));
    ASSERT_EQ(pkt.size() + 1 + 1 + 10, out.size());
    EXPECT_EQ(0x4B, out[pkt.size()]);
    EXPECT_EQ(0x01, out[pkt.size() + 1]);
    ASSERT_TRUE(rx.Unprotect(out, &back));
    EXPECT_EQ(pkt, back);

    ASSERT_TRUE(tx.Protect(Rtp(11, 80), &out));
    out[out.size() - 10 - 1 - 1] = 0x0F;
    EXPECT_FALSE(rx.Unprotect(out, &back));
    EXPECT_NE(std::string::npos, LastTrace().find("error level 15")) << LastTrace();
}

// Received packets that must be refused, each leaving the session as it
// was: the next good packet is still read with the same key.
TEST(SrtpReceiveChecks, RefusedWithoutChangingTheSession)
{
    const Profile &p = kProfiles[0];
    const SrtpSecureCrypto c = MkiConfig(p, 0);
    Ours tx(c);
    Bytes good;
    ASSERT_TRUE(tx.Protect(Rtp(20, 90), &good));
    Bytes badMki = good;
    badMki[badMki.size() - 11] = 0x03;
    Bytes otherKeyBadTag = good;
    otherKeyBadTag[otherKeyBadTag.size() - 11] = 0x02;
    Bytes badTag = good;
    badTag[badTag.size() - 1] ^= 1;
    Bytes badBody = good;
    badBody[20] ^= 0x40;
    Bytes shortPkt(good.begin(), good.begin() + 10);
    shortPkt.insert(shortPkt.end(), good.end() - 11, good.end());
    Bytes hugeExt = Rtp(21, 40);
    hugeExt[0] |= 0x10;
    hugeExt[14] = 0x7F;
    Bytes hugeExtOut;
    {
        Ours t2(c);
        ASSERT_FALSE(t2.Protect(hugeExt, &hugeExtOut));
    }
    hugeExt.insert(hugeExt.end(), 11, 0x01);
    /* Sequence 40000 would move the highest sequence number on, were the tag not checked first. */
    Bytes wrapped = good;
    wrapped[2] = 40000 >> 8;
    wrapped[3] = 40000 & 0xFF;
    const struct {
        const char *what;
        Bytes pkt;
        const char *trace;
    } cases[] = {
        {"unknown MKI", badMki, "no key for the packet's mki"},
        {"other key, bad tag", otherKeyBadTag, "srtp auth failed"},
        {"changed tag", badTag, "srtp auth failed"},
        {"changed payload", badBody, "srtp auth failed"},
        {"forged sequence number", wrapped, "srtp auth failed"},
        {"shorter than header and tag", shortPkt, "error textLen"},
        {"extension past the end", hugeExt, "error textLen"},
        {"one byte", Bytes({0x80}), "no key for the packet's mki"},
    };
    Ours rx(c);
    Bytes back;
    Bytes first;
    ASSERT_TRUE(tx.Protect(Rtp(19, 90), &first));
    ASSERT_TRUE(rx.Unprotect(first, &back));
    const std::string before = rx.Display();
    for (const auto &k : cases) {
        EXPECT_FALSE(rx.Unprotect(k.pkt, &back)) << k.what;
        EXPECT_NE(std::string::npos, LastTrace().find(k.trace)) << k.what << ": " << LastTrace();
        EXPECT_EQ(before, rx.Display()) << k.what;
    }
    ASSERT_TRUE(rx.Unprotect(good, &back));
    EXPECT_EQ(Rtp(20, 90), back);
    /* Read in place, the output over the input. */
    Bytes inPlace;
    ASSERT_TRUE(tx.Protect(Rtp(22, 90), &inPlace));
    const u32 n = static_cast<u32>(inPlace.size());
    inPlace.resize(n + SRTP_OUT_MARGIN);
    u32 outLen = 0;
    ASSERT_EQ(0u, SrtpDecrypt(rx.s, inPlace.data(), n, inPlace.data(), &outLen));
    inPlace.resize(outLen);
    EXPECT_EQ(Rtp(22, 90), inPlace);
}

// The replay window: a repeat is refused, an older packet inside the window
// is read once, one further back than the window is refused.
TEST(SrtpReceiveChecks, ReplayWindow)
{
    const SrtpSecureCrypto c = Config(kProfiles[0]);
    Ours tx(c);
    Ours rx(c);
    std::vector<Bytes> sent;
    for (u16 s = 1000; s < 1100; s++) {
        Bytes out;
        ASSERT_TRUE(tx.Protect(Rtp(s, 50), &out));
        sent.push_back(out);
    }
    Bytes back;
    ASSERT_TRUE(rx.Unprotect(sent[0], &back));
    ASSERT_TRUE(rx.Unprotect(sent[99], &back));
    const struct {
        size_t i;
        bool ok;
    } cases[] = {{99, false}, {40, true}, {40, false}, {36, true}, {35, false}, {0, false}, {98, true}};
    for (const auto &k : cases) {
        EXPECT_EQ(k.ok, rx.Unprotect(sent[k.i], &back)) << "packet " << k.i;
    }
}

// RTP padding: its count is taken off, a count larger than the payload is
// refused.
TEST(SrtpReceiveChecks, Padding)
{
    const SrtpSecureCrypto c = Config(kProfiles[0]);
    Ours tx(c);
    Ours rx(c);
    Bytes pkt = Rtp(31, 40);
    pkt[0] |= 0x20;
    pkt.back() = 4;
    Bytes out;
    Bytes back;
    ASSERT_TRUE(tx.Protect(pkt, &out));
    ASSERT_TRUE(rx.Unprotect(out, &back));
    Bytes want(pkt.begin(), pkt.end() - 4);
    want[0] &= ~0x20;
    EXPECT_EQ(want, back);

    pkt = Rtp(32, 40);
    pkt[0] |= 0x20;
    pkt.back() = 40;
    ASSERT_TRUE(tx.Protect(pkt, &out));
    EXPECT_FALSE(rx.Unprotect(out, &back));
    EXPECT_NE(std::string::npos, LastTrace().find("padding 40 over payload 28")) << LastTrace();
}

// A new SSRC restarts ROC and highest sequence number.
TEST(SrtpIndex, NewSsrcRestartsTheIndex)
{
    const SrtpSecureCrypto c = Config(kProfiles[0]);
    Ours tx(c);
    Bytes out;
    ASSERT_TRUE(tx.Protect(Rtp(65535, 30), &out));
    ASSERT_TRUE(tx.Protect(Rtp(0, 30), &out));
    EXPECT_NE(std::string::npos, tx.Display().find("Roc:1 Maxseq:0 Ssrc:0x1234abcd")) << tx.Display();
    ASSERT_TRUE(tx.Protect(Rtp(300, 30, 0x55667788u), &out));
    EXPECT_NE(std::string::npos, tx.Display().find("Roc:0 Maxseq:300 Ssrc:0x55667788 Total:1")) << tx.Display();
    EXPECT_EQ(0x55667788u, SrtpGetSsrc(tx.s));
    EXPECT_EQ(0xFFFFFFFFu, SrtpGetSsrc(nullptr));
}

// Configurations that cannot make a session.
TEST(SrtpCreate, RefusedConfigurations)
{
    const SrtpSecureCrypto good = Config(kProfiles[3]);
    struct Case {
        const char *what;
        void (*edit)(SrtpSecureCrypto *);
    };
    const Case cases[] = {
        {"no keys", [](SrtpSecureCrypto *c) { c->keyNum = 0; }},
        {"five keys", [](SrtpSecureCrypto *c) { c->keyNum = 5; }},
        {"active key out of range", [](SrtpSecureCrypto *c) { c->keyIndex = 1; }},
        {"GCM salt of 11 bytes", [](SrtpSecureCrypto *c) { c->rtpSaltLen = c->rtcpSaltLen = 11; }},
        {"salt of 17 bytes", [](SrtpSecureCrypto *c) { c->rtpSaltLen = c->rtcpSaltLen = 17; }},
        {"master key of 16 bytes for AES-256", [](SrtpSecureCrypto *c) { c->keys[0].masterKeyLen = 16; }},
        {"MKI of 129 bytes", [](SrtpSecureCrypto *c) { c->keys[0].mkiLen = 129; }},
    };
    for (const Case &k : cases) {
        SrtpSecureCrypto c = good;
        k.edit(&c);
        CryptoSession *s = nullptr;
        EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_SRTP, &c, &s)) << k.what;
        EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_SRTCP, &c, &s)) << k.what;
        EXPECT_EQ(nullptr, s);
        EXPECT_NE(std::string::npos, LastTrace().find("param invaild")) << k.what;
    }
    CryptoSession *s = nullptr;
    EXPECT_EQ(1u, CryptoSessionCreate(CRYPTO_EN_SRTP, nullptr, &s));
}

// Records whose packets this layer's own receive side would refuse are
// refused at create, by each kind they would make unreadable.
TEST(SrtpCreate, RefusesAlgorithmsItsReceiverCannotRead)
{
    struct Case {
        const char *what;
        const Profile &base;
        void (*edit)(SrtpSecureCrypto *);
        bool rtp;   // SRTP and multi-SSRC SRTP refuse it
        bool rtcp;  // SRTCP refuses it
        const char *trace;
    };
    const Case cases[] = {
        {"HMAC as the cipher", kProfiles[0], [](SrtpSecureCrypto *c) { c->encAlg = CRYPTO_ALG_HMAC_SHA1_80; }, true,
         true, "CryptoCreateAlgorithm cipher failed"},
        {"AES-CBC as the cipher", kProfiles[0], [](SrtpSecureCrypto *c) { c->encAlg = CRYPTO_ALG_AES_CBC_1024; },
         true, true, "CryptoCreateAlgorithm cipher failed"},
        {"a cipher as the authentication", kProfiles[0],
         [](SrtpSecureCrypto *c) { c->authAlg = CRYPTO_ALG_AES_CTR_128; }, true, true,
         "CryptoCreateAlgorithm auther failed"},
        {"a cipher as the SRTCP authentication", kProfiles[0],
         [](SrtpSecureCrypto *c) {
             c->authAlg = CRYPTO_ALG_AES_GCM_256;
             c->isRtpAuth = 0;
         },
         false, true, "CryptoCreateAlgorithm auther failed"},
        {"SRTCP under GCM authenticated without its cipher", kProfiles[3],
         [](SrtpSecureCrypto *c) {
             c->isRtcpEnc = 0;
             c->isRtcpAuth = 1;
         },
         false, true, "CryptoCreateAlgorithm auther failed"},
    };
    for (const Case &k : cases) {
        SrtpSecureCrypto c = Config(k.base);
        k.edit(&c);
        for (u32 kind : {CRYPTO_EN_SRTP, CRYPTO_EN_SRTP_MP, CRYPTO_EN_SRTCP}) {
            const bool refused = kind == CRYPTO_EN_SRTCP ? k.rtcp : k.rtp;
            crypto_test::TraceLines().clear();
            CryptoSession *s = nullptr;
            EXPECT_EQ(refused ? 1u : 0u, CryptoSessionCreate(kind, &c, &s)) << k.what << " kind " << kind;
            EXPECT_EQ(refused, crypto_test::TraceHas(k.trace)) << k.what << " kind " << kind;
            EXPECT_EQ(refused, s == nullptr) << k.what << " kind " << kind;
            (void)CryptoSessionDestory(&s);
        }
    }
}

// SRTCP without a cipher or tag passes unchanged; with only a tag it carries
// the index word with E clear and is checked.
TEST(SrtcpModes, PlainAndAuthenticatedOnly)
{
    SrtpSecureCrypto c = Config(kProfiles[0]);
    c.isRtcpEnc = 0;
    c.isRtcpAuth = 0;
    {
        Ours tx(c, true);
        Bytes out;
        ASSERT_TRUE(tx.Protect(Rtcp(28), &out));
        EXPECT_EQ(Rtcp(28), out);
    }
    c.isRtcpAuth = 1;
    Ours tx(c, true);
    Ours rx(c, true);
    Bytes out;
    Bytes back;
    ASSERT_TRUE(tx.Protect(Rtcp(28), &out));
    ASSERT_EQ(28u + 4 + 10, out.size());
    EXPECT_EQ(Bytes({0, 0, 0, 0}), Bytes(out.begin() + 28, out.begin() + 32));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 28), Rtcp(28));
    ASSERT_TRUE(rx.Unprotect(out, &back));
    EXPECT_EQ(Rtcp(28), back);
    ASSERT_TRUE(tx.Protect(Rtcp(28), &out));
    out[10] ^= 1;
    EXPECT_FALSE(rx.Unprotect(out, &back));
    EXPECT_NE(std::string::npos, LastTrace().find("srtcp auth failed")) << LastTrace();
}

// Neither print shows key material.
TEST(SrtpDisplay, NamesAlgorithmsOnly)
{
    const SrtpSecureCrypto c = Config(kProfiles[0]);
    Ours rtp(c);
    Ours rtcp(c, true);
    const std::string a = rtp.Display();
    EXPECT_NE(std::string::npos, a.find("Cipher:AES_CTR_128 key_len=128bits mode=SOFT")) << a;
    EXPECT_NE(std::string::npos, a.find("Auther:HMAC_SHA1_80 key_len=160bits mode=SOFT")) << a;
    const std::string b = rtcp.Display();
    EXPECT_NE(std::string::npos, b.find("SRTCP\r\nSrtcp index:0\r\nCipherType:4\r\nAutherType:6\r\n")) << b;
    // A short buffer gets what fits, and the count says what it holds.
    for (const Ours *o : {&rtp, &rtcp}) {
        char text[24];
        memset(text, '#', sizeof(text));
        const u32 n = o->rtcp ? SrtcpDisplayCtx(text, sizeof(text), o->s) : SrtpDisplayCtx(text, sizeof(text), o->s);
        EXPECT_EQ(sizeof(text) - 1, n);
        EXPECT_EQ(n, strlen(text));
    }
}

} // namespace
