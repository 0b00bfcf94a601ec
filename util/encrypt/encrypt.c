/*
 * Digests, AES-CBC, random bytes, the protection of a secret text, hex
 * conversions, RSA private-key files and the two log sinks of the crypto
 * library. Everything cryptographic goes through OpenSSL's EVP interfaces.
 */
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "nuvi_encrypt.h"
#include "os_lock.h"
#include "os_mem.h"
#include "secbnd.h"

/* Wraps OpenSSL so that callers pass numeric ids, plain buffers and lengths. DigestOf and CipherOf
   turn an id into an OpenSSL type, with null for an unknown one, and both AES directions end in
   CbcRun. The Common functions add a fresh key and IV to the text functions, which carry the
   terminating zero inside the ciphertext as a check. The key-file functions all load through
   ReadRsaKey. The state shared between calls is the two sinks, the replaceable random generator
   and a flag under a mutex. */
#define ENC_TAG "encrypt.c"
#define LOG_LINE_SIZE 512

/* ---- log sinks ---- */

static NuviEncryptLogFunc g_blankSink;
/* Receives this file's own messages, sent through encrypt_log; the sink above serves
   EncryptBlankPrint alone, so registering one leaves the other as it was. */
static NuviEncryptLogFunc g_logSink;

NUVI_API void NUVI_EncryptRegisterLog(NuviEncryptLogFunc fn)
{
    g_blankSink = fn;
}

NUVI_API void NUVI_ENCRYPT_RegisterLogFunc(NuviEncryptLogFunc fn)
{
    g_logSink = fn;
}

NUVI_API void EncryptBlankPrint(const char *fmt, ...)
{
    /* One read into a local, so that the null test and the call below use the same pointer even if
       another sink is registered meanwhile. */
    NuviEncryptLogFunc sink = g_blankSink;
    if (sink == NULL) {
        return;
    }
    char line[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(line, sizeof(line), sizeof(line) - 1, fmt, ap);
    va_end(ap);
    /* When formatting fails the sink gets this fixed text in place of the line. */
    sink(n < 0 ? "encrypt register log func vsnprintf_s failed" : line);
}

NUVI_API void encrypt_log(const char *fmt, ...)
{
    /* The sink runs in the caller's thread, in the middle of the failing operation; one that calls
       encrypt_log itself would re-enter this function. */
    NuviEncryptLogFunc sink = g_logSink;
    if (sink == NULL) {
        return;
    }
    char line[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(line, sizeof(line), fmt, ap);
    va_end(ap);
    if (n < 0) {
        sink("encryptLogPrint vsprintf_s return err!");
    }
    sink(line);
}

/* ---- digests ---- */

static const EVP_MD *DigestOf(u32 id)
{
    /* The upper 16 bits are ignored, so 0x10000 selects SHA-256 just as 0 does, while 1 gives
       null. */
    return (id & 0xffffu) == NUVI_CRYPT_DIGEST_SHA256 ? EVP_sha256() : NULL;
}

NUVI_API i32 NUVI_CRYPT_MD_size(u32 id)
{
    const EVP_MD *md = DigestOf(id);
    return md == NULL ? -1 : EVP_MD_get_size(md);
}

NUVI_API i32 NUVI_CRYPT_digest(u32 id, const void *data, u32 len, u8 *md, u32 *md_len)
{
    const EVP_MD *type = DigestOf(id);
    /* Null data is accepted with length 0 and gives the digest of the empty input. The incoming
       *md_len is not read as a capacity, so md must be large enough beforehand. */
    if (type == NULL || md == NULL || md_len == NULL || (data == NULL && len != 0)) {
        return 0;
    }
    unsigned int n = 0;
    if (EVP_Digest(data, len, md, &n, type, NULL) != 1) {
        return 0;
    }
    *md_len = n;
    return 1;
}

NUVI_API i32 NUVI_CRYPT_digestInit(NuviDigestCtx **ctx, u32 id)
{
    if (ctx == NULL) {
        return 0;
    }
    *ctx = NULL;
    const EVP_MD *type = DigestOf(id);
    if (type == NULL) {
        return 0;
    }
    EVP_MD_CTX *c = EVP_MD_CTX_new();
    if (c == NULL) {
        return 0;
    }
    /* The context reaches the caller only once it is ready for updates; on failure it is freed
       here and *ctx stays null. */
    if (EVP_DigestInit_ex(c, type, NULL) != 1) {
        EVP_MD_CTX_free(c);
        return 0;
    }
    *ctx = c;
    return 1;
}

NUVI_API i32 NUVI_CRYPT_digestUpdate(NuviDigestCtx *ctx, const void *data, u32 len)
{
    if (ctx == NULL || (data == NULL && len != 0)) {
        return 0;
    }
    return EVP_DigestUpdate(ctx, data, len) == 1 ? 1 : 0;
}

NUVI_API i32 NUVI_CRYPT_digestFinal(NuviDigestCtx **ctx, u8 *md, u32 *md_len)
{
    if (ctx == NULL || *ctx == NULL) {
        return 0;
    }
    int ok = 0;
    unsigned int n = 0;
    /* Missing output pointers skip the finalisation, but the context is released below all the
       same, so a failed call cannot be repeated on it. */
    if (md != NULL && md_len != NULL && EVP_DigestFinal_ex(*ctx, md, &n) == 1) {
        *md_len = n;
        ok = 1;
    }
    EVP_MD_CTX_free(*ctx);
    *ctx = NULL;
    return ok;
}

NUVI_API void NUVI_CRYPT_digestFree(NuviDigestCtx **ctx)
{
    if (ctx != NULL) {
        /* OpenSSL ignores a null context, so this may follow digestFinal, which leaves *ctx null. */
        EVP_MD_CTX_free(*ctx);
    }
}

NUVI_API i32 NUVI_CRYPT_digestReset(NuviDigestCtx *ctx)
{
    if (ctx == NULL) {
        return 0;
    }
    /* The context itself stays allocated and must still be freed. */
    return EVP_MD_CTX_reset(ctx) == 1 ? 1 : 0;
}

/* ---- AES-CBC ---- */

static const EVP_CIPHER *CipherOf(u32 id)
{
    switch (id & 0xffffu) {
    case NUVI_CRYPT_CIPHER_AES256_CBC:
        return EVP_aes_256_cbc();
    case NUVI_CRYPT_CIPHER_AES128_CBC:
        return EVP_aes_128_cbc();
    default:
        return NULL;
    }
}

NUVI_API u32 NUVI_CRYPT_GetkeyLen(u32 id)
{
    const EVP_CIPHER *c = CipherOf(id);
    return c == NULL ? 0u : (u32)EVP_CIPHER_get_key_length(c);
}

NUVI_API u32 NUVI_CRYPT_GetivLen(u32 id)
{
    return NUVI_CRYPT_GetkeyLen(id);
}

NUVI_API u32 NUVI_CRYPT_GetblockSize(u32 id)
{
    const EVP_CIPHER *c = CipherOf(id);
    return c == NULL ? 0u : (u32)EVP_CIPHER_get_block_size(c);
}

/* One whole CBC run of in_len bytes into out; 0 on success. On failure the
 * bytes written to out are wiped. */
static u32 CbcRun(int enc, u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len, const u8 *in,
                  u32 in_len, u8 *out, u32 *out_len)
{
    const EVP_CIPHER *type = CipherOf(id);
    /* A key or IV longer than the cipher needs is accepted and its excess ignored. The length
       limit leaves room for one block of padding within OpenSSL's int lengths. */
    if (type == NULL || key == NULL || iv == NULL || in == NULL || out == NULL || out_len == NULL ||
        key_len < (u32)EVP_CIPHER_get_key_length(type) || iv_len < (u32)EVP_CIPHER_get_iv_length(type) ||
        in_len > 0x7fffffefu) {
        return 1;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == NULL) {
        return 1;
    }
    u32 ret = 1;
    int n = 0;
    int tail = 0;
    /* The steps stop at the first failure. Update reports in n how much it wrote and Final appends
       the rest there: encrypting 20 bytes gives 16 from Update and 16 from Final, 32 in all. When
       decrypting, Final also checks the padding, so a wrong key usually shows up only there. */
    if (EVP_CipherInit_ex(ctx, type, NULL, key, iv, enc) == 1 &&
        EVP_CipherUpdate(ctx, out, &n, in, (int)in_len) == 1 &&
        EVP_CipherFinal_ex(ctx, out + n, &tail) == 1) {
        *out_len = (u32)(n + tail);
        ret = 0;
    } else {
        /* n is still 0 when initialisation failed, so nothing is wiped then. *out_len is left
           untouched on failure. */
        OPENSSL_cleanse(out, (size_t)n);
    }
    EVP_CIPHER_CTX_free(ctx);
    return ret;
}

static u32 PaddedSize(u32 len)
{
    /* Padding adds at least one byte, so a full last block brings a whole extra one: 15 bytes
       become 16, but 16 become 32. */
    return NUVI_CRYPT_BLOCK_SIZE * (len / NUVI_CRYPT_BLOCK_SIZE + 1);
}

NUVI_API u32 NUVI_CPYPT_EncryptForBinary(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                         const u8 *in, u32 in_len, u8 *out, u32 *out_len)
{
    return CbcRun(1, id, key, key_len, iv, iv_len, in, in_len, out, out_len);
}

NUVI_API u32 NUVI_CPYPT_DecryptForBinary(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                         const u8 *in, u32 in_len, u8 *out, u32 *out_len)
{
    return CbcRun(0, id, key, key_len, iv, iv_len, in, in_len, out, out_len);
}

NUVI_API u32 NUVI_CPYPT_Encrypt(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                const char *text, u32 text_len, u8 *out, u32 *out_len, u32 size)
{
    /* The range test comes before text_len + 1 is formed, so the sum cannot wrap. A 15-character
       text is 16 bytes with its zero and needs a size of 32. */
    if (text == NULL || text_len >= 0x7fffffefu || size < PaddedSize(text_len + 1)) {
        return 1;
    }
    return CbcRun(1, id, key, key_len, iv, iv_len, (const u8 *)text, text_len + 1, out, out_len);
}

NUVI_API u32 NUVI_CPYPT_Decrypt(u32 id, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                const u8 *in, u32 in_len, char *out, u32 *out_len, u32 size)
{
    /* Padding makes the plaintext shorter than its ciphertext, so in_len bytes of room are enough. */
    if (out == NULL || out_len == NULL || size < in_len) {
        return 1;
    }
    /* Kept local so that *out_len changes only once the terminating zero has been checked. */
    u32 plain = 0;
    if (CbcRun(0, id, key, key_len, iv, iv_len, in, in_len, (u8 *)out, &plain) != 0) {
        return 1;
    }
    /* The text's zero is part of the plaintext; without it there is no text. */
    if (plain == 0 || out[plain - 1] != '\0') {
        /* The rejected bytes may be real plaintext, for example from data made by the binary form,
           so they do not stay in the caller's buffer. */
        OPENSSL_cleanse(out, plain);
        return 1;
    }
    *out_len = plain - 1;
    return 0;
}

/* ---- random bytes ---- */

static NuviGenRandomFunc g_genRandom;
static OsMutex g_randMutex = OS_MUTEX_INITIALIZER;
static int g_randInited;

NUVI_API void NUVI_CPYPT_SetGenRandomCallBack(NuviGenRandomFunc fn)
{
    /* Pairs with the acquire load in RealRandom: a thread that sees the new pointer also sees what
       was written before it was installed. */
    __atomic_store_n(&g_genRandom, fn, __ATOMIC_RELEASE);
}

NUVI_API u32 NUVI_CPYPT_RealRandom(u8 *buf, u32 len)
{
    if (buf == NULL || len == 0) {
        return 1;
    }
    NuviGenRandomFunc gen = __atomic_load_n(&g_genRandom, __ATOMIC_ACQUIRE);
    if (gen != NULL) {
        /* The generator's result is passed on as it is, so -1 arrives as 0xffffffff; callers must
           test for non-zero, not for 1. */
        return (u32)gen(buf, len);
    }
    if (!__atomic_load_n(&g_randInited, __ATOMIC_ACQUIRE)) {
        (void)OsMutexLock(&g_randMutex);
        __atomic_store_n(&g_randInited, 1, __ATOMIC_RELEASE);
        (void)OsMutexUnLock(&g_randMutex);
    }
    /* RAND_bytes takes an int length, so a larger request is turned into a failure instead of a
       negative number. */
    int r = len > 0x7fffffffu ? 0 : RAND_bytes(buf, (int)len);
    if (r > 0) {
        return 0;
    }
    encrypt_log("Error generating DRBG bits, ulRet = %d\n", r);
    return 1;
}

/* Clears only the flag; an installed generator stays in use. */
NUVI_API void NUVI_CPYPT_Cleanup(void)
{
    (void)OsMutexLock(&g_randMutex);
    __atomic_store_n(&g_randInited, 0, __ATOMIC_RELEASE);
    (void)OsMutexUnLock(&g_randMutex);
}

/* ---- protection of a text ---- */

NUVI_API u32 NUVI_CommonEncrypt(const char *text, u32 text_len, u8 *key, u32 key_len, u8 *iv, u32 iv_len,
                                u8 *out, u32 *out_len, u32 size)
{
    if (text == NULL || key == NULL || iv == NULL || out == NULL || out_len == NULL || *out_len == 0 ||
        size == 0) {
        return 1;
    }
    /* An empty text is stored as ciphertext length 0, without drawing a key or IV;
       NUVI_CommonDecrypt turns that length back into an empty text. */
    if (text_len == 0) {
        out[0] = 0;
        *out_len = 0;
        return 0;
    }
    /* Runs left to right, so nothing is drawn into buffers that are too short. Each buffer is
       filled over its whole given length, even beyond what the cipher uses. */
    if (key_len < NUVI_COMMON_CIPHER_KEY_SIZE || iv_len < NUVI_COMMON_CIPHER_IV_SIZE ||
        NUVI_CPYPT_RealRandom(key, key_len) != 0 || NUVI_CPYPT_RealRandom(iv, iv_len) != 0) {
        *out_len = 0;
        return 1;
    }
    /* By now key and iv hold new values, so even a call that fails here has replaced the ones an
       earlier ciphertext depends on. *out_len becomes 0 as well, so a retry must set the capacity
       again. */
    if (text_len >= 0x7fffffefu || *out_len < PaddedSize(text_len + 1)) {
        *out_len = 0;
        return 1;
    }
    /* From here on *out_len changes from capacity to result, so the capacity is kept apart. A
       20-character text needs 32 bytes. */
    u32 capacity = *out_len;
    if (NUVI_CPYPT_Encrypt(NUVI_CRYPT_CIPHER_AES256_CBC, key, key_len, iv, iv_len, text, text_len, out, out_len,
                           capacity) != 0) {
        *out_len = 0;
        return 1;
    }
    return 0;
}

NUVI_API u32 NUVI_CommonDecrypt(const u8 *in, u32 in_len, const u8 *key, u32 key_len, const u8 *iv, u32 iv_len,
                                char *out, u32 *out_len, u32 size)
{
    if (out == NULL || key == NULL || iv == NULL || in == NULL || out_len == NULL) {
        return 1;
    }
    /* Counterpart of the empty case in NUVI_CommonEncrypt; room for the zero is checked here
       because NUVI_CPYPT_Decrypt, which compares sizes otherwise, is not reached. */
    if (in_len == 0) {
        if (size == 0) {
            return 1;
        }
        out[0] = '\0';
        *out_len = 0;
        return 0;
    }
    return NUVI_CPYPT_Decrypt(NUVI_CRYPT_CIPHER_AES256_CBC, key, key_len, iv, iv_len, in, in_len, out, out_len,
                              size);
}

NUVI_API u32 NUVI_CommonEncryptEx(const char *text, u32 text_len, NuviCommonCipher *rec, u32 size)
{
    if (rec == NULL || rec->cipher == NULL) {
        return 1;
    }
    /* rec->len must be set to the buffer's capacity before each call. After a 5-character text it
       holds 16, and a 20-character text encrypted next would fail even in a 64-byte buffer. */
    return NUVI_CommonEncrypt(text, text_len, rec->key, sizeof(rec->key), rec->iv, sizeof(rec->iv), rec->cipher,
                              &rec->len, size);
}

NUVI_API u32 NUVI_CommonDecryptEx(const NuviCommonCipher *rec, char *out, u32 *out_len, u32 size)
{
    if (rec == NULL || out == NULL || out_len == NULL || rec->cipher == NULL) {
        return 1;
    }
    /* The record is only read, so it can be decrypted repeatedly. size must cover rec->len, not
       just the text: 16 for a 5-character text. */
    return NUVI_CommonDecrypt(rec->cipher, rec->len, rec->key, sizeof(rec->key), rec->iv, sizeof(rec->iv), out,
                              out_len, size);
}

/* ---- hex ---- */

NUVI_API void fqz_cvt_hex(const u8 *data, u32 len, char *out, u32 out_size)
{
    if (data == NULL || out == NULL || out_size == 0) {
        return;
    }
    /* Gives an empty text when len is 0. */
    out[0] = '\0';
    for (u32 i = 0; i < len; i++) {
        char pair[3];
        int n = sprintf_s(pair, sizeof(pair), "%02x", data[i]);
        if (n != 2) {
            encrypt_log("secure func sprintf_s return fail! err = %d", n);
            continue;
        }
        /* Pairs are written in place: a pair that does not fit ends the text. */
        if ((u64)2 * i + 3 > out_size) {
            encrypt_log("secure func strcat_s return fail! err = %d", ERANGE);
            /* In range, because the previous pair already left room for its zero at this index.
               With out_size 6 the first two pairs need 3 and 5 bytes, the third would need 7, and
               the text ends after four digits. */
            out[2 * i] = '\0';
            return;
        }
        out[2 * i] = pair[0];
        out[2 * i + 1] = pair[1];
        out[2 * i + 2] = '\0';
    }
}

NUVI_API void fqz_cvt_bin(const char *hex, u32 hex_len, u8 *out, u32 out_len)
{
    /* The upper limit keeps both out_len + 3 and the doubled index below within 32 bits. */
    if (hex == NULL || out == NULL || out_len == 0 || out_len > 0x7ffffff0u) {
        return;
    }
    /* Collecting the bytes here leaves out untouched until all digits are read, so out may overlap
       hex. Skipped pairs rely on the buffer starting as zeros. */
    u8 *tmp = OsMemMallocSetCharMon(out_len + 3, 0, 0, 0, __LINE__, ENC_TAG);
    if (tmp == NULL) {
        return;
    }
    for (u32 i = 0; (u64)2 * i < hex_len && i < out_len; i++) {
        u32 pos = 2 * i;
        char pair[3] = { 0 };
        /* An odd last digit is read alone as a low value: "abc" gives 0xab and 0x0c. */
        u32 take = hex_len - pos >= 2 ? 2 : 1;
        errno_t err = strncpy_s(pair, sizeof(pair), hex + pos, take);
        if (err != 0) {
            encrypt_log("strncpy_s return fail! err = %d, index = %d", err, (int)i);
            continue;
        }
        unsigned int v = 0;
        int got = sscanf_s(pair, "%x", &v);
        /* A pair that starts with no hex digit, such as "zz", leaves its byte as it was; in "1z"
           the reading stops after the 1 and gives 0x01. */
        if (got != 1) {
            encrypt_log("secure func return fail! lLen = %d", got);
            continue;
        }
        tmp[i] = (u8)v;
    }
    /* Copies the full out_len, so bytes beyond the end of the digits are overwritten too: "abc"
       into 4 bytes gives ab 0c 00 00. */
    errno_t err = memcpy_s(out, out_len, tmp, out_len);
    if (err != 0) {
        encrypt_log("secure func return fail! err = %d", err);
    }
    /* The digits may spell a key. Unlike a plain memset before a free, this wipe is not optimised
       away. */
    OPENSSL_cleanse(tmp, out_len + 3);
    OsMemFree(tmp);
}

/* ---- RSA private-key files ---- */

/* Pass-phrase callback that has none: an encrypted key then fails to load
 * instead of prompting on the terminal. */
static int NoPassphrase(char *buf, int size, int rwflag, void *u)
{
    (void)buf;
    (void)size;
    (void)rwflag;
    (void)u;
    return -1;
}

static int GivenPassphrase(char *buf, int size, int rwflag, void *u)
{
    (void)rwflag;
    const char *pwd = u;
    size_t len = strlen(pwd);
    /* A pass phrase that does not fit is refused, not shortened, since a shortened one would
       derive another key. The result is a length, so buf needs no terminating zero. */
    if (size <= 0 || len > (size_t)size) {
        return -1;
    }
    memcpy(buf, pwd, len);
    return (int)len;
}

/* The RSA private key of a PEM file, or null. */
static EVP_PKEY *ReadRsaKey(const char *path, const char *password)
{
    BIO *bio = BIO_new_file(path, "r");
    if (bio == NULL) {
        return NULL;
    }
    /* OpenSSL hands the last argument to the callback as u. It asks for a pass phrase only when
       the key is encrypted, so a clear key loads even when a password is given. */
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, NULL, password == NULL ? NoPassphrase : GivenPassphrase,
                                            (void *)password);
    BIO_free(bio);
    /* Keys of other kinds, such as EC, load as well and are turned into null here. */
    if (key != NULL && !EVP_PKEY_is_a(key, "RSA")) {
        EVP_PKEY_free(key);
        key = NULL;
    }
    return key;
}

static int CanOpen(const char *path)
{
    BIO *bio = BIO_new_file(path, "r");
    if (bio == NULL) {
        return 0;
    }
    BIO_free(bio);
    return 1;
}

NUVI_API u32 NUVI_Pkey_Plaintext_Check(const char *path, u32 *is_plain)
{
    if (path == NULL || is_plain == NULL) {
        encrypt_log("Error params NULL");
        return 1;
    }
    if (access(path, F_OK) != 0) {
        encrypt_log("Error file not exist");
        return 1;
    }
    /* ReadRsaKey gives null both for a file it cannot open and for a key it cannot load; this test
       makes the first an error, so that the second can be an answer. */
    if (!CanOpen(path)) {
        return 1;
    }
    /* 0 means only that no clear RSA key was found: the file may hold an encrypted key, another
       kind of key or no key at all. */
    EVP_PKEY *key = ReadRsaKey(path, NULL);
    *is_plain = key != NULL ? 1u : 0u;
    EVP_PKEY_free(key);
    return 0;
}

NUVI_API u32 NUVI_Pkey_Ciphertext_Passwd_Check(const char *path, const char *password, u32 reserved, u32 *ok)
{
    (void)reserved;
    if (path == NULL || password == NULL || ok == NULL) {
        encrypt_log("Error params NULL");
        return 1;
    }
    if (access(path, F_OK) != 0) {
        encrypt_log("Error file not exist");
        return 1;
    }
    /* Tried without a password first: a clear key would load with any password and make a wrong
       one look right. */
    EVP_PKEY *key = ReadRsaKey(path, NULL);
    if (key != NULL) {
        EVP_PKEY_free(key);
        encrypt_log("Error plaintext");
        return 1;
    }
    /* A wrong password is an answer, not an error: the function returns 0 with *ok 0. *ok is
       written on this path alone. */
    key = ReadRsaKey(path, password);
    *ok = key != NULL ? 1u : 0u;
    EVP_PKEY_free(key);
    return 0;
}

NUVI_API u32 NUVI_Pkey_Plaintext_Encode(const char *in_path, const char *password, u32 password_len, u32 id,
                                        const char *out_path)
{
    if (in_path == NULL || password == NULL || out_path == NULL || password_len == 0) {
        encrypt_log("Error params NULL");
        return 1;
    }
    if (access(in_path, F_OK) != 0) {
        encrypt_log("Error file not exist");
        return 1;
    }
    /* Loading without a password refuses a key that is already encrypted. The key is in memory and
       the input closed before the output is opened. */
    EVP_PKEY *key = ReadRsaKey(in_path, NULL);
    if (key == NULL) {
        encrypt_log("Error not plaintext");
        return 1;
    }
    u32 ret = 1;
    /* Stops at a zero or at password_len, whichever comes first. With "secret" and 4 the file is
       encrypted under "secr", and the full word will not open it. */
    size_t klen = strnlen(password, password_len);
    const EVP_CIPHER *cipher = CipherOf(id);
    BIO *bio = BIO_new_file(out_path, "w");
    if (bio == NULL) {
        encrypt_log("fileout is null");
    } else if (cipher == NULL || klen > 0x7fffffff ||
               PEM_write_bio_PrivateKey(bio, key, cipher, (const unsigned char *)password, (int)klen, NULL,
                                        NULL) != 1) {
        /* An unknown cipher would leave the key in clear: refused. */
        encrypt_log("Error PEM_encode failed enAlgId:%d, uiKeyLen:%d", (int)id, (int)password_len);
    } else {
        ret = 0;
    }
    /* The result counts only once the output is closed: a failed close turns success back into 1. */
    if (bio != NULL && BIO_free(bio) != 1) {
        ret = 1;
    }
    EVP_PKEY_free(key);
    return ret;
}
