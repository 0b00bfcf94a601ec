/*
 * Key store of the key-management server: the master key file, the
 * sealed key table and the AES-256-GCM helpers both use.
 *
 * The store file is "KMS1" || nonce || sealed table || tag, with the magic
 * bound as associated data. It is replaced atomically (temporary file,
 * fsync, rename); a store that does not open under the master key is left
 * untouched and the server does not start.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "keym_server_internal.h"
#include "om_cust_util.h"
#include "secbnd.h"

/* Keeps the key table on disk as one sealed image. KeymStoreLoad makes the directory, reads or
   creates the master key, then opens the image into the caller's table; KeymStoreSave seals the
   whole table again and swaps the file. Both depend on g_masterKey, so a load must have succeeded
   before any save, and KeymStoreClose ends that period by wiping it. The GCM helpers hold no state
   and also serve the request handlers with per-id keys. */
#define KEYM_PATH_SIZE 320u
#define KEYM_STORE_MAGIC "KMS1"
#define KEYM_STORE_MAGIC_LEN 4u
/* The size is fixed at 4 + 28 + 4100 = 4132 bytes, however many keys are in use. A change to
   KeymKeyTable changes it, and ReadExact then refuses existing stores. */
#define KEYM_STORE_SIZE (KEYM_STORE_MAGIC_LEN + KEYM_GCM_OVERHEAD + sizeof(KeymKeyTable))
/* Has to remain a string literal, as it is joined to the store file name at compile time. */
#define KEYM_TMP_SUFFIX ".tmp"

static u8 g_masterKey[KEYM_AES_KEY_LEN];

/* ---- AES-256-GCM ---- */

int KeymGcmSeal(const u8 *key, const u8 *aad, size_t aadLen, const u8 *plain, size_t n, u8 *out)
{
    /* OpenSSL takes lengths as int, hence the limits. The nonce is drawn anew for each call and
       written to the front of out; repeating one under the same key would break GCM. */
    if (n > 0x7fffffffu || aadLen > 0x7fffffffu || RAND_bytes(out, KEYM_GCM_NONCE_LEN) != 1) {
        return 0;
    }
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == NULL) {
        return 0;
    }
    int len = 0;
    /* The 12-byte nonce is OpenSSL's default length for GCM, so none is set. Associated data goes
       in first, with a null output, and the tag can be fetched only after the final step. For n =
       5 the cipher text fills bytes 12 to 16 and the tag 17 to 32. */
    int ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), NULL, key, out) == 1 &&
             (aadLen == 0 || EVP_EncryptUpdate(ctx, NULL, &len, aad, (int)aadLen) == 1) &&
             (n == 0 || EVP_EncryptUpdate(ctx, out + KEYM_GCM_NONCE_LEN, &len, plain, (int)n) == 1) &&
             EVP_EncryptFinal_ex(ctx, out + KEYM_GCM_NONCE_LEN + n, &len) == 1 &&
             EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, (int)KEYM_GCM_TAG_LEN, out + KEYM_GCM_NONCE_LEN + n) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? 1 : 0;
}

int KeymGcmOpen(const u8 *key, const u8 *aad, size_t aadLen, const u8 *in, size_t inLen, u8 *plain)
{
    if (inLen < KEYM_GCM_OVERHEAD || inLen > 0x7fffffffu || aadLen > 0x7fffffffu) {
        return 0;
    }
    /* Cannot wrap, as inLen is at least 28 here; exactly 28 means an empty text whose tag is still
       verified. */
    size_t n = inLen - KEYM_GCM_OVERHEAD;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx == NULL) {
        return 0;
    }
    u8 tag[KEYM_GCM_TAG_LEN];
    (void)memcpy_s(tag, sizeof(tag), in + KEYM_GCM_NONCE_LEN + n, KEYM_GCM_TAG_LEN);
    int len = 0;
    /* The expected tag must be set before EVP_DecryptFinal_ex, the step that compares it and fails
       on a mismatch. */
    int ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), NULL, key, in) == 1 &&
             (aadLen == 0 || EVP_DecryptUpdate(ctx, NULL, &len, aad, (int)aadLen) == 1) &&
             (n == 0 || EVP_DecryptUpdate(ctx, plain, &len, in + KEYM_GCM_NONCE_LEN, (int)n) == 1) &&
             EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, (int)KEYM_GCM_TAG_LEN, tag) == 1 &&
             EVP_DecryptFinal_ex(ctx, plain + n, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    /* Decryption writes plain before the tag is checked, so unverified bytes are wiped rather than
       left to the caller. */
    if (!ok && n != 0) {
        OPENSSL_cleanse(plain, n);
    }
    return ok ? 1 : 0;
}

/* ---- paths ---- */

/* <storage root>/keym/<name>; relative to the working directory while the root is unset. */
static u32 KeymPath(char *out, size_t size, const char *name)
{
    const char *root = NuviOmCustUtilGetStoragePath();
    int n;
    if (root == NULL || root[0] == '\0') {
        n = snprintf_s(out, size, size - 1u, "%s/%s", KEYM_SERVER_DIR, name);
    } else {
        n = snprintf_s(out, size, size - 1u, "%s/%s/%s", root, KEYM_SERVER_DIR, name);
    }
    /* A result that fills the buffer is refused along with a cut one: for 320 bytes the longest
       accepted path has 318 characters. */
    return n > 0 && (size_t)n < size - 1u ? 0u : 1u;
}

static u32 MakeDir(void)
{
    char dir[KEYM_PATH_SIZE];
    /* An empty name yields the directory itself with a trailing slash. */
    if (KeymPath(dir, sizeof(dir), "") != 0) {
        return 1;
    }
    /* Creates the last level only, so the storage root must exist already. An existing directory
       is kept with the mode it has. */
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "mkdir %s failed, errno %d", dir, errno);
        return 1;
    }
    return 0;
}

/* Makes a new or renamed directory entry durable; fsync on the file alone does not cover its name.
   Errors are ignored because the file is already in place by then. */
static void SyncDir(void)
{
    char dir[KEYM_PATH_SIZE];
    if (KeymPath(dir, sizeof(dir), "") != 0) {
        return;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        (void)close(fd);
    }
}

static int WriteAll(int fd, const u8 *data, size_t len)
{
    while (len > 0) {
        /* write may take only part of the data, so the loop goes on from where it stopped; a
           return of 0 counts as failure and prevents an endless loop. */
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        data += n;
        len -= (size_t)n;
    }
    return 1;
}

/* Reads exactly len bytes from a regular file of exactly that size. */
static int ReadExact(int fd, u8 *data, size_t len)
{
    struct stat st;
    /* The size is compared first, so a longer file is refused instead of being read in part. A
       file that shrinks afterwards ends the loop below with a read of 0. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (size_t)st.st_size != len) {
        return 0;
    }
    while (len > 0) {
        ssize_t n = read(fd, data, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return 0;
        }
        data += n;
        len -= (size_t)n;
    }
    return 1;
}

/* ---- master key ---- */

static u32 CreateMasterKey(const char *path)
{
    /* O_EXCL makes creation the deciding step between two starts: the loser gets EEXIST, returned
       as 2, and never overwrites the winner's key. */
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? 2u : 1u;
    }
    int ok = RAND_bytes(g_masterKey, (int)sizeof(g_masterKey)) == 1 &&
             WriteAll(fd, g_masterKey, sizeof(g_masterKey)) && fsync(fd) == 0;
    /* close stands first in the expression so that the descriptor is released even when an earlier
       step failed. */
    ok = close(fd) == 0 && ok;
    if (!ok) {
        /* A short master key would lock every later start out. */
        (void)unlink(path);
        OPENSSL_cleanse(g_masterKey, sizeof(g_masterKey));
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "master key cannot be written");
        return 1;
    }
    SyncDir();
    KEYM_SRV_LOG(OS_LOG_LEVEL_INFO, "master key created");
    return 0;
}

static u32 LoadMasterKey(void)
{
    char path[KEYM_PATH_SIZE];
    if (KeymPath(path, sizeof(path), KEYM_SERVER_MASTER_FILE) != 0) {
        return 1;
    }
    /* The second pass is taken only after CreateMasterKey returned 2; if the file is missing yet
       again, the load fails. */
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            int ok = ReadExact(fd, g_masterKey, sizeof(g_masterKey));
            (void)close(fd);
            if (!ok) {
                OPENSSL_cleanse(g_masterKey, sizeof(g_masterKey));
                KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "master key file is not a %u-byte file", KEYM_AES_KEY_LEN);
                return 1;
            }
            return 0;
        }
        /* Only a missing file leads to a new key. After an error such as EACCES the existing key
           may still be needed, so nothing is created. */
        if (errno != ENOENT) {
            KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "master key cannot be opened, errno %d", errno);
            return 1;
        }
        /* On success g_masterKey already holds the new key and no reading back is needed. A store
           sealed under an earlier master key will not open with it, so the two files belong
           together. */
        u32 ret = CreateMasterKey(path);
        if (ret != 2u) {
            return ret;
        }
        /* Another start created it in between: read that one. */
    }
    return 1;
}

/* ---- key store ---- */

static int TableValid(const KeymKeyTable *table)
{
    /* FindKey and ProcDelete index by count, so a value above 64 would lead them outside the
       array. */
    if (table->count > KEYM_SERVER_KEY_MAX) {
        return 0;
    }
    for (u32 i = 0; i < table->count; ++i) {
        size_t len = strnlen(table->keys[i].keyId, sizeof(table->keys[i].keyId));
        /* Same rule as for ids in requests: 1 to 31 characters and a terminator. */
        if (len == 0 || len >= sizeof(table->keys[i].keyId)) {
            return 0;
        }
    }
    return 1;
}

u32 KeymStoreLoad(KeymKeyTable *table)
{
    (void)memset_s(table, sizeof(*table), 0, sizeof(*table));
    if (MakeDir() != 0 || LoadMasterKey() != 0) {
        return 1;
    }
    char path[KEYM_PATH_SIZE];
    if (KeymPath(path, sizeof(path), KEYM_SERVER_STORE_FILE) != 0) {
        return 1;
    }
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return 0; /* no key registered yet */
        }
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "key store cannot be opened, errno %d", errno);
        return 1;
    }
    u8 sealed[KEYM_STORE_SIZE];
    int ok = ReadExact(fd, sealed, sizeof(sealed));
    (void)close(fd);
    /* The order matters: sealed has content only after ReadExact, and the table is checked only
       once its tag has verified. The image is decrypted straight into the table: 4132 - 4 - 28 =
       4100 bytes, its exact size. */
    ok = ok && memcmp(sealed, KEYM_STORE_MAGIC, KEYM_STORE_MAGIC_LEN) == 0 &&
         KeymGcmOpen(g_masterKey, sealed, KEYM_STORE_MAGIC_LEN, sealed + KEYM_STORE_MAGIC_LEN,
                     sizeof(sealed) - KEYM_STORE_MAGIC_LEN, (u8 *)table) == 1 &&
         TableValid(table);
    OPENSSL_cleanse(sealed, sizeof(sealed));
    if (!ok) {
        /* Clears the table again, as a verified image that fails TableValid would otherwise stay
           in memory. */
        OPENSSL_cleanse(table, sizeof(*table));
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "key store does not open under the master key");
        return 1;
    }
    KEYM_SRV_LOG(OS_LOG_LEVEL_INFO, "key store loaded, %u keys", table->count);
    return 0;
}

u32 KeymStoreSave(const KeymKeyTable *table)
{
    char path[KEYM_PATH_SIZE];
    char tmp[KEYM_PATH_SIZE];
    if (KeymPath(path, sizeof(path), KEYM_SERVER_STORE_FILE) != 0 ||
        KeymPath(tmp, sizeof(tmp), KEYM_SERVER_STORE_FILE KEYM_TMP_SUFFIX) != 0) {
        return 1;
    }
    u8 sealed[KEYM_STORE_SIZE];
    (void)memcpy_s(sealed, sizeof(sealed), KEYM_STORE_MAGIC, KEYM_STORE_MAGIC_LEN);
    /* The whole structure is sealed, unused slots included, which is why callers wipe a slot they
       give up. A failure here leaves the files on disk untouched. */
    if (KeymGcmSeal(g_masterKey, sealed, KEYM_STORE_MAGIC_LEN, (const u8 *)table, sizeof(*table),
                    sealed + KEYM_STORE_MAGIC_LEN) != 1) {
        return 1;
    }
    (void)unlink(tmp); /* a left-over of an interrupted write */
    /* With the left-over gone, O_EXCL ensures that a new file with mode 0600 is written, not an
       existing one. */
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "key store cannot be written, errno %d", errno);
        return 1;
    }
    int ok = WriteAll(fd, sealed, sizeof(sealed)) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    /* Comes only after a successful fsync and close; renaming earlier could leave the store name
       on incomplete data after a power loss. The temporary file lies in the same directory, so the
       rename replaces the store in one step. */
    ok = ok && rename(tmp, path) == 0;
    if (!ok) {
        /* Logged before unlink, which could overwrite errno. */
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "key store cannot be replaced, errno %d", errno);
        (void)unlink(tmp);
        return 1;
    }
    SyncDir();
    return 0;
}

void KeymStoreClose(void)
{
    /* After this a save would seal under a zeroed key, so it must not be called until a new load
       has succeeded. */
    OPENSSL_cleanse(g_masterKey, sizeof(g_masterKey));
}
