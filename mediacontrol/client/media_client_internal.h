/*
 * Shared by the sources of the media-control client only: the log macro,
 * the common send paths of the request families and a checked reader of
 * reply data.
 */
#ifndef MEDIA_CLIENT_INTERNAL_H
#define MEDIA_CLIENT_INTERNAL_H

#include <string.h>

#include "media_client.h"
#include "om_log_client.h"

#define MEDIA_CLI_LOG_TYPE 3u
#define MEDIA_CLI_LOG_ERR 1u
#define MEDIA_CLI_LOG_WARN 2u
#define MEDIA_CLI_LOG_INFO 3u

/* One storm-suppressed record: function name, source file without folders, line. */
#define MEDIA_CLI_LOG(level, fmt, ...)                                                                      \
    NuviOmLogStormLogRecord((u8)(level), MEDIA_CLI_LOG_TYPE, __FILE_NAME__, (u8)(sizeof(__FILE_NAME__) - 1), \
                            __LINE__, "[%s] " fmt, __func__, ##__VA_ARGS__)

/* Reads fixed-width fields of a reply's data; every read checks the end first. */
class MediaCliReader {
public:
    MediaCliReader(const void *data, u32 len) : pos_(static_cast<const u8 *>(data)), end_(pos_ + (data ? len : 0)) {}

    u32 Remaining() const { return static_cast<u32>(end_ - pos_); }
    bool ReadU32(u32 &out)
    {
        if (Remaining() < sizeof(u32)) {
            return false;
        }
        memcpy(&out, pos_, sizeof(u32));
        pos_ += sizeof(u32);
        return true;
    }
    const u8 *Position() const { return pos_; }

private:
    const u8 *pos_;
    const u8 *const end_;
};

/* media_client_msg.cpp */

/* Synchronous request with the time-out of the request table. On 0, *response
 * holds the reply (with data), which the caller releases with OsMsgSynRespFree.
 * Otherwise NUVI_MEDIA_ERR_NO_MEMORY, NUVI_MEDIA_ERR_SEND or NUVI_MEDIA_ERR_RESPONSE
 * and nothing to release. */
u32 MediaCliSendSync(u32 msgId, const void *data, u32 len, TagMsgBlock **response);
/* Asynchronous request: 0 when queued, else -1. */
u32 MediaCliSendAsync(u32 msgId, const void *data, u32 len);

#endif /* MEDIA_CLIENT_INTERNAL_H */
