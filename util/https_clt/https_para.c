/*
 * TLS parameter sets and the initialisation of the TLS layer. A set gathers
 * versions, certificate, key, trusted CAs, verification and cipher suites;
 * finalising turns it into an OpenSSL client context. The per-host table,
 * the TLS socket table and the session cache that the sets are bound to live
 * in ssl_socket.c.
 */
#include <dirent.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "https_internal.h"
#include "nuvi_encrypt.h"
#include "os_lock.h"
#include "os_mem.h"
#include "secbnd.h"

/* Collects TLS client settings in a parameter set, turns them into an OpenSSL context and binds
   the result to hosts. A set goes through a fixed order: create, set values, finalise, bind,
   destroy. Setters that store a value copy texts and lists and refuse a finalised set; certificate
   and key files are not opened until JQW_HTTPS_FinalCtlPara runs BuildContext. Binding also needs
   a successful JQW_HTTPS_Init, whose count is guarded by g_stInitMutex. The handshake time-out and
   the debug bits are process-wide and belong to no set. */
#define HTTPS_VERSION_TEXT "JQW_HTTPS 1.0.0"
#define HTTPS_DEFAULT_VERSIONS JQW_HTTPS_VERSION_TLS12
#define HTTPS_VERIFY_DEPTH 10
#define HTTPS_CIPHER_NAME_SLOT 64u
#define HTTPS_DEBUG_BITS 0x3Cu

u32 g_ulHttpsInitTimes = 0;
u32 g_ulSSL_ShakeHand_Timeout = 3;
u32 g_ulHTTPSClientDebugSwitch = 0;

static OsMutex g_stInitMutex = OS_MUTEX_INITIALIZER;
static pthread_rwlock_t g_stSslRwLock;

#define CIPHER(suite, name) { JQW_HTTPS_CIPHER_ID(suite), name }

/* Serves to translate ids into names, so a suite's presence here does not mean that it may be
   used: httpsInnerSetCipherList drops the weak ones by name. Lookups compare the full OpenSSL id,
   so suite 0xC030 is found as 0x0300C030. The compiler rejects a row beyond the 46, while a
   missing one would leave an entry with a null name. */
const JQW_HTTPS_S_CIPHER gstHttpsCiphers[HTTPS_CIPHER_COUNT] = {
    CIPHER(0xC030, "ECDHE-RSA-AES256-GCM-SHA384"),
    CIPHER(0xC02F, "ECDHE-RSA-AES128-GCM-SHA256"),
    CIPHER(0xC02C, "ECDHE-ECDSA-AES256-GCM-SHA384"),
    CIPHER(0xC02B, "ECDHE-ECDSA-AES128-GCM-SHA256"),
    CIPHER(0x002F, "AES128-SHA"),
    CIPHER(0x0035, "AES256-SHA"),
    CIPHER(0x003C, "AES128-SHA256"),
    CIPHER(0x003D, "AES256-SHA256"),
    CIPHER(0x0001, "NULL-MD5"),
    CIPHER(0x0002, "NULL-SHA"),
    CIPHER(0x0003, "EXP-RC4-MD5"),
    CIPHER(0x0004, "RC4-MD5"),
    CIPHER(0x0005, "RC4-SHA"),
    CIPHER(0x0008, "EXP-DES-CBC-SHA"),
    CIPHER(0x0009, "DES-CBC-SHA"),
    CIPHER(0x000A, "DES-CBC3-SHA"),
    CIPHER(0x0011, "EXP-EDH-DSS-DES-CBC-SHA"),
    CIPHER(0x0012, "EDH-DSS-DES-CBC-SHA"),
    CIPHER(0x0013, "DHE-DSS-DES-CBC3-SHA"),
    CIPHER(0x0014, "EXP-EDH-RSA-DES-CBC-SHA"),
    CIPHER(0x0015, "EDH-RSA-DES-CBC-SHA"),
    CIPHER(0x0016, "DHE-RSA-DES-CBC3-SHA"),
    CIPHER(0x0017, "EXP-ADH-RC4-MD5"),
    CIPHER(0x0018, "ADH-RC4-MD5"),
    CIPHER(0x0019, "EXP-ADH-DES-CBC-SHA"),
    CIPHER(0x001A, "ADH-DES-CBC-SHA"),
    CIPHER(0x001B, "ADH-DES-CBC3-SHA"),
    CIPHER(0x0032, "DHE-DSS-AES128-SHA"),
    CIPHER(0x0033, "DHE-RSA-AES128-SHA"),
    CIPHER(0x0034, "ADH-AES128-SHA"),
    CIPHER(0x0038, "DHE-DSS-AES256-SHA"),
    CIPHER(0x0039, "DHE-RSA-AES256-SHA"),
    CIPHER(0x0040, "DHE-DSS-AES128-SHA256"),
    CIPHER(0x003A, "ADH-AES256-SHA"),
    CIPHER(0x003B, "NULL-SHA256"),
    CIPHER(0x0067, "DHE-RSA-AES128-SHA256"),
    CIPHER(0x006A, "DHE-DSS-AES256-SHA256"),
    CIPHER(0x006B, "DHE-RSA-AES256-SHA256"),
    CIPHER(0x006C, "ADH-AES128-SHA256"),
    CIPHER(0x006D, "ADH-AES256-SHA256"),
    CIPHER(0x009C, "AES128-GCM-SHA256"),
    CIPHER(0x009D, "AES256-GCM-SHA384"),
    CIPHER(0x009E, "DHE-RSA-AES128-GCM-SHA256"),
    CIPHER(0x009F, "DHE-RSA-AES256-GCM-SHA384"),
    CIPHER(0x00A2, "DHE-DSS-AES128-GCM-SHA256"),
    CIPHER(0x00A3, "DHE-DSS-AES256-GCM-SHA384"),
};

/* Used by BuildContext for a set without its own cipher list. All six combine an ephemeral key
   exchange (ECDHE or DHE) with AES-GCM. */
static const u32 kDefaultCipherIds[] = {
    JQW_HTTPS_CIPHER_ID(0xC030), JQW_HTTPS_CIPHER_ID(0xC02F), JQW_HTTPS_CIPHER_ID(0xC02C),
    JQW_HTTPS_CIPHER_ID(0xC02B), JQW_HTTPS_CIPHER_ID(0x009E), JQW_HTTPS_CIPHER_ID(0x009F),
};

/* 15 pairs of digest and key type, 30 numbers. */
static const int httpclt_siglist[] = {
    NID_sha512, EVP_PKEY_RSA, NID_sha384, EVP_PKEY_RSA, NID_sha256, EVP_PKEY_RSA,
    NID_sha224, EVP_PKEY_RSA, NID_sha1, EVP_PKEY_RSA,
    NID_sha512, EVP_PKEY_DSA, NID_sha384, EVP_PKEY_DSA, NID_sha256, EVP_PKEY_DSA,
    NID_sha224, EVP_PKEY_DSA, NID_sha1, EVP_PKEY_DSA,
    NID_sha512, EVP_PKEY_EC, NID_sha384, EVP_PKEY_EC, NID_sha256, EVP_PKEY_EC,
    NID_sha224, EVP_PKEY_EC, NID_sha1, EVP_PKEY_EC,
};
/* SSL_CTX_set1_sigalgs counts single numbers, not pairs, so the length passed is 30 for 15
   algorithms. */
static const long httpclt_siglistlen = (long)(sizeof(httpclt_siglist) / sizeof(httpclt_siglist[0]));
NUVI_STATIC_ASSERT(sizeof(httpclt_siglist) / sizeof(httpclt_siglist[0]) == 30, "30 signature numbers");

/* ---- small helpers ---- */

static char *DupText(const char *text)
{
    size_t len = strlen(text);
    /* Keeps len + 1 within 32 bits; a longer text is reported as null, which the callers treat as
       lack of memory. */
    if (len >= 0xFFFFFFFFu) {
        return NULL;
    }
    char *copy = OsMemMalloc((u32)len + 1);
    if (copy != NULL && memcpy_s(copy, len + 1, text, len + 1) != 0) {
        OsMemFree(copy);
        copy = NULL;
    }
    return copy;
}

static void FreeText(char **text)
{
    if (*text != NULL) {
        OsMemFree(*text);
        *text = NULL;
    }
}

/* For texts that held a secret. */
static void WipeText(char **text)
{
    if (*text != NULL) {
        /* The length has to be taken before the wipe, after which the text would measure 0.
           memset_s is used since a plain memset just before a free may be optimised away. */
        size_t len = strlen(*text);
        (void)memset_s(*text, len + 1, 0, len + 1);
        OsMemFree(*text);
        *text = NULL;
    }
}

/* Replaces *slot with a copy of text (null clears it). */
static u32 ReplaceText(char **slot, const char *text)
{
    /* The new copy is made before the old text is released, so a failed allocation leaves the slot
       unchanged and text may even point at the slot's present contents. */
    char *copy = NULL;
    if (text != NULL) {
        copy = DupText(text);
        if (copy == NULL) {
            return JQW_HTTPS_ERR_NOMEM;
        }
    }
    FreeText(slot);
    *slot = copy;
    return JQW_HTTPS_OK;
}

/* Gatekeeper of the setters: once finalised, the context has been built and later changes to the
   set would no longer reach it. */
static u32 CheckOpenSet(const JQW_HTTPS_CtlPara *set)
{
    if (set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    return set->finalised ? JQW_HTTPS_ERR_FINALED : JQW_HTTPS_OK;
}

/* CheckOpenSet, then the arguments: valid 0 is a parameter error. */
static u32 CheckOpenSetArgs(const JQW_HTTPS_CtlPara *set, int valid)
{
    /* A finalised set is reported as such even when the arguments are bad as well. The caller's
       condition is evaluated before this call, so it must not read through set. */
    u32 ret = CheckOpenSet(set);
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    return valid ? JQW_HTTPS_OK : JQW_HTTPS_ERR_PARA;
}

/* Replaces a file name of a set and, once copied, its type. */
static u32 StoreFile(char **file, u32 *type, const char *newFile, u32 newType)
{
    u32 ret = ReplaceText(file, newFile);
    if (ret == JQW_HTTPS_OK) {
        *type = newType;
    }
    return ret;
}

static int IsWeakCipherName(const char *name)
{
    /* Matches parts of names: "DES-CBC" also catches triple-DES suites such as "DES-CBC3-SHA", and
       "ADH" the anonymous ones, while "ECDHE" and "DHE" do not contain it. */
    static const char *const kWeak[] = { "NULL", "EXP", "RC4", "DES-CBC", "ADH" };
    for (size_t i = 0; i < sizeof(kWeak) / sizeof(kWeak[0]); i++) {
        if (strstr(name, kWeak[i]) != NULL) {
            return 1;
        }
    }
    return 0;
}

/* ---- TLS layer ---- */

static void init_pthread_locking(void)
{
    /* Reached only while the init count is 0, which matters as initialising a lock twice is
       undefined. A failure ends the process instead of returning an error. */
    if (pthread_rwlock_init(&g_stSslRwLock, NULL) != 0) {
        perror("pthread_rwlock_init");
        exit(-1);
    }
}

NUVI_API u32 JQW_HTTPS_Init(void)
{
    /* The lock is held for the whole set-up, so a second thread waits for its outcome. Later calls
       only raise the count: three successful calls leave it at 3. After a failed step the count
       stays 0 and the next call starts over. */
    u32 ret = JQW_HTTPS_OK;
    (void)OsMutexLock(&g_stInitMutex);
    if (g_ulHttpsInitTimes > 0) {
        g_ulHttpsInitTimes++;
        (void)OsMutexUnLock(&g_stInitMutex);
        return JQW_HTTPS_OK;
    }
    u64 opts = 0;
    /* Evaluated only while the count is 0, so a debug level chosen after the first successful call
       does not alter these options. */
    if ((g_ulHTTPSClientDebugSwitch & HTTPS_DEBUG_BITS) != 0) {
        opts |= OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS;
    }
    if (OPENSSL_init_ssl(opts, NULL) != 1) {
        ret = JQW_HTTPS_ERR_SSLINIT;
    } else if ((ret = URLCTL_init()) != JQW_HTTPS_OK) {
        /* nothing made yet */
    } else if ((ret = SSLSOC_init()) != JQW_HTTPS_OK) {
        /* Each failing step takes down those done before it, last one first. */
        URLCTL_destroy();
    } else if ((ret = SSLSES_init()) != JQW_HTTPS_OK) {
        SSLSOC_destroy();
        URLCTL_destroy();
    } else {
        init_pthread_locking();
        g_ulHttpsInitTimes = 1;
    }
    (void)OsMutexUnLock(&g_stInitMutex);
    return ret;
}

NUVI_API u32 JQW_HTTPS_Uninit(void)
{
    return JQW_HTTPS_OK;
}

static u32 LayerReady(void)
{
    (void)OsMutexLock(&g_stInitMutex);
    u32 times = g_ulHttpsInitTimes;
    (void)OsMutexUnLock(&g_stInitMutex);
    return times;
}

/* ---- parameter sets ---- */

NUVI_API u32 JQW_HTTPS_CreateCtlPara(JQW_HTTPS_CtlPara **out)
{
    if (out == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    /* Zeroed memory gives the set its starting state: open, no files, no cipher list of its own,
       no callbacks. The null pointers are what BuildContext tests to see whether a setting was
       given. */
    JQW_HTTPS_CtlPara *set = OsMemMallocSetNull(sizeof(*set));
    if (set == NULL) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    set->versionMask = HTTPS_DEFAULT_VERSIONS;
    /* Peers are verified unless a caller says otherwise. */
    set->verifyMode = JQW_HTTPS_VERIFY_PEER;
    *out = set;
    return JQW_HTTPS_OK;
}

NUVI_API u32 JQW_HTTPS_SetSslVersion(JQW_HTTPS_CtlPara *set, u16 mask)
{
    /* The mask replaces the earlier one, so the versions wanted must be passed together. */
    if (set == NULL || mask == 0 || (mask & ~JQW_HTTPS_VERSION_ALL) != 0) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = CheckOpenSet(set);
    if (ret == JQW_HTTPS_OK) {
        set->versionMask = mask;
    }
    return ret;
}

NUVI_API u32 JQW_HTTPS_SetCertificateChainFile(JQW_HTTPS_CtlPara *set, const char *file, u32 type)
{
    /* Accepts PEM only. The file is not opened here, so a missing or malformed one shows up as
       JQW_HTTPS_ERR_CERT_FILE from JQW_HTTPS_FinalCtlPara. */
    u32 ret = CheckOpenSetArgs(set, file != NULL && type == JQW_HTTPS_FILETYPE_PEM);
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    return StoreFile(&set->certFile, &set->certType, file, type);
}

NUVI_API u32 JQW_HTTPS_SetPrivateKeyFile(JQW_HTTPS_CtlPara *set, const char *file, u32 type, const char *password)
{
    u32 ret = CheckOpenSetArgs(set, file != NULL && type == JQW_HTTPS_FILETYPE_PEM);
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    /* The password is copied first, because replacing the file name is the last step that can
       fail: on error the set keeps its old file and password together. A null password clears the
       earlier one. */
    char *pass = NULL;
    if (password != NULL && (pass = DupText(password)) == NULL) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    ret = ReplaceText(&set->keyFile, file);
    if (ret != JQW_HTTPS_OK) {
        WipeText(&pass);
        return ret;
    }
    WipeText(&set->keyPassword);
    set->keyPassword = pass;
    set->keyType = type;
    return JQW_HTTPS_OK;
}

NUVI_API u32 JQW_HTTPS_SetTrustCaFile(JQW_HTTPS_CtlPara *set, const char *file, u32 type)
{
    u32 ret =
        CheckOpenSetArgs(set, file != NULL && (type == JQW_HTTPS_FILETYPE_PEM || type == JQW_HTTPS_FILETYPE_DER));
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    /* Independent of the list from JQW_HTTPS_SetTrustCaFileList: both are loaded when both are
       given. */
    return StoreFile(&set->caFile, &set->caType, file, type);
}

NUVI_API u32 JQW_HTTPS_SetTrustCaFileList(JQW_HTTPS_CtlPara *set, const JQW_HTTPS_S_CAFILE *entries, u32 count)
{
    /* The upper bound keeps count times the entry size from wrapping in 32 bits, which would leave
       caCount larger than the copied array. */
    u32 ret = CheckOpenSetArgs(set, entries != NULL && count != 0 && count <= 0xFFFFFFFFu / sizeof(JQW_HTTPS_S_CAFILE));
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    for (u32 i = 0; i < count; i++) {
        if (memchr(entries[i].path, '\0', sizeof(entries[i].path)) == NULL) {
            return JQW_HTTPS_ERR_PARA;
        }
    }
    u32 size = count * (u32)sizeof(JQW_HTTPS_S_CAFILE);
    JQW_HTTPS_S_CAFILE *copy = OsMemMalloc(size);
    if (copy == NULL) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    if (memcpy_s(copy, size, entries, size) != 0) {
        OsMemFree(copy);
        return JQW_HTTPS_ERR_NOMEM;
    }
    if (set->caList != NULL) {
        OsMemFree(set->caList);
    }
    set->caList = copy;
    set->caCount = count;
    return JQW_HTTPS_OK;
}

static int EndsInPem(const char *name)
{
    size_t len = strlen(name);
    /* Compares the last three letters without regard to case and asks for no dot: "ca.PEM" and
       "rootpem" both pass. */
    return len >= 3 && strcasecmp(name + len - 3, "pem") == 0;
}

NUVI_API u32 JQW_HTTPS_SetTrustCaFileListInDir(JQW_HTTPS_CtlPara *set, const char *dir)
{
    if (set == NULL || dir == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    DIR *d = opendir(dir);
    if (d == NULL) {
        return JQW_HTTPS_ERR_CA_DIR;
    }
    JQW_HTTPS_S_CAFILE entries[JQW_HTTPS_CA_DIR_MAX];
    (void)memset_s(entries, sizeof(entries), 0, sizeof(entries));
    u32 count = 0;
    struct dirent *ent;
    /* The count is tested first, so reading stops as soon as the array is full. Skipped names do
       not raise the count, and their slot is used for the next one. */
    while (count < JQW_HTTPS_CA_DIR_MAX && (ent = readdir(d)) != NULL) {
        if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0 || !EndsInPem(ent->d_name)) {
            continue;
        }
        /* Paths are cut to the entry's 255 characters. */
        if (snprintf_s(entries[count].path, sizeof(entries[count].path), sizeof(entries[count].path) - 1, "%s/%s",
                       dir, ent->d_name) < 0) {
            continue;
        }
        entries[count].type = JQW_HTTPS_FILETYPE_PEM;
        count++;
    }
    (void)closedir(d);
    /* A directory without PEM names gives count 0, which the list setter refuses, so the call ends
       in JQW_HTTPS_ERR_CA_DIR_LIST. A finalised set gives the same code here. */
    if (JQW_HTTPS_SetTrustCaFileList(set, entries, count) != JQW_HTTPS_OK) {
        return JQW_HTTPS_ERR_CA_DIR_LIST;
    }
    return JQW_HTTPS_OK;
}

NUVI_API u32 JQW_HTTPS_SetVerifyMode(JQW_HTTPS_CtlPara *set, u32 mode)
{
    /* JQW_HTTPS_VERIFY_NONE holds only for a set without CAs; BuildContext turns verification on
       as soon as one is given. */
    u32 ret = CheckOpenSetArgs(set, mode == JQW_HTTPS_VERIFY_NONE || mode == JQW_HTTPS_VERIFY_PEER);
    if (ret == JQW_HTTPS_OK) {
        set->verifyMode = mode;
    }
    return ret;
}

NUVI_API u32 JQW_HTTPS_SetVerify(JQW_HTTPS_CtlPara *set, JQW_HTTPS_PFN_CERT_CHECK check)
{
    u32 ret = CheckOpenSetArgs(set, check != NULL);
    if (ret == JQW_HTTPS_OK) {
        set->certCheck = check;
    }
    return ret;
}

NUVI_API u32 JQW_HTTPS_SetVerifyCallBackEx(JQW_HTTPS_CtlPara *set, JQW_HTTPS_PFN_VERIFY_CB callback)
{
    u32 ret = CheckOpenSetArgs(set, callback != NULL);
    if (ret == JQW_HTTPS_OK) {
        set->verifyCb = callback;
    }
    return ret;
}

NUVI_API u32 JQW_HTTPS_SetCipherList(JQW_HTTPS_CtlPara *set, const u32 *ids, u32 count, const char *dhFile)
{
    if (set == NULL || ids == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = CheckOpenSet(set);
    /* A count of 0 is accepted and changes nothing: the earlier list, or the default, stays in
       force. */
    if (ret != JQW_HTTPS_OK || count == 0) {
        return ret;
    }
    if (count > 0x7FFFFFFFu / sizeof(u32)) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 size = count * (u32)sizeof(u32);
    u32 *copy = OsMemMalloc(size);
    if (copy == NULL) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    char *dh = NULL;
    /* Both copies must exist before the old ones are released, so the list and the DH file change
       together or not at all. A null dhFile drops the earlier one. */
    if (memcpy_s(copy, size, ids, size) != 0 || (dhFile != NULL && (dh = DupText(dhFile)) == NULL)) {
        OsMemFree(copy);
        return JQW_HTTPS_ERR_NOMEM;
    }
    if (set->cipherIds != NULL) {
        OsMemFree(set->cipherIds);
    }
    FreeText(&set->dhFile);
    set->cipherIds = copy;
    set->cipherCount = count;
    set->dhFile = dh;
    return JQW_HTTPS_OK;
}

NUVI_API u32 JQW_HTTPS_SetSslShakeHandTimeOut(u32 seconds)
{
    if (seconds < JQW_HTTPS_SHAKEHAND_TIMEOUT_MIN || seconds > JQW_HTTPS_SHAKEHAND_TIMEOUT_MAX) {
        return JQW_HTTPS_ERR_PARA;
    }
    g_ulSSL_ShakeHand_Timeout = seconds;
    return JQW_HTTPS_OK;
}

/* ---- finalising ---- */

static int LoadCa(SSL_CTX *ctx, const char *file, u32 type)
{
    /* SSL_CTX_load_verify_locations reads PEM only, so a DER file goes through a file lookup on
       the context's certificate store. The store owns that lookup, hence no free. */
    if (type == JQW_HTTPS_FILETYPE_PEM) {
        return SSL_CTX_load_verify_locations(ctx, file, NULL) == 1;
    }
    if (type == JQW_HTTPS_FILETYPE_DER) {
        X509_LOOKUP *lookup = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_file());
        return lookup != NULL && X509_LOOKUP_load_file(lookup, file, X509_FILETYPE_ASN1) == 1;
    }
    return 0;
}

static int FileTypeOf(u32 type)
{
    return type == JQW_HTTPS_FILETYPE_DER ? SSL_FILETYPE_ASN1 : SSL_FILETYPE_PEM;
}

static u32 BuildContext(JQW_HTTPS_CtlPara *set, SSL_CTX *ctx)
{
    /* The signature algorithms offered. */
    if (SSL_CTX_set1_sigalgs(ctx, httpclt_siglist, httpclt_siglistlen) != 1) {
        return JQW_HTTPS_ERR_CTX;
    }
    if (set->certFile != NULL) {
        if ((set->certType != JQW_HTTPS_FILETYPE_PEM && set->certType != JQW_HTTPS_FILETYPE_DER) ||
            SSL_CTX_use_certificate_file(ctx, set->certFile, FileTypeOf(set->certType)) != 1) {
            return JQW_HTTPS_ERR_CERT_FILE;
        }
    }
    /* Has to come before the key is loaded, as that is when the pass phrase is asked for. OpenSSL
       keeps the pointer, not a copy, so the text must stay in the set. */
    if (set->keyPassword != NULL) {
        /* The default password callback takes the user data as the pass phrase. */
        SSL_CTX_set_default_passwd_cb_userdata(ctx, set->keyPassword);
    }
    if (set->keyFile != NULL) {
        if (set->keyType != JQW_HTTPS_FILETYPE_PEM && set->keyType != JQW_HTTPS_FILETYPE_DER) {
            return JQW_HTTPS_ERR_KEY_TYPE;
        }
        /* With the certificate already in the context, OpenSSL also refuses a key that does not
           belong to it. */
        if (SSL_CTX_use_PrivateKey_file(ctx, set->keyFile, FileTypeOf(set->keyType)) != 1) {
            return JQW_HTTPS_ERR_KEY_FILE;
        }
    }
    if (set->caFile != NULL && !LoadCa(ctx, set->caFile, set->caType)) {
        return JQW_HTTPS_ERR_CA_FILE;
    }
    for (u32 i = 0; i < set->caCount; i++) {
        if (!LoadCa(ctx, set->caList[i].path, set->caList[i].type)) {
            return JQW_HTTPS_ERR_CA_FILE;
        }
    }
    if (set->verifyMode != JQW_HTTPS_VERIFY_NONE && set->verifyMode != JQW_HTTPS_VERIFY_PEER) {
        return JQW_HTTPS_ERR_VERIFY_MODE;
    }
    /* Trusted CAs given means the peer is verified against them. */
    int hasCa = set->caFile != NULL || set->caCount > 0;
    int mode = (set->verifyMode == JQW_HTTPS_VERIFY_PEER || hasCa) ? SSL_VERIFY_PEER : SSL_VERIFY_NONE;
    /* Without CAs of its own the set falls back on OpenSSL's default trust locations. */
    if (mode == SSL_VERIFY_PEER && !hasCa && SSL_CTX_set_default_verify_paths(ctx) != 1) {
        return JQW_HTTPS_ERR_CA_FILE;
    }
    SSL_CTX_set_verify(ctx, mode, set->verifyCb);
    SSL_CTX_set_verify_depth(ctx, HTTPS_VERIFY_DEPTH);

    const u32 *ids = kDefaultCipherIds;
    u32 count = (u32)(sizeof(kDefaultCipherIds) / sizeof(kDefaultCipherIds[0]));
    const char *dh = NULL;
    if (set->cipherIds != NULL) {
        if (set->cipherCount == 0) {
            return JQW_HTTPS_ERR_PARA;
        }
        ids = set->cipherIds;
        count = set->cipherCount;
        /* The DH file counts only together with the set's own list; the default suites run without
           one. */
        dh = set->dhFile;
    }
    if (count > 0x7FFFFFFFu || fqz_set_tls_cipher_list(ctx, (i32)count, ids, dh) != 0) {
        return JQW_HTTPS_ERR_CIPHER;
    }

    /* Starts with all five versions barred and lifts the bars named in the mask. The default mask,
       TLS 1.2, clears just SSL_OP_NO_TLSv1_2; SSLv3 and TLS 1.3 have no branch below and stay
       barred whatever the mask. */
    u64 bans = SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3;
    if (set->versionMask & JQW_HTTPS_VERSION_TLS10) {
        bans &= ~(u64)SSL_OP_NO_TLSv1;
    }
    if (set->versionMask & JQW_HTTPS_VERSION_TLS11) {
        bans &= ~(u64)SSL_OP_NO_TLSv1_1;
    }
    if (set->versionMask & JQW_HTTPS_VERSION_TLS12) {
        bans &= ~(u64)SSL_OP_NO_TLSv1_2;
    }
    (void)SSL_CTX_set_options(ctx, bans);
    return JQW_HTTPS_OK;
}

NUVI_API u32 JQW_HTTPS_FinalCtlPara(JQW_HTTPS_CtlPara *set)
{
    u32 ret = CheckOpenSet(set);
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    const SSL_METHOD *method = TLS_client_method();
    if (method == NULL) {
        return JQW_HTTPS_ERR_METHOD;
    }
    SSL_CTX *ctx = SSL_CTX_new(method);
    if (ctx == NULL) {
        return JQW_HTTPS_ERR_CTX;
    }
    ret = BuildContext(set, ctx);
    /* On failure the set stays open, so the caller can correct a setting and finalise again. */
    if (ret != JQW_HTTPS_OK) {
        SSL_CTX_free(ctx);
        return ret;
    }
    set->ctx = ctx;
    set->finalised = 1;
    return JQW_HTTPS_OK;
}

/* ---- binding ---- */

static u32 CheckBindable(const JQW_HTTPS_CtlPara *set)
{
    if (set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    if (LayerReady() == 0) {
        return JQW_HTTPS_ERR_NOT_INIT;
    }
    return set->finalised ? JQW_HTTPS_OK : JQW_HTTPS_ERR_NOT_FINAL;
}

NUVI_API u32 JQW_HTTPS_SetDefaultCtlPara(JQW_HTTPS_CtlPara *set)
{
    u32 ret = CheckBindable(set);
    return ret != JQW_HTTPS_OK ? ret : URLCTL_SetDefaultHnd(set);
}

NUVI_API u32 JQW_HTTPS_SetCtlParaToUrl(const char *url, JQW_HTTPS_CtlPara *set)
{
    if (url == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    u32 ret = CheckBindable(set);
    if (ret != JQW_HTTPS_OK) {
        return ret;
    }
    /* Copied before binding, so that nothing can fail once the set is bound; otherwise an error
       could be returned for a binding that already exists. */
    char *copy = DupText(url);
    if (copy == NULL) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    ret = URLCTL_SetUrlHnd(url, set);
    if (ret != JQW_HTTPS_OK) {
        OsMemFree(copy);
        return ret;
    }
    FreeText(&set->url);
    set->url = copy;
    return JQW_HTTPS_OK;
}

NUVI_API u32 JQW_HTTPS_DeleteCtlParaToUrl(JQW_HTTPS_CtlPara *set)
{
    if (set == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    /* The table is set up by JQW_HTTPS_Init, so it is left alone before that. The result of the
       removal is dropped and the call reports success either way. */
    if (LayerReady() != 0) {
        (void)URLCTL_RemoveHnd(set);
    }
    return JQW_HTTPS_OK;
}

NUVI_API void JQW_HTTPS_DestroyCtlPara(JQW_HTTPS_CtlPara *set)
{
    if (set == NULL) {
        return;
    }
    /* Unbinding comes first, while the set is still intact, so that no binding is left pointing at
       freed memory. */
    if (LayerReady() != 0) {
        (void)URLCTL_RemoveHnd(set);
    }
    if (set->ctx != NULL) {
        SSL_CTX_free(set->ctx);
    }
    if (set->cipherIds != NULL) {
        OsMemFree(set->cipherIds);
    }
    FreeText(&set->certFile);
    FreeText(&set->keyFile);
    WipeText(&set->keyPassword);
    FreeText(&set->caFile);
    FreeText(&set->url);
    if (set->caList != NULL) {
        OsMemFree(set->caList);
    }
    FreeText(&set->dhFile);
    OsMemFree(set);
}

/* ---- misc ---- */

NUVI_API u32 JQW_HTTPS_GetVersion(char *buf, u32 size)
{
    /* The text has 15 characters, so the buffer needs at least 16 bytes to hold the terminating
       zero as well. */
    if (buf == NULL || size <= strlen(HTTPS_VERSION_TEXT)) {
        return JQW_HTTPS_ERR_PARA;
    }
    return strcpy_s(buf, size, HTTPS_VERSION_TEXT) == 0 ? JQW_HTTPS_OK : JQW_HTTPS_ERR_PARA;
}

NUVI_API u32 JQW_HTTPS_DebugSwitchSet(u32 level)
{
    if (level == 0) {
        g_ulHTTPSClientDebugSwitch &= ~HTTPS_DEBUG_BITS;
        return JQW_HTTPS_OK;
    }
    if (level >= 2 && level <= 5) {
        /* Levels add up: from 0, level 2 and then level 4 give 4 + 16 = 20, until level 0 clears
           all four bits. */
        g_ulHTTPSClientDebugSwitch |= 1u << level;
        return JQW_HTTPS_OK;
    }
    return JQW_HTTPS_ERR_PARA;
}

NUVI_API unsigned long JQW_HTTPS_SslLibGetLastError(void)
{
    /* Takes the oldest error off the calling thread's OpenSSL queue, so repeated calls walk
       through the queue; 0 means that it is empty. */
    return ERR_get_error();
}

NUVI_API u32 JQW_HTTPS_setCAKeyUsageMandatoryCheck(JQW_HTTPS_CtlPara *set, u32 enable)
{
    (void)set;
    (void)enable;
    return JQW_HTTPS_OK;
}

static const char *CipherName(u32 id)
{
    for (u32 i = 0; i < HTTPS_CIPHER_COUNT; i++) {
        if (gstHttpsCiphers[i].id == id) {
            return gstHttpsCiphers[i].name;
        }
    }
    return NULL;
}

NUVI_API int httpsInnerSetCipherList(SSL_CTX *ctx, const u32 *ids, u32 count)
{
    if (ctx == NULL || ids == NULL || count == 0 || count > 0x7FFFFFFFu / HTTPS_CIPHER_NAME_SLOT) {
        return 0;
    }
    u32 size = count * HTTPS_CIPHER_NAME_SLOT;
    /* Zeroed memory makes the buffer an empty string, which the first append and the tests of
       list[0] rely on. */
    char *list = OsMemMallocSetNull(size);
    if (list == NULL) {
        return 0;
    }
    for (u32 i = 0; i < count; i++) {
        const char *name = CipherName(ids[i]);
        /* A name takes at most 63 characters plus one for the colon or the final zero, so 64 per
           id is enough. Unknown and weak suites are left out without an error: 0x0300C030 with
           0x03000004 gives "ECDHE-RSA-AES256-GCM-SHA384" alone, since RC4-MD5 is dropped. */
        if (name == NULL || strlen(name) >= HTTPS_CIPHER_NAME_SLOT || IsWeakCipherName(name)) {
            continue;
        }
        if (list[0] != '\0') {
            (void)strcat_s(list, size, ":");
        }
        (void)strcat_s(list, size, name);
    }
    /* An empty list would leave the context without suites. */
    int ok = list[0] != '\0' && SSL_CTX_set_cipher_list(ctx, list) == 1;
    OsMemFree(list);
    return ok ? 1 : 0;
}
