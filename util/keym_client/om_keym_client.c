/*
 * Key-management client API: start and stop, key-id requests, encryption
 * and decryption through the server, random bytes, the version, the local
 * PBKDF2 derivation and the key-update callback table. Sending and the
 * client task live in keym_client_linux_adapt.c.
 */
#include <stdio.h>
#include <string.h>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "keym_client_internal.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

/* Checks the arguments of each public call, builds a fixed-size request on the heap, sends it
   synchronously and copies the answer into the caller's buffer. Key-id calls share KeyIdRequest,
   while encryption and decryption wipe the request after sending and the answer after copying. The
   PBKDF2 derivation stays in this process and needs no server. The init count and the callback
   table are changed under g_keymClient.mutex, and the table is emptied when the count returns to
   zero. */
#define KEYM_IRR_KEY_LEN 32u
/* 22528 - 1 = 22527, which leaves one byte of the text field for the closing zero. */
#define KEYM_MAX_TEXT_CHARS (KEYM_PLAIN_TEXT_SIZE - 1u)

/* ---- lifecycle ---- */

u32 NuviOmKeymInit(const char *procName)
{
    /* Runs before the lock and before any check, so the failures below can already reach the log. */
    KeymClientLogStart();
    (void)OsMutexLock(&g_keymClient.mutex);
    /* The mutex is held from this test until the count is raised, so two threads cannot both find
       zero and register the task twice. A repeated call does not raise the count: after two calls
       it is still 1, and one NuviOmKeymUnInit brings it to 0. */
    if (IsReadyInit() != 0) {
        KEYM_LOG(KEYM_LOG_INFO, "already init");
        KeymBroadcastStart();
        (void)OsMutexUnLock(&g_keymClient.mutex);
        return NUVI_OM_KEYM_OK;
    }
    /* The name is only checked for null; requests take the process name from OsMsgGetProcName. The
       check comes after the repeat test, so a null name is accepted once the client is
       initialised. */
    if (procName == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] keym init failed");
        (void)OsMutexUnLock(&g_keymClient.mutex);
        return NUVI_OM_KEYM_ERR;
    }
    /* Must come before the thread is created, because the thread runs the task loop for this task
       name. */
    u32 ret = OsMsgRegTask(KEYM_CLIENT_TASK_NAME, NUVI_OM_KEYM_TASK_DEPTH, KeymMsgHandler);
    if (ret != 0) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] os msg register failed, ret is %d", (int)ret);
        (void)OsMutexUnLock(&g_keymClient.mutex);
        return NUVI_OM_KEYM_ERR;
    }
    pthread_t thread;
    if (OsPthreadCreate(&thread, NULL, KeymClientTaskMainAdapt, NULL) != 0) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] create KeymClientTaskMain thread fail");
        (void)OsMutexUnLock(&g_keymClient.mutex);
        return NUVI_OM_KEYM_ERR;
    }
    (void)OsPthreadDetach(thread);
    KeymBroadcastStart();
    /* Raised only after the task and the thread exist, so after a failure above IsReadyInit still
       reports zero. */
    UpdateInitFlag(1);
    KEYM_LOG(KEYM_LOG_INFO, "[keymClient] NuviOmKeymInit success");
    (void)OsMutexUnLock(&g_keymClient.mutex);
    return NUVI_OM_KEYM_OK;
}

u32 NuviOmKeymUnInit(void)
{
    (void)OsMutexLock(&g_keymClient.mutex);
    if (IsReadyInit() <= 0) {
        /* Not started: the count never goes below zero. */
        (void)OsMutexUnLock(&g_keymClient.mutex);
        return NUVI_OM_KEYM_ERR;
    }
    UpdateInitFlag(-1);
    u32 result = NUVI_OM_KEYM_OK;
    /* Only the step down to zero takes the task and the callbacks away; at a higher count the call
       changes nothing else. */
    if (IsReadyInit() == 0) {
        u32 ret = OsMsgUnregTask(NULL, 0, KEYM_CLIENT_TASK_NAME);
        if (ret != 0) {
            KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] cancel OsMsgUnregTask fail, ret is %d", (int)ret);
            /* The failure is reported, but the count stays lowered and the callbacks are still
               cleared. */
            result = NUVI_OM_KEYM_ERR;
        }
        (void)memset_s(g_keymClient.callbacks, sizeof(g_keymClient.callbacks), 0, sizeof(g_keymClient.callbacks));
        /* Registration uses the count as the index of the next slot, so it has to go back to zero
           together with the table. */
        g_keymClient.callbackCount = 0;
    }
    (void)OsMutexUnLock(&g_keymClient.mutex);
    return result;
}

/* ---- key-id requests ---- */

/* Sends one key-id record and hands back the answer's first word. */
static u32 KeyIdRequest(u32 msgId, const char *keyId, u32 *word)
{
    KeymKeyIdRecord *record = (KeymKeyIdRecord *)OsMemMallocSetNull((u32)sizeof(KeymKeyIdRecord));
    if (record == NULL) {
        return NUVI_OM_KEYM_ERR;
    }
    /* A key id of 31 characters and its zero fill the 32-byte field; one of 32 characters is
       refused here and nothing is sent. */
    errno_t err = strcpy_s(record->keyId, sizeof(record->keyId), keyId);
    if (err != EOK) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] copy str failed, secRet is %d", (int)err);
        (void)OsMemFree(record);
        return NUVI_OM_KEYM_ERR;
    }
    TagMsgBlock *answer = NULL;
    /* The send is synchronous, so the record can be freed as soon as it returns, whatever the
       result. */
    u32 ret = KeymSynSendMsg(msgId, record, (u32)sizeof(*record), &answer);
    (void)OsMemFree(record);
    if (ret != 0 || answer == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] send keym sync msg failed, ret is %d", (int)ret);
        return NUVI_OM_KEYM_ERR;
    }
    u32 result = NUVI_OM_KEYM_ERR;
    /* An answer shorter than four bytes counts as a failure, since copying the word would read
       past its payload; in a longer one only the first four bytes are used. */
    if (answer->data != NULL && answer->dataLen >= sizeof(u32)) {
        (void)memcpy_s(word, sizeof(*word), answer->data, sizeof(*word));
        result = NUVI_OM_KEYM_OK;
    } else {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] send keym sync msg failed, ret is %d", (int)ret);
    }
    (void)OsMsgSynRespFree(answer);
    return result;
}

u32 NuviOmKeymIsExsit(const char *keyId)
{
    if (keyId == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] query keyId is exist failed");
        return NUVI_OM_KEYM_ERR;
    }
    u32 word = 0;
    if (KeyIdRequest(KEYM_MSG_IS_EXIST, keyId, &word) != 0) {
        return NUVI_OM_KEYM_ERR;
    }
    /* Zero from the server means the key exists, so 0 gives 3 and any other word, such as 5, gives
       2. The value 1 is left for calls that got no usable answer. */
    return word == 0 ? NUVI_OM_KEYM_KEY_EXIST : NUVI_OM_KEYM_KEY_NOT_EXIST;
}

u32 NuviOmKeymRegister(const char *keyId)
{
    if (keyId == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] register failed, keyId is null");
        return NUVI_OM_KEYM_ERR;
    }
    u32 word = 0;
    /* The server's word is returned as it is, so a 1 can come from the server as well as from a
       local failure. */
    return KeyIdRequest(KEYM_MSG_REGISTER, keyId, &word) != 0 ? NUVI_OM_KEYM_ERR : word;
}

u32 NuviOmKeymDelete(const char *keyId)
{
    if (keyId == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] delete failed, keyId is null");
        return NUVI_OM_KEYM_ERR;
    }
    u32 word = 0;
    return KeyIdRequest(KEYM_MSG_DELETE, keyId, &word) != 0 ? NUVI_OM_KEYM_ERR : word;
}

/* ---- encryption and decryption ---- */

/* Wipes an answer's payload and gives the answer back. */
static void ReleaseSecretAnswer(TagMsgBlock *answer)
{
    if (answer->data != NULL && answer->dataLen != 0) {
        /* The wipe has to come before the free, after which the payload no longer belongs to the
           client. OPENSSL_cleanse is used because a compiler may drop a plain memset on memory
           that is about to be released. */
        OPENSSL_cleanse(answer->data, answer->dataLen);
    }
    (void)OsMsgSynRespFree(answer);
}

/* The caller's *outLen is written only on success. The request holds plain text, so each path
   after its allocation wipes it before freeing it. */
u32 NuviOmKeymEncrypt(const char *keyId, const char *text, u32 textLen, u8 *out, u32 *outLen)
{
    if (keyId == NULL || text == NULL || out == NULL || outLen == NULL || textLen == 0) {
        KEYM_STORM("[keymClient] encrypt failed, invalid param");
        return NUVI_OM_KEYM_ERR;
    }
    KeymEncryptRequest *request = (KeymEncryptRequest *)OsMemMallocSetNull((u32)sizeof(KeymEncryptRequest));
    if (request == NULL) {
        return NUVI_OM_KEYM_ERR;
    }
    request->textLen = textLen;
    /* The text is read up to its zero, never past the length the caller gave. */
    errno_t err = strcpy_s(request->keyId, sizeof(request->keyId), keyId);
    if (err == EOK) {
        /* With "abc" and a textLen of 10, three characters are copied while request->textLen stays
           10. The limit applies to the characters found and not to textLen, so a large textLen is
           accepted if the text itself ends early enough. */
        size_t chars = strnlen(text, textLen);
        /* Text that is too long is given an error code here, so it takes the same wipe-and-free
           path as a failed copy. */
        err = chars > KEYM_MAX_TEXT_CHARS ? ERANGE : memcpy_s(request->text, sizeof(request->text), text, chars);
    }
    if (err != EOK) {
        KEYM_STORM("[keymClient] copy str failed, secRet is %d", (int)err);
        OPENSSL_cleanse(request, sizeof(*request));
        (void)OsMemFree(request);
        return NUVI_OM_KEYM_ERR;
    }
    TagMsgBlock *answer = NULL;
    u32 ret = KeymSynSendMsg(KEYM_MSG_ENCRYPT, request, (u32)sizeof(*request), &answer);
    /* Done before the result is looked at, so the plain text is gone on the failure returns as
       well. */
    OPENSSL_cleanse(request, sizeof(*request));
    (void)OsMemFree(request);
    if (ret != 0 || answer == NULL) {
        KEYM_STORM("[keymClient] send keym sync msg failed, ret is %d", (int)ret);
        return NUVI_OM_KEYM_ERR;
    }
    if (answer->data == NULL || answer->dataLen == 0) {
        /* An empty answer is the server's refusal. */
        KEYM_STORM("[keymClient] send keym sync msg failed, ret is %d", (int)ret);
        (void)OsMsgSynRespFree(answer);
        return NUVI_OM_KEYM_ERR;
    }
    /* Saved now because the answer is freed before *outLen is set. */
    u32 len = answer->dataLen;
    /* The bound is the fixed size that out must have, as the function is not told the real one; an
       answer above 32768 bytes fails the copy. */
    err = memcpy_s(out, NUVI_OM_KEYM_SECRET_DATA_LEN, answer->data, len);
    /* Released before err is checked, so the answer is freed whether or not the copy worked. */
    ReleaseSecretAnswer(answer);
    if (err != EOK) {
        KEYM_STORM("[keymClient] copy str failed, secRet is %d", (int)err);
        return NUVI_OM_KEYM_ERR;
    }
    *outLen = len;
    return NUVI_OM_KEYM_OK;
}

u32 NuviOmKeymDecrypt(const char *keyId, const u8 *data, u32 dataLen, char *out, u32 *outLen)
{
    if (keyId == NULL || data == NULL || out == NULL || outLen == NULL) {
        KEYM_STORM("input param is NULL");
        return NUVI_OM_KEYM_ERR;
    }
    KeymDecryptRequest *request = (KeymDecryptRequest *)OsMemMallocSetNull((u32)sizeof(KeymDecryptRequest));
    if (request == NULL) {
        return NUVI_OM_KEYM_ERR;
    }
    request->dataLen = dataLen;
    errno_t err = strcpy_s(request->keyId, sizeof(request->keyId), keyId);
    if (err == EOK) {
        /* The size of the request field is the bound, so a dataLen above 32768 fails here and is
           never sent. */
        err = memcpy_s(request->data, sizeof(request->data), data, dataLen);
    }
    if (err != EOK) {
        KEYM_STORM("[keymClient] copy str failed, secRet is %d", (int)err);
        OPENSSL_cleanse(request, sizeof(*request));
        (void)OsMemFree(request);
        return NUVI_OM_KEYM_ERR;
    }
    TagMsgBlock *answer = NULL;
    u32 ret = KeymSynSendMsg(KEYM_MSG_DECRYPT, request, (u32)sizeof(*request), &answer);
    /* The request is wiped before the result is checked, so no return below leaves its contents
       behind. */
    OPENSSL_cleanse(request, sizeof(*request));
    (void)OsMemFree(request);
    if (ret != 0 || answer == NULL || answer->data == NULL || answer->dataLen == 0) {
        KEYM_STORM("[keymClient] send keym sync msg failed, ret is %d", (int)ret);
        /* The joint test above also catches an answer that arrived without a payload, and that one
           still has to be freed. */
        if (answer != NULL) {
            (void)OsMsgSynRespFree(answer);
        }
        return NUVI_OM_KEYM_ERR;
    }
    u32 len = answer->dataLen;
    /* Leaves room for the closing zero: a payload of 5 bytes gives 5 characters, and one of 22528
       bytes gives 22527, which with the zero fills the buffer exactly. */
    size_t chars = len < KEYM_MAX_TEXT_CHARS ? len : KEYM_MAX_TEXT_CHARS;
    err = strncpy_s(out, NUVI_OM_KEYM_PLAIN_DATA_LEN, (const char *)answer->data, chars);
    ReleaseSecretAnswer(answer);
    if (err != EOK) {
        KEYM_STORM("[keymClient] copy str failed, secRet is %d", (int)err);
        return NUVI_OM_KEYM_ERR;
    }
    *outLen = len;
    return NUVI_OM_KEYM_OK;
}

/* Gives the size to allocate, not the length a particular text will produce: any textLen up to
   22528 yields 32768. The actual length comes from NuviOmKeymEncrypt. On refusal *outLen is left
   alone. */
u32 NuviOmKeymGetSecretDataLen(u32 textLen, u32 *outLen)
{
    if (outLen == NULL) {
        KEYM_STORM("[keymClient] get secret failed, keyId is null");
        return NUVI_OM_KEYM_ERR;
    }
    if (textLen > NUVI_OM_KEYM_SECRET_TEXT_MAX) {
        return NUVI_OM_KEYM_ERR;
    }
    *outLen = NUVI_OM_KEYM_SECRET_DATA_LEN;
    return NUVI_OM_KEYM_OK;
}

/* The answer is the constant 640 for a textLen from 0 to 128, and the key id plays no part in it.
   A length of 129 is refused and *outLen keeps its value. */
u32 NuviOmKeymGetIrrEncryptDataLen(const char *keyId, u32 textLen, u32 *outLen)
{
    (void)keyId;
    if (outLen == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] get irr len failed, keyId is null");
        return NUVI_OM_KEYM_ERR;
    }
    if (textLen > NUVI_OM_KEYM_IRR_TEXT_MAX) {
        return NUVI_OM_KEYM_ERR;
    }
    *outLen = NUVI_OM_KEYM_IRR_DATA_LEN;
    return NUVI_OM_KEYM_OK;
}

/* ---- local derivation ---- */

static int DerivePbkdf2(const char *text, u32 textLen, const NuviOmKeymIrrParam *param, u8 *key, size_t keyLen)
{
    EVP_KDF *kdf = EVP_KDF_fetch(NULL, OSSL_KDF_NAME_PBKDF2, NULL);
    if (kdf == NULL) {
        return 0;
    }
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
    /* The context holds its own reference to the algorithm, so this one can be dropped at once,
       even if creating the context failed. */
    EVP_KDF_free(kdf);
    if (ctx == NULL) {
        return 0;
    }
    /* The parameter array stores addresses and not values, so iter and pkcs5 must stay in scope
       until EVP_KDF_derive has returned. */
    uint64_t iter = param->iterNum;
    /* In OpenSSL the value 1 switches off the built-in lower limits on salt length, iteration
       count and key length. A short salt is therefore accepted, and the iteration minimum is the
       one NuviOmKeymIrrEncrypt enforces. */
    int pkcs5 = 1; /* the caller's salt and count stand as given */
    /* With saltLen 0 the salt parameter points here and has length 0, so this byte never becomes
       part of the salt. */
    static const u8 emptySalt[1] = { 0 };
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, (char *)"SHA256", 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, (void *)(uintptr_t)text, textLen),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          (void *)(uintptr_t)(param->saltLen != 0 ? param->salt : emptySalt),
                                          param->saltLen),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    int rc = EVP_KDF_derive(ctx, key, keyLen, params);
    EVP_KDF_CTX_free(ctx);
    return rc;
}

/* The same text, salt and iteration count always give the same digits, so a caller can compare two
   results. All textLen bytes enter the derivation, including any after a zero byte. */
u32 NuviOmKeymIrrEncrypt(const char *text, u32 textLen, char *out, u32 *outLen, const NuviOmKeymIrrParam *param)
{
    if (text == NULL || out == NULL || outLen == NULL || param == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] irrEncrypt failed, plainText is null");
        return NUVI_OM_KEYM_ERR;
    }
    /* Required even when saltLen is 0, although the derivation does not read the pointer in that
       case. */
    if (param->salt == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] irrEncrypt failed, salt is NULL");
        return NUVI_OM_KEYM_ERR;
    }
    if (param->algo != NUVI_OM_KEYM_IRR_ALGO_PBKDF2_SHA256) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] irrEncrypt failed, algo = %d", (int)param->algo);
        return NUVI_OM_KEYM_ERR;
    }
    /* 10000 is accepted and 9999 is refused. */
    if (param->iterNum < NUVI_OM_KEYM_IRR_MIN_ITER) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] irrEncrypt failed, iterNam = %u", param->iterNum);
        return NUVI_OM_KEYM_ERR;
    }
    u8 key[KEYM_IRR_KEY_LEN];
    int rc = DerivePbkdf2(text, textLen, param, key, sizeof(key));
    if (rc != 1) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] irrEncrypt failed, ret is %d", rc);
        OPENSSL_cleanse(key, sizeof(key));
        return NUVI_OM_KEYM_ERR;
    }
    u32 result = NUVI_OM_KEYM_OK;
    for (u32 i = 0; i < KEYM_IRR_KEY_LEN; ++i) {
        /* The space left shrinks by two per byte, from 128 at i = 0 to 66 at i = 31. Each step
           writes two digits and a zero, and the next step overwrites that zero; the last one stays
           at out[64]. A byte of 10 becomes "0A", so the width never varies. */
        size_t room = NUVI_OM_KEYM_IRR_OUT_SIZE - 2u * i;
        if (snprintf_s(out + 2u * i, room, room - 1u, "%02X", key[i]) != 2) {
            KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] copy str failed");
            result = NUVI_OM_KEYM_ERR;
            break;
        }
    }
    /* Reached after a formatting failure too, because the loop breaks instead of returning; out
       may then hold only the first digits. */
    OPENSSL_cleanse(key, sizeof(key));
    return result;
}

/* ---- random bytes and version ---- */

u32 NuviOmKeymGenRealRandom(u32 count, NuviOmKeymBuffer *buf)
{
    /* Both limits apply: with a 64-byte buffer a count of 65 is refused, and with a 256-byte
       buffer a count of 129 is. */
    if (buf == NULL || buf->data == NULL || buf->size == 0 || count > buf->size || count > KEYM_RANDOM_MAX) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] param is invalid");
        return NUVI_OM_KEYM_ERR;
    }
    TagMsgBlock *answer = NULL;
    u32 ret = KeymSynSendMsgToRand(KEYM_MSG_GEN_RANDOM, &count, (u32)sizeof(count), &answer);
    if (ret != 0 || answer == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] send keym sync msg failed, ret is %d", (int)ret);
        return NUVI_OM_KEYM_ERR;
    }
    if (answer->data == NULL || answer->dataLen == 0) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] gen random failed");
        (void)OsMsgSynRespFree(answer);
        return NUVI_OM_KEYM_ERR;
    }
    /* The length comes from the answer, so the buffer size is the bound; a payload larger than the
       buffer is an error and does not overrun it. */
    errno_t err = memcpy_s(buf->data, buf->size, answer->data, answer->dataLen);
    /* Random bytes are wiped from the answer in the same way as plain text. */
    ReleaseSecretAnswer(answer);
    if (err != EOK) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] copy str failed, secRet is %d", (int)err);
        return NUVI_OM_KEYM_ERR;
    }
    return NUVI_OM_KEYM_OK;
}

u32 NuviOmKeymGetVersion(char *buf, u32 size)
{
    KEYM_LOG(KEYM_LOG_VERSION, "[keymClient] GetVersion is start.");
    if (buf == NULL || size == 0) {
        return NUVI_OM_KEYM_ERR;
    }
    TagMsgBlock *answer = NULL;
    u32 ret = KeymSynSendMsgToRand(KEYM_MSG_GET_VERSION, NULL, 0, &answer);
    if (ret != 0 || answer == NULL) {
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient]send GetVersion syn msg fail, ret:%x.", ret);
        return NUVI_OM_KEYM_ERR;
    }
    if (answer->data == NULL || answer->dataLen == 0) {
        (void)OsMsgSynRespFree(answer);
        return NUVI_OM_KEYM_ERR;
    }
    /* The text ends at its zero or at the end of the payload, whichever comes first. */
    const char *text = (const char *)answer->data;
    size_t chars = strnlen(text, answer->dataLen);
    /* The strict comparison reserves a byte for the zero: a version of 5 characters needs a size
       of at least 6. A text that does not fit is refused and not cut short. */
    errno_t err = chars < size ? strncpy_s(buf, size, text, chars) : ERANGE;
    (void)OsMsgSynRespFree(answer);
    if (err != EOK) {
        /* Leaves an empty string after a failed copy; size is known to be at least 1 here. The
           earlier failure returns do not touch buf. */
        buf[0] = '\0';
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] strcpy_s Version is fail!");
        return NUVI_OM_KEYM_ERR;
    }
    KEYM_LOG(KEYM_LOG_VERSION, "Get Version is %s.", buf);
    return NUVI_OM_KEYM_OK;
}

/* ---- key-update callbacks ---- */

u32 NuviOmKeymRegisterCallBack(const char *keyId, NuviOmKeymCallBack fn)
{
    (void)OsMutexLock(&g_keymClient.mutex);
    if (keyId == NULL || g_keymClient.callbackCount >= NUVI_OM_KEYM_CALLBACK_MAX) {
        (void)OsMutexUnLock(&g_keymClient.mutex);
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] update failed, keyId is null");
        return NUVI_OM_KEYM_ERR;
    }
    if (fn == NULL) {
        /* A null entry would be called on the next update. */
        (void)OsMutexUnLock(&g_keymClient.mutex);
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] update failed, callback is null");
        return NUVI_OM_KEYM_ERR;
    }
    /* The slot lies just past the used range, so a key id that fails to copy leaves the registered
       entries unchanged. */
    NuviOmKeymCallBackEntry *entry = &g_keymClient.callbacks[g_keymClient.callbackCount];
    errno_t err = strcpy_s(entry->keyId, sizeof(entry->keyId), keyId);
    if (err != EOK) {
        (void)OsMutexUnLock(&g_keymClient.mutex);
        KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] copy str failed, secRet is %d", (int)err);
        return NUVI_OM_KEYM_ERR;
    }
    entry->fn = fn;
    /* Raised last and under the mutex, so RunKeyUpdate never copies a counted entry that is half
       filled. */
    g_keymClient.callbackCount++;
    (void)OsMutexUnLock(&g_keymClient.mutex);
    return KeymRegisterCallBackAdapt(keyId);
}

u32 NuviOmKeymUpdate(void)
{
    /* Nothing is sent and no callback runs from here; callbacks are run when a key-update event
       reaches KeymMsgHandler. */
    return NUVI_OM_KEYM_OK;
}
