/*
 * SRTP and SRTCP sessions ("crypto_srtp"). Session keys come from the
 * active master key through the AES counter-mode key derivation; received
 * packets are checked (length, level byte, MKI, replay window, tag) before
 * anything of the session changes, and a key chosen by MKI becomes active
 * only once its packet has verified.
 */
#include "crypto_srtp.h"

#include <openssl/crypto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nuvi_bytes.h"

// Also compared with the results of CryptoCreateAlgorithm, AlgorithmSetKey, AlgorithmAuth and the
// encrypt and decrypt calls, so it has to stay equal to their success value.
#define SRTP_OK 0u
#define SRTP_FAIL 1u
// XorSalt writes saltLen bytes into a 16-byte IV; SrtpConfigFault enforces this limit, which keeps
// that write in bounds.
#define SRTP_SALT_MAX 16u
// Room for a whole digest rather than the shortened tag: SM3 yields 32 bytes and SHA-1 yields 20,
// while only TagLen bytes travel in the packet.
#define SRTP_DIGEST_MAX 32u
// The first RTCP header word and the sender's SSRC. These 8 bytes stay in the clear, because the
// receiver needs the SSRC for the IV and the replay lookup before it can decipher anything.
#define SRTCP_HDR_LEN 8u
// Top bit of the 32-bit word behind the SRTCP body, set when the body is enciphered; the low 31
// bits are the index. An enciphered packet with index 5 carries 0x80000005.
#define SRTCP_E_FLAG 0x80000000u

namespace {

/* The keys derived from one master key. */
struct SrtpKeys {
    // Null when the configuration switches encryption (cipher) or authentication (auther) off. The
    // struct owns both objects and is handed over by plain assignment, after which the source is
    // wiped, so that one copy alone goes on owning them.
    CryptoAlgorithm *cipher;
    CryptoAlgorithm *auther;
    u8 salt[MP_KEY_MAX_LEN];
};

// Bit d of bits stands for index top - d, so bit 0 is top itself. One u64 holds the whole window,
// which therefore cannot be wider than 64.
struct ReplayWindow {
    u8 started;
    u64 top;
    u64 bits;
};

// CreateSession and DestroySession are instantiated for this type and for SrtcpSession, so both
// need hdr, keys and cfg under these names. Both must also stay plain data: they come from calloc
// and are wiped and freed without constructor or destructor.
struct SrtpSession {
    CryptoCtx hdr;
    // roc and maxSeq together form the highest index seen, (roc << 16) | maxSeq. They belong to
    // ssrc and mean nothing until started is set.
    u32 roc;
    u16 maxSeq;
    u32 ssrc;
    // Packets since the SSRC last changed or the master key last rotated by lifetime;
    // SrtpUpdateCtx compares it with 2^keyLife.
    u64 count;
    u8 started;
    SrtpKeys keys;
    ReplayWindow replay;
    // A private copy with all the master keys. Its keyIndex is live state: it moves on rotation by
    // lifetime and on a switch by MKI.
    SrtpSecureCrypto cfg;
};

/* The replay window of one sending source (the SSRC of the first header of
 * its compounds), across all master keys: the index goes on with each key. */
struct SrtcpSource {
    u8 used;
    // Set by SrtcpEndSsrc and cleared again by the next verified packet. The entry keeps its
    // window meanwhile, so late packets are still checked against it until the place is given
    // away.
    u8 ended;
    u32 ssrc;
    u32 lastMs;
    ReplayWindow replay;
};

struct SrtcpSession {
    CryptoCtx hdr;
    /* Send: the next index, never started again; receive: the last read. */
    u32 index;
    /* Send: packets under the active key, for its lifetime. */
    u64 keyCount;
    /* Send: every index was used. */
    u8 exhausted;
    SrtpKeys keys;
    SrtcpSource src[SRTCP_SOURCE_NUM];
    SrtpSecureCrypto cfg;
};

bool IsGcm(const SrtpSecureCrypto &cfg)
{
    return cfg.encAlg == CRYPTO_ALG_AES_GCM_256;
}

void KeysFree(SrtpKeys *k)
{
    CryptoDestoryAlgorithm(&k->cipher);
    CryptoDestoryAlgorithm(&k->auther);
    OPENSSL_cleanse(k->salt, sizeof(k->salt));
}

/* One session key of the master key: AES-CM with the label. */
bool Kdf(const SrtpSecureCrypto &cfg, const SrtpSecureKey &mk, u8 label, u8 *out, u32 len)
{
    if (CryptoAesCmKdf(cfg.encAlg, mk.masterKey, mk.masterKeyLen, mk.salt, mk.saltLen, label, out, len) != SRTP_OK) {
        CRYPTO_ERR("AesCmEncrypt error");
        return false;
    }
    return true;
}

/* Derives the keys of master key idx into *k (labels 0-2 or, for RTCP, 3-5). */
bool KeysDerive(const SrtpSecureCrypto &cfg, u32 idx, bool rtcp, SrtpKeys *k)
{
    const SrtpSecureKey &mk = cfg.keys[idx];
    const bool enc = rtcp ? cfg.isRtcpEnc : cfg.isRtpEnc;
    const bool auth = rtcp ? cfg.isRtcpAuth : cfg.isRtpAuth;
    const u32 keyLen = rtcp ? cfg.rtcpKeyLen : cfg.rtpKeyLen;
    const u32 authLen = rtcp ? cfg.rtcpAuthKeyLen : cfg.rtpAuthKeyLen;
    const u32 saltLen = rtcp ? cfg.rtcpSaltLen : cfg.rtpSaltLen;
    // RTP takes labels 0 (cipher key), 1 (authentication key) and 2 (salt); RTCP takes 3, 4 and 5.
    // The differing labels give the two protocols separate keys from the same master key.
    const u8 base = rtcp ? 3 : 0;
    const u32 mode = IsGcm(cfg) ? 2u : 1u;
    // The null tests further down tell which algorithms were created, so the pointers must start
    // out null.
    memset(k, 0, sizeof(*k));
    if (enc) {
        if (CryptoCreateAlgorithm(static_cast<int>(cfg.encAlg), &k->cipher) != SRTP_OK) {
            CRYPTO_ERR("CryptoCreateAlgorithm cipher failed");
            return false;
        }
        k->cipher->mode = mode;
        k->cipher->rtcpFlag = rtcp ? 1 : 0;
    }
    if (auth) {
        if (CryptoCreateAlgorithm(static_cast<int>(cfg.authAlg), &k->auther) != SRTP_OK) {
            CRYPTO_ERR("CryptoCreateAlgorithm auther failed");
            KeysFree(k);
            return false;
        }
        k->auther->mode = mode;
        k->auther->rtcpFlag = rtcp ? 1 : 0;
    }
    // One buffer carries the cipher key and then the authentication key, and is wiped below
    // whether or not the derivation worked.
    u8 sk[MP_KEY_MAX_LEN];
    bool ok = true;
    if (k->cipher != nullptr) {
        ok = Kdf(cfg, mk, base, sk, keyLen) && AlgorithmSetKey(k->cipher, sk, keyLen) == SRTP_OK;
    }
    if (ok && k->auther != nullptr) {
        ok = Kdf(cfg, mk, static_cast<u8>(base + 1), sk, authLen) && AlgorithmSetKey(k->auther, sk, authLen) == SRTP_OK;
    }
    if (ok) {
        ok = Kdf(cfg, mk, static_cast<u8>(base + 2), k->salt, saltLen);
    }
    OPENSSL_cleanse(sk, sizeof(sk));
    if (!ok) {
        // After a failure *k owns nothing, so callers free the keys only when this function
        // returned true.
        KeysFree(k);
    }
    return ok;
}

bool IsAuthAlg(u32 id)
{
    return id == CRYPTO_ALG_HMAC_SHA1_96 || id == CRYPTO_ALG_HMAC_SHA1_80 || id == CRYPTO_ALG_HMAC_SHA1_32 ||
           id == CRYPTO_ALG_HMAC_SM3_80;
}

/* Block modes: SRTP's payload is no whole number of blocks, and the receive
 * side cannot take off what the send side rounded up. */
bool IsBlockAlg(u32 id)
{
    return id == CRYPTO_ALG_AES_CBC_1024 || id == CRYPTO_ALG_AES_CBC_4096 || id == CRYPTO_ALG_AES_CBC_256;
}

}  // namespace

const char *SrtpConfigFault(const SrtpSecureCrypto *cfg, bool rtcp)
{
    static const char kParam[] = "param invaild";
    // keyIndex is used as an array index and keyNum as a divisor all over the session code without
    // another test; this check is what makes that valid.
    if (cfg == nullptr || cfg->keyNum == 0 || cfg->keyNum > MP_SRTP_KEY_MAX || cfg->keyIndex >= cfg->keyNum) {
        return kParam;
    }
    const u32 keyLen = rtcp ? cfg->rtcpKeyLen : cfg->rtpKeyLen;
    const u32 authLen = rtcp ? cfg->rtcpAuthKeyLen : cfg->rtpAuthKeyLen;
    const u32 saltLen = rtcp ? cfg->rtcpSaltLen : cfg->rtpSaltLen;
    const bool enc = (rtcp ? cfg->isRtcpEnc : cfg->isRtpEnc) != 0;
    const bool auth = (rtcp ? cfg->isRtcpAuth : cfg->isRtpAuth) != 0;
    const bool gcm = cfg->encAlg == CRYPTO_ALG_AES_GCM_256;
    if (keyLen > MP_KEY_MAX_LEN || authLen > MP_KEY_MAX_LEN || saltLen > SRTP_SALT_MAX) {
        return kParam;
    }
    /* A GCM IV needs 12 salt bytes: a shorter salt would repeat the nonce. */
    if (gcm && enc && saltLen < 12) {
        return kParam;
    }
    // The length follows encAlg even when encryption is off, because Kdf runs the key derivation
    // with encAlg in either case.
    const u32 prfKeyLen = (cfg->encAlg == CRYPTO_ALG_AES_CTR_256 || cfg->encAlg == CRYPTO_ALG_AES_GCM_256) ? 32u : 16u;
    // Every master key is checked, not just the active one, since a later rotation or a packet's
    // MKI can make any of them active.
    for (u32 i = 0; i < cfg->keyNum; i++) {
        const SrtpSecureKey &k = cfg->keys[i];
        if (k.masterKeyLen != prfKeyLen || k.saltLen > SRTP_SALT_MAX || k.mkiLen > MP_KEY_MAX_LEN) {
            return kParam;
        }
    }
    /* An authentication algorithm or a block mode cannot encrypt, a cipher
     * cannot make the tag (GCM carries its own); SRTCP under GCM without its
     * cipher would send packets that nothing vouches for. */
    if (enc && (IsAuthAlg(cfg->encAlg) || IsBlockAlg(cfg->encAlg))) {
        return "CryptoCreateAlgorithm cipher failed";
    }
    if (auth && !gcm && !IsAuthAlg(cfg->authAlg)) {
        return "CryptoCreateAlgorithm auther failed";
    }
    if (rtcp && auth && !enc && gcm) {
        return "CryptoCreateAlgorithm auther failed";
    }
    return nullptr;
}

namespace {

u32 TagLen(const SrtpSecureCrypto &cfg, const SrtpKeys &k)
{
    // Zero under GCM even if an auther exists: the GCM tag is part of the cipher's output and is
    // counted with the body.
    return (k.auther == nullptr || IsGcm(cfg)) ? 0u : AlgorithmGetAuthLen(k.auther);
}

u32 MkiLen(const SrtpSecureCrypto &cfg, u32 idx)
{
    return cfg.mkiMethod == 1 ? cfg.keys[idx].mkiLen : 0u;
}

/* The master key whose MKI is the one in the packet (tag length t after it). */
bool FindMki(const SrtpSecureCrypto &cfg, const u8 *in, u32 len, u32 t, u32 *idx)
{
    // Without MKIs the packet names no key, so the active one is assumed.
    if (cfg.mkiMethod != 1) {
        *idx = cfg.keyIndex;
        return true;
    }
    for (u32 n = 0; n < cfg.keyNum; n++) {
        // The search starts at the active key, so that key wins if two have equal MKIs. With
        // keyIndex 2 of 3 keys the order is 2, 0, 1.
        const u32 i = (cfg.keyIndex + n) % cfg.keyNum;
        const u32 m = cfg.keys[i].mkiLen;
        // The length test comes first because it keeps the compared bytes inside the packet. With
        // len 100, a 10-byte tag and a 4-byte MKI, bytes 86 to 89 are compared.
        if (t + m <= len && memcmp(in + len - t - m, cfg.keys[i].mki, m) == 0) {
            *idx = i;
            return true;
        }
    }
    return false;
}

/* The 16-byte counter-mode IV: the block XOR the salt ending at byte 13. */
void XorSalt(u8 *iv, const u8 *salt, u32 saltLen)
{
    // A 14-byte salt starts at byte 0 and a 12-byte one at byte 2, so both leave the block counter
    // in bytes 14 and 15 alone.
    const u32 at = saltLen <= 14 ? 14 - saltLen : 0;
    for (u32 i = 0; i < saltLen; i++) {
        iv[at + i] ^= salt[i];
    }
}

// Only reads the window; the caller records the index with ReplayAdd after the packet has
// verified. An index above top is new by definition, and one that has fallen out of the window is
// refused, as it can no longer be told from a repeat.
bool ReplayCheck(const ReplayWindow &w, u64 index)
{
    if (!w.started || index > w.top) {
        return true;
    }
    const u64 d = w.top - index;
    return d < SRTP_REPLAY_WINDOW && ((w.bits >> d) & 1u) == 0;
}

// The index must have passed ReplayCheck on this window, or the window must be empty; otherwise
// the shift in the last branch could reach the width of bits.
void ReplayAdd(ReplayWindow *w, u64 index)
{
    if (!w->started) {
        w->started = 1;
        w->top = index;
        w->bits = 1;
    } else if (index > w->top) {
        const u64 shift = index - w->top;
        // Example: top 100 with bits 1, then index 103 gives shift 3, bits 1001 in binary and top
        // 103. A late 101 then sets bit 2, giving 1101. A jump as wide as the window drops the
        // whole history, which also avoids an undefined shift by 64 or more.
        w->bits = shift >= SRTP_REPLAY_WINDOW ? 1u : ((w->bits << shift) | 1u);
        w->top = index;
    } else {
        w->bits |= static_cast<u64>(1) << (w->top - index);
    }
}

/* The RTP header length: fixed part, CSRC list, then the extension. */
bool RtpHeaderLen(const u8 *p, u32 len, u32 *h)
{
    if (len < 12) {
        return false;
    }
    // The low four bits of the first byte count the 4-byte CSRC entries. With a first byte of 0x92
    // there are two, so n is 20 and an extension follows; if its length field, read at bytes 22
    // and 23, is 3, the header ends at 20 + 4 + 12 = 36.
    u32 n = 12u + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0) {
        // The extension's length field may be read only once its 4-byte head is known to lie
        // inside the packet.
        if (n + 4 > len) {
            return false;
        }
        n += 4u + 4u * NuviLoadBe16(p + n + 2);
    }
    if (n > len) {
        return false;
    }
    *h = n;
    return true;
}

/* Takes the padding count off a plaintext of outLen bytes after h header bytes. */
bool StripPadding(u8 *out, u32 h, u32 *outLen)
{
    if ((out[0] & 0x20u) == 0) {
        return true;
    }
    // The last plaintext byte counts the padding, itself included. With no payload there is no
    // such byte, and the huge value makes the next test fail. Example: h 12, *outLen 20 and a last
    // byte of 4 leave 16 bytes.
    const u32 pad = *outLen > h ? out[*outLen - 1] : 0xFFFFFFFFu;
    if (pad > *outLen - h) {
        CRYPTO_ERR("padding %u over payload %u", pad, *outLen - h);
        return false;
    }
    // The padding is gone from the output, so the flag has to go as well, or a later reader would
    // strip payload bytes.
    out[0] &= static_cast<u8>(~0x20u);
    *outLen -= pad;
    return true;
}

void SrtpIv(const SrtpSession &s, const SrtpKeys &k, u32 ssrc, u64 index, u16 seq, u32 roc, u8 *iv)
{
    memset(iv, 0, 16);
    // The 12-byte GCM IV is two zero bytes, SSRC, ROC and sequence number, XORed with the first 12
    // salt bytes. A packet's nonce is thus unique under a key as long as its SSRC and index are.
    if (IsGcm(s.cfg)) {
        NuviStoreBe32(iv + 2, ssrc);
        NuviStoreBe32(iv + 6, roc);
        NuviStoreBe16(iv + 10, seq);
        if (s.cfg.rtpSaltLen < 12) {
            CRYPTO_ERR("invalid iv len %u", s.cfg.rtpSaltLen);
            memset(iv, 0, 16);
            return;
        }
        for (u32 i = 0; i < 12; i++) {
            iv[i] ^= k.salt[i];
        }
        return;
    }
    // Counter mode puts the SSRC in bytes 4 to 7 and the 48-bit index in bytes 8 to 13. The shift
    // by 16 leaves bytes 14 and 15 zero for the cipher's block counter.
    NuviStoreBe32(iv + 4, ssrc);
    const u64 v = index << 16;
    NuviStoreBe64(iv + 8, v);
    XorSalt(iv, k.salt, s.cfg.rtpSaltLen);
}

/* RFC 3711 Appendix A: the ROC guess v for seq. */
u32 EstimateRoc(const SrtpSession &s, u16 seq)
{
    // In the upper half of the range, a sequence number more than 32768 below maxSeq means that
    // the counter wrapped. With maxSeq 65530 and seq 3, 32762 > 3 gives roc + 1.
    if (s.maxSeq >= 32768) {
        return (s.maxSeq - 32768 > seq) ? s.roc + 1 : s.roc;
    }
    // In the lower half, a number far above maxSeq is a late packet from before the wrap: maxSeq 5
    // and seq 65534 give roc - 1. At roc 0 there is no earlier round, so the guess stays 0.
    return (seq > s.maxSeq + 32768 && s.roc > 0) ? s.roc - 1 : s.roc;
}

/* Moves the index state past a packet; rotates the master key by lifetime. */
void SrtpUpdateCtx(SrtpSession *s, u32 ssrc, u16 seq, u32 v)
{
    // A new SSRC starts its own index space at ROC 0. SrtpEncrypt and SrtpDecrypt use v = 0 for
    // the same condition, so the two places must agree.
    if (!s->started || ssrc != s->ssrc) {
        s->started = 1;
        s->roc = 0;
        s->maxSeq = seq;
        s->ssrc = ssrc;
        s->count = 1;
    } else {
        s->count++;
        // A late packet, with v one below roc or seq not above maxSeq, is counted but moves
        // nothing back.
        if (v == s->roc && seq > s->maxSeq) {
            s->maxSeq = seq;
        } else if (v == s->roc + 1) {
            s->roc = v;
            s->maxSeq = seq;
        }
    }
    if (s->cfg.mkiMethod != 1) {
        return;
    }
    const u32 life = s->cfg.keys[s->cfg.keyIndex].keyLife;
    // keyLife is an exponent: with 10, the packet that brings count to 1025 triggers the change.
    // The bound of 64 keeps the shift defined, and 0 means no limit.
    if (life != 0 && life < 64 && s->count > (static_cast<u64>(1) << life)) {
        const u32 next = (s->cfg.keyIndex + 1) % s->cfg.keyNum;
        SrtpKeys k;
        // The new keys are derived before the old ones are freed, so a failed derivation leaves
        // the session with working keys and the next packet tries again.
        if (KeysDerive(s->cfg, next, false, &k)) {
            KeysFree(&s->keys);
            s->keys = k;
            OPENSSL_cleanse(&k, sizeof(k));
            s->cfg.keyIndex = next;
            s->count = 0;
        }
    }
}

/* Enciphers the len - hdr bytes after a header of hdr bytes into out + hdr,
 * the header as GCM's associated data (read from in); *n is the enciphered
 * length. The iv is cleared. */
u32 EncryptBody(const SrtpSecureCrypto &cfg, const SrtpKeys &k, u8 *iv, const u8 *in, u32 len, u32 hdr, u8 *out, u32 *n)
{
    u32 r;
    if (IsGcm(cfg)) {
        k.cipher->addLen = hdr;
        r = AlgorithmEncrypt(k.cipher, iv, 12, in, len - hdr, out + hdr, n);
    } else {
        // Outside GCM the body is first moved into place and enciphered there, which also works
        // when in and out are the same buffer.
        memmove(out + hdr, in + hdr, len - hdr);
        r = AlgorithmEncrypt(k.cipher, iv, 16, out + hdr, len - hdr, out + hdr, n);
    }
    OPENSSL_cleanse(iv, 16);
    return r;
}

/* Ends a protected packet of p bytes: the active key's MKI, then, where the
 * session has one, the tag over the packet (and the roll-over counter roc
 * behind it, where given); *outLen is the whole length. An error is traced
 * under fn. */
bool AppendMkiAndTag(const SrtpSecureCrypto &cfg, const SrtpKeys &k, u8 *out, u32 p, const u32 *roc, u32 *outLen,
                     const char *fn)
{
    const u32 m = MkiLen(cfg, cfg.keyIndex);
    const u32 t = TagLen(cfg, k);
    if (t != 0) {
        u8 tag[SRTP_DIGEST_MAX];
        u32 tl = 0;
        u32 authLen = p;
        // The roll-over counter is covered by the tag but not sent. It is written at out + p only
        // for the calculation, so out needs room for p + 4 bytes.
        if (roc != nullptr) {
            NuviStoreBe32(out + p, *roc);
            authLen += 4;
        }
        if (AlgorithmAuth(k.auther, out, authLen, tag, &tl) != SRTP_OK) {
            CRYPTO_ERR_IN(fn, "AlgorithmAuth error");
            return false;
        }
        // The tag is stored after the calculation and the MKI after that, since both can land on
        // the four counter bytes. Example: p 173, a 4-byte MKI and a 10-byte tag put the counter
        // and then the MKI at 173 to 176, the tag at 177 to 186, and *outLen at 187.
        memcpy(out + p + m, tag, t);
    }
    memcpy(out + p, cfg.keys[cfg.keyIndex].mki, m);
    *outLen = p + m + t;
    return true;
}

/* A session of kind S (SRTP or SRTCP) made from its configuration, with the
 * keys of the active master key. */
template <class S> u32 CreateSession(const CryptoCtx *entry, const void *param, bool rtcp, CryptoSession **out)
{
    const SrtpSecureCrypto *cfg = static_cast<const SrtpSecureCrypto *>(param);
    const char *fault = SrtpConfigFault(cfg, rtcp);
    if (out == nullptr || entry == nullptr || fault != nullptr) {
        CRYPTO_ERR("%s", fault != nullptr ? fault : "param invaild");
        return SRTP_FAIL;
    }
    S *s = static_cast<S *>(calloc(1, sizeof(S)));
    if (s == nullptr) {
        return SRTP_FAIL;
    }
    s->hdr = *entry;
    // The session works from its own copy, so the caller's configuration need not outlive this
    // call. The copy holds the master keys, which is why the failure path wipes the block before
    // freeing it.
    s->cfg = *cfg;
    if (!KeysDerive(s->cfg, s->cfg.keyIndex, rtcp, &s->keys)) {
        OPENSSL_cleanse(s, sizeof(*s));
        free(s);
        return SRTP_FAIL;
    }
    *out = reinterpret_cast<CryptoSession *>(s);
    return SRTP_OK;
}

/* Frees a session of kind S with its keys wiped and clears the owner's pointer. */
template <class S> u32 DestroySession(CryptoSession **ps)
{
    if (ps == nullptr || *ps == nullptr) {
        return SRTP_FAIL;
    }
    S *s = reinterpret_cast<S *>(*ps);
    *ps = nullptr;
    // The algorithm objects have to be released before the session is wiped, because the wipe also
    // clears the pointers to them.
    KeysFree(&s->keys);
    OPENSSL_cleanse(s, sizeof(*s));
    free(s);
    return SRTP_OK;
}

}  // namespace

u8 SrtpGetSecurityLevel(u32 level)
{
    if (level < 1 || level > 4) {
        CRYPTO_ERR("securityLevel[%u] error!", level);
        return 0;
    }
    // Levels 1 to 4 map to 15, 75, 135 and 195; for level 2, 30 * 4 - 45 = 75. None of them is 0,
    // the result for a level out of range.
    return static_cast<u8>(((15u * level) % 64u) * 4u - 45u);
}

u32 SrtpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    return CreateSession<SrtpSession>(entry, param, false, out);
}

u32 SrtpDestory(CryptoSession **ps)
{
    return DestroySession<SrtpSession>(ps);
}

u32 SrtpGetSsrc(const CryptoSession *ps)
{
    // A session that has handled no packet yet reports 0, from calloc, unless SrtpSetIndexState
    // has set an SSRC.
    return ps == nullptr ? 0xFFFFFFFFu : reinterpret_cast<const SrtpSession *>(ps)->ssrc;
}

u32 SrtpGetIndexState(const CryptoSession *ps, SrtpIndexState *state)
{
    const SrtpSession *s = reinterpret_cast<const SrtpSession *>(ps);
    if (s == nullptr || state == nullptr) {
        return SRTP_FAIL;
    }
    // The ROC cannot be read from any packet, so this state is what another session for the same
    // stream needs to go on at the right index. The packet count and the active key are not part
    // of it.
    memset(state, 0, sizeof(*state));
    state->ssrc = s->ssrc;
    state->roc = s->roc;
    state->maxSeq = s->maxSeq;
    state->started = s->started;
    state->replayStarted = s->replay.started;
    state->replayTop = s->replay.top;
    state->replayBits = s->replay.bits;
    return SRTP_OK;
}

u32 SrtpSetIndexState(CryptoSession *ps, const SrtpIndexState *state)
{
    SrtpSession *s = reinterpret_cast<SrtpSession *>(ps);
    if (s == nullptr || state == nullptr) {
        return SRTP_FAIL;
    }
    s->ssrc = state->ssrc;
    s->roc = state->roc;
    s->maxSeq = state->maxSeq;
    // The flags are brought to 0 or 1, and the replay window is taken over together with the ROC
    // because its indexes contain that ROC.
    s->started = state->started != 0 ? 1 : 0;
    s->replay.started = state->replayStarted != 0 ? 1 : 0;
    s->replay.top = state->replayTop;
    s->replay.bits = state->replayBits;
    return SRTP_OK;
}

u32 SrtpEncrypt(CryptoSession *ps, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SrtpSession *s = reinterpret_cast<SrtpSession *>(ps);
    u32 h = 0;
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr || !RtpHeaderLen(in, len, &h)) {
        CRYPTO_ERR("Head copy error");
        return SRTP_FAIL;
    }
    const SrtpKeys &k = s->keys;
    const u16 seq = NuviLoadBe16(in + 2);
    const u32 ssrc = NuviLoadBe32(in + 8);
    const bool same = s->started && ssrc == s->ssrc;
    // For an SSRC other than the current one the stored ROC says nothing, so the guess starts at
    // 0. The index joins both parts: v 1 and seq 5 give 65541.
    const u32 v = same ? EstimateRoc(*s, seq) : 0;
    const u64 index = (static_cast<u64>(v) << 16) | seq;
    memmove(out, in, h);
    u32 p = 0;
    if (k.cipher != nullptr) {
        u8 iv[16];
        u32 n = 0;
        SrtpIv(*s, k, ssrc, index, seq, v, iv);
        if (EncryptBody(s->cfg, k, iv, in, len, h, out, &n) != SRTP_OK) {
            CRYPTO_ERR("AlgorithmEncrypt error");
            return SRTP_FAIL;
        }
        // The length comes from n rather than len because GCM output is longer than the body by
        // its tag.
        p = h + n;
    } else {
        memmove(out + h, in + h, len - h);
        p = len;
    }
    if (s->cfg.securityLevel != 0) {
        // The level byte stands in the clear behind the body and before the MKI. It is added
        // before the tag is made, so the tag covers it.
        out[p++] = SrtpGetSecurityLevel(s->cfg.securityLevel);
    }
    if (!AppendMkiAndTag(s->cfg, k, out, p, &v, outLen, __func__)) {
        return SRTP_FAIL;
    }
    // This has to come last: it may rotate the master key, while the MKI and tag above must belong
    // to the key that enciphered the body.
    SrtpUpdateCtx(s, ssrc, seq, v);
    return SRTP_OK;
}

u32 SrtpDecrypt(CryptoSession *ps, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SrtpSession *s = reinterpret_cast<SrtpSession *>(ps);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return SRTP_FAIL;
    }
    // The tag length can be taken from the current keys although the packet may use another master
    // key, since the algorithms are the same for all of them.
    const u32 t = TagLen(s->cfg, s->keys);
    u32 idx = 0;
    if (!FindMki(s->cfg, in, len, t, &idx)) {
        CRYPTO_ERR("no key for the packet's mki");
        return SRTP_FAIL;
    }
    const u32 m = MkiLen(s->cfg, idx);
    const u32 lvl = s->cfg.securityLevel != 0 ? 1u : 0u;
    if (lvl != 0) {
        // Guards the read of the level byte just below; the full length check needs the header
        // length and comes later.
        if (m + 1 + t > len) {
            CRYPTO_ERR("error textLen %u, authLen %u mkiLen %u secLen %u", len, t, m, lvl);
            return SRTP_FAIL;
        }
        if (in[len - t - m - 1] != SrtpGetSecurityLevel(s->cfg.securityLevel)) {
            CRYPTO_ERR("error level %u", in[len - t - m - 1]);
            return SRTP_FAIL;
        }
    }
    u32 h = 0;
    const u32 gcmTag = (IsGcm(s->cfg) && s->keys.cipher != nullptr) ? CRYPTO_GCM_TAG_LEN : 0u;
    if (!RtpHeaderLen(in, len, &h) || m + h + t + lvl + gcmTag > len) {
        CRYPTO_ERR("error textLen %u, authLen %u mkiLen %u UnencryptHdr %u secLen %u", len, t, m, h, lvl);
        return SRTP_FAIL;
    }
    const u16 seq = NuviLoadBe16(in + 2);
    const u32 ssrc = NuviLoadBe32(in + 8);
    const bool same = s->started && ssrc == s->ssrc;
    const u32 v = same ? EstimateRoc(*s, seq) : 0;
    const u64 index = (static_cast<u64>(v) << 16) | seq;
    if (same && !ReplayCheck(s->replay, index)) {
        CRYPTO_ERR("replayed packet %u", seq);
        return SRTP_FAIL;
    }
    // Filled only when switching is set; otherwise it stays uninitialised and must be neither read
    // nor freed.
    SrtpKeys other;
    const bool switching = idx != s->cfg.keyIndex;
    if (switching && !KeysDerive(s->cfg, idx, false, &other)) {
        return SRTP_FAIL;
    }
    const SrtpKeys &k = switching ? other : s->keys;
    u32 r = SRTP_OK;
    // What lies between the header and the level byte, including the tag under GCM. A 187-byte
    // packet with a 12-byte header, level byte, 4-byte MKI and 10-byte tag has a body of 160.
    const u32 body = len - t - m - lvl - h;
    if (t != 0) {
        const u32 a = len - t - m;
        u8 tag[SRTP_DIGEST_MAX];
        u8 got[SRTP_DIGEST_MAX];
        u32 tl = 0;
        memcpy(got, in + a + m, t); /* the ROC below may land on it when in is out */
        memmove(out, in, a);
        NuviStoreBe32(out + a, v);
        if (AlgorithmAuth(k.auther, out, a + 4, tag, &tl) != SRTP_OK || CRYPTO_memcmp(tag, got, t) != 0) {
            CRYPTO_ERR("srtp auth failed %d", seq);
            r = SRTP_FAIL;
        }
        OPENSSL_cleanse(tag, sizeof(tag));
    } else {
        memmove(out, in, h);
        // GCM deciphers straight from in, so its body is not copied; counter mode and sessions
        // without a cipher work on the copy in out.
        if (k.cipher == nullptr || !IsGcm(s->cfg)) {
            memmove(out + h, in + h, body);
        }
    }
    u32 plain = body;
    if (r == SRTP_OK && k.cipher != nullptr) {
        u8 iv[16];
        SrtpIv(*s, k, ssrc, index, seq, v, iv);
        u32 n = 0;
        if (IsGcm(s->cfg)) {
            k.cipher->addLen = h;
            r = AlgorithmDecrypt(k.cipher, iv, 12, in, body, out + h, &n);
        } else {
            r = AlgorithmDecrypt(k.cipher, iv, 16, out + h, body, out + h, &n);
        }
        OPENSSL_cleanse(iv, sizeof(iv));
        if (r != SRTP_OK) {
            CRYPTO_ERR("AlgorithmDecrypt error");
        }
        plain = n;
    }
    u32 total = h + plain;
    // Padding is part of the enciphered payload, so its count can be read only after deciphering.
    if (r == SRTP_OK && !StripPadding(out, h, &total)) {
        r = SRTP_FAIL;
    }
    if (r != SRTP_OK) {
        if (switching) {
            KeysFree(&other);
        }
        return SRTP_FAIL;
    }
    if (switching) {
        KeysFree(&s->keys);
        // The session takes over the objects in other. Wiping other afterwards removes the spare
        // copy of the salt and pointers without freeing anything.
        s->keys = other;
        OPENSSL_cleanse(&other, sizeof(other));
        s->cfg.keyIndex = idx;
    }
    if (!same) {
        // The index of a new SSRC starts again at ROC 0, and the old window would refuse its low
        // values. This must happen before ReplayAdd records the packet.
        memset(&s->replay, 0, sizeof(s->replay));
    }
    SrtpUpdateCtx(s, ssrc, seq, v);
    ReplayAdd(&s->replay, index);
    *outLen = total;
    return SRTP_OK;
}

u32 SrtpConfigHw(CryptoSession *ps, u32 value, u8 flag)
{
    SrtpSession *s = reinterpret_cast<SrtpSession *>(ps);
    if (s == nullptr) {
        return SRTP_FAIL;
    }
    CryptoConfigHwPair(s->keys.cipher, s->keys.auther, value, flag);
    return SRTP_OK;
}

u32 SrtpDisplayCtx(char *text, u32 size, const CryptoSession *ps)
{
    const SrtpSession *s = reinterpret_cast<const SrtpSession *>(ps);
    if (text == nullptr || s == nullptr) {
        return 0;
    }
    char cipher[96] = "NULL";
    char auther[96] = "NULL";
    const CryptoAlgorithm *c = s->keys.cipher;
    const CryptoAlgorithm *a = s->keys.auther;
    // An absent algorithm keeps the preset text "NULL".
    if (c != nullptr && snprintf(cipher, sizeof(cipher), "%s key_len=%ubits mode=%s", c->name, c->keyLen * 8,
                                 c->hwHandle != 0 ? "HARD" : "SOFT") < 0) {
        CRYPTO_ERR("snprintf_s szCipher error");
        return 0;
    }
    if (a != nullptr && snprintf(auther, sizeof(auther), "%s key_len=%ubits mode=%s", a->name, a->keyLen * 8,
                                 a->hwHandle != 0 ? "HARD" : "SOFT") < 0) {
        CRYPTO_ERR("snprintf_s szAuther error");
        return 0;
    }
    const SrtpSecureKey &k = s->cfg.keys[s->cfg.keyIndex];
    int n = snprintf(text, size,
                     "SRTP Session: \r\nRoc:%u Maxseq:%u Ssrc:0x%x Total:%u\r\nCipher:%s\r\nAuther:%s\r\n"
                     "KeyDeriveMethod:%u\r\nMkiLen:%u Life:%u Value:%u\r\n\r\n",
                     s->roc, s->maxSeq, s->ssrc, static_cast<u32>(s->count), cipher, auther, s->cfg.mkiMethod, k.mkiLen,
                     k.keyLife, k.mkiLen != 0 ? k.mki[0] : 0u);
    return CryptoTextLen(n, size);
}

/* ---- SRTCP ---- */

namespace {

void SrtcpIv(const SrtcpSession &s, const SrtpKeys &k, u32 ssrc, u32 index, u8 *iv)
{
    memset(iv, 0, 16);
    // The E flag must not get into the IV, so only the 31 index bits are used on both sides.
    index &= 0x7FFFFFFFu;
    if (IsGcm(s.cfg)) {
        // SSRC in bytes 2 to 5 and index in bytes 8 to 11, with the bytes between them zero, then
        // XORed with the salt.
        NuviStoreBe32(iv + 2, ssrc);
        NuviStoreBe32(iv + 8, index);
        for (u32 i = 0; i < 12 && i < s.cfg.rtcpSaltLen; i++) {
            iv[i] ^= k.salt[i];
        }
        return;
    }
    NuviStoreBe32(iv + 4, ssrc);
    const u64 v = static_cast<u64>(index) << 16;
    NuviStoreBe64(iv + 8, v);
    XorSalt(iv, k.salt, s.cfg.rtcpSaltLen);
}

bool SrtcpProtected(const SrtcpSession &s)
{
    // With neither algorithm the session passes packets through unchanged: no index word, MKI or
    // tag is added or expected.
    return s.keys.cipher != nullptr || s.keys.auther != nullptr;
}

SrtcpSource *FindSource(SrtcpSession *s, u32 ssrc)
{
    for (SrtcpSource &e : s->src) {
        if (e.used != 0 && e.ssrc == ssrc) {
            return &e;
        }
    }
    return nullptr;
}

/* The place for a new source: a free one, else the longest unheard of those
 * that ended or went idle; null when every place is in use. */
SrtcpSource *PlaceForSource(SrtcpSession *s, u32 now)
{
    SrtcpSource *best = nullptr;
    for (SrtcpSource &e : s->src) {
        if (e.used == 0) {
            return &e;
        }
        // The unsigned difference survives a wrap of the millisecond clock: lastMs 0xFFFFFF00 and
        // now 0x100 give 512. Sources still active are never displaced.
        if ((e.ended != 0 || CryptoSourceIdle(e.lastMs, now)) &&
            (best == nullptr || static_cast<u32>(now - e.lastMs) > static_cast<u32>(now - best->lastMs))) {
            best = &e;
        }
    }
    return best;
}

}  // namespace

u32 SrtcpCreate(const CryptoCtx *entry, const void *param, CryptoSession **out)
{
    return CreateSession<SrtcpSession>(entry, param, true, out);
}

u32 SrtcpDestory(CryptoSession **ps)
{
    return DestroySession<SrtcpSession>(ps);
}

u32 SrtcpEncrypt(CryptoSession *ps, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SrtcpSession *s = reinterpret_cast<SrtcpSession *>(ps);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr || len < SRTCP_HDR_LEN) {
        CRYPTO_ERR("check length error");
        return SRTP_FAIL;
    }
    if (!SrtcpProtected(*s)) {
        memmove(out, in, len);
        *outLen = len;
        return SRTP_OK;
    }
    if (s->exhausted != 0) {
        /* Every index was used under these keys: one more would repeat one. */
        CRYPTO_ERR("srtcp index exhausted");
        return SRTP_FAIL;
    }
    const SrtpKeys &k = s->keys;
    const u32 index = s->index & 0x7FFFFFFFu;
    const u32 word = (k.cipher != nullptr ? SRTCP_E_FLAG : 0u) | index;
    memmove(out, in, SRTCP_HDR_LEN);
    u32 p = len;
    if (k.cipher != nullptr) {
        u8 iv[16];
        u32 n = 0;
        SrtcpIv(*s, k, NuviLoadBe32(in + 4), index, iv);
        if (IsGcm(s->cfg)) {
            // The cipher gets the whole word with the E flag, and SrtcpDecrypt sets the same value
            // from the packet before deciphering.
            k.cipher->rtcpIndex = word;
        }
        if (EncryptBody(s->cfg, k, iv, in, len, SRTCP_HDR_LEN, out, &n) != SRTP_OK) {
            CRYPTO_ERR("algorithm encrypt error");
            return SRTP_FAIL;
        }
        p = SRTCP_HDR_LEN + n;
    } else {
        memmove(out + SRTCP_HDR_LEN, in + SRTCP_HDR_LEN, len - SRTCP_HDR_LEN);
    }
    // The word goes behind the body and is counted in p, so the tag covers it. A 28-byte compound
    // in counter mode has it at 28 to 31, and the MKI starts at 32.
    NuviStoreBe32(out + p, word);
    p += 4;
    if (!AppendMkiAndTag(s->cfg, k, out, p, nullptr, outLen, __func__)) {
        return SRTP_FAIL;
    }
    /* The index goes on across key changes (RFC 3711 keeps one per source),
     * so that no key is ever used twice with one index. */
    s->index = (s->index + 1) & 0x7FFFFFFFu;
    // After index 0x7FFFFFFF the increment wraps to 0, which marks the space as used up; the
    // packet just built is still valid, and the next call fails.
    s->exhausted = s->index == 0 ? 1 : 0;
    s->keyCount++;
    const u32 life = s->cfg.keys[s->cfg.keyIndex].keyLife;
    // Only the sending side rotates SRTCP keys by lifetime; the receiver follows the MKI in each
    // packet.
    if (s->cfg.mkiMethod == 1 && life != 0 && life < 64 && s->keyCount > (static_cast<u64>(1) << life)) {
        const u32 next = (s->cfg.keyIndex + 1) % s->cfg.keyNum;
        SrtpKeys nk;
        if (KeysDerive(s->cfg, next, true, &nk)) {
            KeysFree(&s->keys);
            s->keys = nk;
            OPENSSL_cleanse(&nk, sizeof(nk));
            s->cfg.keyIndex = next;
            s->keyCount = 0;
        }
    }
    return SRTP_OK;
}

u32 SrtcpDecrypt(CryptoSession *ps, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    SrtcpSession *s = reinterpret_cast<SrtcpSession *>(ps);
    if (s == nullptr || in == nullptr || out == nullptr || outLen == nullptr) {
        return SRTP_FAIL;
    }
    if (!SrtcpProtected(*s)) {
        if (len < SRTCP_HDR_LEN) {
            CRYPTO_ERR("check length error");
            return SRTP_FAIL;
        }
        memmove(out, in, len);
        *outLen = len;
        return SRTP_OK;
    }
    const u32 t = TagLen(s->cfg, s->keys);
    u32 idx = 0;
    if (!FindMki(s->cfg, in, len, t, &idx)) {
        CRYPTO_ERR("no key for the packet's mki");
        return SRTP_FAIL;
    }
    const u32 m = MkiLen(s->cfg, idx);
    const u32 gcmTag = (IsGcm(s->cfg) && s->keys.cipher != nullptr) ? CRYPTO_GCM_TAG_LEN : 0u;
    // The 12 bytes are the 8-byte header and the index word. With this check, a - 4 and the body
    // length below cannot go under zero.
    if (len < t + m + 12 + gcmTag) {
        CRYPTO_ERR("check length error");
        return SRTP_FAIL;
    }
    const u32 a = len - t - m;
    const u32 word = NuviLoadBe32(in + a - 4);
    const u32 index = word & 0x7FFFFFFFu;
    const u32 ssrc = NuviLoadBe32(in + 4);
    const u32 now = CryptoNowMs();
    SrtcpSource *src = FindSource(s, ssrc);
    SrtcpSource *place = nullptr;
    if (src != nullptr && !ReplayCheck(src->replay, index)) {
        CRYPTO_ERR("replayed srtcp index %u", index);
        return SRTP_FAIL;
    }
    // This only picks a place. A source being displaced keeps its window until the packet has
    // verified and the entry is cleared further down.
    if (src == nullptr && (place = PlaceForSource(s, now)) == nullptr) {
        CRYPTO_ERR("no srtcp slot for ssrc %#x", ssrc);
        return SRTP_FAIL;
    }
    const bool sameKey = idx == s->cfg.keyIndex;
    SrtpKeys other;
    if (!sameKey && !KeysDerive(s->cfg, idx, true, &other)) {
        return SRTP_FAIL;
    }
    const SrtpKeys &k = sameKey ? s->keys : other;
    u32 r = SRTP_OK;
    if (t != 0) {
        u8 tag[SRTP_DIGEST_MAX];
        u32 tl = 0;
        // No roll-over counter is added here: the index is in the packet itself, inside the a
        // bytes covered, so in can be authenticated where it lies.
        if (AlgorithmAuth(k.auther, in, a, tag, &tl) != SRTP_OK || CRYPTO_memcmp(tag, in + a + m, t) != 0) {
            CRYPTO_ERR("srtcp auth failed");
            r = SRTP_FAIL;
        }
        OPENSSL_cleanse(tag, sizeof(tag));
    }
    u32 total = 0;
    if (r == SRTP_OK) {
        memmove(out, in, SRTCP_HDR_LEN);
        const u32 body = a - 4 - SRTCP_HDR_LEN;
        if ((word & SRTCP_E_FLAG) != 0 && k.cipher != nullptr) {
            u8 iv[16];
            u32 n = 0;
            SrtcpIv(*s, k, ssrc, index, iv);
            if (IsGcm(s->cfg)) {
                k.cipher->addLen = SRTCP_HDR_LEN;
                k.cipher->rtcpIndex = word;
                r = AlgorithmDecrypt(k.cipher, iv, 12, in, body, out + SRTCP_HDR_LEN, &n);
            } else {
                memmove(out + SRTCP_HDR_LEN, in + SRTCP_HDR_LEN, body);
                r = AlgorithmDecrypt(k.cipher, iv, 16, out + SRTCP_HDR_LEN, body, out + SRTCP_HDR_LEN, &n);
            }
            OPENSSL_cleanse(iv, sizeof(iv));
            if (r != SRTP_OK) {
                CRYPTO_ERR("algorithm decrypt error");
            }
            total = SRTCP_HDR_LEN + n;
        } else if ((word & SRTCP_E_FLAG) != 0 || t == 0) {
            /* Encrypted without a cipher here, or clear text that nothing vouches for. */
            CRYPTO_ERR("srtcp e flag %u without cipher or tag", word >> 31);
            r = SRTP_FAIL;
        } else {
            memmove(out + SRTCP_HDR_LEN, in + SRTCP_HDR_LEN, body);
            total = SRTCP_HDR_LEN + body;
        }
    }
    if (r == SRTP_OK && !StripPadding(out, SRTCP_HDR_LEN, &total)) {
        r = SRTP_FAIL;
    }
    if (r != SRTP_OK) {
        if (!sameKey) {
            KeysFree(&other);
        }
        return SRTP_FAIL;
    }
    if (!sameKey) {
        KeysFree(&s->keys);
        s->keys = other;
        OPENSSL_cleanse(&other, sizeof(other));
        s->cfg.keyIndex = idx;
    }
    if (src == nullptr) {
        src = place;
        memset(src, 0, sizeof(*src));
        src->used = 1;
        src->ssrc = ssrc;
    }
    src->ended = 0;
    src->lastMs = now;
    ReplayAdd(&src->replay, index);
    // SrtcpEncrypt takes its next index from this same field, so one session must serve a single
    // direction.
    s->index = index;
    *outLen = total;
    return SRTP_OK;
}

u32 SrtcpEndSsrc(CryptoSession *ps, u32 ssrc)
{
    SrtcpSession *s = reinterpret_cast<SrtcpSession *>(ps);
    // An SSRC that was never heard, or whose place has been given to another source, fails like a
    // null session.
    SrtcpSource *src = s != nullptr ? FindSource(s, ssrc) : nullptr;
    if (src == nullptr) {
        return SRTP_FAIL;
    }
    src->ended = 1;
    return SRTP_OK;
}

u32 SrtcpDisplayCtx(char *text, u32 size, const CryptoSession *ps)
{
    const SrtcpSession *s = reinterpret_cast<const SrtcpSession *>(ps);
    if (text == nullptr || s == nullptr) {
        return 0;
    }
    const SrtpSecureKey &k = s->cfg.keys[s->cfg.keyIndex];
    int n = snprintf(text, size,
                     "SRTCP\r\nSrtcp index:%u\r\nCipherType:%d\r\nAutherType:%d\r\nKeyDeriveMethod:%u\r\n"
                     "MkiLen:%u Life:%u Value:%u\r\n\r\n",
                     s->index, s->keys.cipher != nullptr ? static_cast<int>(s->keys.cipher->id) : -1,
                     s->keys.auther != nullptr ? static_cast<int>(s->keys.auther->id) : -1, s->cfg.mkiMethod, k.mkiLen,
                     k.keyLife, k.mkiLen != 0 ? k.mki[0] : 0u);
    return CryptoTextLen(n, size);
}
