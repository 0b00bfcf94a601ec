// Fuzz target of the crypto layer's receive side: one datagram from outside,
// as a transport hands it to the decrypt side of a session kind the stream
// layer creates. The first byte picks the kind and profile, the rest is the
// packet:
//   0 SRTP over several SSRCs, AES_CM_128_HMAC_SHA1_80
//   1 the same with two master keys chosen by MKI and the security-level byte
//   2 SRTP over several SSRCs, AEAD_AES_256_GCM
//   3 the same with MKI and the security-level byte
//   4 SRTCP, AES_CM_128_HMAC_SHA1_80 with MKI
//   5 SRTCP, AEAD_AES_256_GCM
//   6 sec with two key sets (AES-CBC and AES-OFB, each with an HMAC-SHA1 tag)
//   7 zir, AES-CTR
//   8 zir, AES-GCM
// (the byte modulo 9). Sessions are made once, with the fixed keys that
// fuzz/make-seeds protects its seeds with, and keep their state from input to
// input, as on a stream.
//
// The packet is copied into a buffer of its exact size. The output buffer is
// what the kind's decryption may use: the packet length plus SRTP_OUT_MARGIN
// for SRTP and SRTCP, the packet length for sec and zir (they copy the header
// and decrypt the rest behind it). Whatever the bytes: AddressSanitizer sees
// no access outside either buffer, the packet is left as it was, and an
// accepted packet is no longer than it came (decryption removes, never adds)
// and keeps its header (the P bit aside; sec puts the raw payload type back).
// After a refused packet, a packet protected by a sender session of the same
// keys (SSRC kCheckSsrc, which the refused seeds carry too) must still
// decrypt to exactly what was sent: a refused packet leaves nothing behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto_ciphers.h"
#include "crypto_srtp.h"
#include "fuzz_common.h"

namespace {

using Bytes = std::vector<u8>;

// The SSRC of the check packets.
constexpr u32 kCheckSsrc = 0x0C0FFEE0u;
// SRTCP check packets start at this index, above every seed's.
constexpr u32 kSrtcpCheckIndex = 128;
// Sec check packets keep their sequence numbers below this, so that the
// sender's roll-over counter stays 0 whatever the receiver saw in between.
constexpr u16 kSecSeqSpan = 30000;

enum class Kind { Srtp, Srtcp, Sec, Zir };

struct Profile {
    const char *name;
    Kind kind;
    u32 alg;   // SRTP, SRTCP: the cipher; zir: the algorithm
    bool mki;  // two master keys with 2-byte MKIs
    bool level;
};

const Profile kProfiles[] = {
    { "SRTP AES_CM_128_HMAC_SHA1_80", Kind::Srtp, CRYPTO_ALG_AES_CTR_128, false, false },
    { "SRTP AES_CM_128_HMAC_SHA1_80, MKI, level", Kind::Srtp, CRYPTO_ALG_AES_CTR_128, true, true },
    { "SRTP AEAD_AES_256_GCM", Kind::Srtp, CRYPTO_ALG_AES_GCM_256, false, false },
    { "SRTP AEAD_AES_256_GCM, MKI, level", Kind::Srtp, CRYPTO_ALG_AES_GCM_256, true, true },
    { "SRTCP AES_CM_128_HMAC_SHA1_80, MKI", Kind::Srtcp, CRYPTO_ALG_AES_CTR_128, true, false },
    { "SRTCP AEAD_AES_256_GCM", Kind::Srtcp, CRYPTO_ALG_AES_GCM_256, false, false },
    { "sec CBC and OFB", Kind::Sec, 0, false, false },
    { "zir AES-CTR", Kind::Zir, CRYPTO_ALG_AES_CTR_128, false, false },
    { "zir AES-GCM", Kind::Zir, CRYPTO_ALG_AES_GCM_256, false, false },
};
constexpr size_t kProfileNum = sizeof(kProfiles) / sizeof(kProfiles[0]);

[[noreturn]] void Fail(const Profile &p, const char *what)
{
    std::fprintf(stderr, "crypto_packet_fuzz: %s: %s\n", p.name, what);
    std::abort();
}

void Check(bool ok, const Profile &p, const char *what)
{
    if (!ok) {
        Fail(p, what);
    }
}

// ---- the fixed keys (fuzz/make-seeds uses the same) ----

SrtpSecureCrypto SrtpConfig(const Profile &p)
{
    const bool gcm = p.alg == CRYPTO_ALG_AES_GCM_256;
    const u32 keyLen = gcm ? 32 : 16;
    const u32 saltLen = gcm ? 12 : 14;
    SrtpSecureCrypto c;
    memset(&c, 0, sizeof(c));
    c.encAlg = p.alg;
    c.authAlg = gcm ? 0 : CRYPTO_ALG_HMAC_SHA1_80;
    c.isRtpEnc = c.isRtcpEnc = 1;
    c.isRtpAuth = c.isRtcpAuth = gcm ? 0 : 1;
    c.keyNum = p.mki ? 2 : 1;
    c.mkiMethod = p.mki ? 1 : 0;
    for (u32 i = 0; i < c.keyNum; i++) {
        SrtpSecureKey &k = c.keys[i];
        k.masterKeyLen = static_cast<u8>(keyLen);
        k.saltLen = static_cast<u8>(saltLen);
        for (u32 b = 0; b < keyLen; b++) {
            k.masterKey[b] = static_cast<u8>(0x11 * (i + 1) + 3 * b);
        }
        for (u32 b = 0; b < saltLen; b++) {
            k.salt[b] = static_cast<u8>(0xA0 + 7 * b + i);
        }
        if (p.mki) {
            k.mkiLen = 2;
            k.mki[0] = 0x4D;
            k.mki[1] = static_cast<u8>(i + 1);
        }
    }
    c.rtpKeyLen = c.rtcpKeyLen = keyLen;
    c.rtpAuthKeyLen = c.rtcpAuthKeyLen = gcm ? 0 : 20;
    c.rtpSaltLen = c.rtcpSaltLen = saltLen;
    c.securityLevel = p.level ? 2 : 0;
    return c;
}

// Key set 0: AES_CBC_1024, sync flag 100, raw payload type 96; key set 1:
// AES_EOFB_128 with a 16-byte salt, sync flag 101, raw type 97. Both with
// HMAC_SHA1_80 over a 20-byte key.
SecSecureCrypto SecConfig()
{
    SecSecureCrypto c;
    memset(&c, 0, sizeof(c));
    c.num = 2;
    const u32 algs[2] = { CRYPTO_ALG_AES_CBC_1024, CRYPTO_ALG_AES_EOFB_128 };
    for (u32 i = 0; i < 2; i++) {
        SecSecureItem &it = c.items[i];
        it.needEncrypted = 1;
        it.EncryptAlgorith = algs[i];
        it.cipherKeySize = 16;
        it.needAuthed = 1;
        it.autnAlg = CRYPTO_ALG_HMAC_SHA1_80;
        it.authKeyLen = 20;
        it.saltKeySize = 16;
        for (u32 b = 0; b < 16; b++) {
            it.cipherKey[b] = static_cast<u8>(0x30 + 0x40 * i + b);
            it.salt[b] = static_cast<u8>(0x5A ^ (b + 0x10 * i));
        }
        for (u32 b = 0; b < 20; b++) {
            it.authKey[b] = static_cast<u8>(0x90 + 0x20 * i + b);
        }
        it.SyncFlag = static_cast<u8>(100 + i);
        it.pt = static_cast<u8>(96 + i);
    }
    return c;
}

// One entry: AES_CTR_128 (16-byte IV, payload type 98) or AES_GCM_256
// (12-byte IV, 16 bytes of additional data, payload type 99).
ZirSecureCrypto ZirConfig(u32 alg)
{
    const bool gcm = alg == CRYPTO_ALG_AES_GCM_256;
    ZirSecureCrypto c;
    memset(&c, 0, sizeof(c));
    c.algNum = 1;
    c.keys[0].algorithm = alg;
    c.keys[0].keylen = gcm ? 32 : 16;
    c.keys[0].pt = gcm ? 99 : 98;
    for (u32 b = 0; b < c.keys[0].keylen; b++) {
        c.keys[0].key[b] = static_cast<u8>(0x61 + b);
    }
    c.ivlen = gcm ? 12 : 16;
    for (u32 b = 0; b < c.ivlen; b++) {
        c.iv[b] = static_cast<u8>(0x70 + b);
    }
    c.addLen = gcm ? 16 : 0;
    for (u32 b = 0; b < c.addLen; b++) {
        c.aad[b] = static_cast<u8>(0xD0 + b);
    }
    return c;
}

// ---- sessions ----

struct Sessions {
    CryptoSession *rx = nullptr;
    CryptoSession *tx[2] = {};  // senders of the check packets (sec: one per key set)
    u32 senders = 1;
    u16 seq = 0;                // sequence number of the last check packet
    SecSecureCrypto sec{};
};

u32 Room(const Profile &p, u32 len)
{
    return (p.kind == Kind::Srtp || p.kind == Kind::Srtcp) ? len + SRTP_OUT_MARGIN : len;
}

Bytes Plain(const Profile &p, u16 seq, u8 pt)
{
    Bytes b;
    auto be32 = [&b](u32 v) {
        for (int s = 24; s >= 0; s -= 8) {
            b.push_back(static_cast<u8>(v >> s));
        }
    };
    if (p.kind == Kind::Srtcp) {
        // A sender report without report blocks.
        b = { 0x80, 200, 0, 6 };
        be32(kCheckSsrc);
        be32(0xE0000001u);
        be32(seq);
        be32(90000u * seq);
        be32(seq);
        be32(100u * seq);
        return b;
    }
    b = { 0x80, pt, static_cast<u8>(seq >> 8), static_cast<u8>(seq) };
    be32(3000u * seq);
    be32(kCheckSsrc);
    for (u32 i = 0; i < 37; i++) {
        b.push_back(static_cast<u8>(seq + 7 * i));
    }
    return b;
}

// Protects a check packet with sender i and decrypts it on the receiver,
// which must give back exactly what was sent.
void CheckPacket(const Profile &p, Sessions &s, u32 i)
{
    u8 pt = 96;
    if (p.kind == Kind::Sec) {
        pt = s.sec.items[i].pt;
        s.seq = static_cast<u16>(s.seq % kSecSeqSpan + 1);
    } else {
        s.seq++;
        if (p.kind == Kind::Zir) {
            pt = p.alg == CRYPTO_ALG_AES_GCM_256 ? 99 : 98;
        }
    }
    const Bytes plain = Plain(p, s.seq, pt);
    Bytes prot(plain.size() + SRTP_OUT_MARGIN);
    u32 n = 0;
    Check(CryptoEncrypt(s.tx[i], plain.data(), static_cast<u32>(plain.size()), prot.data(), &n) == CRYPTO_OK,
          p, "check packet not protected");
    Check(n <= prot.size(), p, "check packet protected past its buffer");
    std::unique_ptr<u8[]> in(new u8[n]);
    memcpy(in.get(), prot.data(), n);
    const u32 room = Room(p, n);
    std::unique_ptr<u8[]> out(new u8[room]);
    u32 m = 0;
    Check(CryptoDecrypt(s.rx, in.get(), n, out.get(), &m) == CRYPTO_OK, p, "check packet refused after a refused one");
    Check(m == plain.size() && memcmp(out.get(), plain.data(), m) == 0, p, "check packet decrypted wrong");
}

bool Make(const Profile &p, Sessions &s)
{
    switch (p.kind) {
    case Kind::Srtp:
    case Kind::Srtcp: {
        const u32 kind = p.kind == Kind::Srtp ? CRYPTO_EN_SRTP_MP : CRYPTO_EN_SRTCP;
        const SrtpSecureCrypto c = SrtpConfig(p);
        if (CryptoSessionCreate(kind, &c, &s.rx) != CRYPTO_OK || CryptoSessionCreate(kind, &c, &s.tx[0]) != CRYPTO_OK) {
            return false;
        }
        if (p.kind == Kind::Srtcp) {
            // The sender's index moves past every seed's.
            const Bytes plain = Plain(p, 0, 0);
            Bytes prot(plain.size() + SRTP_OUT_MARGIN);
            for (u32 i = 0; i < kSrtcpCheckIndex; i++) {
                u32 n = 0;
                if (CryptoEncrypt(s.tx[0], plain.data(), static_cast<u32>(plain.size()), prot.data(), &n) != 0) {
                    return false;
                }
            }
        }
        return true;
    }
    case Kind::Sec:
        s.sec = SecConfig();
        s.senders = 2;
        return CryptoSessionCreate(CRYPTO_EN_SEC_SYNCH, &s.sec, &s.rx) == CRYPTO_OK &&
               CryptoSessionCreate(CRYPTO_EN_SEC, &s.sec.items[0], &s.tx[0]) == CRYPTO_OK &&
               CryptoSessionCreate(CRYPTO_EN_SEC, &s.sec.items[1], &s.tx[1]) == CRYPTO_OK;
    case Kind::Zir: {
        const ZirSecureCrypto c = ZirConfig(p.alg);
        return CryptoSessionCreate(CRYPTO_EN_ZIR, &c, &s.rx) == CRYPTO_OK &&
               CryptoSessionCreate(CRYPTO_EN_ZIR, &c, &s.tx[0]) == CRYPTO_OK;
    }
    }
    return false;
}

Sessions &SessionsOf(size_t i)
{
    static Sessions all[kProfileNum];
    static bool made = [] {
        for (size_t k = 0; k < kProfileNum; k++) {
            if (!Make(kProfiles[k], all[k])) {
                Fail(kProfiles[k], "sessions not made");
            }
        }
        return true;
    }();
    (void)made;
    return all[i];
}

// What an accepted packet's header must still be.
void CheckAccepted(const Profile &p, const Sessions &s, const u8 *in, u32 len, const u8 *out, u32 outLen, u32 room)
{
    Check(outLen <= len && outLen <= room, p, "accepted packet grew");
    const u32 head = p.kind == Kind::Srtcp ? 8 : 12;
    Check(outLen >= head, p, "accepted packet shorter than its header");
    const u8 pBit = p.kind == Kind::Zir ? 0 : 0x20;
    Check((out[0] | pBit) == (in[0] | pBit), p, "first header byte changed");
    for (u32 i = 1; i < head; i++) {
        u8 want = in[i];
        if (p.kind == Kind::Sec && i == 1) {
            const u8 sync = in[1] & 0x7F;
            want = static_cast<u8>((in[1] & 0x80) | (sync == s.sec.items[0].SyncFlag ? s.sec.items[0].pt
                                                                                     : s.sec.items[1].pt));
        }
        Check(out[i] == want, p, "header byte changed");
    }
}

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 65536) {
        return 0;
    }
    const size_t which = data[0] % kProfileNum;
    const Profile &p = kProfiles[which];
    Sessions &s = SessionsOf(which);
    const u32 len = static_cast<u32>(size - 1);
    std::unique_ptr<u8[]> in(new u8[len]);
    memcpy(in.get(), data + 1, len);
    const u32 room = Room(p, len);
    std::unique_ptr<u8[]> out(new u8[room]);
    u32 outLen = 0;
    const u32 r = CryptoDecrypt(s.rx, in.get(), len, out.get(), &outLen);
    Check(memcmp(in.get(), data + 1, len) == 0, p, "packet written");
    if (r == CRYPTO_OK) {
        CheckAccepted(p, s, in.get(), len, out.get(), outLen, room);
        return 0;
    }
    for (u32 i = 0; i < s.senders; i++) {
        CheckPacket(p, s, i);
    }
    return 0;
}
