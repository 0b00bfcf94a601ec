/*
 * Shared by the sources of the media-control client only: the log and
 * invocation-note macros, the common send paths of the request families, a
 * checked reader of reply data, and the holders of replies and payloads.
 *
 * Labels: every source defines MEDIA_CLI_SOURCE, its one label, before it
 * uses the macros below. Its log records, its invocation notes and its
 * monitored allocations all carry that label; a record written by a shared
 * helper carries the label of the helper's source. The stream, device and
 * codec families keep the labels their log readers know
 * ("media_client_msg_stream", "media_client_msg_device",
 * "media_client_msg_codec"); every other source is labelled with its file
 * name without folder and extension.
 */
#ifndef MEDIA_CLIENT_INTERNAL_H
#define MEDIA_CLIENT_INTERNAL_H

#include <string.h>

#include <string>

#include "media_client.h"
#include "media_utils.h"
#include "om_log_client.h"

class MediaJson;

#define MEDIA_CLI_LOG_TYPE 3u
#define MEDIA_CLI_LOG_ERR 1u
#define MEDIA_CLI_LOG_WARN 2u
#define MEDIA_CLI_LOG_INFO 3u

/* Longest text, NUL included, that the server takes in a request. */
#define MEDIA_CLI_SERVER_TEXT_MAX 10240u

/* One storm-suppressed record: function name, the source's label, line. */
#define MEDIA_CLI_LOG(level, fmt, ...)                                                                           \
    NuviOmLogStormLogRecord((u8)(level), MEDIA_CLI_LOG_TYPE, MEDIA_CLI_SOURCE, (u8)(sizeof(MEDIA_CLI_SOURCE) - 1), \
                            __LINE__, "[%s] " fmt, __func__, ##__VA_ARGS__)
#define MEDIA_CLI_ERR(fmt, ...) MEDIA_CLI_LOG(MEDIA_CLI_LOG_ERR, fmt, ##__VA_ARGS__)

/* Times the exported call it opens until the call returns. */
#define MEDIA_CLI_NOTE() InvokeNote note(MEDIA_CLI_SOURCE, __func__, __LINE__, MEDIA_CLI_INVOKE_LIMIT_MS)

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

/* Little-endian words into a payload being built. */
inline void MediaCliPutU32(u8 *at, u32 value)
{
    memcpy(at, &value, sizeof(value));
}

inline void MediaCliPutU64(u8 *at, u64 value)
{
    memcpy(at, &value, sizeof(value));
}

/* A caller's name, or "" for a missing one. */
inline const char *MediaCliOrEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

/* The text of a fixed-size field: up to its NUL, never past the field. */
inline std::string MediaCliFieldText(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

/* media_client_msg.cpp */

/* What became of one send. */
struct MediaCliSendStatus {
    bool noBlock = false;   /* no block could be allocated: nothing was sent */
    u32 osCode = OS_MSG_OK; /* the message system's code of a failed send */
};

/* Synchronous request with the time-out of the request table. On 0, *response
 * holds the reply (with data), which the caller releases with OsMsgSynRespFree.
 * Otherwise NUVI_MEDIA_ERR_NO_MEMORY, NUVI_MEDIA_ERR_SEND or NUVI_MEDIA_ERR_RESPONSE
 * and nothing to release. status, when given, says which failure it was. */
u32 MediaCliSendSync(u32 msgId, const void *data, u32 len, TagMsgBlock **response,
                     MediaCliSendStatus *status = nullptr);
/* Asynchronous request: 0 when queued, else -1; status as above. */
u32 MediaCliSendAsync(u32 msgId, const void *data, u32 len, MediaCliSendStatus *status = nullptr);

/* A synchronous reply, released with the object. */
class MediaCliReply {
public:
    MediaCliReply() = default;
    ~MediaCliReply();
    MediaCliReply(const MediaCliReply &) = delete;
    MediaCliReply &operator=(const MediaCliReply &) = delete;

    /* Where MediaCliSendSync stores the reply. */
    TagMsgBlock **Out() { return &block_; }
    /* The reply itself, or none before a send gave one. */
    const TagMsgBlock *Block() const { return block_; }
    /* The remaining calls need a reply with data (MediaCliSendSync gave 0). */
    u32 Len() const;
    const void *Data() const;
    MediaCliReader Reader() const { return MediaCliReader(Data(), Len()); }
    /* The word of a reply of exactly 4 bytes. */
    bool Word(u32 &value) const;
    /* The reply's text when a NUL ends it inside the reply, else none (logged). */
    const char *Text() const;

private:
    TagMsgBlock *block_ = nullptr;
};

/* A zero-filled payload from the monitored allocator, freed with the object;
 * Data() is none when it could not be allocated. */
class MediaCliPayload {
public:
    MediaCliPayload(u32 size, const char *label);
    ~MediaCliPayload();
    MediaCliPayload(const MediaCliPayload &) = delete;
    MediaCliPayload &operator=(const MediaCliPayload &) = delete;

    u8 *Data() const { return data_; }
    u32 Size() const { return size_; }

private:
    const char *const label_;
    u8 *const data_;
    const u32 size_;
};

/* A synchronous request answered with a NUL-terminated text: the send's
 * result, and on 0 the text (owned by reply). A reply without a whole text
 * gives NUVI_MEDIA_ERR_RESPONSE. Logs "send msg failed! ret:%#x!" for a
 * failed send and "msg data is null!" for a reply without text. */
u32 MediaCliSendForText(u32 msgId, const void *data, u32 len, MediaCliReply &reply, const char *&text);
/* The signed "result" member of a reply object; false (logged) when the
 * text does not parse or has no "result". */
bool MediaCliReplyResult(const char *text, int &result);

/* media_client_stream.cpp */

/* Argument checks of the setters that hand JSON to a stream control: false
 * for a missing record (logged with missingText) or stream id -1. */
bool MediaCliSetParamArgsValid(const void *record, const char *missingText, u32 streamId);
/* Hands json's styled text to the control mediaType of the stream
 * (NuvzOrizaStreamSetParam); a failure is logged and returned as it came. */
u32 MediaCliStreamSetJson(u32 streamId, u32 mediaType, const MediaJson &json);

#endif /* MEDIA_CLIENT_INTERNAL_H */
