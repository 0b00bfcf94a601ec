/*
 * Crypto sessions and their dispatch, the algorithm table and the cipher and
 * authentication primitives over OpenSSL's EVP, and the AES-CM key
 * derivation.
 */
#include "crypto_rtp.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <string.h>

#include <atomic>
#include <initializer_list>

#include "nuvi_bytes.h"
#include "rtp_layer.h"

namespace {

/* An entry of the algorithm table: what each record starts from. */
struct AlgorithmEntry {
    // FindEntry matches this value, not the row's position: no row has id 10, so id 11 sits at
    // index 10.
    u32 id;
    const char *name;
    // HMAC rows carry cipher functions too, and cipher rows carry AuthSoft. A mismatched call is
    // refused inside the function, by CipherOf returning null or by the digest switch in AuthSoft,
    // so these pointers don't tell what an algorithm can do.
    CryptoCipherFn encrypt;
    CryptoCipherFn decrypt;
    CryptoAuthFn auth;
    CryptoHwEntryFn hwEntry;
};

/* The hardware entry is the only field written after start. */
AlgorithmEntry g_astAlgorithm[CRYPTO_ALG_NUM] = {
    {0, "AES_CBC_1024", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {1, "AES_CBC_4096", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {2, "HMAC_SHA1_96", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {3, "SM4_CTR", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {4, "AES_CTR_128", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {5, "AES_CTR_256", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {6, "HMAC_SHA1_80", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {7, "HMAC_SHA1_32", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {8, "HMAC_SM3_80", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {9, "AES_CBC_256", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
    {11, "AES_GCM_256", CipherEncryptSoftGcm256, CipherDecryptSoftGcm256, AuthSoft, nullptr},
    {12, "AES_EOFB_128", CipherEncryptSoftCommon, CipherDecryptSoftCommon, AuthSoft, nullptr},
};

AlgorithmEntry *FindEntry(u32 id)
{
    for (AlgorithmEntry &e : g_astAlgorithm) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

// Null for the HMAC ids, which is how CipherArgsOk keeps them out of the cipher path. Two CBC ids
// share AES-256 here and differ only in how CipherDecryptSoftCommon treats padding.
const EVP_CIPHER *CipherOf(u32 id)
{
    switch (id) {
        case CRYPTO_ALG_AES_CBC_1024:
            return EVP_aes_128_cbc();
        case CRYPTO_ALG_AES_CBC_4096:
        case CRYPTO_ALG_AES_CBC_256:
            return EVP_aes_256_cbc();
        case CRYPTO_ALG_SM4_CTR:
            return EVP_sm4_ctr();
        case CRYPTO_ALG_AES_CTR_128:
            return EVP_aes_128_ctr();
        case CRYPTO_ALG_AES_CTR_256:
            return EVP_aes_256_ctr();
        case CRYPTO_ALG_AES_GCM_256:
            return EVP_aes_256_gcm();
        case CRYPTO_ALG_AES_EOFB_128:
            return EVP_aes_128_ofb();
        default:
            return nullptr;
    }
}

/* The record's context of one direction, keyed with the record's key once
 * per key; each call then only sets the IV. Errors are traced under the
 * step name fn. */
EVP_CIPHER_CTX *KeyedCtx(const char *fn, CryptoAlgorithm *a, const EVP_CIPHER *cipher, bool enc)
{
    // Each direction has its own context, so encrypting and decrypting with one record don't force
    // a new key setup at each change of direction.
    void **slot = enc ? &a->encCtx : &a->decCtx;
    u8 *keyed = enc ? &a->encKeyed : &a->decKeyed;
    if (*slot == nullptr) {
        *slot = EVP_CIPHER_CTX_new();
        if (*slot == nullptr) {
            CRYPTO_ERR_IN(fn, "ctx is null");
            return nullptr;
        }
        *keyed = 0;
    }
    EVP_CIPHER_CTX *ctx = static_cast<EVP_CIPHER_CTX *>(*slot);
    // The flag is set only after a successful init, so a failed keying is tried again at the next
    // call.
    if (*keyed == 0) {
        // OpenSSL reads the cipher's full key length from a->key whatever keyLen says. A longer
        // key is accepted and its tail ignored; a shorter one would be used with bytes the caller
        // never supplied.
        if (static_cast<u32>(EVP_CIPHER_get_key_length(cipher)) > a->keyLen) {
            CRYPTO_ERR_IN(fn, "key length %u too short for %s", a->keyLen, a->name);
            return nullptr;
        }
        if (EVP_CipherInit_ex(ctx, cipher, nullptr, a->key, nullptr, enc ? 1 : 0) != 1) {
            CRYPTO_ERR_IN(fn, "%s falied", enc ? "EVP_EncryptInit_ex" : "EVP_DecryptInit_ex");
            return nullptr;
        }
        *keyed = 1;
    }
    return ctx;
}

/* The IV the cipher reads: the caller's when it is long enough, else its
 * ivLen bytes followed by zeroes in pad. */
const u8 *FullIv(const EVP_CIPHER *cipher, const u8 *iv, u32 ivLen, u8 (&pad)[EVP_MAX_IV_LENGTH])
{
    // A 12-byte IV for a CTR cipher, which needs 16, becomes those 12 bytes and four zeroes, so
    // the block counter starts at 0. A null IV becomes all zeroes. The result may point into pad,
    // which must live until the IV has been set.
    u32 need = static_cast<u32>(EVP_CIPHER_get_iv_length(cipher));
    if (iv != nullptr && ivLen >= need) {
        return iv;
    }
    memset(pad, 0, sizeof(pad));
    if (iv != nullptr) {
        memcpy(pad, iv, ivLen < sizeof(pad) ? ivLen : sizeof(pad));
    }
    return pad;
}

// The OpenSSL free calls accept null, so a record that never ran is fine here. The flags are
// cleared with the pointers, or a new context would be taken for one that already has its key.
void DropContexts(CryptoAlgorithm *a)
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX *>(a->encCtx));
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX *>(a->decCtx));
    EVP_MAC_CTX_free(static_cast<EVP_MAC_CTX *>(a->macCtx));
    a->encCtx = a->decCtx = a->macCtx = nullptr;
    a->encKeyed = a->decKeyed = a->macKeyed = 0;
}

}  // namespace

NUVI_EXTERN_C_BEGIN

/* ---- sessions ---- */
u32 CryptoSessionCreate(u32 kind, const void *param, CryptoSession **out)
{
    if (out == nullptr) {
        return 1;
    }
    for (const CryptoCtx &e : g_astCryptoCtx) {
        // The row itself goes to the kind's create along with param, whose type depends on the
        // kind and is not checked here.
        if (e.kind == kind) {
            return e.create != nullptr ? e.create(&e, param, out) : 1;
        }
    }
    CRYPTO_ERR("invalid crypto kind %u", kind);
    return 1;
}

// Destroying nothing counts as success, so cleanup paths may call this twice on the same pointer.
// The caller's pointer is cleared first and stays null even when the kind's destroy fails.
u32 CryptoSessionDestory(CryptoSession **s)
{
    if (s == nullptr || *s == nullptr) {
        return 0;
    }
    CryptoSession *old = *s;
    *s = nullptr;
    return old->hdr.destroy != nullptr ? old->hdr.destroy(&old) : 1;
}

// The Rtp calls jump straight through the session's table and check neither the session nor the
// slot. The Crypto calls of the same purpose make those checks first and return 1 when either is
// null.
u32 RtpEncrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    return s->hdr.encrypt(s, in, length, out, outLen);
}

u32 RtpDecrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    return s->hdr.decrypt(s, in, length, out, outLen);
}

u32 RtpAsyncEncrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    return s->hdr.asyncEncrypt(s, context, done, in, length, out, outLen);
}

u32 RtpAsyncDecrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    return s->hdr.asyncDecrypt(s, context, done, in, length, out, outLen);
}

u32 RtpCfgEncryptHw(CryptoSession *s, u32 value, u8 flag)
{
    return s->hdr.cfgHw(s, value, flag);
}

u32 CryptoEncrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (s == nullptr || s->hdr.encrypt == nullptr) {
        return 1;
    }
    return RtpEncrypt(s, in, length, out, outLen);
}

u32 CryptoDecrypt(CryptoSession *s, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (s == nullptr || s->hdr.decrypt == nullptr) {
        return 1;
    }
    return RtpDecrypt(s, in, length, out, outLen);
}

u32 CryptoAsyncEncrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out,
                       u32 *outLen)
{
    // The slot is null for kinds that work only synchronously, such as CRYPTO_EN_SRTP. The call
    // then fails at once and done is not called from here.
    if (s == nullptr || s->hdr.asyncEncrypt == nullptr) {
        return 1;
    }
    return RtpAsyncEncrypt(s, context, done, in, length, out, outLen);
}

u32 CryptoAsyncDecrypt(CryptoSession *s, void *context, CryptoDoneFn done, const u8 *in, u32 length, u8 *out,
                       u32 *outLen)
{
    if (s == nullptr || s->hdr.asyncDecrypt == nullptr) {
        return 1;
    }
    return RtpAsyncDecrypt(s, context, done, in, length, out, outLen);
}

namespace {

// Null means the RTP layer's millisecond time; a set function replaces it for the whole process,
// not for one session.
std::atomic<CryptoClockFn> g_cryptoClock{nullptr};

}  // namespace

u32 CryptoNowMs(void)
{
    // Read once into a local, so that another thread resetting the clock to null between the test
    // and the call can't cause a jump through null.
    CryptoClockFn clock = g_cryptoClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : RtpUtilMsTime();
}

void CryptoSetClock(CryptoClockFn clock)
{
    g_cryptoClock.store(clock, std::memory_order_release);
}

// Needs a valid session; CryptoDbgDisplay is the entry that also takes null or an empty buffer and
// answers 0 for them.
u32 CryptoDisplay(char *text, u32 size, const CryptoSession *s)
{
    if (s->hdr.display == nullptr) {
        return 0;
    }
    return s->hdr.display(text, size, s);
}

u32 CryptoDbgDisplay(char *text, u32 size, const CryptoSession *s)
{
    if (s == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    return CryptoDisplay(text, size, s);
}

// Returns nothing, so a kind without a hardware call and a failed configuration both pass
// unnoticed by the caller.
void CryptoEnableHw(CryptoSession *s, u32 value, u8 flag)
{
    if (s != nullptr && s->hdr.cfgHw != nullptr) {
        (void)RtpCfgEncryptHw(s, value, flag);
    }
}

/* ---- algorithms ---- */
u32 CryptoCreateAlgorithm(int id, CryptoAlgorithm **out)
{
    // A negative id is refused before the cast, which would turn it into a large unsigned value.
    // On failure *out is left as it was.
    if (out == nullptr || id < 0) {
        return 1;
    }
    const AlgorithmEntry *e = FindEntry(static_cast<u32>(id));
    if (e == nullptr) {
        CRYPTO_ERR("invalid algorithm %d", id);
        return 1;
    }
    CryptoAlgorithm *a =
        static_cast<CryptoAlgorithm *>(RtpUtilMemMalloc(sizeof(CryptoAlgorithm), "crypto_rtp", __func__, __LINE__));
    if (a == nullptr) {
        CRYPTO_ERR("malloc failed");
        return 1;
    }
    // The zeroes matter: null contexts and cleared keyed flags make the first use create and key
    // them, and DropContexts relies on them if the record is destroyed unused.
    memset(a, 0, sizeof(*a));
    a->id = e->id;
    a->name = e->name;
    a->encrypt = e->encrypt;
    a->decrypt = e->decrypt;
    a->auth = e->auth;
    // The record keeps its own copy of the entry, so a later AlgorithmSetHwEntry reaches only
    // records created after it. The acquire load pairs with the release store there.
    a->hwEntry = __atomic_load_n(&e->hwEntry, __ATOMIC_ACQUIRE);
    *out = a;
    return 0;
}

void CryptoDestoryAlgorithm(CryptoAlgorithm **a)
{
    if (a == nullptr || *a == nullptr) {
        return;
    }
    CryptoAlgorithm *r = *a;
    *a = nullptr;
    // Must come before the wipe, which would erase the context pointers and leak what they point
    // to.
    DropContexts(r);
    r->hwHandle = 0;
    // The record holds the raw key and additional data, so the memory is cleansed before it goes
    // back to the allocator; a plain memset could be optimised away here.
    OPENSSL_cleanse(r, sizeof(*r));
    RtpUtilMemFree(r);
}

u32 AlgorithmSetKey(CryptoAlgorithm *a, const void *key, u32 length)
{
    if (a == nullptr || key == nullptr || length > CRYPTO_KEY_MAX) {
        return 1;
    }
    // The whole buffer is wiped, not just length bytes, so a shorter key leaves no tail of the old
    // one. For the same reason key must not point into a->key.
    OPENSSL_cleanse(a->key, sizeof(a->key));
    memcpy(a->key, key, length);
    a->keyLen = length;
    /* The kept contexts hold the old key schedule: they go with it. */
    DropContexts(a);
    return 0;
}

// Passing a->add itself sets only the length, which is how packet mode is prepared. The length
// limit holds in that case too.
u32 AlgorithmSetAdditnional(CryptoAlgorithm *a, const u8 *data, u32 length)
{
    if (a == nullptr || data == nullptr || length > CRYPTO_ADD_MAX) {
        return 1;
    }
    /* Packet mode stores only the header length; the header is read from the packet. */
    if (data != a->add) {
        memcpy(a->add, data, length);
    }
    a->addLen = length;
    return 0;
}

// AlgorithmEncrypt, AlgorithmDecrypt and AlgorithmAuth return whatever the record's function
// returns. Callers should test for nonzero rather than 1, since GCM decryption can also return
// 0xFFFFFFFF.
u32 AlgorithmEncrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (a == nullptr || a->encrypt == nullptr) {
        return 1;
    }
    return a->encrypt(a, iv, ivLen, in, length, out, outLen);
}

u32 AlgorithmDecrypt(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (a == nullptr || a->decrypt == nullptr) {
        return 1;
    }
    return a->decrypt(a, iv, ivLen, in, length, out, outLen);
}

u32 AlgorithmAuth(CryptoAlgorithm *a, const u8 *data, u32 length, u8 *tag, u32 *tagLen)
{
    if (a == nullptr || a->auth == nullptr) {
        return 1;
    }
    return a->auth(a, data, length, tag, tagLen);
}

// Bytes of tag that are used, from the bits in the name: 96 / 8 = 12, 80 / 8 = 10, 32 / 8 = 4.
// Ciphers give 0, GCM included, because its tag is already part of the encrypt output and is
// counted in that length.
u32 AlgorithmGetAuthLen(const CryptoAlgorithm *a)
{
    if (a == nullptr) {
        return 0;
    }
    switch (a->id) {
        case CRYPTO_ALG_HMAC_SHA1_96:
            return 12;
        case CRYPTO_ALG_HMAC_SHA1_80:
        case CRYPTO_ALG_HMAC_SM3_80:
            return 10;
        case CRYPTO_ALG_HMAC_SHA1_32:
            return 4;
        default:
            return 0;
    }
}

// Bytes to add to reach the next multiple of block: length 20 with block 16 gives 12, length 32
// gives 0. A zero block also gives 0 and so avoids the division.
u32 CipherHwAlign(const void *, u32 length, u32 block)
{
    if (block == 0 || length % block == 0) {
        return 0;
    }
    return block - length % block;
}

namespace {

/* One update and one final step of the record's kept context over length
 * bytes; *total gets what both wrote. */
u32 CipherRun(const char *fn, CryptoAlgorithm *a, bool enc, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out,
              bool padding, int *total)
{
    // Must not be null, as FullIv and KeyedCtx use it unchecked; both callers pass through
    // CipherArgsOk first. The context keeps its position between steps, so two threads must not
    // run the same direction of one record at once.
    const EVP_CIPHER *cipher = CipherOf(a->id);
    u8 pad[EVP_MAX_IV_LENGTH];
    iv = FullIv(cipher, iv, ivLen, pad);
    EVP_CIPHER_CTX *ctx = KeyedCtx(fn, a, cipher, enc);
    if (ctx == nullptr) {
        return 1;
    }
    int n = 0;
    int fin = 0;
    // A null cipher and key keep the key schedule and replace only the IV, which also restarts the
    // context after an earlier run, even one that failed halfway.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, enc ? 1 : 0) != 1) {
        CRYPTO_ERR_IN(fn, "%s falied", enc ? "EVP_EncryptInit_ex" : "EVP_DecryptInit_ex");
        return 1;
    }
    // Set on each run because the context is kept and the record's mode may have changed since the
    // last one.
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    if (EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(length)) != 1) {
        CRYPTO_ERR_IN(fn, "%s falied", enc ? "EVP_EncryptUpdate" : "EVP_DecryptUpdate");
        return 1;
    }
    // With padding off, a CBC length that is not a multiple of the block fails here, after the
    // update has already written whole blocks to out. In CTR and OFB this step adds nothing.
    if (EVP_CipherFinal_ex(ctx, out + n, &fin) != 1) {
        CRYPTO_ERR_IN(fn, "%s falied", enc ? "EVP_EncryptFinal_ex" : "EVP_DecryptFinal_ex");
        return 1;
    }
    *total = n + fin;
    return 0;
}

bool CipherArgsOk(const CryptoAlgorithm *a, const u8 *in, const u8 *out, const u32 *outLen)
{
    return a != nullptr && CipherOf(a->id) != nullptr && in != nullptr && out != nullptr && outLen != nullptr;
}

}  // namespace

u32 CipherEncryptSoftCommon(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (!CipherArgsOk(a, in, out, outLen)) {
        return 1;
    }
    // Outside plain mode the run is rounded up but the reported length is not: 100 bytes with
    // 16-byte blocks run as 112 and *outLen says 100. So in must be readable, and out writable,
    // for the 12 extra bytes. OFB runs the exact length.
    u32 run = length;
    if (a->mode != CRYPTO_MODE_PLAIN && a->id != CRYPTO_ALG_AES_EOFB_128) {
        /* The caller's buffers hold the rounding. */
        run += CipherHwAlign(in, length, CRYPTO_BLOCK_LEN);
    }
    int total = 0;
    if (CipherRun(__func__, a, true, iv, ivLen, in, run, out, a->mode == CRYPTO_MODE_PLAIN, &total) != 0) {
        return 1;
    }
    *outLen = a->mode != CRYPTO_MODE_PLAIN ? length : static_cast<u32>(total);
    return 0;
}

// Unlike encryption, length is not rounded up here: it is run as given, and *outLen is what
// OpenSSL wrote, less any padding taken off.
u32 CipherDecryptSoftCommon(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (!CipherArgsOk(a, in, out, outLen)) {
        return 1;
    }
    /* Whole-block modes were encrypted without padding: there is none to take off. */
    bool padded = a->mode == CRYPTO_MODE_PLAIN && (a->id == CRYPTO_ALG_AES_CBC_256 || a->id == CRYPTO_ALG_AES_GCM_256);
    int total = 0;
    if (CipherRun(__func__, a, false, iv, ivLen, in, length, out, padded, &total) != 0) {
        return 1;
    }
    *outLen = static_cast<u32>(total);
    return 0;
}

namespace {

/* Starts one GCM operation on the record's kept context: IV length, IV and
 * the additional data (the header in packet mode, then the RTCP index word). */
EVP_CIPHER_CTX *GcmStart(const char *fn, CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, bool enc)
{
    // Unlike FullIv, GCM doesn't fill up a short IV with zeroes: its length enters the
    // computation, so the caller's exact length is used and an empty one is refused.
    if (iv == nullptr || ivLen == 0 || ivLen > CRYPTO_KEY_MAX) {
        CRYPTO_ERR_IN(fn, "invalid iv len %u", ivLen);
        return nullptr;
    }
    EVP_CIPHER_CTX *ctx = KeyedCtx(fn, a, EVP_aes_256_gcm(), enc);
    if (ctx == nullptr) {
        return nullptr;
    }
    // Must precede setting the IV, since OpenSSL then reads as many bytes as the context's IV
    // length says. It is repeated per call because the kept context may hold another length.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivLen), nullptr) != 1) {
        CRYPTO_ERR_IN(fn, "EVP_CTRL_GCM_SET_IVLEN falied");
        return nullptr;
    }
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, enc ? 1 : 0) != 1) {
        CRYPTO_ERR_IN(fn, "%s", enc ? "EVP_EncryptInit_ex falied" : "EVP_DecryptInit_ex falied");
        return nullptr;
    }
    // In packet mode the header is authenticated where it lies, at the start of in, and a->add is
    // not read.
    const u8 *add = a->mode != CRYPTO_MODE_PLAIN ? in : a->add;
    int n = 0;
    // A null output marks the bytes as additional data: they enter the tag but produce no text.
    // All of it has to go in before the first byte of text.
    if (a->addLen != 0 && EVP_CipherUpdate(ctx, nullptr, &n, add, static_cast<int>(a->addLen)) != 1) {
        CRYPTO_ERR_IN(fn, "%s", enc ? "EVP_EncryptUpdate falied" : "EVP_DecryptUpdate falied");
        return nullptr;
    }
    // The index word follows the header in big-endian order. Both sides must feed the same bytes
    // in the same order, or the tag check in decryption fails.
    if (a->rtcpFlag != 0) {
        u8 word[4];
        NuviStoreBe32(word, a->rtcpIndex);
        if (EVP_CipherUpdate(ctx, nullptr, &n, word, sizeof(word)) != 1) {
            CRYPTO_ERR_IN(fn, "%s", enc ? "EVP_EncryptUpdate falied" : "EVP_DecryptUpdate falied");
            return nullptr;
        }
    }
    return ctx;
}

// In packet mode the text starts behind the header: with addLen 12 it is at in + 12. The length
// given to the GCM calls leaves that header out, so in must hold addLen + length bytes, and the
// header is not copied to out.
const u8 *GcmText(const CryptoAlgorithm *a, const u8 *in)
{
    return a->mode != CRYPTO_MODE_PLAIN ? in + a->addLen : in;
}

}  // namespace

u32 CipherEncryptSoftGcm256(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (a == nullptr || a->id != CRYPTO_ALG_AES_GCM_256 || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const char *fn = "CipherGcmEncryptWithOpenSSL";
    EVP_CIPHER_CTX *ctx = GcmStart(fn, a, iv, ivLen, in, true);
    if (ctx == nullptr) {
        return 1;
    }
    int n = 0;
    int fin = 0;
    // GCM is a stream mode, so there is no rounding: 100 bytes of text give 100 bytes of
    // ciphertext.
    if (EVP_EncryptUpdate(ctx, out, &n, GcmText(a, in), static_cast<int>(length)) != 1) {
        CRYPTO_ERR_IN(fn, "EVP_EncryptUpdate falied");
        return 1;
    }
    if (EVP_EncryptFinal_ex(ctx, out + n, &fin) != 1) {
        CRYPTO_ERR_IN(fn, "EVP_EncryptFinal_ex falied");
        return 1;
    }
    // The tag exists only after the final step and goes right behind the ciphertext, so out needs
    // room for length + CRYPTO_GCM_TAG_LEN bytes.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, CRYPTO_GCM_TAG_LEN, out + n + fin) != 1) {
        CRYPTO_ERR_IN(fn, "EVP_CIPHER_CTX_ctrl is null");
        return 1;
    }
    *outLen = static_cast<u32>(n + fin) + CRYPTO_GCM_TAG_LEN;
    return 0;
}

u32 CipherDecryptSoftGcm256(CryptoAlgorithm *a, const u8 *iv, u32 ivLen, const u8 *in, u32 length, u8 *out, u32 *outLen)
{
    if (a == nullptr || a->id != CRYPTO_ALG_AES_GCM_256 || in == nullptr || out == nullptr || outLen == nullptr) {
        return 1;
    }
    const char *fn = "CipherDecrypotGcmWithOpenSSL";
    // Here length counts ciphertext and tag. Without this test the subtraction for body would wrap
    // to a huge value; a length equal to the tag's is allowed and means empty text.
    if (length < CRYPTO_GCM_TAG_LEN) {
        CRYPTO_ERR_IN(fn, "check length error %u", length);
        return 1;
    }
    EVP_CIPHER_CTX *ctx = GcmStart(fn, a, iv, ivLen, in, false);
    if (ctx == nullptr) {
        /* No context at all is told apart from a failed step. */
        return a->decCtx == nullptr ? 0xFFFFFFFFu : 1;
    }
    const u8 *text = GcmText(a, in);
    u32 body = length - CRYPTO_GCM_TAG_LEN;
    /* The tag is copied first: the text may be decrypted in place over it. */
    u8 tag[CRYPTO_GCM_TAG_LEN];
    memcpy(tag, text + body, sizeof(tag));
    int n = 0;
    int fin = 0;
    // What this writes to out is not yet authenticated; it counts as plaintext only once the final
    // step has matched the tag.
    if (EVP_DecryptUpdate(ctx, out, &n, text, static_cast<int>(body)) != 1) {
        CRYPTO_ERR_IN(fn, "EVP_DecryptUpdate falied");
        return 1;
    }
    // The expected tag must be in place before the final step, which does the comparison.
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, CRYPTO_GCM_TAG_LEN, tag) != 1) {
        CRYPTO_ERR_IN(fn, "EVP_CIPHER_CTX_ctrl is null");
        return 1;
    }
    if (EVP_DecryptFinal_ex(ctx, out + n, &fin) != 1) {
        /* Nothing of a forged packet is handed on. */
        OPENSSL_cleanse(out, static_cast<size_t>(n));
        CRYPTO_ERR_IN(fn, "EVP_DecryptFinal_ex falied");
        return 1;
    }
    *outLen = static_cast<u32>(n + fin);
    return 0;
}

// Writes the full digest to tag and reports the shortened length: CRYPTO_ALG_HMAC_SHA1_80 writes
// 20 bytes and sets *tagLen to 10. The tag buffer must therefore hold CRYPTO_AUTH_DIGEST_MAX
// bytes, not just the length from AlgorithmGetAuthLen.
u32 AuthSoft(CryptoAlgorithm *a, const u8 *data, u32 length, u8 *tag, u32 *tagLen)
{
    if (a == nullptr || (data == nullptr && length != 0) || tag == nullptr || tagLen == nullptr) {
        return 1;
    }
    const char *digest = nullptr;
    switch (a->id) {
        case CRYPTO_ALG_HMAC_SHA1_96:
        case CRYPTO_ALG_HMAC_SHA1_80:
        case CRYPTO_ALG_HMAC_SHA1_32:
            digest = "SHA1";
            break;
        case CRYPTO_ALG_HMAC_SM3_80:
            digest = "SM3";
            break;
        default:
            return 1;
    }
    if (a->macCtx == nullptr) {
        EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        a->macCtx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
        // The context holds its own reference to the fetched MAC, so this one can be dropped at
        // once; freeing null is harmless if the fetch failed.
        EVP_MAC_free(mac);
        if (a->macCtx == nullptr) {
            CRYPTO_ERR("ctx is null");
            return 1;
        }
        a->macKeyed = 0;
    }
    EVP_MAC_CTX *ctx = static_cast<EVP_MAC_CTX *>(a->macCtx);
    int ok;
    if (a->macKeyed == 0) {
        OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>(digest), 0),
            OSSL_PARAM_construct_end(),
        };
        /* An empty key still needs a non-null pointer. */
        static const u8 kNoKey[1] = {0};
        ok = EVP_MAC_init(ctx, a->keyLen != 0 ? a->key : kNoKey, a->keyLen, params);
        // Stays 0 after a failed init, so the next call passes key and digest again rather than
        // restarting a context that has none.
        a->macKeyed = ok == 1 ? 1 : 0;
    } else {
        // A null key restarts the HMAC with the key and digest already in the context, which saves
        // the key setup on each packet.
        ok = EVP_MAC_init(ctx, nullptr, 0, nullptr);
    }
    size_t got = 0;
    if (ok != 1 || EVP_MAC_update(ctx, data, length) != 1 ||
        EVP_MAC_final(ctx, tag, &got, CRYPTO_AUTH_DIGEST_MAX) != 1) {
        CRYPTO_ERR("%s hmac failed", a->name);
        return 1;
    }
    *tagLen = AlgorithmGetAuthLen(a);
    return 0;
}

u32 CryptoAesCmKdf(u32 cipherId, const u8 *masterKey, u32 keyLen, const u8 *salt, u32 saltLen, u8 label, u8 *out,
                   u32 outLen)
{
    if (masterKey == nullptr || (salt == nullptr && saltLen != 0) || saltLen > CRYPTO_BLOCK_LEN ||
        (out == nullptr && outLen != 0)) {
        return 1;
    }
    // The 256-bit ids derive with AES-256 and every other id with AES-128. A master key too short
    // for that choice is refused by KeyedCtx when outLen is not 0.
    bool wide = cipherId == CRYPTO_ALG_AES_CTR_256 || cipherId == CRYPTO_ALG_AES_GCM_256;
    CryptoAlgorithm *prf = nullptr;
    if (CryptoCreateAlgorithm(wide ? CRYPTO_ALG_AES_CTR_256 : CRYPTO_ALG_AES_CTR_128, &prf) != 0) {
        return 1;
    }
    u8 x[CRYPTO_BLOCK_LEN] = {0};
    if (saltLen != 0) {
        memcpy(x, salt, saltLen);
    }
    // In SRTP derivation the label stands above a 48-bit index, 7 bytes in all, aligned to the end
    // of the 14-byte salt: 14 - 7 = 7. The index part is left at zero. With a 14-byte salt the
    // last two bytes of x stay 0 and serve as the block counter.
    x[7] ^= label;
    u32 ret = AlgorithmSetKey(prf, masterKey, keyLen);
    if (ret == 0 && outLen != 0) {
        // Encrypting zeroes in counter mode yields the bare keystream, which is the derived key.
        // It is done in place, so out must be cleared first or its old content would be mixed in.
        memset(out, 0, outLen);
        u32 got = 0;
        ret = AlgorithmEncrypt(prf, x, sizeof(x), out, outLen, out, &got);
        if (ret != 0) {
            // A failed run may have written part of the key stream; it is wiped so that no
            // half-made key is left with the caller.
            OPENSSL_cleanse(out, outLen);
        }
    }
    // x holds the salt and is wiped on success and failure alike; destroying prf wipes its copy of
    // the master key.
    OPENSSL_cleanse(x, sizeof(x));
    CryptoDestoryAlgorithm(&prf);
    return ret;
}

/* ---- hardware entries ---- */
void AlgorithmSetHwEntry(u32 id, CryptoHwEntryFn entry)
{
    AlgorithmEntry *e = FindEntry(id);
    // An unknown id is ignored without a trace. A null entry takes the hardware call away from
    // records created later.
    if (e != nullptr) {
        __atomic_store_n(&e->hwEntry, entry, __ATOMIC_RELEASE);
    }
}

// Uses the entry copied when the record was created; a record without one returns 1.
u32 AlgorithmConfigHw(CryptoAlgorithm *a, u32 value, u8 flag)
{
    if (a == nullptr || a->hwEntry == nullptr) {
        return 1;
    }
    return a->hwEntry(a, value, flag);
}

// Both records get the same value and flag. A null record or one without an entry is skipped, and
// a failure of the first doesn't keep the second from being configured.
void CryptoConfigHwPair(CryptoAlgorithm *cipher, CryptoAlgorithm *auther, u32 value, u8 flag)
{
    for (CryptoAlgorithm *a : {cipher, auther}) {
        if (a != nullptr && a->hwEntry != nullptr) {
            (void)AlgorithmConfigHw(a, value, flag);
        }
    }
}

NUVI_EXTERN_C_END
