/*
 * The engine's system instance of the node queues: the table of its 362
 * queues, their creation and deletion by the slave control task, the
 * lookups the engine XML reader uses before creation, and the engine's
 * monitored allocation.
 *
 * g_sysQueLock guards the table's node counts and the creation and
 * deletion; the handle itself is read by every task without it.
 */
#include "auds_queue.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "aud_common.h"
#include "aud_log.h"

namespace {

/* Node counts may change (AudsSetQueNodeNum) until the instance is made;
 * guarded by g_sysQueLock. Ids, names, sizes and kinds never change. */
AcmStQueParam g_audQueConfig[AUD_QUE_NUM] = {
#define AUDS_QUEUE_ROW(name, owns, nodes, size, autoAlloc) {name, #name, owns, nodes, size, autoAlloc},
    AUDS_QUEUE_TABLE(AUDS_QUEUE_ROW)
#undef AUDS_QUEUE_ROW
};

std::mutex g_sysQueLock;
std::atomic<AcmQueHander *> g_sysQueHandle{nullptr}; /* written under g_sysQueLock */

}  // namespace

#define AUDS_QUE_LOG(level, ...) AudioLog((level), __FILE_NAME__, __LINE__, __VA_ARGS__)

u32 AudsInitSysQue(void)
{
    std::lock_guard<std::mutex> lock(g_sysQueLock);
    if (g_sysQueHandle.load() != nullptr) {
        AudsTracePrintf("[%s]AudsInitSysQue is inited", __func__);
        return ACM_QUE_OK;
    }
    (void)AcmRegDebug(AudsTracePrintf);
    u32 err = ACM_QUE_OK;
    AcmQueHander *handle = AcmQueCreate(g_audQueConfig, AUD_QUE_NUM, &err);
    if (handle == nullptr) {
        AUDS_QUE_LOG(AUD_LOG_ERROR, "Create Auds Que Failed! errCode[0x%x]", err);
        return err;
    }
    g_sysQueHandle.store(handle);
    AUDS_QUE_LOG(AUD_LOG_INFO, "Create Auds Que Success! errCode[0x%x]", err);
    return ACM_QUE_OK;
}

u32 AudsUnInitSysQue(void)
{
    std::lock_guard<std::mutex> lock(g_sysQueLock);
    AcmUnRegDebug();
    const u32 ret = AcmQueDel(g_sysQueHandle.load());
    if (ret != ACM_QUE_OK) {
        AudsTracePrintf("[%s]Aud UnInit Sys Que Failed!!!", __func__);
        AUDS_QUE_LOG(AUD_LOG_ERROR, "Unint Auds Que! ret[0x%x]", ret);
        return ret;
    }
    g_sysQueHandle.store(nullptr);
    AudsTracePrintf("[%s]Aud UnInit Sys Que Success!!!", __func__);
    AUDS_QUE_LOG(AUD_LOG_INFO, "Unint Auds Que! ret[0x%x]", ret);
    return ret;
}

AcmQueHander *AudsQueHandlePtr(void)
{
    return g_sysQueHandle.load(std::memory_order_acquire);
}

u32 AudsGetQueIdByName(const char *name)
{
    /* Every name contains the empty text: it names no queue, not the first. */
    if (name == nullptr || name[0] == '\0') {
        return AUD_QUE_NUM;
    }
    for (u32 id = 0; id < AUD_QUE_NUM; id++) {
        if (strstr(g_audQueConfig[id].name, name) != nullptr) {
            return id;
        }
    }
    return AUD_QUE_NUM;
}

u32 AudsSetQueNodeNum(u32 queId, u32 count)
{
    if (queId >= AUD_QUE_NUM) {
        return AUDS_QUE_BAD_ID;
    }
    std::lock_guard<std::mutex> lock(g_sysQueLock);
    g_audQueConfig[queId].nodeNum = count;
    return ACM_QUE_OK;
}

void AudQueScan(void)
{
    AcmQueueTracePrintf(ACM_QUE_TRACE_INFO, __FILE_NAME__, __LINE__, "[%s]AudQueScan Successfully", __func__);
}

void *AudSysMalloc(u32 size)
{
    void *block = size != 0 ? AudioMemMalloc(size, __FILE__, __LINE__) : nullptr;
    if (block == nullptr) {
        AudsTracePrintf("[%s]Call Sys Malloc Failed! size[%u]", __func__, size);
    }
    return block;
}

void AudSysFree(void *pointer)
{
    if (pointer == nullptr) {
        AudsTracePrintf("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "bufPtr");
        return;
    }
    AudioMemFree(pointer, __FILE__, __LINE__);
}

void *AudMallocEx(u32 size, const char *file, u32 line)
{
    return AudioMemMalloc(size, file, line);
}

void AudFreeEx(void *pointer, const char *file, u32 line)
{
    AudioMemFree(pointer, file, line);
}
