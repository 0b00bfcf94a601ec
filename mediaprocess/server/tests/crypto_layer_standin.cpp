/*
 * Weak stand-in of the crypto layer under the cipher sessions: the session
 * and algorithm tables over OpenSSL's EVP and HMAC, the crypto trace, and an
 * SRTP session for one SSRC (AES-128-CTR with the master key as it is, the
 * packet index with its roll-over counter, an HMAC-SHA1-80 tag over the
 * packet and the ROC). The real definitions win once their sources are in.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "crypto_ciphers.h"
#include "os_mem.h"

// Creates sessions and algorithm records from constant tables and routes encrypt, decrypt and
// authenticate calls through the function pointers copied into them. A session call goes from
// CryptoEncrypt to the function of its kind, such as SrtpEncrypt; an algorithm call goes from
// AlgorithmEncrypt to SoftEnc or GcmEnc and on to EVP. A record needs its key, and for GCM its
// additional data, set before use. An SRTP session carries its roll-over state from one packet to
// the next, so the order of packets matters. The only mutable state shared by all calls is the
// trace function.
#define NUVI_WEAK __attribute__((weak))

namespace {

// Null until CryptoSetDbgTrace installs a function; messages are dropped until then.
CryptoTraceFunc g_trace = nullptr;

// Null marks an id that is no plain cipher. The HMAC ids and AES-GCM end there, which is how
// SoftCipher refuses them although the HMAC rows of the table carry SoftEnc and SoftDec.
const EVP_CIPHER *CipherOf(u32 id)
{
    switch (id) {
    case CRYPTO_ALG_AES_CBC_1024: return EVP_aes_128_cbc();
    case CRYPTO_ALG_AES_CBC_4096:
    case CRYPTO_ALG_AES_CBC_256: return EVP_aes_256_cbc();
    case CRYPTO_ALG_SM4_CTR: return EVP_sm4_ctr();
    case CRYPTO_ALG_AES_CTR_128: return EVP_aes_128_ctr();
    case CRYPTO_ALG_AES_CTR_256: return EVP_aes_256_ctr();
    case CRYPTO_ALG_AES_EOFB_128: return EVP_aes_128_ofb();
    default: return nullptr;
    }
}

// One path for both directions. The mode decides how a partial last block is treated on
// encryption: mode 0 leaves it to EVP's padding, any other mode rounds the input up itself. The IV
// is read at the cipher's full length of 16 bytes.
u32 SoftCipher(CryptoAlgorithm *a, bool enc, const u8 *iv, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    const EVP_CIPHER *c = CipherOf(a->id);
    if (c == nullptr) {
        return CRYPTO_FAIL;
    }
    u32 work = len;
    // The rounding runs over bytes behind the text, so in must be readable and out writable up to
    // the next block: for len 20, work becomes 32. OFB is left out and handles exactly len bytes.
    if (enc && a->mode != 0 && a->id != CRYPTO_ALG_AES_EOFB_128) {
        work += CipherHwAlign(in, len, CRYPTO_BLOCK_LEN);
    }
    // Decryption strips padding for AES_CBC_256 only; the other CBC ids return the padding bytes
    // as part of the text. The flag has no effect on the CTR and OFB stream modes.
    bool pad = enc ? a->mode == 0 : a->id == CRYPTO_ALG_AES_CBC_256;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    bool ok = ctx != nullptr && EVP_CipherInit_ex(ctx, c, nullptr, a->key, iv, enc ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, out, &n1, in, static_cast<int>(work)) == 1;
    // On decryption this is where bad padding shows up, and it must become a failure instead of a
    // result.
    if (ok && EVP_CipherFinal_ex(ctx, out + n1, &n2) != 1) {
        ok = !enc ? false : ok;
    }
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return CRYPTO_FAIL;
    }
    *outLen = (enc && a->mode != 0) ? len : static_cast<u32>(n1 + n2);
    return CRYPTO_OK;
}

u32 SoftEnc(CryptoAlgorithm *a, const u8 *iv, u32, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return SoftCipher(a, true, iv, in, len, out, outLen);
}

u32 SoftDec(CryptoAlgorithm *a, const u8 *iv, u32, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return SoftCipher(a, false, iv, in, len, out, outLen);
}

// In mode 0 the additional data comes from the record and in holds only the text. In any other
// mode in starts with addLen header bytes that len does not count. For a 12-byte header and 100
// bytes of text, encryption reads 112 bytes, writes 128 and reports 116, the text plus its 16-byte
// tag.
u32 Gcm(CryptoAlgorithm *a, bool enc, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    // The length test also keeps the subtraction of the tag length below from wrapping around.
    if (a->id != CRYPTO_ALG_AES_GCM_256 || (!enc && len < CRYPTO_GCM_TAG_LEN)) {
        return CRYPTO_FAIL;
    }
    const u8 *aad = a->add;
    u32 aadLen = a->addLen;
    if (a->mode != 0) {
        // Only addLen is taken from the record here; the authenticated bytes are those of the
        // packet itself. The header is copied unencrypted, and both pointers then stand at the
        // text.
        aad = in;
        in += aadLen;
        memcpy(out, aad, aadLen);
        out += aadLen;
    }
    u32 body = enc ? len : len - CRYPTO_GCM_TAG_LEN;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, f = 0;
    // The cipher is chosen first without key or IV, because the IV length has to be set before the
    // IV itself is handed over.
    bool ok = ctx != nullptr && EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivLen), nullptr) == 1 &&
              EVP_CipherInit_ex(ctx, nullptr, nullptr, a->key, iv, enc) == 1;
    if (ok && aadLen != 0) {
        // A null output makes EVP take the bytes as additional data, which has to happen before
        // any text is fed in.
        ok = EVP_CipherUpdate(ctx, nullptr, &n, aad, static_cast<int>(aadLen)) == 1;
    }
    if (ok && !enc) {
        // The expected tag sits right behind the text and must be in place before the final call,
        // which does the comparison.
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<u8 *>(in + body)) == 1;
    }
    ok = ok && EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(body)) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, out + n, &f) == 1;
    if (ok && enc) {
        // The tag exists only once the final call has succeeded.
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + body) == 1;
    }
    if (!ok && !enc) {
        CRYPTO_ERR("EVP_DecryptFinal_ex falied");
    }
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        return CRYPTO_FAIL;
    }
    *outLen = enc ? len + CRYPTO_GCM_TAG_LEN : body;
    return CRYPTO_OK;
}

u32 GcmEnc(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return Gcm(a, true, iv, ivLen, in, len, out, outLen);
}

u32 GcmDec(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return Gcm(a, false, iv, ivLen, in, len, out, outLen);
}

// Writes the whole digest to tag, 20 bytes for SHA-1 or 32 for SM3, but reports the truncated
// length, such as 10. The buffer must therefore fit the full digest, not just the reported length.
u32 SoftAuth(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen)
{
    const EVP_MD *md = a->id == CRYPTO_ALG_HMAC_SM3_80 ? EVP_sm3() : EVP_sha1();
    // A length of 0 means the id is not an HMAC, so cipher records are refused here even though
    // their rows carry SoftAuth.
    if (AlgorithmGetAuthLen(a) == 0) {
        return CRYPTO_FAIL;
    }
    unsigned int n = 0;
    if (HMAC(md, a->key, static_cast<int>(a->keyLen), data, len, tag, &n) == nullptr) {
        return CRYPTO_FAIL;
    }
    *tagLen = AlgorithmGetAuthLen(a);
    return CRYPTO_OK;
}

// Templates that CryptoCreateAlgorithm copies by id, not by position: there is no id 10, so
// AES_GCM_256 with id 11 is the eleventh row. Each row fills all three operations, and an
// operation that does not suit the id fails inside the function instead of through a null pointer.
const CryptoAlgorithm kAlgorithms[] = {
    { 0, "AES_CBC_1024", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 1, "AES_CBC_4096", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 2, "HMAC_SHA1_96", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 3, "SM4_CTR", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 4, "AES_CTR_128", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 5, "AES_CTR_256", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 6, "HMAC_SHA1_80", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 7, "HMAC_SHA1_32", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 8, "HMAC_SM3_80", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 9, "AES_CBC_256", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 11, "AES_GCM_256", GcmEnc, GcmDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
    { 12, "AES_EOFB_128", SoftEnc, SoftDec, SoftAuth, nullptr, nullptr, 0, {}, 0, {}, 0, 0, 0 },
};

/* ---- SRTP for one SSRC ---- */
struct StandinSrtp {
    // Must stay the first member: the dispatch functions see this record as a CryptoSession and
    // read the kind's function pointers from it.
    CryptoCtxEntry hdr;
    // Upper 32 bits of the 48-bit packet index; the sequence number gives the lower 16.
    u32 roc;
    // Highest sequence number accepted so far under the current roc.
    u16 sl;
    u32 ssrc;
    // Zero until the first packet is accepted. SrtpCreate does not set it, so it depends on the
    // allocation being zeroed.
    u8 seen;
    // Serves as both the AES key and the HMAC key.
    u8 key[16];
};

// Bytes kept of the 20-byte HMAC-SHA1 digest.
const u32 kTag = 10;

u32 Be32(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// Counts the fixed header, the CSRC list and the extension. A first byte of 0x92 has two CSRCs and
// the extension bit: 12 + 8 = 20, and an extension of 3 words adds 4 + 12, giving 36. The result
// can exceed len, so callers have to compare the two.
u32 HdrLen(const u8 *p, u32 len)
{
    u32 h = 12u + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0 && h + 4u <= len) {
        h += 4u + 4u * ((static_cast<u32>(p[h + 2]) << 8) | p[h + 3]);
    }
    return h;
}

/* Index guess of RFC 3711 3.3.1 for seq on the session's state. */
u32 GuessRoc(const StandinSrtp *s, u32 ssrc, u16 seq)
{
    if (!s->seen || ssrc != s->ssrc) {
        return 0;
    }
    // In the lower half of the range, a number more than 32768 ahead is a late packet from before
    // the wrap: with sl 5, seq 65530 belongs to roc - 1.
    if (s->sl < 32768u) {
        return (seq > s->sl && static_cast<u32>(seq - s->sl) > 32768u) ? s->roc - 1u : s->roc;
    }
    // In the upper half, a number far below means the counter has wrapped: with sl 65530, seq 3 is
    // below 32762 and belongs to roc + 1.
    return (s->sl - 32768u > seq) ? s->roc + 1u : s->roc;
}

// Call only after a packet has been processed successfully. The state moves forward only, so a
// late packet leaves it alone. A new SSRC replaces the old one, whose roll-over count is then
// forgotten.
void Update(StandinSrtp *s, u32 ssrc, u16 seq, u32 roc)
{
    if (!s->seen || ssrc != s->ssrc) {
        s->ssrc = ssrc;
        s->roc = roc;
        s->sl = seq;
        s->seen = 1;
        return;
    }
    if (roc == s->roc + 1u || (roc == s->roc && seq > s->sl)) {
        s->roc = roc;
        s->sl = seq;
    }
}

// Builds the counter block from the SSRC in bytes 4 to 7 and the packet index in bytes 8 to 13.
// The last two bytes start at zero and count the cipher blocks within the packet. CTR mode is its
// own inverse, so both directions use this function.
bool Ctr(const StandinSrtp *s, u32 ssrc, u32 roc, u16 seq, const u8 *in, u32 len, u8 *out)
{
    u8 iv[16] = {};
    iv[4] = static_cast<u8>(ssrc >> 24);
    iv[5] = static_cast<u8>(ssrc >> 16);
    iv[6] = static_cast<u8>(ssrc >> 8);
    iv[7] = static_cast<u8>(ssrc);
    iv[8] = static_cast<u8>(roc >> 24);
    iv[9] = static_cast<u8>(roc >> 16);
    iv[10] = static_cast<u8>(roc >> 8);
    iv[11] = static_cast<u8>(roc);
    iv[12] = static_cast<u8>(seq >> 8);
    iv[13] = static_cast<u8>(seq);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, s->key, iv) == 1 &&
              EVP_EncryptUpdate(ctx, out, &n, in, static_cast<int>(len)) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// The roll-over counter is authenticated but not sent, so a receiver that guesses it wrongly gets
// a different tag. The copy puts packet and counter in one piece for the one-shot HMAC.
void Tag(const StandinSrtp *s, const u8 *pkt, u32 len, u32 roc, u8 *tag)
{
    u8 r[4] = { static_cast<u8>(roc >> 24), static_cast<u8>(roc >> 16), static_cast<u8>(roc >> 8),
                static_cast<u8>(roc) };
    std::vector<u8> data(pkt, pkt + len);
    data.insert(data.end(), r, r + 4);
    u8 md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha1(), s->key, sizeof(s->key), data.data(), data.size(), md, &n);
    memcpy(tag, md, kTag);
}

}  // namespace

NUVI_EXTERN_C_BEGIN

NUVI_WEAK u32 SrtpCreate(const CryptoCtxEntry *entry, const void *param, CryptoSession **out)
{
    const SrtpSecureCrypto *cfg = static_cast<const SrtpSecureCrypto *>(param);
    if (cfg == nullptr || cfg->keyNum == 0) {
        return CRYPTO_FAIL;
    }
    StandinSrtp *s = static_cast<StandinSrtp *>(OsMemMallocSetNull(sizeof(StandinSrtp)));
    if (s == nullptr) {
        return CRYPTO_FAIL;
    }
    // The copied entry lets the dispatch functions work from the session alone, without looking up
    // its kind again.
    s->hdr = *entry;
    memcpy(s->key, cfg->keys[0].masterKey, sizeof(s->key));
    *out = reinterpret_cast<CryptoSession *>(s);
    return CRYPTO_OK;
}

// The header stays readable, the payload is encrypted and the tag is appended, so out needs len +
// 10 bytes: a 172-byte packet becomes 182.
NUVI_WEAK u32 SrtpEncrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    StandinSrtp *s = reinterpret_cast<StandinSrtp *>(cs);
    u32 h = HdrLen(in, len);
    if (len < 12u || h > len) {
        return CRYPTO_FAIL;
    }
    u32 ssrc = Be32(in + 8);
    u16 seq = static_cast<u16>((in[2] << 8) | in[3]);
    u32 roc = GuessRoc(s, ssrc, seq);
    memcpy(out, in, h);
    if (!Ctr(s, ssrc, roc, seq, in + h, len - h, out + h)) {
        return CRYPTO_FAIL;
    }
    // The tag covers the encrypted packet in out, the form the receiver can check before
    // decrypting.
    Tag(s, out, len, roc, out + len);
    *outLen = len + kTag;
    Update(s, ssrc, seq, roc);
    return CRYPTO_OK;
}

NUVI_WEAK u32 SrtpDecrypt(CryptoSession *cs, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    StandinSrtp *s = reinterpret_cast<StandinSrtp *>(cs);
    // The first test ensures 22 bytes, so the header can be read and len - kTag cannot wrap in the
    // second.
    if (len < 12u + kTag || HdrLen(in, len - kTag) > len - kTag) {
        CRYPTO_ERR("error textLen %u", len);
        return CRYPTO_FAIL;
    }
    u32 body = len - kTag;
    u32 h = HdrLen(in, body);
    u32 ssrc = Be32(in + 8);
    u16 seq = static_cast<u16>((in[2] << 8) | in[3]);
    u32 roc = GuessRoc(s, ssrc, seq);
    u8 tag[kTag];
    Tag(s, in, body, roc, tag);
    // Checked before anything is written, so a rejected packet leaves the output, its length and
    // the session state unchanged.
    if (memcmp(tag, in + body, kTag) != 0) {
        CRYPTO_ERR("srtp auth failed %d", seq);
        return CRYPTO_FAIL;
    }
    memcpy(out, in, h);
    if (!Ctr(s, ssrc, roc, seq, in + h, body - h, out + h)) {
        return CRYPTO_FAIL;
    }
    *outLen = body;
    // Only a packet with a matching tag gets here, so a damaged sequence number cannot shift the
    // roll-over state.
    Update(s, ssrc, seq, roc);
    return CRYPTO_OK;
}

NUVI_WEAK u32 SrtpDestory(CryptoSession **cs)
{
    if (cs != nullptr && *cs != nullptr) {
        // An ordinary memset just before the free could be optimised away, leaving the key in
        // memory.
        explicit_bzero(*cs, sizeof(StandinSrtp));
        OsMemFree(*cs);
        *cs = nullptr;
    }
    return CRYPTO_OK;
}

NUVI_WEAK u32 SrtpDisplayCtx(char *buf, u32 size, const CryptoSession *cs)
{
    const StandinSrtp *s = reinterpret_cast<const StandinSrtp *>(cs);
    int n = snprintf(buf, size, "SRTP Session: \r\nRoc:%u Maxseq:%u Ssrc:0x%x\r\n", s->roc, s->sl, s->ssrc);
    // snprintf returns the length the full text would have had. It is cut to what fits: a longer
    // text in a 20-byte buffer gives 19.
    return n < 0 ? 0 : (static_cast<u32>(n) < size ? static_cast<u32>(n) : size - 1u);
}



namespace {

/* The kinds the cipher sessions use. */
const CryptoCtxEntry kKinds[] = {
    { CRYPTO_EN_SEC, SecEncrypt, SecDecrypt, nullptr, nullptr, SecCreate, SecDestory, SecDisplayCtx, SecConfigHw },
    { CRYPTO_EN_SEC_SYNCH, SecSynchEncrypt, SecSynchDecrypt, SecSynchAsyncEncrypt, SecSynchAsyncDecrypt,
      SecSynchCreate, SecSynchDestory, SecSynchDisplayCtx, nullptr },
    { CRYPTO_EN_SRTP, SrtpEncrypt, SrtpDecrypt, nullptr, nullptr, SrtpCreate, SrtpDestory, SrtpDisplayCtx,
      nullptr },
    { CRYPTO_EN_SRTP_MP, SrtpMpEncrypt, SrtpMpDecrypt, SrtpMpAsyncEncrypt, SrtpMpAsyncDecrypt, SrtpMpCreate,
      SrtpMpDestory, SrtpMpDisplayCtx, nullptr },
    { CRYPTO_EN_ZIR, ZirEncrypt, ZirDecrypt, nullptr, nullptr, ZirCreate, ZirDestory, ZirDisplayCtx, nullptr },
};

}  // namespace

// An unknown kind fails with out untouched. Otherwise the matching entry goes to its create
// function, which may keep a copy of it, as SrtpCreate does.
NUVI_WEAK u32 CryptoSessionCreate(u32 kind, const void *param, CryptoSession **out)
{
    for (const CryptoCtxEntry &e : kKinds) {
        if (e.kind == kind) {
            return e.create(&e, param, out);
        }
    }
    return CRYPTO_FAIL;
}

NUVI_WEAK u32 CryptoSessionDestory(CryptoSession **s)
{
    if (s == nullptr || *s == nullptr) {
        return CRYPTO_OK;
    }
    // The caller's pointer is cleared first, so it is null afterwards even if the destroy function
    // reports a failure.
    CryptoSession *old = *s;
    *s = nullptr;
    return old->hdr.destroy(&old);
}

NUVI_WEAK u32 CryptoEncrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return (s == nullptr || s->hdr.encrypt == nullptr) ? CRYPTO_FAIL : s->hdr.encrypt(s, in, len, out, outLen);
}

NUVI_WEAK u32 CryptoDecrypt(CryptoSession *s, const u8 *in, u32 len, u8 *out, u32 *outLen)
{
    return (s == nullptr || s->hdr.decrypt == nullptr) ? CRYPTO_FAIL : s->hdr.decrypt(s, in, len, out, outLen);
}

// Kinds without asynchronous operations, such as CRYPTO_EN_SRTP, have a null pointer here and fail
// without done being called.
NUVI_WEAK u32 CryptoAsyncEncrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                                 u32 *outLen)
{
    return (s == nullptr || s->hdr.asyncEncrypt == nullptr) ? CRYPTO_FAIL
                                                            : s->hdr.asyncEncrypt(s, ctx, done, in, len, out, outLen);
}

NUVI_WEAK u32 CryptoAsyncDecrypt(CryptoSession *s, void *ctx, CryptoDoneFunc done, const u8 *in, u32 len, u8 *out,
                                 u32 *outLen)
{
    return (s == nullptr || s->hdr.asyncDecrypt == nullptr) ? CRYPTO_FAIL
                                                            : s->hdr.asyncDecrypt(s, ctx, done, in, len, out, outLen);
}

NUVI_WEAK u32 CryptoCreateAlgorithm(int id, CryptoAlgorithm **out)
{
    for (const CryptoAlgorithm &a : kAlgorithms) {
        // The comparison is made as int, so a negative id matches no row.
        if (static_cast<int>(a.id) == id) {
            CryptoAlgorithm *r = static_cast<CryptoAlgorithm *>(OsMemMallocSetNull(sizeof(CryptoAlgorithm)));
            if (r == nullptr) {
                return CRYPTO_FAIL;
            }
            *r = a;
            *out = r;
            return CRYPTO_OK;
        }
    }
    return CRYPTO_FAIL;
}

NUVI_WEAK u32 CryptoDestoryAlgorithm(CryptoAlgorithm **a)
{
    if (a != nullptr && *a != nullptr) {
        (*a)->hwHandle = nullptr;
        OsMemFree(*a);
        *a = nullptr;
    }
    return CRYPTO_OK;
}

// A refused key leaves the earlier key and its length in place.
NUVI_WEAK u32 AlgorithmSetKey(CryptoAlgorithm *a, const void *key, u32 len)
{
    if (a == nullptr || key == nullptr || len > CRYPTO_KEY_MAX) {
        return CRYPTO_FAIL;
    }
    memcpy(a->key, key, len);
    a->keyLen = len;
    return CRYPTO_OK;
}

NUVI_WEAK u32 AlgorithmSetAdditnional(CryptoAlgorithm *a, const u8 *data, u32 len)
{
    if (a == nullptr || data == nullptr || len > CRYPTO_KEY_MAX) {
        return CRYPTO_FAIL;
    }
    memcpy(a->add, data, len);
    a->addLen = len;
    return CRYPTO_OK;
}

NUVI_WEAK u32 AlgorithmEncrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out,
                               u32 *outLen)
{
    return a->encrypt(a, iv, ivLen, in, len, out, outLen);
}

NUVI_WEAK u32 AlgorithmDecrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 len, u8 *out,
                               u32 *outLen)
{
    return a->decrypt(a, iv, ivLen, in, len, out, outLen);
}

NUVI_WEAK u32 AlgorithmAuth(CryptoAlgorithm *a, const u8 *data, u32 len, u8 *tag, u32 *tagLen)
{
    return a->auth(a, data, len, tag, tagLen);
}

// Tag lengths in bytes, so 96 bits give 12. The 0 for other ids is what SoftAuth takes as "not an
// HMAC".
NUVI_WEAK u32 AlgorithmGetAuthLen(const CryptoAlgorithm *a)
{
    if (a == nullptr) {
        return 0;
    }
    switch (a->id) {
    case CRYPTO_ALG_HMAC_SHA1_96: return 12;
    case CRYPTO_ALG_HMAC_SHA1_80:
    case CRYPTO_ALG_HMAC_SM3_80: return 10;
    case CRYPTO_ALG_HMAC_SHA1_32: return 4;
    default: return 0;
    }
}

// Returns the bytes missing to the next block boundary: 12 for a length of 20 and a block of 16. A
// block of 0 gives 0 and avoids the division.
NUVI_WEAK u32 CipherHwAlign(const void *, u32 len, u32 block)
{
    return (block == 0 || len % block == 0) ? 0 : block - len % block;
}

NUVI_WEAK void CryptoSetDbgTrace(CryptoTraceFunc out)
{
    // Null is ignored, so an installed function can be replaced but not removed.
    if (out != nullptr) {
        g_trace = out;
    }
}

NUVI_WEAK void CryptoDbgTrace(const char *level, const char *format, ...)
{
    char msg[1024];
    va_list ap;
    va_start(ap, format);
    // A message beyond 1023 characters is cut and still passed on.
    int n = vsnprintf(msg, sizeof(msg), format, ap);
    va_end(ap);
    if (n > 0 && g_trace != nullptr) {
        g_trace("[%s]%s\r\n", level, msg);
    }
}

NUVI_EXTERN_C_END
