/*
 * Log store: one ring cache per log type and the saving of cached records
 * to the type's files, when a cache is 80 % full, on the save timer and on
 * request. Records of Oper and System carry a sequence number that goes on
 * across both types and is recovered from the files after a restart.
 *
 * Used from the server's one message thread only; no locks.
 */
#include <string.h>
#include <time.h>

#include "log_server_internal.h"
#include "secbnd.h"

#define PLOG_STORE_AREA_START 7592u
#define PLOG_MAX_LOG_LEN_MIN 96u
#define PLOG_MAX_LOG_LEN_MAX 1023u
#define PLOG_SEQ_LAST 4294967294u

PlogStore *g_plogMemBuff = NULL;

PlogStore *GetLogBuffer(void)
{
    return g_plogMemBuff;
}

u32 LogCheckSum(const void *data, u32 length)
{
    (void)data;
    (void)length;
    return 0;
}

u32 CheckLogBuf(const PlogStore *store)
{
    if (store == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "g_plogMemBuff NULL");
        return PLOG_ERR_NO_STORE;
    }
    if (!store->configured && !store->started) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log is not inited");
        return PLOG_ERR_NOT_INIT;
    }
    return PLOG_SERVER_OK;
}

static PlogSlotHeader *Slot(const PlogStore *store, u32 type, u32 index)
{
    return (PlogSlotHeader *)(store->area + store->caches[type].offset + (size_t)index * store->ulMaxLogLen);
}

/* ---- scratch buffers ---- */

static u32 LogGetValidPrivateBuffer(PlogStore *store, PlogScratch **out)
{
    for (u32 i = 0; i < store->scratchNum; ++i) {
        if (store->scratch[i].inUse == 0) {
            store->scratch[i].inUse = 1;
            *out = &store->scratch[i];
            return PLOG_SERVER_OK;
        }
    }
    return PLOG_SERVER_ERR;
}

static void LogSetPrivateBufferFree(PlogScratch *buffer)
{
    if (buffer != NULL) {
        buffer->inUse = 0;
    }
}

/* ---- creating and starting ---- */

static u32 CheckConfig(const PlogLogConfig *config)
{
    if (config->ulMaxLogLen == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "maxLogLen == 0.");
        return PLOG_SERVER_PARAM_ERR;
    }
    if (config->ulMaxLogLen < PLOG_MAX_LOG_LEN_MIN || config->ulMaxLogLen > PLOG_MAX_LOG_LEN_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "null ptr or bad log size");
        return PLOG_SERVER_PARAM_ERR;
    }
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; ++i) {
        if (config->types[i].ulCacheSize < config->ulMaxLogLen || config->types[i].ulFileSize < config->ulMaxLogLen) {
            PLOG_PRINT(PLOG_PRINT_ERR, "null ptr or too small size");
            return PLOG_SERVER_PARAM_ERR;
        }
    }
    if (config->saveThreshold < config->saveShare || config->saveThreshold > 1.0f || config->saveShare < 0.0f ||
        config->timerSaveShare < 0.0f || config->timerSaveShare > 1.0f) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log percent invalid");
        return PLOG_SERVER_PARAM_ERR;
    }
    return PLOG_SERVER_OK;
}

u32 JQW_LOG_Config(const PlogLogConfig *config)
{
    if (config == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "invalid param.");
        return PLOG_SERVER_PARAM_ERR;
    }
    if (g_plogMemBuff != NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "log is moudel had inited.");
        return PLOG_SERVER_OK;
    }
    u32 ret = CheckConfig(config);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    u64 areaSize = 0;
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; ++i) {
        areaSize += config->types[i].ulCacheSize;
    }
    u32 scratchNum = config->scratchBufferNum != 0 ? config->scratchBufferNum : PLOG_SCRATCH_BUFFERS;
    u64 scratchBytes = (u64)scratchNum * (config->ulMaxLogLen + PLOG_LINE_EXTRA);
    u64 total = sizeof(PlogStore) + areaSize + (u64)scratchNum * sizeof(PlogScratch) + scratchBytes + 16u;
    if (total > UINT32_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "null ptr or too small size");
        return PLOG_SERVER_PARAM_ERR;
    }
    u8 *block = (u8 *)PLOG_MALLOC((u32)total);
    if (block == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "PlogMalloc failed");
        return PLOG_SERVER_PARAM_ERR;
    }
    (void)memset_s(block, (size_t)total, 0, (size_t)total);
    PlogStore *store = (PlogStore *)block;
    store->area = block + sizeof(PlogStore);
    store->scratch = (PlogScratch *)(store->area + areaSize);
    store->scratchData = (char *)(store->scratch + scratchNum);
    store->scratchNum = scratchNum;
    store->mode = config->mode;
    store->ulMaxLogLen = config->ulMaxLogLen;
    store->saveThreshold = config->saveThreshold;
    store->saveShare = config->saveShare;
    store->timerSaveShare = config->timerSaveShare;
    u32 offset = 0;
    for (u32 i = 0; i < PLOG_LOG_TYPE_NUM; ++i) {
        const PlogTypeConfig *type = &config->types[i];
        store->caches[i].capacity = type->ulCacheSize / config->ulMaxLogLen;
        store->caches[i].offset = offset;
        offset += type->ulCacheSize;
        store->dirs[i].ulFileSize = type->ulFileSize;
        store->dirs[i].totalLimit = type->totalSize;
        (void)strcpy_s(store->dirs[i].dirPath, sizeof(store->dirs[i].dirPath), type->folderPath);
    }
    for (u32 i = 0; i < scratchNum; ++i) {
        store->scratch[i].data = store->scratchData + (size_t)i * (config->ulMaxLogLen + PLOG_LINE_EXTRA);
    }
    (void)memcpy_s(store->namedLogs, sizeof(store->namedLogs), config->namedLogs, sizeof(config->namedLogs));
    (void)strcpy_s(store->logRoot, sizeof(store->logRoot), config->logRootPath);
    store->nextSeq = 1;
    store->configured = 1;
    g_plogMemBuff = store;
    PLOG_PRINT(PLOG_PRINT_INFO, "JQW_LOG_Config success");
    return PLOG_SERVER_OK;
}

static int KeepLargestSequence(const char *line, long offset, FILE *fp, void *ctx)
{
    (void)offset;
    (void)fp;
    u32 level = 0;
    u32 type = 0;
    u32 seconds = 0;
    u32 seq = 0;
    u32 length = 0;
    char module[PLOG_MODULE_NAME_LEN];
    u32 *largest = (u32 *)ctx;
    if (LogInitSeqLogParseStringEx(line, &level, &type, &seconds, module, &seq, &length) == 0 && seq > *largest) {
        *largest = seq;
    }
    return 0;
}

/* Largest sequence number in the newest file of type, closed or not; 0 when there is none.
 * A newest file that is already closed still holds the last numbers given out. */
static u32 LogInitSeqFromLogFile(const PlogStore *store, u32 type, u32 *largest)
{
    const PlogDirDesc *dir = &store->dirs[type];
    *largest = 0;
    if (dir->acPreFName[0] == '\0') {
        return PLOG_SERVER_OK;
    }
    return PlogForEachLine(dir->acPreFName, "r", store->ulMaxLogLen + PLOG_READ_EXTRA, KeepLargestSequence, largest);
}

static void RecoverSequence(PlogStore *store)
{
    static const char *const failText[] = { "LogInitSeqFromLogFile by operation log failed!",
                                            "LogInitSeqFromLogFile by system log failed!" };
    for (u32 type = NUVI_OM_LOG_TYPE_OPERATION; type <= NUVI_OM_LOG_TYPE_SYSTEM; ++type) {
        u32 largest = 0;
        if (LogInitSeqFromLogFile(store, type, &largest) != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "%s", failText[type]);
            continue;
        }
        if (largest != 0 && largest < PLOG_SEQ_LAST && largest + 1u > store->nextSeq) {
            store->nextSeq = largest + 1u;
        }
    }
}

u32 LogBaseInit(u32 scan)
{
    PlogStore *store = g_plogMemBuff;
    if (store == NULL || !store->configured) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log config is moudel not inited.");
        return PLOG_SERVER_PARAM_ERR;
    }
    if (store->ulMaxLogLen == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "have not configured[%d][%d]", (int)store->configured, (int)store->ulMaxLogLen);
        return PLOG_SERVER_PARAM_ERR;
    }
    if (store->started) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log module has initialized");
        return PLOG_SERVER_PARAM_ERR;
    }
    if (scan) {
        u32 ret = LOG_InitDirData(store);
        if (ret != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "Init Dir Data failed . ret = 0x%x", ret);
            return ret;
        }
    }
    store->nextSeq = 1;
    RecoverSequence(store);
    store->started = 1;
    PLOG_PRINT(PLOG_PRINT_INFO, "Start PLog time = %d", (int)time(NULL));
    return PLOG_SERVER_OK;
}

/* ---- saving ---- */

/* Puts the last n consumed records of a cache back in front of it. */
static void TakeBack(PlogStore *store, u32 type, u32 n)
{
    PlogCacheDesc *cache = &store->caches[type];
    for (u32 i = 0; i < n && cache->count < cache->capacity; ++i) {
        cache->readIndex = (cache->readIndex + cache->capacity - 1u) % cache->capacity;
        Slot(store, type, cache->readIndex)->saved = 0;
        cache->count++;
    }
}

/* Writes up to n of the oldest unsaved records of type; what is not known to be on disk stays cached. */
static u32 LOG_SaveCacheLogToFile(PlogStore *store, u32 type, u32 n)
{
    PlogCacheDesc *cache = &store->caches[type];
    PlogDirDesc *dir = &store->dirs[type];
    PlogScratch *scratch = NULL;
    PlogWriter writer;
    u32 ret = PLOG_SERVER_OK;

    if (n > cache->count) {
        n = cache->count;
    }
    if (n == 0) {
        return PLOG_SERVER_OK;
    }
    if (LogGetValidPrivateBuffer(store, &scratch) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "LogGetValidPrivateBuffer err!");
        return PLOG_ERR_NO_BUFFER;
    }
    (void)memset_s(&writer, sizeof(writer), 0, sizeof(writer));
    u32 lineSize = store->ulMaxLogLen + PLOG_LINE_EXTRA;
    for (u32 i = 0; i < n; ++i) {
        PlogSlotHeader *slot = Slot(store, type, cache->readIndex);
        u32 length = 0;
        ret = StringParseLog(slot, scratch->data, lineSize, &length);
        if (ret == PLOG_SERVER_OK && (slot->textLength >= store->ulMaxLogLen || length > dir->ulFileSize)) {
            PLOG_PRINT(PLOG_PRINT_ERR, "log buf too lardge .[%s]", scratch->data);
            ret = PLOG_ERR_LINE_TOO_LONG;
        }
        if (ret == PLOG_SERVER_OK) {
            ret = PLOG_WriteLine(store, type, &writer, scratch->data, length);
            TakeBack(store, type, writer.lostLines);
        }
        if (ret != PLOG_SERVER_OK) {
            break;
        }
        slot->saved = 1;
        cache->readIndex = (cache->readIndex + 1u) % cache->capacity;
        cache->count--;
    }
    u32 closed = PLOG_CloseWriter(dir, &writer);
    TakeBack(store, type, writer.lostLines);
    LogSetPrivateBufferFree(scratch);
    return ret != PLOG_SERVER_OK ? ret : closed;
}

static u32 LogOutputAndSave(PlogStore *store, u32 type)
{
    PlogCacheDesc *cache = &store->caches[type];
    if (!store->started || (float)cache->count / (float)cache->capacity < store->saveThreshold) {
        return PLOG_SERVER_OK;
    }
    u32 ret = LOG_SaveCacheLogToFile(store, type, (u32)((float)cache->capacity * store->saveShare));
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "LOG_SaveCacheLogToFile err:%u", ret);
        PLOG_PRINT(PLOG_PRINT_ERR, "LogSaveToFile fail:%u", ret);
        PLOG_PRINT(PLOG_PRINT_ERR, "LogOutputAndSave fail:%u", ret);
        return ret;
    }
    cache->outCounter = (cache->outCounter + 1u) % cache->capacity;
    return PLOG_SERVER_OK;
}

/* ---- taking records ---- */

u32 RecordLog(const PlogRecord *record)
{
    PlogStore *store = g_plogMemBuff;
    u32 ret = CheckLogBuf(store);
    if (ret != PLOG_SERVER_OK || record == NULL) {
        return ret != PLOG_SERVER_OK ? ret : PLOG_SERVER_PARAM_ERR;
    }
    if (record->type > 255u) {
        return OutPutLog(record);
    }
    if (record->type >= PLOG_LOG_TYPE_NUM) {
        PLOG_PRINT(PLOG_PRINT_ERR, "err type");
        return PLOG_ERR_TYPE;
    }
    u32 type = record->type;
    PlogCacheDesc *cache = &store->caches[type];
    PlogSlotHeader *slot = Slot(store, type, cache->writeIndex);
    (void)memset_s(slot, store->ulMaxLogLen, 0, store->ulMaxLogLen);
    slot->moduleId = record->moduleId;
    slot->seconds = record->seconds;
    slot->microseconds = record->microseconds;
    slot->pid = record->pid;
    slot->tid = record->tid;
    slot->level = record->level;
    slot->type = record->type;
    slot->line = record->line;
    (void)strncpy_s(slot->fileName, sizeof(slot->fileName), record->fileName,
                    strnlen(record->fileName, sizeof(record->fileName) - 1));
    size_t textMax = store->ulMaxLogLen - PLOG_SLOT_HEADER_SIZE - 1u;
    size_t textLen = strnlen(record->text, sizeof(record->text) - 1);
    if (textLen > textMax) {
        textLen = textMax;
    }
    char *text = (char *)slot + PLOG_SLOT_HEADER_SIZE;
    (void)memcpy_s(text, textMax + 1u, record->text, textLen);
    text[textLen] = '\0';
    slot->textLength = (u16)textLen;
    slot->seq = store->nextSeq;
    if (type == NUVI_OM_LOG_TYPE_OPERATION || type == NUVI_OM_LOG_TYPE_SYSTEM) {
        store->nextSeq = (store->nextSeq >= PLOG_SEQ_LAST) ? 1u : store->nextSeq + 1u;
    }

    cache->writeIndex = (cache->writeIndex + 1u) % cache->capacity;
    if (cache->count < cache->capacity) {
        cache->count++;
    } else {
        /* Full: the oldest unsaved record made room, so reading starts at the next one. */
        cache->readIndex = cache->writeIndex;
        PLOG_PRINT(PLOG_PRINT_WARN, "log[%u] cache full, oldest record dropped", type);
    }
    return LogOutputAndSave(store, type);
}

u32 PlogTimerSave(void)
{
    PlogStore *store = g_plogMemBuff;
    u32 ret = CheckLogBuf(store);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    for (u32 type = 0; type < PLOG_LOG_TYPE_NUM; ++type) {
        u32 n = (u32)((float)store->caches[type].count * store->timerSaveShare);
        if (n == 0) {
            continue;
        }
        u32 r = LOG_SaveCacheLogToFile(store, type, n);
        if (r != PLOG_SERVER_OK) {
            PLOG_PRINT(PLOG_PRINT_ERR, "log[%u] save fail:%u", type, r);
            ret = r;
        }
    }
    return ret;
}

u32 JQW_LOG_Flush(void)
{
    PlogStore *store = g_plogMemBuff;
    u32 ret = CheckLogBuf(store);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    for (u32 type = 0; type < PLOG_LOG_TYPE_NUM; ++type) {
        if (store->caches[type].count == 0) {
            continue;
        }
        ret = LOG_SaveCacheLogToFile(store, type, store->caches[type].count);
        if (ret != PLOG_SERVER_OK) {
            return ret;
        }
    }
    return PLOG_SERVER_OK;
}
