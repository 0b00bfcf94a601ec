/*
 * Shared by the sources of the media-process client only: the log macros,
 * the request block and its exchange with the server task, the sender check
 * of the event task and the client's own copy of the address mask.
 */
#ifndef MP_CLIENT_INTERNAL_H
#define MP_CLIENT_INTERNAL_H

#include <string.h>

#include "mediaprocess_client.h"
#include "om_log_client.h"
#include "os_msg.h"

#define MP_CLI_SOURCE "nuvi_mediaprocess_client"
#define MP_CLI_LOG_TYPE 3u
#define MP_CLI_LOG_ERR 1u
#define MP_CLI_LOG_WARN 2u
#define MP_CLI_LOG_INFO 3u

/* One storm-suppressed record under the library's source name and the line. */
#define MP_CLI_LOG(level, fmt, ...)                                                                       \
    NuviOmLogStormLogRecord((u8)(level), MP_CLI_LOG_TYPE, MP_CLI_SOURCE, (u8)(sizeof(MP_CLI_SOURCE) - 1), \
                            __LINE__, "[%s] " fmt, __func__, ##__VA_ARGS__)
#define MP_CLI_ERR(fmt, ...) MP_CLI_LOG(MP_CLI_LOG_ERR, fmt, ##__VA_ARGS__)

/* Longest masked address text, NUL included. */
#define MP_CLI_MASKED_IP_LEN 46u

/* mp_client_msg.cpp */

/* One request to "MediaProcess" / "MediaProcTask": a zero-filled block from
 * OS memory, its answer, both released with the object in every path. */
class MpCliRequest {
public:
    /* kind: OS_MSG_KIND_SYN_REQ or OS_MSG_KIND_ASYN. */
    MpCliRequest(u32 msgId, u32 kind);
    ~MpCliRequest();
    MpCliRequest(const MpCliRequest &) = delete;
    MpCliRequest &operator=(const MpCliRequest &) = delete;

    /* False when no block could be had (nothing can be sent). */
    bool HasBlock() const { return block_ != nullptr; }
    /* The block's own address fields, for the tests. */
    const TagMsgBlock *Block() const { return block_; }

    /* Synchronous send with the 3000 ms time-out; the message system's status.
     * On 0 the answer is kept (it may have no data). */
    u32 SendSync(void *body, u32 len);
    /* Asynchronous send; the message system's status. */
    u32 SendAsync(void *body, u32 len);

    /* The answer's data, none without one. */
    const u8 *AnswerData() const;
    u32 AnswerLen() const;

private:
    void Fill(void *body, u32 len);

    const u32 msgId_;
    const u32 kind_;
    TagMsgBlock *block_;
    TagMsgBlock *answer_ = nullptr;
};

/* A synchronous request whose answer must be exactly answerLen bytes; the
 * answer is copied into answer. 0, or 1 with the failure logged (no block,
 * failed send, missing data, other length: "len:%d, need:%d failed!", or
 * with dataLenWording "datalen:%d, need:%d failed!"). */
u32 MpCliCallSync(u32 msgId, void *body, u32 len, void *answer, u32 answerLen, bool dataLenWording = false);
/* The common synchronous call whose answer is one u32 result: the result, or 1. */
u32 MpCliCallResult(u32 msgId, void *body, u32 len);
/* The common asynchronous call: the message system's status, or 1 without a block. */
u32 MpCliCallAsync(u32 msgId, void *body, u32 len);

/* A zero-filled body from OS memory; zeroed again before it is freed, since
 * it may have held key material. Data() is none when it could not be had. */
class MpCliBody {
public:
    explicit MpCliBody(u32 size);
    ~MpCliBody();
    MpCliBody(const MpCliBody &) = delete;
    MpCliBody &operator=(const MpCliBody &) = delete;

    u8 *Data() const { return data_; }
    u32 Size() const { return size_; }

private:
    u8 *const data_;
    const u32 size_;
};

/* mp_client_event.cpp */

/* Whether an event whose block carries senderUid comes from a trusted
 * server: root, or the user this process runs as. */
bool MpCliSenderTrusted(u32 senderUid, u32 ownUid);
/* The event task's handler. */
u32 MediaProcessCliMsgHandler(TagMsgBlock *block);

/* mp_client_ip.cpp */

/* The masked form of an IPv4 or IPv6 text; out untouched when ip or out is
 * null or size is below 46, empty when ip fits neither form. */
void MediaIpAdapterFilterIpStr(const char *ip, char *out, u32 size);

#endif /* MP_CLIENT_INTERNAL_H */
