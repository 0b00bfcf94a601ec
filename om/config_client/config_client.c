/*
 * Configuration client: every NuviOmConfig call becomes one message to the
 * configuration server task and, for synchronous operations, reads its
 * answer into the caller's records. The module table and the client task
 * "ConfigClient" are process-wide: change notifications and custom checks
 * from the server arrive on that task and reach the modules' callbacks.
 */
#include <pthread.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "config_internal.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

/* Uid of the platform's services, besides root, whose messages the client
 * task accepts from other processes. */
#ifndef NUVI_OM_CONFIG_SERVICE_UID
#define NUVI_OM_CONFIG_SERVICE_UID 1000u
#endif

/* These have to stay macros, so that __LINE__ and __FILE__ name the place of the allocation or
   release and not a shared helper. */
#define CFG_MALLOC(size) OSMemTypeMallocMon((size), OS_MEM_TYPE_PLAIN, 0, __LINE__, __FILE__)
#define CFG_FREE(p) (void)OSMemTypeFreeMon((p), OS_MEM_TYPE_PLAIN, 0, __LINE__, __FILE__)

/* One registered module. The table lock guards the whole slot; callbacks are copied out under it
   and run after it is released. */
typedef struct {
    i32 owner; /* kernel thread id of the registering thread; 0: free */
    NuviOmConfigNotifyFunc notify;
    NuviOmConfigCheckFunc checker;
    ModuleInfo info;
} ModuleSlot;

static const char g_desProName[] = NUVI_OM_CONFIG_SERVER_PROC;
static const char g_desTaskName[] = NUVI_OM_CONFIG_SERVER_TASK;
static const u32 g_desCpuId = NUVI_OM_CONFIG_SERVER_CPU;
static const char g_taskName[] = NUVI_OM_CONFIG_CLIENT_TASK;

/* Module table, client task handle and the module last registered. */
static OsMutex g_tableLock = OS_MUTEX_INITIALIZER;
/* Static storage starts zeroed, so at first each slot counts as free. */
static ModuleSlot g_moduleInfoMap[NUVI_OM_CONFIG_MODULE_SLOTS];
static pthread_t g_handler;
/* Guarded by g_tableLock. A single client task serves the modules of the process, and this flag
   keeps a second one from being started. */
static bool g_taskRunning;
static ModuleInfo g_lastModule;

/* Set by the client task once its registration is done: registration
 * waits for it, so that no notification finds the task missing. */
static pthread_mutex_t g_startLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_started = PTHREAD_COND_INITIALIZER;
static int g_startState; /* 0: pending, 1: registered, -1: failed */

/* ---------------------------------------------------------------- helpers */

static bool NameFits(const char *name)
{
    /* The length must stay below the size, because the terminating NUL needs a byte of its own. */
    return strnlen(name, NUVI_OM_CONFIG_NAME_SIZE) < NUVI_OM_CONFIG_NAME_SIZE;
}

static void NuviOmConfigGetUpper(char *name)
{
    if (name[0] == '\0') {
        CFG_ERR("NuviOmConfigGetUpper:out of bounds");
        return;
    }
    for (char *p = name; *p != '\0'; p++) {
        /* Changes ASCII letters only, independent of the locale, so a name gives the same table
           key in any process. */
        if (*p >= 'a' && *p <= 'z') {
            *p = (char)(*p - 'a' + 'A');
        }
    }
}

/* Upper-cased copy of a module name; 17 when it does not fit. */
static u32 UpperName(const char *name, char out[NUVI_OM_CONFIG_NAME_SIZE])
{
    errno_t rc = strcpy_s(out, NUVI_OM_CONFIG_NAME_SIZE, name);
    if (rc != 0) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    NuviOmConfigGetUpper(out);
    return 0;
}

static ModuleInfo CreateModuleInfo(const char *moduleName, i32 cpuId, const char *procName, const char *taskName,
                                   const char *alias)
{
    /* There is no status: on a null argument or a failed copy the fields filled so far come back
       and the rest stay zero. RegisterModule therefore tests its two names before it calls this. */
    ModuleInfo m;
    (void)memset(&m, 0, sizeof(m));
    m.cpuId = cpuId;
    if (moduleName == NULL || procName == NULL || taskName == NULL || alias == NULL) {
        CFG_ERR("CreateModuleInfo:failed PARAM is null");
        return m;
    }
    errno_t rc = strcpy_s(m.name, sizeof(m.name), moduleName);
    if (rc != 0) {
        CFG_ERR("CreateModuleInfo:failed module.name, %d", (int)rc);
        return m;
    }
    /* The table holds upper-cased names, which makes lookups independent of the case a caller
       uses, as long as the searched name is upper-cased too. */
    NuviOmConfigGetUpper(m.name);
    if ((rc = strcpy_s(m.procName, sizeof(m.procName), procName)) != 0) {
        CFG_ERR("CreateModuleInfo:failed module.procName, %d", (int)rc);
        return m;
    }
    if ((rc = strcpy_s(m.taskName, sizeof(m.taskName), taskName)) != 0) {
        CFG_ERR("CreateModuleInfo:failed module.taskName, %d", (int)rc);
        return m;
    }
    if ((rc = strcpy_s(m.taskNameAlias, sizeof(m.taskNameAlias), alias)) != 0) {
        CFG_ERR("CreateModuleInfo:failed module.taskNameAlias, %d", (int)rc);
    }
    return m;
}

/* Slot of an upper-cased module name; the table lock is held. */
static ModuleSlot *FindModuleLocked(const char *upperName)
{
    for (u32 i = 0; i < NUVI_OM_CONFIG_MODULE_SLOTS; i++) {
        ModuleSlot *s = &g_moduleInfoMap[i];
        /* The owner test comes first, as a free slot has a zeroed name that must not match. */
        if (s->owner != 0 && strncmp(s->info.name, upperName, NUVI_OM_CONFIG_NAME_SIZE) == 0) {
            return s;
        }
    }
    CFG_ERR("cant find moduleInfo[%s]", upperName);
    return NULL;
}

/* Picks the slot that already has this name, or else the first free one, so registering a module
   twice does not use up a second slot. A full table gives NUVI_OM_CONFIG_NOT_FOUND. */
static u32 AssignSlot(const ModuleInfo *info)
{
    OsMutexLock(&g_tableLock);
    ModuleSlot *chosen = NULL;
    for (u32 i = 0; i < NUVI_OM_CONFIG_MODULE_SLOTS; i++) {
        ModuleSlot *s = &g_moduleInfoMap[i];
        if (s->owner != 0 && strncmp(s->info.name, info->name, NUVI_OM_CONFIG_NAME_SIZE) == 0) {
            chosen = s;
            break;
        }
        /* The first free slot is only remembered and the search goes on, because the name may come
           later: with slot 0 free and the name in slot 3, slot 3 must win. */
        if (s->owner == 0 && chosen == NULL) {
            chosen = s;
        }
    }
    if (chosen == NULL) {
        OsMutexUnLock(&g_tableLock);
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    /* Only the module record is replaced. A module that registers again keeps the notify and
       checker functions set earlier. */
    errno_t rc = memcpy_s(&chosen->info, sizeof(chosen->info), info, sizeof(*info));
    if (rc != 0) {
        (void)memset(chosen, 0, sizeof(*chosen));
        OsMutexUnLock(&g_tableLock);
        CFG_ERR("memcpy_s failed %u", (unsigned)rc);
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    /* A kernel thread id is never 0 for a running thread, so this store is what turns the slot
       from free to used. */
    chosen->owner = (i32)syscall(SYS_gettid);
    g_lastModule = *info;
    OsMutexUnLock(&g_tableLock);
    return 0;
}

static void InitMsgBlockTo(TagMsgBlock *msg, u32 msgId, const char *task)
{
    (void)memset(msg, 0, sizeof(*msg));
    msg->msgId = msgId;
    msg->recvCpuId = g_desCpuId;
    errno_t rc = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), g_desProName);
    if (rc != 0) {
        CFG_ERR("InitMsgBlock:failed g_desProName, %d", (int)rc);
        return;
    }
    /* The task is a parameter because a flush goes to the server's update task, while the other
       requests go to g_desTaskName. */
    rc = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName), task);
    if (rc != 0) {
        CFG_ERR("InitMsgBlock:failed g_desTaskName, %d", (int)rc);
    }
}

static void InitMsgBlock(TagMsgBlock *msg, u32 msgId)
{
    InitMsgBlockTo(msg, msgId, g_desTaskName);
}

/* ---------------------------------------------------------------- sending */

static void RespFree(TagMsgBlock *resp)
{
    /* Accepting NULL lets the error paths release a response without testing whether one arrived. */
    if (resp == NULL) {
        return;
    }
    u32 rc = OsMsgSynRespFree(resp);
    if (rc != 0) {
        CFG_ERR("OsMsgSynRespFree failed : %d", (int)rc);
    }
}

/* Sends without waiting for an answer, so 0 means that the message was handed over and tells
   nothing about the server's result. A NULL sendTask leaves the sender name empty. */
static u32 SendAsyn(u32 msgId, void *data, u32 length, const char *sendTask)
{
    TagMsgBlock msg;
    InitMsgBlock(&msg, msgId);
    if (sendTask != NULL) {
        errno_t rc = strcpy_s(msg.sendTaskName, sizeof(msg.sendTaskName), sendTask);
        if (rc != 0) {
            CFG_ERR("strcpy_s:failed g_taskName, %d", (int)rc);
            /* NuviOmConfigRegisterChecker passes this code on unchanged, while it maps other send
               errors to NUVI_OM_CONFIG_SEND_FAIL. */
            return NUVI_OM_CONFIG_NOT_FOUND;
        }
    }
    (void)ConvertMsgData(&msg, data, length);
    return OsMsgAsynSend(&msg);
}

/* An answer being read: the response block and its unwrapped payload. */
typedef struct {
    TagMsgBlock *resp;
    OsShmInfo shm;
    /* Points into the unwrapped payload, so it is valid only until AnswerRelease; whatever the
       caller wants to keep has to be copied before that. */
    const u8 *data;
    u32 len;
} Answer;

static void AnswerRelease(Answer *a)
{
    (void)FreeMsgData(&a->shm);
    /* The unwrapped payload goes first and the response block it came from second. The zeroing
       after it leaves no stale pointer in the record. */
    RespFree(a->resp);
    (void)memset(a, 0, sizeof(*a));
}

/* Sends a synchronous request and unwraps a data answer. emptyCode is the
 * result for a missing or empty answer (9 for value queries, else 13). */
static u32 RequestData(u32 msgId, void *data, u32 length, u32 timeoutMs, u32 emptyCode, Answer *a)
{
    (void)memset(a, 0, sizeof(*a));
    /* On 0 the caller owns the answer and has to call AnswerRelease on each of its paths. On any
       other result everything is already released and the caller just returns. */
    TagMsgBlock msg;
    InitMsgBlock(&msg, msgId);
    (void)ConvertMsgData(&msg, data, length);
    u32 rc = OsMsgSynSend(&msg, &a->resp, timeoutMs);
    if (rc != 0) {
        CFG_ERR("sendMsg failed : %d", (int)rc);
        /* Whatever a failed send may have left in the pointer is dropped, so it cannot be released
           later. */
        a->resp = NULL;
        return NUVI_OM_CONFIG_SEND_FAIL;
    }
    if (a->resp == NULL || a->resp->data == NULL) {
        /* Nothing was unwrapped yet, so the response block is all there is to release. */
        RespFree(a->resp);
        a->resp = NULL;
        return emptyCode;
    }
    if (a->resp->dataLen == 0) {
        AnswerRelease(a);
        /* A payload that is present but has length zero gets this code of its own, whatever
           emptyCode says. */
        return NUVI_OM_CONFIG_EMPTY_DATA;
    }
    rc = GetMsgData(a->resp, &a->shm);
    /* An unwrap that reports success without an address counts as a failure too, because the
       callers read through the pointer without testing it. */
    if (rc != 0 || a->shm.address == NULL) {
        CFG_ERR("GetMsgData failed : %d", (int)rc);
        AnswerRelease(a);
        return NUVI_OM_CONFIG_NO_MEM;
    }
    a->data = (const u8 *)a->shm.address;
    a->len = a->shm.size;
    return 0;
}

/* A text answer carries its NUL as the last byte. */
static u32 CheckText(const Answer *a)
{
    /* The one NUL must be exactly the last byte. Length 4 with "abc" and its NUL passes; length 3
       without a NUL fails, as 3 is not 3 + 1; a NUL in the middle fails as well. After this check
       the data can be used as a C string. */
    size_t len = strnlen((const char *)a->data, a->len);
    if ((size_t)a->len != len + 1) {
        CFG_ERR("bug : %d != %zu", (int)a->len, len + 1);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    return 0;
}

/* Sends a status operation to one of the server's tasks and gives its status. */
static u32 RequestStatusOf(const char *task, u32 msgId, void *data, u32 length, u32 timeoutMs)
{
    /* The result mixes two sources: the server's own status when an answer came, and a local code
       when the send failed or the answer was missing or short. Callers see one number and cannot
       tell which it was. */
    TagMsgBlock msg;
    InitMsgBlockTo(&msg, msgId, task);
    (void)ConvertMsgData(&msg, data, length);
    TagMsgBlock *resp = NULL;
    u32 rc = OsMsgSynSend(&msg, &resp, timeoutMs);
    if (rc != 0) {
        CFG_ERR("sendMsg failed : %d", (int)rc);
        return NUVI_OM_CONFIG_SEND_FAIL;
    }
    u32 status;
    if (resp == NULL || resp->data == NULL) {
        status = NUVI_OM_CONFIG_SEND_FAIL;
    } else if (resp->dataLen < sizeof(u32)) {
        /* The answer must hold at least the four status bytes; further bytes are ignored. */
        status = NUVI_OM_CONFIG_INVALID_LEN;
    } else {
        (void)memcpy_s(&status, sizeof(status), resp->data, sizeof(status));
    }
    RespFree(resp);
    return status;
}

static u32 RequestStatus(u32 msgId, void *data, u32 length, u32 timeoutMs)
{
    return RequestStatusOf(g_desTaskName, msgId, data, length, timeoutMs);
}

/* Checks a key record, forcing a NUL into its last byte. */
static u32 CheckKey(NuviOmConfigKey *key)
{
    if (key == NULL) {
        CFG_ERR("key is null");
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    /* This writes to the caller's record. A text that filled the whole array loses its last byte,
       and the length test below then works on the shortened text. */
    key->name[sizeof(key->name) - 1] = '\0';
    size_t len = strlen(key->name);
    /* The stated length has to equal the real text length without the NUL. An empty key with
       length 0 passes, so a caller that needs a name must test for it. */
    if (len != key->length) {
        CFG_ERR("key: %s-%d, len: %zu", key->name, (int)key->length, len);
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    return 0;
}

static u32 CheckVal(NuviOmConfigVal *value)
{
    /* The same rule as for keys, applied to a value; here too the caller's record may get a NUL in
       its last byte. The error text gives the lengths but not the value itself. */
    if (value == NULL) {
        CFG_ERR("%s", "val is null");
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    value->text[sizeof(value->text) - 1] = '\0';
    size_t len = strlen(value->text);
    if (len != value->length) {
        CFG_ERR("%d, len: %zu", (int)value->length, len);
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    return 0;
}

/* ------------------------------------------------------------ collections */

void NuviOmConfigFreeCollections(NuviOmConfigCollections *collections)
{
    if (collections == NULL || collections->count > NUVI_OM_CONFIG_MAX_ITEMS) {
        return;
    }
    /* Takes a half-built set as well: entries may still be NULL, and an entry whose values were
       not allocated has a NULL pointer from the zeroing in Index2collections. */
    if (collections->entries != NULL) {
        for (u32 i = 0; i < collections->count; i++) {
            if (collections->entries[i].values != NULL) {
                CFG_FREE(collections->entries[i].values);
            }
        }
        CFG_FREE(collections->entries);
    }
    CFG_FREE(collections);
}

static bool SameKey(const NuviOmConfigItemWithIndex *a, const NuviOmConfigItemWithIndex *b)
{
    return strncmp(a->item.key.name, b->item.key.name, NUVI_OM_CONFIG_KEY_SIZE) == 0;
}

/* Counts runs of neighbouring equal keys, not distinct keys: the order A, A, B, A gives 3. The
   count starts at 1, so the list must not be empty. */
static u32 GetItemCnt(const NuviOmConfigItemWithIndex *items, u32 count)
{
    u32 n = 1;
    for (u32 i = 0; i + 1 < count; i++) {
        if (!SameKey(&items[i], &items[i + 1])) {
            n++;
        }
    }
    return n;
}

/* Groups a flat item list into one entry per run of equal keys, with copies of the values. When it
   fails after the first allocation, the output holds a partly built set that the caller still has
   to free with NuviOmConfigFreeCollections. */
static u32 Index2collections(const NuviOmConfigItemWithIndex *items, u32 count, NuviOmConfigCollections **out)
{
    if (items == NULL || out == NULL || count == 0 || count > NUVI_OM_CONFIG_MAX_ITEMS) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    *out = NULL;
    u32 entries = GetItemCnt(items, count);
    NuviOmConfigCollections *set = CFG_MALLOC(sizeof(*set));
    if (set == NULL) {
        CFG_ERR("NuviOmConfigGetBasic: OsMemMalloc failed");
        return NUVI_OM_CONFIG_NO_MEM;
    }
    (void)memset(set, 0, sizeof(*set));
    *out = set;
    set->entries = CFG_MALLOC(sizeof(NuviOmConfigCollection) * entries);
    if (set->entries == NULL) {
        CFG_ERR("NuviOmConfigGetBasic: OsMemMalloc(des->item:%d) failed", (int)entries);
        return NUVI_OM_CONFIG_NO_MEM;
    }
    (void)memset(set->entries, 0, sizeof(NuviOmConfigCollection) * entries);
    /* Set only once the entries exist and are zeroed, so that freeing a half-built set meets
       either a valid or a NULL values pointer in each entry. */
    set->count = entries;
    u32 built = 0;
    for (u32 i = 0; i < count && built < entries;) {
        u32 run = 1;
        /* Measures the run that starts at i. For keys A, A, B the first pass finds 2 and the
           second 1, which fills the two entries that GetItemCnt counted. */
        while (i + run < count && SameKey(&items[i], &items[i + run])) {
            run++;
        }
        /* The value count is one byte: a longer run cannot be represented. */
        if (run > 255) {
            CFG_ERR("NUVI_OM_CONFIG_BUG : run %u", (unsigned)run);
            return NUVI_OM_CONFIG_INVALID_LEN;
        }
        NuviOmConfigCollection *e = &set->entries[built];
        size_t klen = strnlen(items[i].item.key.name, NUVI_OM_CONFIG_KEY_SIZE);
        /* A length equal to the array size means that there is no NUL in it. Below that, klen + 1
           bytes take the NUL along. */
        if (klen >= NUVI_OM_CONFIG_KEY_SIZE) {
            return NUVI_OM_CONFIG_INVALID_LEN;
        }
        (void)memcpy_s(e->name, sizeof(e->name), items[i].item.key.name, klen + 1);
        e->length = (u8)klen;
        e->values = CFG_MALLOC(sizeof(NuviOmConfigValWithIndex) * run);
        if (e->values == NULL) {
            CFG_ERR("NuviOmConfigGetBasic: OsMemMalloc(des->item[index].vals):%d failed", (int)run);
            return NUVI_OM_CONFIG_NO_MEM;
        }
        (void)memset(e->values, 0, sizeof(NuviOmConfigValWithIndex) * run);
        e->valueCount = (u8)run;
        for (u32 j = 0; j < run; j++) {
            (void)NuviOmConfigcopyVal(&e->values[j].value, &items[i + j].item.value);
            /* The index comes from the record and not from its position, so gaps in the numbering
               survive. */
            e->values[j].index = items[i + j].index;
        }
        built++;
        /* Skips the whole run, so the next pass starts at the first item with another key. */
        i += run;
    }
    if (built != entries) {
        CFG_ERR("NUVI_OM_CONFIG_BUG : %d-%d", (int)built, (int)entries);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    return 0;
}

u32 NuviOmConfigIndex2Collections(const NuviOmConfigItemWithIndex *items, u32 count,
                                  NuviOmConfigCollections **collections)
{
    return Index2collections(items, count, collections);
}

/* The reverse of Index2collections: one item per value, with the index put back into the key name.
   items must have room for the sum of the valueCounts, which is not checked here;
   NuviOmConfigSetCollections computes it. */
static u32 collections2Index(const NuviOmConfigCollections *collections, NuviOmConfigItem *items)
{
    if (collections == NULL || items == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    u32 k = 0;
    for (u32 i = 0; i < collections->count; i++) {
        const NuviOmConfigCollection *e = &collections->entries[i];
        if (e->values == NULL) {
            return NUVI_OM_CONFIG_INVALID_LEN;
        }
        /* k runs on over all entries while j starts anew for each, so the items lie without gaps
           in the order of the collections. */
        for (u32 j = 0; j < e->valueCount; j++, k++) {
            NuviOmConfigItem *it = &items[k];
            (void)memset(it, 0, sizeof(*it));
            /* An entry "net.dns" with a value of index 3 becomes the key "net.dns.3". */
            int n = snprintf_s(it->key.name, sizeof(it->key.name), sizeof(it->key.name) - 1, "%s.%d", e->name,
                               (int)e->values[j].index);
            /* A negative result means that the text did not fit. A name that would use the very
               last character place is refused as well. */
            if (n < 0 || (size_t)n >= sizeof(it->key.name) - 1) {
                return NUVI_OM_CONFIG_INVALID_LEN;
            }
            it->key.length = (u8)n;
            if (NuviOmConfigcopyVal(&it->value, &e->values[j].value) != 0) {
                return NUVI_OM_CONFIG_INVALID_LEN;
            }
        }
    }
    return 0;
}

/* ------------------------------------------------------------ client task */

static u32 ProcessCustomCheck(TagMsgBlock *msg)
{
    /* Each path ends at the answer label and sends this verdict, so the server gets a reply to a
       malformed request too. It stays 0 unless a checker runs; result is only the return value of
       the message handler. */
    u32 verdict = 0;
    u32 result = NUVI_OM_CONFIG_INVALID_LEN;
    NuviOmConfigVal *values = NULL;
    OsShmInfo shm;
    if (GetMsgData(msg, &shm) != 0 || shm.address == NULL || shm.size < NUVI_OM_CONFIG_NAME_SIZE) {
        CFG_ERR("NuviOmMsgUnpackageData failed, len %u", msg->dataLen);
        goto answer;
    }
    const u8 *p = shm.address;
    /* The payload is a process name of fixed size followed by item records. The division counts
       whole records and leaves a partial one at the end unread. */
    u32 n = (shm.size - NUVI_OM_CONFIG_NAME_SIZE) / sizeof(NuviOmConfigItem);
    /* The array is one byte longer than the field and zeroed, so the name ends with a NUL even
       when it fills the field. */
    char procName[NUVI_OM_CONFIG_NAME_SIZE + 1] = { 0 };
    (void)memcpy_s(procName, sizeof(procName), p, NUVI_OM_CONFIG_NAME_SIZE);
    if (n == 0) {
        CFG_ERR("NuviOmMsgUnpackageData failed, len %u", shm.size);
        goto answer;
    }
    CFG_INFO("NuviOmMsgUnpackageData moduleName %s", procName);
    NuviOmConfigCheckFunc checker = NULL;
    OsMutexLock(&g_tableLock);
    for (u32 i = 0; i < NUVI_OM_CONFIG_MODULE_SLOTS; i++) {
        const ModuleSlot *s = &g_moduleInfoMap[i];
        /* The lookup goes by process name and not by module name: with several modules in one
           process the first used slot decides, even if its checker is NULL. */
        if (s->owner != 0 && strncmp(s->info.procName, procName, NUVI_OM_CONFIG_NAME_SIZE) == 0) {
            checker = s->checker;
            break;
        }
    }
    /* The checker runs after the lock is released, so it may call functions of this client that
       take the table lock. */
    OsMutexUnLock(&g_tableLock);
    /* Just the key of the first record is handed to the checker, together with the values of all
       the records. Records are copied out because they need not be aligned in the payload. */
    NuviOmConfigItem first;
    (void)memcpy_s(&first, sizeof(first), p + NUVI_OM_CONFIG_NAME_SIZE, sizeof(first));
    first.key.name[sizeof(first.key.name) - 1] = '\0';
    values = CFG_MALLOC(sizeof(NuviOmConfigVal) * n);
    if (values == NULL) {
        goto answer;
    }
    for (u32 i = 0; i < n; i++) {
        const u8 *rec = p + NUVI_OM_CONFIG_NAME_SIZE + (size_t)i * sizeof(NuviOmConfigItem);
        (void)memcpy_s(&values[i], sizeof(values[i]), rec + offsetof(NuviOmConfigItem, value),
                       sizeof(NuviOmConfigVal));
        /* The text comes from another process, so its end is forced before the checker reads it as
           a string. */
        values[i].text[sizeof(values[i].text) - 1] = '\0';
    }
    result = 0;
    if (checker != NULL) {
        verdict = checker(&first.key, values, n);
    }
answer:
    (void)FreeMsgData(&shm);
    u32 sendStatus = 0;
    ResMsg(msg, &verdict, sizeof(verdict), &sendStatus);
    if (values != NULL) {
        CFG_FREE(values);
    }
    /* A local failure takes precedence over the status of sending the answer. */
    return result != 0 ? result : sendStatus;
}

static u32 ProcessConfigModify(TagMsgBlock *msg)
{
    CFG_INFO("NuviOmMsgProcessConfigModify in");
    OsShmInfo shm;
    /* Handles a change notice: a module name of fixed size, then indexed items, which are grouped
       and handed to the module's notify function. Unlike a custom check it sends no answer. */
    if (GetMsgData(msg, &shm) != 0) {
        return NUVI_OM_CONFIG_NO_MEM;
    }
    u32 rc = NUVI_OM_CONFIG_INVALID_LEN;
    NuviOmConfigCollections *set = NULL;
    if (shm.address == NULL || shm.size < NUVI_OM_CONFIG_NAME_SIZE) {
        goto done;
    }
    char name[NUVI_OM_CONFIG_NAME_SIZE + 1] = { 0 };
    (void)memcpy_s(name, sizeof(name), shm.address, NUVI_OM_CONFIG_NAME_SIZE);
    CFG_INFO("NuviOmMsgProcessConfigModify[%s]", name);
    NuviOmConfigNotifyFunc notify = NULL;
    OsMutexLock(&g_tableLock);
    /* The name in the message is used as it is, so it must already be in the upper case that the
       table holds. */
    ModuleSlot *slot = FindModuleLocked(name);
    if (slot != NULL) {
        notify = slot->notify;
    }
    OsMutexUnLock(&g_tableLock);
    /* After the unlock slot may be tested but not followed, since another thread can clear it;
       that is why notify was copied under the lock. */
    if (slot == NULL) {
        goto done;
    }
    u32 n = (shm.size - NUVI_OM_CONFIG_NAME_SIZE) / sizeof(NuviOmConfigItemWithIndex);
    CFG_INFO("NuviOmMsgProcessConfigModify[%d]", (int)n);
    if (n == 0 || n > NUVI_OM_CONFIG_MAX_ITEMS) {
        rc = NUVI_OM_CONFIG_NULL_PTR;
        goto done;
    }
    /* Records start 16 bytes in; copy them out so that every field is aligned. */
    size_t bytes = (size_t)n * sizeof(NuviOmConfigItemWithIndex);
    NuviOmConfigItemWithIndex *items = CFG_MALLOC((u32)bytes);
    if (items == NULL) {
        rc = NUVI_OM_CONFIG_NO_MEM;
        goto done;
    }
    (void)memcpy_s(items, bytes, (const u8 *)shm.address + NUVI_OM_CONFIG_NAME_SIZE, bytes);
    for (u32 i = 0; i < n; i++) {
        /* SameKey and the log read the name as a string, so its end is forced first. */
        items[i].item.key.name[NUVI_OM_CONFIG_KEY_SIZE - 1] = '\0';
        CFG_INFO("NuviOmMsgProcessConfigModify key %s", items[i].item.key.name);
    }
    rc = Index2collections(items, n, &set);
    /* The grouped set holds its own copies, so the flat list can go before the callback runs. */
    CFG_FREE(items);
    if (rc == 0 && notify != NULL) {
        /* The set is only lent: it is freed as soon as the callback returns, so the callback has
           to copy what it wants to keep. */
        notify(NUVI_OM_CONFIG_NOTIFY, 0, 0, set);
    }
done:
    /* Reached with a full set, a partly built one or NULL; the free function takes all three. */
    NuviOmConfigFreeCollections(set);
    (void)FreeMsgData(&shm);
    return rc;
}

static u32 NuviOmMsgProcess(TagMsgBlock *msg)
{
    if (msg == NULL) {
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    /* A message from this same process passes with any uid; one from another process must come
       from root or the service uid. */
    if (msg->pid != (u32)getpid() && msg->uid != 0 && msg->uid != NUVI_OM_CONFIG_SERVICE_UID) {
        CFG_ERR("[NuviOmMsgProcess]Recv uid is invalid, uid: %d pid: %d %d.", (int)msg->uid, (int)msg->pid,
                (int)getpid());
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    switch (msg->msgId) {
    case NUVI_OM_CONFIG_CUSTOMCHECK:
        return ProcessCustomCheck(msg);
    case NUVI_OM_CONFIG_NOTIFY:
        return ProcessConfigModify(msg);
    /* Message ids that the client does not know are accepted without effect and do not count as
       errors. */
    default:
        return 0;
    }
}

static void *NuviOmConfigthread(void *arg)
{
    const char *taskName = arg;
    if (taskName == NULL) {
        CFG_ERR("NuviOmConfigthread param is null");
        return NULL;
    }
    /* Nobody joins this thread, so it is detached to have its resources freed when it ends. A
       failure is only logged, as the task can work all the same. */
    int rc = OsPthreadDetach(OsPthreadSelf());
    if (rc != 0) {
        CFG_ERR("Os Pthread Detach failed: %d", rc);
    }
    CFG_INFO("init task:%s", taskName);
    u32 st = OsMsgRegTask(taskName, NUVI_OM_CONFIG_CLIENT_DEPTH, NuviOmMsgProcess);
    (void)pthread_mutex_lock(&g_startLock);
    /* Written under g_startLock and followed by the broadcast, because RegisterModule waits for
       this value to leave 0. */
    g_startState = st == 0 ? 1 : -1;
    (void)pthread_cond_broadcast(&g_started);
    (void)pthread_mutex_unlock(&g_startLock);
    if (st != 0) {
        CFG_ERR("OsMsgRegTask failed : %d", (int)st);
        return NULL;
    }
    (void)OsMsgTaskRoutineByName(taskName);
    return NULL;
}

/* ----------------------------------------------------------- registration */

static u32 InformServerWith(const ModuleInfo *info)
{
    CFG_INFO("NuviOmConfigInformServer module : %s", info->name);
    /* SendAsyn takes a pointer to writable data, so the caller's const record is copied first. */
    ModuleInfo copy = *info;
    u32 rc = SendAsyn(NUVI_OM_CONFIG_INIT, &copy, sizeof(copy), NULL);
    if (rc != 0) {
        CFG_ERR("OsMsgAsynSend failed : %d", (int)rc);
    }
    return rc;
}

u32 NuviOmConfigInformServer(void)
{
    /* Announces the module that was registered last once more, for instance after a failed
       announcement. The record is copied under the lock and sent outside it. */
    OsMutexLock(&g_tableLock);
    ModuleInfo info = g_lastModule;
    OsMutexUnLock(&g_tableLock);
    return InformServerWith(&info);
}

/* Registration common to both init forms; *info receives the module. */
static u32 RegisterModule(i32 cpuId, const char *procName, const char *moduleName, bool withReg, ModuleInfo *info)
{
    /* Enters the module in the table and makes sure that the client task runs. The slot is filled
       before the task starts, so its first message already finds the module. If the task cannot
       start, the slot stays taken, and another try under the same name uses it again. */
    if (procName == NULL || moduleName == NULL || !NameFits(procName) || !NameFits(moduleName)) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    CFG_INFO("[ConfigClient] [%s] init", moduleName);
    *info = CreateModuleInfo(moduleName, cpuId, procName, g_taskName, "");
    if (AssignSlot(info) != 0) {
        CFG_ERR("[ConfigClient] [%s] init failed", moduleName);
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    /* withReg changes nothing but this log text. */
    CFG_INFO(withReg ? "init proc:%s(withReg)" : "init proc:%s", procName);
    OsMutexLock(&g_tableLock);
    CFG_INFO("modulename[%s], askName[%s] g_handler[%x]", info->name, g_taskName, (unsigned)g_handler);
    /* The table lock is held during the whole start, so two modules registering at the same time
       cannot create two tasks. The new thread must therefore not take this lock before it has
       reported its state, or both would wait forever. */
    if (!g_taskRunning) {
        (void)pthread_mutex_lock(&g_startLock);
        /* A task that ran earlier left 1 here; without the reset the wait below would end before
           the new task is registered. */
        g_startState = 0;
        (void)pthread_mutex_unlock(&g_startLock);
        int rc = OsPthreadCreate(&g_handler, NULL, NuviOmConfigthread, (void *)g_taskName);
        if (rc != 0) {
            OsMutexUnLock(&g_tableLock);
            CFG_ERR("OsPthreadCreate failed: %u", (unsigned)rc);
            return NUVI_OM_CONFIG_TASK_FAIL;
        }
        (void)pthread_mutex_lock(&g_startLock);
        /* The loop is needed because a condition wait may return without a signal. */
        while (g_startState == 0) {
            (void)pthread_cond_wait(&g_started, &g_startLock);
        }
        bool registered = g_startState == 1;
        (void)pthread_mutex_unlock(&g_startLock);
        if (!registered) {
            OsMutexUnLock(&g_tableLock);
            return NUVI_OM_CONFIG_TASK_FAIL;
        }
        /* Set only after a successful start, so the next registration tries again after a failure. */
        g_taskRunning = true;
    }
    OsMutexUnLock(&g_tableLock);
    return 0;
}

u32 NuviOmConfigInit(i32 cpuId, const char *procName, const char *moduleName)
{
    ModuleInfo info;
    u32 rc = RegisterModule(cpuId, procName, moduleName, false, &info);
    if (rc != 0) {
        return rc;
    }
    /* The announcement comes last, when the task can already receive messages. If it fails, the
       module stays registered locally and the send error is returned as it is. */
    rc = InformServerWith(&info);
    if (rc != 0) {
        CFG_ERR("NuviOmConfigInformServer failed : %u", (unsigned)rc);
    }
    return rc;
}

u32 NuviOmConfigInitWithMsgReg(i32 cpuId, const char *procName, const char *moduleName)
{
    ModuleInfo info;
    u32 rc = RegisterModule(cpuId, procName, moduleName, true, &info);
    if (rc != 0) {
        return rc;
    }
    rc = InformServerWith(&info);
    if (rc != 0) {
        CFG_ERR("NuviOmConfigInformServer failed : %u", (unsigned)rc);
        /* Here a failed announcement is reported as a task failure, unlike in NuviOmConfigInit,
           which returns the send error itself. */
        return NUVI_OM_CONFIG_TASK_FAIL;
    }
    return 0;
}

u32 NuviOmConfigUnInit(const char *moduleName)
{
    if (moduleName == NULL) {
        CFG_ERR("NuviOmConfigUnInit:moduleName is null");
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    /* The name is upper-cased first, so a module may unregister in a different case than it
       registered with. */
    char upper[NUVI_OM_CONFIG_NAME_SIZE];
    if (UpperName(moduleName, upper) != 0) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    OsMutexLock(&g_tableLock);
    ModuleSlot *slot = FindModuleLocked(upper);
    if (slot == NULL) {
        OsMutexUnLock(&g_tableLock);
        CFG_ERR("module not find");
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    (void)memset(slot, 0, sizeof(*slot));
    /* The task is shared, so it stays registered as long as any other slot is in use. */
    for (u32 i = 0; i < NUVI_OM_CONFIG_MODULE_SLOTS; i++) {
        if (g_moduleInfoMap[i].owner != 0) {
            OsMutexUnLock(&g_tableLock);
            CFG_INFO("some module still run");
            return 0;
        }
    }
    /* The slot is already cleared here. If this call fails, g_taskRunning stays true and a later
       registration goes on using the existing task. */
    u32 rc = OsMsgUnregTask(NULL, 0, g_taskName);
    if (rc != 0) {
        OsMutexUnLock(&g_tableLock);
        CFG_ERR("cancel OsMsgUnregTask fail, ret is %d", (int)rc);
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    /* Lets the next registration start a new task. */
    g_taskRunning = false;
    (void)memset(&g_handler, 0, sizeof(g_handler));
    OsMutexUnLock(&g_tableLock);
    CFG_INFO("uninit success");
    return 0;
}

void NuviOmConfigNotifyCallback(NuviOmConfigNotifyFunc fn, const char *moduleName)
{
    if (moduleName == NULL) {
        CFG_ERR("NuviOmConfigNotifyCallback:moduleName is null");
        return;
    }
    char upper[NUVI_OM_CONFIG_NAME_SIZE];
    if (UpperName(moduleName, upper) != 0) {
        CFG_ERR("NuviOmConfigNotifyCallback:strcpy failed, %d", (int)NUVI_OM_CONFIG_INVALID_PARAM);
        return;
    }
    OsMutexLock(&g_tableLock);
    ModuleSlot *slot = FindModuleLocked(upper);
    if (slot != NULL) {
        /* The module has to be registered first. NULL turns notifications off, because
           ProcessConfigModify tests the pointer before it calls. */
        slot->notify = fn;
    }
    OsMutexUnLock(&g_tableLock);
    if (slot == NULL) {
        CFG_ERR("can not find inited module info");
    }
}

u32 NuviOmConfigStart(void)
{
    /* A failure is logged but not returned: the caller gets 0 in either case. */
    u32 rc = OsMsgMain();
    if (rc != 0) {
        CFG_ERR("OsMsgMain failed: %d", (int)rc);
    }
    return 0;
}

/* ------------------------------------------------------- watch, checkers */

u32 NuviOmConfigWatchBasic(const char *key, u32 keyLength, u32 msgId, const char *upperName)
{
    /* The length is sent as one byte, so 0 and multiples of 256 are refused, 256 being a value
       that would arrive as 0. It must also equal the text length and leave room for a NUL.
       upperName has to be upper-cased by the caller, as the table lookup compares it as it is. */
    if (key == NULL || (keyLength & 0xFFu) == 0 || keyLength != strnlen(key, NUVI_OM_CONFIG_KEY_SIZE) ||
        keyLength >= NUVI_OM_CONFIG_KEY_SIZE || upperName == NULL) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    char name[NUVI_OM_CONFIG_NAME_SIZE];
    OsMutexLock(&g_tableLock);
    ModuleSlot *slot = FindModuleLocked(upperName);
    if (slot != NULL) {
        (void)memcpy_s(name, sizeof(name), slot->info.name, sizeof(name));
    }
    OsMutexUnLock(&g_tableLock);
    /* From here on the code uses the copied name and not the slot, which may be cleared once the
       lock is free. */
    if (slot == NULL) {
        CFG_ERR("[ConfigClient] watch failed");
        return NUVI_OM_CONFIG_NOT_FOUND;
    }
    NuviOmConfigWatchReq *req = CFG_MALLOC(sizeof(*req));
    if (req == NULL) {
        return NUVI_OM_CONFIG_NO_MEM;
    }
    (void)memset(req, 0, sizeof(*req));
    (void)memcpy_s(req->key, sizeof(req->key), key, keyLength);
    req->keyLength = (u8)keyLength;
    name[sizeof(name) - 1] = '\0';
    (void)strcpy_s(req->moduleName, sizeof(req->moduleName), name);
    req->moduleNameLength = (u8)strlen(name);
    /* Waits for the server's status. The table lock is not held meanwhile, so the client task can
       go on handling notifications. */
    u32 rc = RequestStatus(msgId, req, sizeof(*req), NUVI_OM_CONFIG_TIMEOUT_MS);
    CFG_FREE(req);
    return rc;
}

static u32 WatchCommon(const char *key, u32 keyLength, const char *moduleName, u32 msgId, const char *nullText)
{
    if (moduleName == NULL) {
        CFG_ERR("%s", nullText);
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    char upper[NUVI_OM_CONFIG_NAME_SIZE];
    if (UpperName(moduleName, upper) != 0) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    return NuviOmConfigWatchBasic(key, keyLength, msgId, upper);
}

u32 NuviOmConfigWatch(const char *key, u32 keyLength, const char *moduleName)
{
    return WatchCommon(key, keyLength, moduleName, NUVI_OM_CONFIG_WATCH, "NuviOmConfigWatch:moduleName is null");
}

u32 NuviOmConfigUnwatch(const char *key, u32 keyLength, const char *moduleName)
{
    return WatchCommon(key, keyLength, moduleName, NUVI_OM_CONFIG_UNWATCH, "NuviOmConfigUnwatch:moduleName is null");
}

u32 NuviOmConfigRegisterChecker(const NuviOmConfigKey *keys, u32 count, NuviOmConfigCheckFunc fn,
                                const char *moduleName)
{
    if (keys == NULL || count == 0 || fn == NULL || moduleName == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    char upper[NUVI_OM_CONFIG_NAME_SIZE];
    /* The message carries one record more than count, so count must be smaller than the number of
       records that fit. If 16 fit, 15 keys pass, since they make 16 records with the leading one. */
    if (UpperName(moduleName, upper) != 0 || count >= NUVI_OM_CONFIG_INLINE_MAX / sizeof(NuviOmConfigKey)) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    char procName[NUVI_OM_CONFIG_NAME_SIZE];
    OsMutexLock(&g_tableLock);
    ModuleSlot *slot = FindModuleLocked(upper);
    if (slot != NULL) {
        (void)memcpy_s(procName, sizeof(procName), slot->info.procName, sizeof(procName));
    }
    OsMutexUnLock(&g_tableLock);
    if (slot == NULL) {
        CFG_ERR("can not find inited module info");
        return NUVI_OM_CONFIG_NO_MODULE;
    }
    procName[sizeof(procName) - 1] = '\0';
    /* The first record carries the process name in place of a key. ProcessCustomCheck gets the
       process name back and finds the checker by it. */
    u32 bytes = (count + 1) * (u32)sizeof(NuviOmConfigKey);
    NuviOmConfigKey *payload = CFG_MALLOC(bytes);
    if (payload == NULL) {
        return NUVI_OM_CONFIG_NO_MEM;
    }
    (void)memset(payload, 0, bytes);
    (void)strcpy_s(payload[0].name, sizeof(payload[0].name), procName);
    payload[0].length = (u8)strlen(procName);
    (void)memcpy_s(&payload[1], bytes - sizeof(NuviOmConfigKey), keys, (size_t)count * sizeof(NuviOmConfigKey));
    /* Names the client task as the sender, because the server's custom checks are handled on that
       task. */
    u32 rc = SendAsyn(NUVI_OM_CONFIG_REGCHECKER, payload, bytes, g_taskName);
    CFG_FREE(payload);
    if (rc == NUVI_OM_CONFIG_NOT_FOUND) {
        return rc;
    }
    if (rc != 0) {
        CFG_ERR("OsMsgAsynSend err, ret = %d.", (int)rc);
        return NUVI_OM_CONFIG_SEND_FAIL;
    }
    OsMutexLock(&g_tableLock);
    /* The slot is looked up again instead of reusing the earlier pointer, since the module may
       have unregistered while the lock was free. The function is stored only after the send
       succeeded. */
    slot = FindModuleLocked(upper);
    if (slot != NULL) {
        slot->checker = fn;
    }
    OsMutexUnLock(&g_tableLock);
    return 0;
}

/* ------------------------------------------------------------------ reads */

static u32 NuviOmConfigStringGetBasic(NuviOmConfigItem *item, u32 msgId)
{
    if (item == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    Answer a;
    /* The whole item is sent, but only its value is replaced by the answer. If the request fails,
       the item stays as it was. */
    u32 rc = RequestData(msgId, item, sizeof(*item), NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_NO_ANSWER, &a);
    if (rc != 0) {
        return rc;
    }
    rc = CheckText(&a);
    if (rc == 0) {
        /* The answer length counts the NUL and the stored length does not: "abc" arrives with
           length 4 and is stored with 3. A text too long for the record gives an error and length
           0. */
        rc = memcpy_s(item->value.text, sizeof(item->value.text), a.data, a.len) == 0 ? 0 : NUVI_OM_CONFIG_INVALID_LEN;
        item->value.length = rc == 0 ? a.len - 1 : 0;
    }
    AnswerRelease(&a);
    return rc;
}

u32 NuviOmConfigStringGet(NuviOmConfigItem *item)
{
    return NuviOmConfigStringGetBasic(item, NUVI_OM_CONFIG_STRINGGET);
}

u32 NuviOmConfigStringGetDefault(NuviOmConfigItem *item)
{
    return NuviOmConfigStringGetBasic(item, NUVI_OM_CONFIG_STRINGGETDEFAULT);
}

static u32 NuviOmConfigStringMgetBasic(NuviOmConfigItem *items, u32 count, u32 msgId)
{
    if (items == NULL || count == 0 || count > NUVI_OM_CONFIG_MAX_ITEMS) {
        CFG_ERR("NuviOmConfigStringMgetBasic param err or list is null: len[%u]", (unsigned)count);
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    /* Only the keys are sent. The answer has no keys, so its values are matched to the items by
       position. */
    u32 bytes = count * (u32)sizeof(NuviOmConfigKey);
    NuviOmConfigKey *keys = CFG_MALLOC(bytes);
    if (keys == NULL) {
        return NUVI_OM_CONFIG_NO_MEM;
    }
    u32 rc = 0;
    for (u32 i = 0; i < count && rc == 0; i++) {
        /* The first bad key ends the loop, and then nothing is sent at all. */
        rc = CheckKey(&items[i].key);
        if (rc == 0) {
            keys[i] = items[i].key;
        }
    }
    Answer a;
    if (rc == 0) {
        rc = RequestData(msgId, keys, bytes, NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_NO_ANSWER, &a);
    }
    CFG_FREE(keys);
    /* The answer record is filled only by RequestData, so it must not be touched, not even
       released, before this test. */
    if (rc != 0) {
        return rc;
    }
    /* A length that is no multiple of the value size cannot be split into records, so no item is
       changed. */
    if (a.len % sizeof(NuviOmConfigVal) != 0) {
        AnswerRelease(&a);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    u32 n = a.len / (u32)sizeof(NuviOmConfigVal);
    /* The smaller count wins: extra values are ignored, and items without an answer keep their old
       value. The result is 0 in both cases, so the caller cannot see a short answer. */
    for (u32 i = 0; i < n && i < count; i++) {
        NuviOmConfigVal v;
        (void)memcpy_s(&v, sizeof(v), a.data + (size_t)i * sizeof(v), sizeof(v));
        (void)NuviOmConfigcopyVal(&items[i].value, &v);
    }
    AnswerRelease(&a);
    return 0;
}

u32 NuviOmConfigStringMget(NuviOmConfigItem *items, u32 count)
{
    return NuviOmConfigStringMgetBasic(items, count, NUVI_OM_CONFIG_STRINGMGET);
}

u32 NuviOmConfigStringMgetDefault(NuviOmConfigItem *items, u32 count)
{
    return NuviOmConfigStringMgetBasic(items, count, NUVI_OM_CONFIG_STRINGMGETDEFAULT);
}

static u32 NuviOmConfigStringInstGetBasic(const NuviOmConfigKey *key, NuviOmConfigVal **values, u32 *count, u32 msgId)
{
    if (key == NULL || values == NULL || count == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    NuviOmConfigKey k;
    (void)memset(&k, 0, sizeof(k));
    (void)NuviOmConfigcopyKey(&k, key);
    CFG_INFO("NuviOmConfigStringInstGet: %s,%d", k.name, (int)k.length);
    Answer a;
    /* Sends the key name with its NUL and not the whole key record, unlike the collection reads. */
    u32 rc = RequestData(msgId, k.name, (u32)strlen(k.name) + 1, NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_NO_ANSWER,
                         &a);
    if (rc != 0) {
        return rc;
    }
    if (a.len % sizeof(NuviOmConfigVal) != 0) {
        AnswerRelease(&a);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    u32 n = a.len / (u32)sizeof(NuviOmConfigVal);
    /* This array goes to the caller, who has to free it. The outputs are written at the very end,
       so they stay untouched on any error. */
    NuviOmConfigVal *out = CFG_MALLOC(a.len);
    if (out == NULL) {
        AnswerRelease(&a);
        return NUVI_OM_CONFIG_NO_MEM;
    }
    for (u32 i = 0; i < n; i++) {
        /* Copying through a local record avoids reading the payload through a pointer that may not
           be aligned. */
        NuviOmConfigVal v;
        (void)memcpy_s(&v, sizeof(v), a.data + (size_t)i * sizeof(v), sizeof(v));
        (void)memset(&out[i], 0, sizeof(out[i]));
        (void)NuviOmConfigcopyVal(&out[i], &v);
    }
    AnswerRelease(&a);
    *values = out;
    *count = n;
    return 0;
}

u32 NuviOmConfigStringInstGet(const NuviOmConfigKey *key, NuviOmConfigVal **values, u32 *count)
{
    return NuviOmConfigStringInstGetBasic(key, values, count, NUVI_OM_CONFIG_STRINGINSGET);
}

u32 NuviOmConfigStringInstGetDefault(const NuviOmConfigKey *key, NuviOmConfigVal **values, u32 *count)
{
    return NuviOmConfigStringInstGetBasic(key, values, count, NUVI_OM_CONFIG_STRINGINSGETDEFAULT);
}

static u32 NuviOmConfigGetBasic(const NuviOmConfigKey *key, NuviOmConfigCollections **collections, u32 msgId)
{
    if (key == NULL || collections == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    *collections = NULL;
    /* The request needs writable data while the key is const, hence the copy. */
    NuviOmConfigKey k = *key;
    Answer a;
    u32 rc = RequestData(msgId, &k, sizeof(k), NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_NO_ANSWER, &a);
    if (rc != 0) {
        return rc;
    }
    if (a.len % sizeof(NuviOmConfigItemWithIndex) != 0) {
        AnswerRelease(&a);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    u32 n = a.len / (u32)sizeof(NuviOmConfigItemWithIndex);
    NuviOmConfigItemWithIndex *items = CFG_MALLOC(a.len);
    if (items == NULL) {
        AnswerRelease(&a);
        return NUVI_OM_CONFIG_NO_MEM;
    }
    (void)memcpy_s(items, a.len, a.data, a.len);
    AnswerRelease(&a);
    for (u32 i = 0; i < n; i++) {
        /* Grouping needs names that end inside their array; without this, a full array would be
           refused there. */
        items[i].item.key.name[NUVI_OM_CONFIG_KEY_SIZE - 1] = '\0';
    }
    /* The set belongs to the caller, who frees it with NuviOmConfigFreeCollections. That holds
       after an error too, since a partly built set may be left in the output; it is NULL when
       nothing was built. */
    rc = Index2collections(items, n, collections);
    CFG_FREE(items);
    return rc;
}

u32 NuviOmConfigGet(const NuviOmConfigKey *key, NuviOmConfigCollections **collections)
{
    return NuviOmConfigGetBasic(key, collections, NUVI_OM_CONFIG_GET);
}

u32 NuviOmConfigGetDefault(const NuviOmConfigKey *key, NuviOmConfigCollections **collections)
{
    return NuviOmConfigGetBasic(key, collections, NUVI_OM_CONFIG_GETDEFAULT);
}

u32 NuviOmConfigGetAttribute(const NuviOmConfigKey *key, tagNuviOmConfigAttribute *attribute)
{
    if (key == NULL || attribute == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    NuviOmConfigKey k = *key;
    Answer a;
    u32 rc = RequestData(NUVI_OM_CONFIG_GETATTRIBUTE, &k, sizeof(k), NUVI_OM_CONFIG_TIMEOUT_MS,
                         NUVI_OM_CONFIG_NO_ANSWER, &a);
    if (rc != 0) {
        return rc;
    }
    /* A shorter answer is accepted and the fields it does not reach are zero. A longer one is
       refused and leaves the caller's record unchanged. */
    if (a.len > sizeof(*attribute)) {
        rc = NUVI_OM_CONFIG_NOT_FOUND;
    } else {
        (void)memset(attribute, 0, sizeof(*attribute));
        (void)memcpy_s(attribute, sizeof(*attribute), a.data, a.len);
        attribute->group[sizeof(attribute->group) - 1] = '\0';
    }
    AnswerRelease(&a);
    return rc;
}

/* ----------------------------------------------------------------- writes */

u32 NuviOmConfigStringSet(NuviOmConfigItem *item)
{
    if (item == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    /* The caller's item is zeroed before the return on each path from here on, failed checks
       included, so the value does not linger in its memory. A caller that wants to try again has
       to fill the item anew. */
    u32 rc = CheckKey(&item->key);
    if (rc == 0) {
        rc = CheckVal(&item->value);
    }
    if (rc == 0) {
        rc = RequestStatus(NUVI_OM_CONFIG_STRINGSET, item, sizeof(*item), NUVI_OM_CONFIG_TIMEOUT_MS);
    }
    (void)memset_s(item, sizeof(*item), 0, sizeof(*item));
    return rc;
}

u32 NuviOmConfigStringMset(NuviOmConfigItem *items, u32 count)
{
    if (items == NULL || count == 0 || count > NUVI_OM_CONFIG_MAX_ITEMS) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    for (u32 i = 0; i < count; i++) {
        /* All items are checked before anything is sent, so one bad item keeps the whole batch
           from the server. The caller's array is not zeroed here, unlike in NuviOmConfigStringSet. */
        if (CheckKey(&items[i].key) != 0 || CheckVal(&items[i].value) != 0) {
            return NUVI_OM_CONFIG_INVALID_PARAM;
        }
    }
    return RequestStatus(NUVI_OM_CONFIG_STRINGMSET, items, count * (u32)sizeof(NuviOmConfigItem),
                         NUVI_OM_CONFIG_TIMEOUT_MS);
}

u32 NuviOmConfigStringInstSet(NuviOmConfigKey *key, NuviOmConfigVal *values, u32 count)
{
    if (key == NULL || values == NULL || count == 0 || count > NUVI_OM_CONFIG_MAX_ITEMS || CheckKey(key) != 0) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    for (u32 i = 0; i < count; i++) {
        if (CheckVal(&values[i]) != 0) {
            return NUVI_OM_CONFIG_INVALID_PARAM;
        }
    }
    /* Values do not carry a key of their own, so a full item list is built and sent as an ordinary
       multi-set. */
    u32 bytes = count * (u32)sizeof(NuviOmConfigItem);
    NuviOmConfigItem *items = CFG_MALLOC(bytes);
    if (items == NULL) {
        CFG_ERR("NuviOmConfigStringInstSet: OsMemMalloc:%d failed", (int)bytes);
        return NUVI_OM_CONFIG_NO_MEM;
    }
    (void)memset(items, 0, bytes);
    u32 rc = 0;
    for (u32 j = 0; j < count && rc == 0; j++) {
        /* The position becomes the instance number: key "dns" with three values is sent as
           "dns.0", "dns.1" and "dns.2". */
        int n = snprintf_s(items[j].key.name, sizeof(items[j].key.name), sizeof(items[j].key.name) - 1, "%s.%u",
                           key->name, (unsigned)j);
        /* A key that was valid alone can become too long with its number added, and it is refused
           rather than cut. */
        if (n < 0 || (size_t)n >= sizeof(items[j].key.name) - 1) {
            rc = NUVI_OM_CONFIG_INVALID_PARAM;
            break;
        }
        items[j].key.length = (u8)n;
        if (NuviOmConfigcopyVal(&items[j].value, &values[j]) != 0) {
            rc = NUVI_OM_CONFIG_NOT_FOUND;
        }
    }
    if (rc == 0) {
        rc = RequestStatus(NUVI_OM_CONFIG_STRINGMSET, items, bytes, NUVI_OM_CONFIG_TIMEOUT_MS);
    }
    (void)memset_s(items, bytes, 0, bytes);
    /* The buffer was zeroed just before, so no configuration value stays behind in freed memory. */
    CFG_FREE(items);
    return rc;
}

u32 NuviOmConfigSetCollections(NuviOmConfigCollections *collections)
{
    if (collections == NULL || collections->entries == NULL || collections->count > NUVI_OM_CONFIG_MAX_ITEMS) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    u32 total = 0;
    for (u32 i = 0; i < collections->count; i++) {
        NuviOmConfigCollection *e = &collections->entries[i];
        e->name[sizeof(e->name) - 1] = '\0';
        /* An entry needs a name here, while CheckKey would let an empty one pass. */
        if (e->length == 0 || strlen(e->name) != e->length || e->values == NULL) {
            return NUVI_OM_CONFIG_INVALID_PARAM;
        }
        for (u32 j = 0; j < e->valueCount; j++) {
            if (CheckVal(&e->values[j].value) != 0) {
                return NUVI_OM_CONFIG_INVALID_PARAM;
            }
        }
        /* Adds up the values and not the entries: an entry with 2 values and one with 3 need 5
           items. */
        total += e->valueCount;
    }
    /* Entries may have no values at all; if that is true of each of them, there is nothing to
       send. */
    if (total == 0) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    u32 bytes = total * (u32)sizeof(NuviOmConfigItem);
    NuviOmConfigItem *items = CFG_MALLOC(bytes);
    if (items == NULL) {
        return NUVI_OM_CONFIG_NO_MEM;
    }
    /* A name that does not fit together with its index ends the operation before anything is sent. */
    u32 rc = collections2Index(collections, items);
    if (rc == 0) {
        rc = RequestStatus(NUVI_OM_CONFIG_SETCOLLECTIONS, items, bytes, NUVI_OM_CONFIG_TIMEOUT_MS);
    }
    (void)memset_s(items, bytes, 0, bytes);
    CFG_FREE(items);
    return rc;
}

/* ------------------------------------------------------------ whole store */

u32 NuviOmConfigImport(const char *text, u32 length)
{
    /* length does not count the NUL. UINT32_MAX is refused because length + 1 would wrap to 0 in
       the request below. */
    if (text == NULL || strlen(text) != length || length == UINT32_MAX) {
        return NUVI_OM_CONFIG_INVALID_PARAM;
    }
    /* The extra byte sends the NUL along. An import has a timeout constant of its own. */
    return RequestStatus(NUVI_OM_CONFIG_IMPORT, (void *)text, length + 1, NUVI_OM_CONFIG_IMPORT_TIMEOUT_MS);
}

u32 NuviOmConfigGetImportErr(NuviOmConfigImportErrBuf *errorBuffer)
{
    if (errorBuffer == NULL) {
        CFG_ERR("NuviOmConfigGetImportErr errInfo is NULL");
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    if (errorBuffer->buf == NULL || errorBuffer->len < NUVI_OM_CONFIG_IMPORT_ERR_MIN) {
        CFG_ERR("errBuf invalid, buflen[%u]", (unsigned)errorBuffer->len);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    Answer a;
    /* No request data is needed. A missing answer is reported as a send failure here, not as
       NUVI_OM_CONFIG_NO_ANSWER as in the value reads. */
    u32 rc = RequestData(NUVI_OM_CONFIG_GETIMPORTERR, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_SEND_FAIL, &a);
    CFG_INFO("OsMsgSynSend ret:%d", (int)rc);
    if (rc != 0) {
        return rc;
    }
    rc = CheckText(&a);
    /* The text is copied with its NUL. A text larger than the caller's buffer is an error and is
       not cut. */
    if (rc == 0 && memcpy_s(errorBuffer->buf, errorBuffer->len, a.data, a.len) != 0) {
        rc = NUVI_OM_CONFIG_INVALID_LEN;
    }
    AnswerRelease(&a);
    return rc;
}

u32 NuviOmConfigExport(char **data, u32 *length)
{
    if (data == NULL || length == NULL) {
        return NUVI_OM_CONFIG_NULL_PTR;
    }
    Answer a;
    u32 rc = RequestData(NUVI_OM_CONFIG_EXPORT, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_SEND_FAIL, &a);
    if (rc != 0) {
        return rc;
    }
    rc = CheckText(&a);
    if (rc == 0) {
        /* The caller gets this copy and has to free it. The returned length counts the NUL, while
           NuviOmConfigImport wants it without: an exported "abc" gives 4 and has to be imported
           with 3. */
        char *copy = CFG_MALLOC(a.len);
        if (copy == NULL) {
            CFG_ERR("NuviOmConfigExport: OsMemMalloc failed");
            rc = NUVI_OM_CONFIG_NO_MEM;
        } else {
            (void)memcpy_s(copy, a.len, a.data, a.len);
            *data = copy;
            *length = a.len;
        }
    }
    AnswerRelease(&a);
    return rc;
}

u32 NuviOmConfigReset(void)
{
    /* This and the next three operations send an empty request and return the server's status, or
       a local code if no usable answer came. */
    return RequestStatus(NUVI_OM_CONFIG_RESET, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS);
}

u32 NuviOmConfigBackup(void)
{
    return RequestStatus(NUVI_OM_CONFIG_BACKUP, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS);
}

u32 NuviOmConfigRestore(void)
{
    return RequestStatus(NUVI_OM_CONFIG_RESTORE, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS);
}

u32 NuviOmConfigRecoverable(void)
{
    return RequestStatus(NUVI_OM_CONFIG_RECOVERABLE, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS);
}

/* The update task takes its messages in order and writes what is queued
 * before it answers: every value accepted before this call is then stored. */
u32 NuviOmConfigFlush(void)
{
    return RequestStatusOf(NUVI_OM_CONFIG_UPDATE_TASK, NUVI_OM_CONFIG_FLUSH, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS);
}

u32 NuviOmConfigGetVersion(char *buffer, u32 size)
{
    if (buffer == NULL) {
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    if (size < NUVI_OM_CONFIG_VERSION_BUF_MIN) {
        CFG_ERR("versionBuf invalid, bufLen[%u]", (unsigned)size);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    Answer a;
    u32 rc = RequestData(NUVI_OM_CONFIG_GETVERSION, NULL, 0, NUVI_OM_CONFIG_TIMEOUT_MS, NUVI_OM_CONFIG_SEND_FAIL, &a);
    if (rc != 0) {
        return rc;
    }
    rc = CheckText(&a);
    /* CheckText has shown that the NUL lies inside the answer, so it can be read as a string here.
       strcpy_s fails if the caller's buffer is too small. */
    if (rc == 0 && strcpy_s(buffer, size, (const char *)a.data) != 0) {
        CFG_ERR("strcpy_s Version is fail!");
        rc = NUVI_OM_CONFIG_INVALID_LEN;
    }
    AnswerRelease(&a);
    return rc;
}
