/*
 * Events to the clients: every server event goes out as one broadcast of
 * OS event 0x1000001 from "MediaCtlSrvTask", with the payload u32 event id,
 * u32 data length and the data.
 */
#include <string.h>

#include <vector>

#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_notify";

namespace {
const uint32_t kHeadLen = 2 * sizeof(uint32_t);
}  // namespace

void MediaSrvNotifySubscriber(uint32_t event, const char* data, unsigned size)
{
    uint32_t length = data != nullptr ? size : 0;
    if (length > OS_MSG_MAX_DATA_LEN - kHeadLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "event:%u data too long:%u!", event, length);
        return;
    }
    std::vector<char> payload(kHeadLen + length);
    memcpy(payload.data(), &event, sizeof(event));
    memcpy(payload.data() + sizeof(event), &length, sizeof(length));
    if (length != 0) {
        memcpy(payload.data() + kHeadLen, data, length);
    }
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    memcpy(record.taskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    record.eventId = MEDIA_SRV_EVENT_MSG;
    record.dataLen = static_cast<i32>(payload.size());
    record.data = payload.data();
    uint32_t ret = OsMsgBroadcastEvent(&record, 1);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "broadcast event:%u failed:%#x!", event, ret);
    }
}
