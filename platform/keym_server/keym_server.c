/*
 * Key-management server: the process "omkeymserver", its two tasks and
 * their handlers. "keymServerTask" keeps the key table (loaded from the
 * store at start, written back after each change) and encrypts and
 * decrypts; "keymRandTask" hands out random bytes and the version text.
 * Key material and texts are never logged; buffers that held them are
 * wiped before release.
 */
#include <string.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "keym_server_internal.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"
#include "secbnd.h"

/* Serves key-management requests on two message tasks. A message reaches the task's message
   procedure, passes the sender check in Dispatch, and goes by its id to one handler, which replies
   through Answer and returns a status to the message system. The key table is loaded before the
   tasks start and has no lock, so only handlers of the key task may touch it; the random task
   works without it. Changes are made in memory first, then saved, and taken back when the save
   fails. On the way out the table and the master key are wiped. */
#define KEYM_SERVER_TASK_DEPTH 1024u

typedef u32 (*KeymServerHandler)(TagMsgBlock *msg);

typedef struct {
    u32 msgId;
    KeymServerHandler handler;
} KeymServerDispatch;

/* Touched only by "keymServerTask" once the tasks run. */
static KeymKeyTable g_table;

/* ---- answers ---- */

static void Answer(TagMsgBlock *msg, const void *data, u32 len)
{
    /* Only synchronous requests wait for a response; for other kinds the handlers may call this
       freely and nothing is sent. */
    if (msg->kind != OS_MSG_KIND_SYN_REQ) {
        return;
    }
    u32 ret = OsMsgSynSendResp(msg, data, len);
    if (ret != 0) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "msgId %u answer failed 0x%x", msg->msgId, ret);
    }
}

static void AnswerWord(TagMsgBlock *msg, u32 word)
{
    Answer(msg, &word, (u32)sizeof(word));
}

/* ---- key table ---- */

/* The key id of a request's record, checked to end within its 32 bytes. */
static int ReadKeyId(const void *field, char *keyId)
{
    (void)memcpy_s(keyId, KEYM_KEY_ID_SIZE, field, KEYM_KEY_ID_SIZE);
    /* strnlen gives 32 when the field has no terminator, so lengths 1 to 31 pass while an empty or
       unterminated id is refused. */
    size_t len = strnlen(keyId, KEYM_KEY_ID_SIZE);
    return len > 0 && len < KEYM_KEY_ID_SIZE;
}

/* The result points into g_table and stays meaningful only until ProcDelete moves entries; do not
   keep it across requests. */
static KeymStoredKey *FindKey(const char *keyId)
{
    for (u32 i = 0; i < g_table.count; ++i) {
        if (strncmp(g_table.keys[i].keyId, keyId, KEYM_KEY_ID_SIZE) == 0) {
            return &g_table.keys[i];
        }
    }
    return NULL;
}

/* The key id of a key-id record request, or 0 when the request is malformed. */
static int RecordKeyId(const TagMsgBlock *msg, char *keyId)
{
    return msg->data != NULL && msg->dataLen >= sizeof(KeymKeyIdRecord) && ReadKeyId(msg->data, keyId);
}

/* ---- handlers of "keymServerTask" ---- */

static u32 ProcIsExist(TagMsgBlock *msg)
{
    char keyId[KEYM_KEY_ID_SIZE];
    if (!RecordKeyId(msg, keyId)) {
        /* An empty answer marks a malformed request, which the client can tell from the 4-byte
           word for an unknown key id. */
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    AnswerWord(msg, FindKey(keyId) != NULL ? KEYM_SERVER_OK : KEYM_SERVER_ERR_NO_KEY);
    return KEYM_SERVER_OK;
}

static u32 ProcRegister(TagMsgBlock *msg)
{
    char keyId[KEYM_KEY_ID_SIZE];
    if (!RecordKeyId(msg, keyId)) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    u32 result = KEYM_SERVER_OK;
    /* Registering twice succeeds without a new key, since replacing it would make earlier cipher
       texts unreadable. */
    if (FindKey(keyId) != NULL) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_INFO, "key id already registered");
    } else if (g_table.count >= KEYM_SERVER_KEY_MAX) {
        result = KEYM_SERVER_ERR_FULL;
    } else {
        /* The slot just past the counted entries is filled first and becomes visible to FindKey
           only when count is raised. */
        KeymStoredKey *slot = &g_table.keys[g_table.count];
        (void)memcpy_s(slot->keyId, sizeof(slot->keyId), keyId, sizeof(slot->keyId));
        if (RAND_bytes(slot->key, (int)sizeof(slot->key)) != 1) {
            result = KEYM_SERVER_ERR_STORE;
        } else {
            g_table.count++;
            /* The save has to see the raised count. With 3 keys, keys[3] is filled and count
               becomes 4; if the save fails, count returns to 3 and the slot is wiped below. */
            if (KeymStoreSave(&g_table) != 0) {
                g_table.count--;
                result = KEYM_SERVER_ERR_STORE;
            }
        }
        if (result != KEYM_SERVER_OK) {
            OPENSSL_cleanse(slot, sizeof(*slot));
        }
    }
    AnswerWord(msg, result);
    return result;
}

static u32 ProcDelete(TagMsgBlock *msg)
{
    char keyId[KEYM_KEY_ID_SIZE];
    if (!RecordKeyId(msg, keyId)) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    KeymStoredKey *key = FindKey(keyId);
    if (key == NULL) {
        AnswerWord(msg, KEYM_SERVER_ERR_NO_KEY);
        return KEYM_SERVER_ERR_NO_KEY;
    }
    /* The copy is needed for the rollback, because the slot behind key is overwritten by the last
       entry. */
    KeymStoredKey removed = *key;
    u32 index = (u32)(key - g_table.keys);
    u32 last = g_table.count - 1u;
    /* Fills the gap with the last entry, so table order is not kept. Deleting A from A, B, C gives
       C, B with keys[2] wiped and count 2. When the key is itself the last one, this copies it
       onto itself and the wipe removes it. */
    g_table.keys[index] = g_table.keys[last];
    OPENSSL_cleanse(&g_table.keys[last], sizeof(g_table.keys[last]));
    g_table.count = last;
    u32 result = KEYM_SERVER_OK;
    if (KeymStoreSave(&g_table) != 0) {
        /* Keep the key while the store still holds it. */
        g_table.keys[last] = g_table.keys[index];
        g_table.keys[index] = removed;
        g_table.count = last + 1u;
        result = KEYM_SERVER_ERR_STORE;
    }
    OPENSSL_cleanse(&removed, sizeof(removed));
    AnswerWord(msg, result);
    return result;
}

static u32 ProcEncrypt(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < sizeof(KeymEncryptRequest)) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    const KeymEncryptRequest *request = (const KeymEncryptRequest *)msg->data;
    char keyId[KEYM_KEY_ID_SIZE];
    u32 textLen = 0;
    (void)memcpy_s(&textLen, sizeof(textLen), &request->textLen, sizeof(textLen));
    const KeymStoredKey *key = ReadKeyId(request->keyId, keyId) ? FindKey(keyId) : NULL;
    if (key == NULL) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_NO_KEY;
    }
    /* The text ends at textLen, at its first zero byte or at KEYM_PLAIN_TEXT_SIZE - 1 bytes,
       whichever comes first. A textLen of 100 over "hello" gives n = 5 and an answer of 12 + 5 +
       16 = 33 bytes. */
    size_t limit = textLen < KEYM_PLAIN_TEXT_SIZE - 1u ? textLen : KEYM_PLAIN_TEXT_SIZE - 1u;
    size_t n = strnlen(request->text, limit);
    u8 cipher[KEYM_PLAIN_TEXT_SIZE + KEYM_GCM_OVERHEAD];
    u32 result = KEYM_SERVER_OK;
    /* The associated data is the whole 32-byte id field, including what follows the terminator, so
       a decrypt request must carry the same 32 bytes. */
    if (KeymGcmSeal(key->key, (const u8 *)keyId, sizeof(keyId), (const u8 *)request->text, n, cipher) == 1) {
        Answer(msg, cipher, (u32)(n + KEYM_GCM_OVERHEAD));
    } else {
        Answer(msg, NULL, 0);
        result = KEYM_SERVER_ERR_STORE;
    }
    OPENSSL_cleanse(cipher, sizeof(cipher));
    return result;
}

static u32 ProcDecrypt(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < sizeof(KeymDecryptRequest)) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    const KeymDecryptRequest *request = (const KeymDecryptRequest *)msg->data;
    char keyId[KEYM_KEY_ID_SIZE];
    u32 dataLen = 0;
    (void)memcpy_s(&dataLen, sizeof(dataLen), &request->dataLen, sizeof(dataLen));
    const KeymStoredKey *key = ReadKeyId(request->keyId, keyId) ? FindKey(keyId) : NULL;
    /* The lower bound keeps dataLen - KEYM_GCM_OVERHEAD from wrapping below zero; the upper one
       keeps the result within plain. A dataLen of 33 yields 5 bytes of text. */
    if (key == NULL || dataLen < KEYM_GCM_OVERHEAD || dataLen > KEYM_CIPHER_TEXT_SIZE) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    u8 plain[KEYM_CIPHER_TEXT_SIZE];
    u32 result = KEYM_SERVER_OK;
    if (KeymGcmOpen(key->key, (const u8 *)keyId, sizeof(keyId), request->data, dataLen, plain) == 1) {
        Answer(msg, plain, dataLen - KEYM_GCM_OVERHEAD);
    } else {
        KEYM_SRV_LOG(OS_LOG_LEVEL_WARNING, "cipher text does not verify");
        Answer(msg, NULL, 0);
        result = KEYM_SERVER_ERR_PARAM;
    }
    /* Must follow Answer, which still reads the buffer; it also covers the path where verification
       failed. */
    OPENSSL_cleanse(plain, sizeof(plain));
    return result;
}

/* An acknowledgement is the end of the exchange: no answer is sent, even for a malformed record. */
static u32 ProcUpdateAck(TagMsgBlock *msg)
{
    char keyId[KEYM_KEY_ID_SIZE];
    if (!RecordKeyId(msg, keyId)) {
        return KEYM_SERVER_ERR_PARAM;
    }
    KEYM_SRV_LOG(OS_LOG_LEVEL_INFO, "key update acknowledged for %s", keyId);
    return KEYM_SERVER_OK;
}

/* ---- handlers of "keymRandTask" ---- */

static u32 ProcGenRandom(TagMsgBlock *msg)
{
    u32 count = 0;
    if (msg->data != NULL && msg->dataLen >= sizeof(count)) {
        (void)memcpy_s(&count, sizeof(count), msg->data, sizeof(count));
    }
    u8 bytes[KEYM_RANDOM_MAX];
    /* A missing or short payload leaves count at 0 and is refused here. The range test must stand
       before RAND_bytes, or a large count would write past bytes. */
    if (count == 0 || count > KEYM_RANDOM_MAX || RAND_bytes(bytes, (int)count) != 1) {
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    Answer(msg, bytes, count);
    OPENSSL_cleanse(bytes, sizeof(bytes));
    return KEYM_SERVER_OK;
}

/* Callers read the version into 32 bytes. */
NUVI_STATIC_ASSERT(sizeof(KEYM_SERVER_VERSION) <= 32, "the version text fits the callers' 32 bytes");

static u32 ProcGetVersion(TagMsgBlock *msg)
{
    static const char version[] = KEYM_SERVER_VERSION;
    /* sizeof counts the terminator, so callers receive 25 bytes for the present text and can use
       it as a C string. */
    Answer(msg, version, (u32)sizeof(version));
    return KEYM_SERVER_OK;
}

/* ---- dispatch ---- */

static const KeymServerDispatch g_serverDispatch[] = {
    { KEYM_MSG_IS_EXIST, ProcIsExist },   { KEYM_MSG_REGISTER, ProcRegister },
    { KEYM_MSG_ENCRYPT, ProcEncrypt },    { KEYM_MSG_DECRYPT, ProcDecrypt },
    { KEYM_MSG_DELETE, ProcDelete },      { KEYM_MSG_UPDATE_ACK, ProcUpdateAck },
};

/* Ids are looked up per task: a random request sent to the key task is unknown there, and the
   other way round. */
static const KeymServerDispatch g_randDispatch[] = {
    { KEYM_MSG_GEN_RANDOM, ProcGenRandom },
    { KEYM_MSG_GET_VERSION, ProcGetVersion },
};

static u32 Dispatch(TagMsgBlock *msg, const KeymServerDispatch *table, size_t count, const char *task)
{
    if (msg == NULL) {
        return KEYM_SERVER_ERR_PARAM;
    }
    /* Checked before the lookup, so no handler runs for a foreign sender. In a server running as
       uid 1000, uids 0 and 1000 pass and 1001 gets an empty answer. */
    if (msg->uid != 0 && msg->uid != (u32)getuid()) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "[%s]Permission deny, uid: %u, msgId %u", task, msg->uid, msg->msgId);
        Answer(msg, NULL, 0);
        return KEYM_SERVER_ERR_PARAM;
    }
    for (size_t i = 0; i < count; ++i) {
        if (table[i].msgId == msg->msgId) {
            return table[i].handler(msg);
        }
    }
    KEYM_SRV_LOG(OS_LOG_LEVEL_WARNING, "[%s]unknown msgId %u", task, msg->msgId);
    Answer(msg, NULL, 0);
    return KEYM_SERVER_ERR_PARAM;
}

static u32 KeymServerMsgProc(TagMsgBlock *msg)
{
    return Dispatch(msg, g_serverDispatch, sizeof(g_serverDispatch) / sizeof(g_serverDispatch[0]),
                    KEYM_SERVER_TASK_NAME);
}

static u32 KeymRandMsgProc(TagMsgBlock *msg)
{
    return Dispatch(msg, g_randDispatch, sizeof(g_randDispatch) / sizeof(g_randDispatch[0]), KEYM_RAND_TASK_NAME);
}

static void *KeymServerThread(void *arg)
{
    (void)arg;
    (void)OsMsgTaskRoutineByName(KEYM_SERVER_TASK_NAME);
    return NULL;
}

static void *KeymRandThread(void *arg)
{
    (void)arg;
    (void)OsMsgTaskRoutineByName(KEYM_RAND_TASK_NAME);
    return NULL;
}

/* Each row ties a task name to its message procedure and its thread; the thread passes the same
   name to the message routine. KeymServerMsgProc must stay with a single task, as g_table is
   unlocked. */
static const OsTaskInfo g_keymTasks[] = {
    { KEYM_SERVER_TASK_NAME, 0, 0, 0, KEYM_SERVER_TASK_DEPTH, KeymServerMsgProc, KeymServerThread },
    { KEYM_RAND_TASK_NAME, 0, 0, 0, KEYM_SERVER_TASK_DEPTH, KeymRandMsgProc, KeymRandThread },
};

/* ---- entry points ---- */

static void Forget(void)
{
    /* Belongs after the tasks have ended or when they never started, since handlers need both the
       table and the master key. */
    OPENSSL_cleanse(&g_table, sizeof(g_table));
    KeymStoreClose();
}

void *KeymServerTaskMain(void *arg)
{
    (void)arg;
    /* Loading must come before OsTaskRun, so that the first request already finds the full table.
       Starting with an empty one after a failed load would let the next register replace the
       stored keys. */
    if (KeymStoreLoad(&g_table) != 0) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "key store cannot be loaded, server not started");
        Forget();
        (void)OsCreateServiceNotify(KEYM_SERVER_PROC_NAME, 0);
        return NULL;
    }
    u32 ret = OsTaskRun(KEYM_SERVER_PROC_NAME, g_keymTasks, (int)(sizeof(g_keymTasks) / sizeof(g_keymTasks[0])));
    if (ret != 0) {
        KEYM_SRV_LOG(OS_LOG_LEVEL_ERROR, "OsTaskRun fail:0x%x", ret);
        (void)OsCreateServiceNotify(KEYM_SERVER_PROC_NAME, 0);
    }
    /* Reached after a normal end as well as after a failed start, so the keys are wiped either
       way. */
    Forget();
    return NULL;
}

u32 KeymServerNotifyUpdate(void)
{
    /* The record is zeroed before it is filled, so no stale stack bytes go out with the broadcast. */
    OsMsgEventRecord event;
    (void)memset_s(&event, sizeof(event), 0, sizeof(event));
    (void)strcpy_s(event.taskName, sizeof(event.taskName), KEYM_SERVER_TASK_NAME);
    event.eventId = KEYM_MSG_KEY_UPDATE;
    return OsMsgBroadcastEvent(&event, 1);
}
