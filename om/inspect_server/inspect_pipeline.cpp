/*
 * Item pipeline: the owners of the registered items and the one place where
 * the server asks an owner to run an item (run-item request, message 4).
 */
#include <string.h>

#include "inspect_server_internal.h"
#include "os_mem.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

#define PIPE_SRC "PipeliningMgr"
#define PIPE_SEND_FAIL_MARK 0x80020001u
#define PIPE_FULL_RETRY_MS 1u

PipeliningMgr::PipeliningMgr()
{
    (void)OsRwLockInit(&lock_, nullptr);
}

PipeliningMgr::~PipeliningMgr()
{
    (void)OsRwLockDestroy(&lock_);
}

u32 PipeliningMgr::RegInspectItem(const std::string &name, const InspectClientMsg &owner)
{
    INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "add inspection in pipeline: [%s] from [%s:%s] ", name.c_str(),
                owner.procName.c_str(), owner.taskName.c_str());
    (void)OsRwLockWrLock(&lock_);
    owners_.emplace(name, owner);
    (void)OsRwLockUnLock(&lock_);
    return INSPECT_OK;
}

u32 PipeliningMgr::UnRegInspectItem(const std::string &name)
{
    INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "del inspection in pipeline: [%s] ", name.c_str());
    (void)OsRwLockWrLock(&lock_);
    owners_.erase(name);
    (void)OsRwLockUnLock(&lock_);
    return INSPECT_OK;
}

u32 PipeliningMgr::StartInspectPipeLining()
{
    return INSPECT_OK;
}

u32 PipeliningMgr::StopInspectPipeLining()
{
    return INSPECT_OK;
}

bool PipeliningMgr::OwnerOf(const std::string &name, InspectClientMsg *owner)
{
    bool found = false;
    (void)OsRwLockRdLock(&lock_);
    auto it = owners_.find(name);
    if (it != owners_.end()) {
        *owner = it->second;
        found = true;
    }
    (void)OsRwLockUnLock(&lock_);
    return found;
}

u32 PipeliningMgr::GetInspectResult(const tagNuviOmInspectionRequestMsg &request, tagNuviOmInspectionResult *result)
{
    char name[INSPECT_NAME_LEN] = { 0 };
    (void)memcpy_s(name, sizeof(name), request.name, strnlen(request.name, sizeof(request.name) - 1));
    InspectClientMsg owner;
    if (!OwnerOf(name, &owner)) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "[%s]not found inspect : %s ", "GetInspectResult", name);
        return INSPECT_ERR_NO_OWNER;
    }

    u32 n = request.len;
    if (n > OS_MSG_MAX_DATA_LEN - INSPECT_RUN_REQ_FIXED_LEN) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "cpy_s error when run inspect %s %s %s", name,
                    owner.procName.c_str(), owner.taskName.c_str());
        return INSPECT_ERR_COPY;
    }
    u32 total = n + INSPECT_RUN_REQ_FIXED_LEN;
    u8 *buffer = (u8 *)OsMemMallocSetNull(total);
    if (buffer == nullptr) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "malloc error when run inspect %s %s %s", name,
                    owner.procName.c_str(), owner.taskName.c_str());
        return INSPECT_ERR_NOMEM;
    }

    bool copyFailed = strcpy_s((char *)buffer + INSPECT_RUN_REQ_NAME_OFFSET, INSPECT_NAME_LEN, name) != 0;
    (void)memcpy_s(buffer + INSPECT_RUN_REQ_LEN_OFFSET, sizeof(u32), &n, sizeof(u32));
    if (request.data != nullptr && n != 0) {
        /* Up to n characters or the text's first NUL; the room holds n + 1. */
        copyFailed = copyFailed || strncpy_s((char *)buffer + INSPECT_RUN_REQ_TEXT_OFFSET, (size_t)n + 1u,
                                             request.data, n) != 0;
    }
    TagMsgBlock header;
    (void)memset_s(&header, sizeof(header), 0, sizeof(header));
    header.msgId = INSPECT_MSG_RUN_ITEM;
    copyFailed = copyFailed || strcpy_s(header.recvProcName, sizeof(header.recvProcName), owner.procName.c_str()) != 0;
    copyFailed = copyFailed || strcpy_s(header.recvTaskName, sizeof(header.recvTaskName), owner.taskName.c_str()) != 0;
    if (copyFailed) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "cpy_s error when run inspect %s %s %s", name,
                    owner.procName.c_str(), owner.taskName.c_str());
        (void)OsMemFree(buffer);
        return INSPECT_ERR_COPY;
    }
    header.dataLen = total;
    header.data = buffer;

    /* The owner's task also takes the server's progress events, so its
       queue may be full for a moment: the run is offered again until there
       is room or the time-out is spent. */
    TagMsgBlock *answer = nullptr;
    const u32 start = OsGetSysRunTime();
    u32 ret = OsMsgSynSend(&header, &answer, INSPECT_SYNC_TIMEOUT_MS);
    for (bool told = false; ret == OS_MSG_ERR_FULL;) {
        u32 waited = OsGetSysRunTime() - start;
        if (waited >= INSPECT_SYNC_TIMEOUT_MS) {
            break;
        }
        if (!told) {
            INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "owner queue full, run [%s] waits", name);
            told = true;
        }
        (void)OsSleepMs(PIPE_FULL_RETRY_MS);
        answer = nullptr;
        ret = OsMsgSynSend(&header, &answer, INSPECT_SYNC_TIMEOUT_MS - waited);
    }
    (void)OsMemFree(buffer);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "OsMsgSynSend fail, start %x, ret = %x ", PIPE_SEND_FAIL_MARK, ret);
        return INSPECT_ERR_SEND;
    }
    /* An answer that does not fit the record leaves the caller's failure
       record in place. An answer without payload is no result at all: the
       run failed. */
    u32 copied = TransMsgBlockAndFree(answer, result, sizeof(*result));
    if (InspectSetField(result->name, sizeof(result->name), name) != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, PIPE_SRC, "strcpy_s fail.");
        return INSPECT_ERR_SEND;
    }
    return copied == INSPECT_ERR_NO_DATA ? INSPECT_ERR_SEND : INSPECT_OK;
}
