/*
 * The server's transports behind SyncCallback and the asynchronous events of
 * the media object model, and the handler of "CALLBACK" through which a
 * synchronous run reaches the server task.
 *
 * A synchronous run carries the callback's run id, never its address: the
 * server task looks the id up among the live runs, so a late or repeated
 * request can run nothing that has gone meanwhile.
 */
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include "media_capability.h"
#include "media_server_internal.h"
#include "media_sync_callback.h"
#include "media_utils.h"
#include "os_mem.h"
#include "os_thread.h"

static const char kSrvSource[] = "media_server_transport";

namespace {

const uint32_t kCpuMaster = 1;
const uint32_t kCpuSlave = 2;
const uint32_t kInterCpuChannel = 1u << 4; /* bits 4..6 of the second service word: channel type 1 */
const int kMscWaitRounds = 120;
const unsigned kMscWaitMs = 1000;

/* A zero-filled block addressed to the server task; null when no memory. */
TagMsgBlock* NewServerBlock()
{
    auto* block = static_cast<TagMsgBlock*>(
        OsMemMallocSetCharMon(sizeof(TagMsgBlock), 0, 0, 0, __LINE__, kSrvSource));
    if (block == nullptr) {
        return nullptr;
    }
    static_assert(sizeof(MEDIA_SRV_PROC_NAME) <= OS_MSG_NAME_LEN && sizeof(MEDIA_SRV_TASK_NAME) <= OS_MSG_NAME_LEN,
                  "names fit the message header");
    memcpy(block->recvProcName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    memcpy(block->recvTaskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    return block;
}

void FreeBlock(void* block) { (void)OSMemTypeFreeMon(block, 0, 0, __LINE__, kSrvSource); }

struct ReliableSend {
    uint32_t id;
    void* buffer; /* owned: monitored memory */
    uint32_t length;
    uint32_t cpu;
};

void* ReliableSendTask(void* arg)
{
    auto* send = static_cast<ReliableSend*>(arg);
    SendAfterMscReady(send->id, send->buffer, send->length, send->cpu);
    delete send;
    return nullptr;
}

/* Copies data and hands it to a detached worker that waits for the link. */
void SendReliable(uint32_t id, void* data, uint32_t length, uint32_t cpu)
{
    void* buffer = OsMemMallocSetCharMon(length == 0 ? 1 : length, 0, 0, 0, __LINE__, kSrvSource);
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed");
        return;
    }
    if (length != 0) {
        if (data == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy_s failed");
            FreeBlock(buffer);
            return;
        }
        memcpy(buffer, data, length);
    }
    auto* send = new ReliableSend{id, buffer, length, cpu};
    pthread_t thread;
    pthread_attr_t attr;
    (void)OsPthreadAttrInit(&attr);
    (void)OsPthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int ret = OsPthreadCreate(&thread, &attr, ReliableSendTask, send);
    (void)OsPthreadAttrDestroy(&attr);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "pthread failed:%#x!", static_cast<unsigned>(ret));
        FreeBlock(buffer);
        delete send;
    }
}

}  // namespace

int32_t MediaSrvSyncCall(const SyncCallback& callback)
{
    TagMsgBlock* block = NewServerBlock();
    if (block == nullptr) {
        return -1;
    }
    uint64_t runId = callback.RunId();
    block->recvCpuId = 0;
    block->msgId = MEDIA_MSG_CALLBACK;
    block->data = &runId;
    block->dataLen = sizeof(runId);
    TagMsgBlock* response = nullptr;
    uint32_t ret = OsMsgSynSend(block, &response, MEDIA_SRV_SYNC_CALL_WAIT_MS);
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    FreeBlock(block);
    return ret == OS_MSG_OK ? 0 : -1;
}

uint32_t MediaSrvCallBackHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "send task pid is not same witch local!, resp msg:%#x!", MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    if (!MediaCheckPid(static_cast<int32_t>(msg->pid), static_cast<int32_t>(getpid()))) {
        uint32_t ret = MediaSrvCallBackErrResp(msg);
        MEDIA_SRV_LOG(LEVEL_ERROR, "send task pid is not same witch local!, resp msg:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    uint64_t runId = 0;
    if (MediaSrvCheckMsgData(msg, MEDIA_MSG_CALLBACK) && msg->dataLen == sizeof(runId) && msg->data != nullptr) {
        memcpy(&runId, msg->data, sizeof(runId));
        if (runId == 0) {
            uint32_t ret = MediaSrvCallBackErrResp(msg);
            MEDIA_SRV_LOG(LEVEL_ERROR, "msg callback, func is null!, resp os msg:%#x!", ret);
            return MEDIA_SRV_FAIL;
        }
        if (!SyncCallback::IsAvailableAndExecute(runId)) {
            uint32_t ret = MediaSrvCallBackErrResp(msg);
            MEDIA_SRV_LOG(LEVEL_ERROR, "func is not avaliable, resp os msg:%#x!", ret);
            return MEDIA_SRV_FAIL;
        }
    }
    (void)MediaSrvCallBackErrResp(msg);
    return MEDIA_SRV_OK;
}

void MediaSrvAsyncCall(uint32_t id, void* data, uint32_t length)
{
    TagMsgBlock* block = NewServerBlock();
    if (block == nullptr) {
        return;
    }
    block->recvCpuId = 0;
    block->msgId = id;
    block->dataLen = length;
    block->data = data;
    (void)OsMsgAsynSend(block);
    FreeBlock(block);
}

uint32_t MediaSendCrossCpuMsg(uint32_t id, void* data, uint32_t length, uint32_t cpu)
{
    TagMsgBlock* block = NewServerBlock();
    if (block == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed");
        return MEDIA_SRV_FAIL;
    }
    block->recvCpuId = cpu;
    block->sendCpuId = cpu == kCpuSlave ? kCpuMaster : kCpuSlave;
    block->option = kInterCpuChannel;
    block->msgId = id;
    block->dataLen = length;
    block->data = data;
    uint32_t ret = OsMsgAsynSend(block);
    FreeBlock(block);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "OsMsgAsynSend fail %#x", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

void SendAfterMscReady(uint32_t id, void* buffer, uint32_t length, uint32_t cpu)
{
    int waited = 0;
    while (OsMscGetSyncStatus() == 0) {
        if (waited == kMscWaitRounds) {
            MEDIA_SRV_LOG(LEVEL_INFO, "reliable sync time out");
            FreeBlock(buffer);
            return;
        }
        (void)OsSleepMs(kMscWaitMs);
        waited++;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "reliable sent after %ds wait", waited);
    (void)MediaSendCrossCpuMsg(id, buffer, length, cpu);
    FreeBlock(buffer);
}

void MediaAsyncMasterToSlave(uint32_t id, void* data, uint32_t length, bool reliable)
{
    if (MediaGetCapability("is_external_import_inner_camera") == 1) {
        MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, __func__, kSrvSource, __LINE__, "no slave");
        return;
    }
    if (!reliable) {
        (void)MediaSendCrossCpuMsg(id, data, length, kCpuSlave);
        return;
    }
    SendReliable(id, data, length, kCpuSlave);
}

void MediaAsyncSlaveToMaster(uint32_t id, void* data, uint32_t length, bool reliable)
{
    if (!reliable) {
        (void)MediaSendCrossCpuMsg(id, data, length, kCpuMaster);
        return;
    }
    SendReliable(id, data, length, kCpuMaster);
}
