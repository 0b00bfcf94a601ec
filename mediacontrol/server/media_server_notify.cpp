/*
 * Events to the clients: every server event goes out as one broadcast of
 * OS event 0x1000001 from "MediaCtlSrvTask" carrying a NotifyDataInfo, and
 * is then entered into the notification history. Runs on the caller's
 * thread; no lock.
 */
#include <string.h>

#include "media_server_internal.h"
#include "os_mem.h"

static const char kSrvSource[] = "media_server_notify";

namespace {

const uint32_t kHeadLen = sizeof(NotifyDataInfo);

/* Copies src with its NUL into dst of dstMax bytes; false when it does not fit. */
bool CopyName(char* dst, size_t dstMax, const char* src)
{
    size_t length = strnlen(src, dstMax);
    if (length >= dstMax) {
        return false;
    }
    memcpy(dst, src, length + 1);
    return true;
}

} // namespace

int SetNotifyDataInfo(NotifyDataInfo* info, NuvzOrizaEvent event, const void* data, unsigned int len)
{
    if (info == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memset dataInfo failed!");
        return -1;
    }
    memset(info, 0, kHeadLen + static_cast<size_t>(len));
    info->event = static_cast<uint32_t>(event);
    info->length = len;
    if (data != nullptr && len != 0) {
        memcpy(reinterpret_cast<char*>(info) + kHeadLen, data, len);
    }
    return 0;
}

void MediaSrvNotifySubscriber(NuvzOrizaEvent event, const void* data, unsigned int len)
{
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    if (!CopyName(record.taskName, sizeof(record.taskName), MEDIA_SRV_TASK_NAME)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy send task name failed!");
        return;
    }
    /* The buffer travels as one message, whose length is a signed word. */
    if (len > OS_MSG_MAX_DATA_LEN - kHeadLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "event:%u data too long:%u!", static_cast<uint32_t>(event), len);
        return;
    }
    uint32_t total = kHeadLen + len;
    auto* info = static_cast<NotifyDataInfo*>(OsMemMallocSetCharMon(total, 0, 0, 0, __LINE__, kSrvSource));
    if (info == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed!");
        return;
    }
    if (SetNotifyDataInfo(info, event, data, len) != 0) {
        (void)OSMemTypeFreeMon(info, 0, 0, __LINE__, kSrvSource);
        MEDIA_SRV_LOG(LEVEL_ERROR, "set dataInfo failed!");
        return;
    }
    record.eventId = MEDIA_SRV_EVENT_MSG;
    record.dataLen = static_cast<i32>(total);
    record.data = info;
    uint32_t ret = OsMsgBroadcastEvent(&record, 1);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "broad cast event failed!");
    }
    RecordNotifyEvent(event, data, len);
    (void)OSMemTypeFreeMon(info, 0, 0, __LINE__, kSrvSource);
}
