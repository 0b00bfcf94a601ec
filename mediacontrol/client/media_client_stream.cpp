/*
 * Stream requests of the media-control client: creation, life cycle, state
 * queries, source switches, parameter text and commands, crypto parameters,
 * preview and display. Each call is one request through the common send
 * paths of media_client_msg.cpp; replies are read with MediaCliReader and
 * released on every path. Creating a network transport stream and freeing a
 * stream also touch the queue cache of media_client_buffer.cpp.
 */
#include <string.h>

#include <string>

#include "media_client_internal.h"
#include "media_client_stream.h"
#include "media_json.h"
#include "media_utils.h"
#include "secbnd.h"

#define MEDIA_CLI_SOURCE "media_client_msg_stream"

namespace {

const u32 kWord = sizeof(u32);
const u32 kCreateReplyLen = 8;         /* u32 result, u32 new stream id */
const u32 kPreviewReplyLen = 12;       /* NuvzOrizaPixel, u32 result */
const u32 kSetParamHead = 12;          /* stream id, media type, text length */
const u32 kSetParamPayloadMax = 0xA00000u;
const u32 kControlHead = 8;            /* stream id, text length */
const u32 kDisplayHead = 8;            /* count, 0 */
const u32 kViewHead = 4;               /* count */
const u32 kParametersPayloadLen = 808; /* count, 100 entries, buffer length */
const u32 kParametersBufLenAt = 804;

/* The text limit keeps every STREAM_SET_PARAM payload far below the 10 MiB bound. */
static_assert(kSetParamHead + NUVZ_STREAM_PARAM_TEXT_MAX <= kSetParamPayloadMax, "text limit inside payload bound");
static_assert(kWord + NUVZ_STREAM_PARAM_TYPE_MAX * sizeof(NuvzOrizaStreamParamType) + kWord == kParametersPayloadLen,
              "STREAM_GET_PARAMETERS payload is 808 bytes");

/* MediaCliSendSync for a payload of words; on 0 the reply has data. */
template <size_t N>
u32 SendWords(u32 msgId, const u32 (&words)[N], MediaCliReply &reply, MediaCliSendStatus *status = nullptr)
{
    return MediaCliSendSync(msgId, words, static_cast<u32>(sizeof(words)), reply.Out(), status);
}

/* Outcome of a create request. */
struct CreateOutcome {
    u32 status = NUVI_MEDIA_ERR_RESPONSE; /* 0: a complete reply; else NUVI_MEDIA_ERR_* */
    u32 result = 0;                       /* the server's result when status is 0 */
    bool replied = false;                 /* a reply arrived, complete or not */
};

/* A create request; a missing output is refused with NUVI_MEDIA_ERR_PARAM. */
template <size_t N>
CreateOutcome SendCreate(u32 msgId, const u32 (&words)[N], u32 *streamId)
{
    CreateOutcome out;
    if (streamId == nullptr) {
        MEDIA_CLI_ERR("param is null!");
        out.status = NUVI_MEDIA_ERR_PARAM;
        return out;
    }
    MediaCliReply reply;
    u32 ret = SendWords(msgId, words, reply);
    out.replied = ret == NUVI_MEDIA_OK || ret == NUVI_MEDIA_ERR_RESPONSE;
    if (ret != NUVI_MEDIA_OK) {
        if (ret == NUVI_MEDIA_ERR_SEND) {
            MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        } else if (ret == NUVI_MEDIA_ERR_RESPONSE) {
            MEDIA_CLI_ERR("msg data is null!");
        }
        out.status = ret;
        return out;
    }
    if (reply.Len() != kCreateReplyLen) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Len(), kCreateReplyLen);
        return out;
    }
    MediaCliReader reader = reply.Reader();
    u32 id = 0;
    (void)reader.ReadU32(out.result);
    (void)reader.ReadU32(id);
    *streamId = id;
    out.status = NUVI_MEDIA_OK;
    return out;
}

/* Results of the calls that answer -1 on every client failure. */
u32 PlainResult(const CreateOutcome &out)
{
    return out.status == NUVI_MEDIA_OK ? out.result : NUVI_MEDIA_FAIL;
}

/* Results of the calls that check the server's code. */
u32 CheckedResult(const CreateOutcome &out)
{
    if (out.status != NUVI_MEDIA_OK) {
        return out.status;
    }
    return MediaClientCheckErrCodeIsValid(out.result) ? out.result : NUVI_MEDIA_ERR_RESPONSE;
}

/* A request whose reply is one word (state queries, source switches). */
template <size_t N>
bool QueryWord(u32 msgId, const u32 (&words)[N], u32 &value)
{
    MediaCliReply reply;
    if (SendWords(msgId, words, reply) != NUVI_MEDIA_OK) {
        return false;
    }
    if (!reply.Word(value)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), kWord);
        return false;
    }
    return true;
}

/* A request whose 4-byte reply is only checked. */
void SendAndCheckWord(u32 msgId, u32 streamId)
{
    const u32 words[] = { streamId };
    MediaCliReply reply;
    if (SendWords(msgId, words, reply) != NUVI_MEDIA_OK) {
        return;
    }
    u32 value = 0;
    if (!reply.Word(value)) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Len(), kWord);
    }
}

/*
 * Parameter reply: u32 result, u32 n, n bytes of text, nothing after them.
 * The text goes into buffer only when it fits with a NUL (its own or one
 * added behind it); otherwise buffer is left as it was.
 */
bool CopyParamReply(const MediaCliReply &reply, char *buffer, u32 bufLen, u32 &result)
{
    MediaCliReader reader = reply.Reader();
    u32 n = 0;
    if (!reader.ReadU32(result) || !reader.ReadU32(n) || reader.Remaining() != n) {
        MEDIA_CLI_ERR("msg datalen:%u, text len:%u, failed!", reply.Len(), n);
        return false;
    }
    const u8 *text = reader.Position();
    bool terminated = n > 0 && memchr(text, '\0', n) != nullptr;
    if (n > bufLen || (!terminated && n == bufLen)) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u] Cpylen[%u]", bufLen, n);
        return false;
    }
    if (n > 0 && memcpy_s(buffer, bufLen, text, n) != 0) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u] Cpylen[%u]", bufLen, n);
        return false;
    }
    if (!terminated) {
        buffer[n] = '\0';
    }
    return true;
}

/* Payload length of count records behind a head, when the message system can carry it. */
bool RecordPayloadLen(u32 head, u32 count, u32 recordSize, u32 &len)
{
    u64 total = static_cast<u64>(head) + static_cast<u64>(count) * recordSize;
    if (total > OS_MSG_MAX_DATA_LEN) {
        MEDIA_CLI_ERR("Get bufLen:%llu is error!", static_cast<unsigned long long>(total));
        return false;
    }
    len = static_cast<u32>(total);
    return true;
}

/* count records behind a head of (count, 0) in a fresh payload; sent by the caller. */
bool BuildDisplayPayload(MediaCliPayload &payload, u32 count, const void *records, u32 recordSize)
{
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("OsMemMallocSetNull fail");
        return false;
    }
    MediaCliPutU32(payload.Data(), count);
    u32 recordsLen = payload.Size() - kDisplayHead;
    if (memcpy_s(payload.Data() + kDisplayHead, recordsLen, records, static_cast<size_t>(count) * recordSize) != 0) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", recordsLen);
        return false;
    }
    return true;
}

bool IsNetworkStream(u32 streamType)
{
    return streamType == NUVZ_STREAM_NETWORK_RECV || streamType == NUVZ_STREAM_NETWORK_SEND;
}

}  // namespace

/* ---- creation ---- */

u32 NuvzOrizaCreateStream(u32 streamType, u32 *streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamType };
    CreateOutcome out = SendCreate(MEDIA_MSG_CREATE_STREAM, words, streamId);
    if (out.replied && IsNetworkStream(streamType)) {
        MediaCliShmClientCheck();
    }
    return PlainResult(out);
}

u32 NuvzOrizaCreateStreamFromSource(NuvzOrizaDeviceType srcDevType, u32 streamType, u32 *streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { srcDevType, streamType };
    return CheckedResult(SendCreate(MEDIA_MSG_CREATE_STREAM_FROM_SRC, words, streamId));
}

u32 NuvzOrizaCreateStreamFromDeviceId(u32 sourceDeviceId, u32 streamType, u32 *streamId)
{
    MEDIA_CLI_NOTE();
    /* The stream type travels first. */
    const u32 words[] = { streamType, sourceDeviceId };
    return CheckedResult(SendCreate(MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, words, streamId));
}

u32 NuvzOrizaCreateForkStream(u32 forkType, u32 streamType, u32 *streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { forkType, streamType };
    return PlainResult(SendCreate(MEDIA_MSG_CREATE_FORK_STREAM, words, streamId));
}

u32 NuvzOrizaCreateForkStreamFromStreamId(u32 srcStreamId, u32 streamType, u32 *streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { srcStreamId, streamType };
    return PlainResult(SendCreate(MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, words, streamId));
}

/* ---- life cycle ---- */

u32 NuvzOrizaStartStream(u32 streamId)
{
    MEDIA_CLI_NOTE();
    MediaCliSendStatus status;
    if (MediaCliSendAsync(MEDIA_MSG_STREAM_START, &streamId, sizeof(streamId), &status) == NUVI_MEDIA_OK) {
        return NUVI_MEDIA_OK;
    }
    if (status.noBlock) {
        return NUVI_MEDIA_ERR_NO_MEMORY;
    }
    MEDIA_CLI_ERR("send msg failed! ret:%#x!", status.osCode);
    return NUVI_MEDIA_ERR_SEND;
}

void NuvzOrizaStopStream(u32 streamId)
{
    MEDIA_CLI_NOTE();
    SendAndCheckWord(MEDIA_MSG_STREAM_STOP, streamId);
}

void NuvzOrizaSuspendStream(u32 streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId };
    MediaCliReply reply;
    if (SendWords(MEDIA_MSG_SUSPEND_STREAM, words, reply) == NUVI_MEDIA_ERR_NO_MEMORY) {
        MEDIA_CLI_ERR("Suspend new msg failed!");
    }
}

u32 NuvzOrizaFreeStream(u32 streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId };
    u32 result = NUVI_MEDIA_FAIL;
    bool replied = false;
    {
        MediaCliReply reply;
        u32 ret = SendWords(MEDIA_MSG_FREE_STREAM, words, reply);
        replied = ret == NUVI_MEDIA_OK || ret == NUVI_MEDIA_ERR_RESPONSE;
        if (ret == NUVI_MEDIA_OK && !reply.Word(result)) {
            MEDIA_CLI_ERR("dataLen, len:%u, need:%u, failed!", reply.Len(), kWord);
            result = NUVI_MEDIA_FAIL;
        }
    }
    if (replied) {
        MediaCliStreamQueueRelease(streamId);
    }
    return result;
}

void NuvzOrizaStopStreamPreview(u32 streamId)
{
    MEDIA_CLI_NOTE();
    SendAndCheckWord(MEDIA_MSG_STOP_STREAM_PREVIEW, streamId);
}

/* ---- queries ---- */

NuvzOrizaStreamType NuvzOrizaGetStreamType(u32 streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId };
    u32 value = 0;
    return static_cast<NuvzOrizaStreamType>(QueryWord(MEDIA_MSG_STREAM_GET_TYPE, words, value) ? value : 0);
}

NuvzOrizaStreamState NuvzOrizaGetStreamState(u32 streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId };
    u32 value = 0;
    if (!QueryWord(MEDIA_MSG_STREAM_GET_STATE, words, value) || value == NUVI_MEDIA_FAIL) {
        value = 0;
    }
    return static_cast<NuvzOrizaStreamState>(value);
}

NuvzOrizaDeviceType NuvzOrizaGetStreamSourceDeviceType(u32 streamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId };
    u32 value = 0;
    if (!QueryWord(MEDIA_MSG_GET_STREAM_DEVICE_TYPE, words, value) || static_cast<i32>(value) <= 0) {
        return 0;
    }
    return value;
}

/* ---- source switching ---- */

u32 NuvzOrizaStreamUpdateSource(u32 streamId, u32 deviceId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId, deviceId };
    u32 value = 0;
    return QueryWord(MEDIA_MSG_UPDATE_SOURCE, words, value) ? value : NUVI_MEDIA_FAIL;
}

u32 NuvzOrizaStreamUpdateSourceByStreamId(u32 streamId, u32 sourceStreamId)
{
    MEDIA_CLI_NOTE();
    const u32 words[] = { streamId, sourceStreamId };
    u32 value = 0;
    return QueryWord(MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, words, value) ? value : NUVI_MEDIA_FAIL;
}

/* ---- parameters and commands ---- */

u32 NuvzOrizaStreamSetParam(u32 streamId, u32 mediaType, const char *text)
{
    MEDIA_CLI_NOTE();
    if (text == nullptr) {
        MEDIA_CLI_ERR("paramData is NULL!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (streamId == NUVZ_STREAM_ID_INVALID) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    size_t textLen = strlen(text);
    /* The server drops longer texts unseen; refuse them here, where the caller hears of it. */
    if (textLen >= NUVZ_STREAM_PARAM_TEXT_MAX) {
        MEDIA_CLI_ERR("paramData len:%zu is out of range, max:%u!", textLen + 1, NUVZ_STREAM_PARAM_TEXT_MAX);
        return NUVI_MEDIA_ERR_PARAM;
    }
    u32 n = static_cast<u32>(textLen + 1);
    u32 bufLen = kSetParamHead + n;
    if (kSetParamHead + textLen > kSetParamPayloadMax - 1) {
        MEDIA_CLI_ERR("Get bufLen:%u is error!", bufLen);
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_ERR_SEND;
    }
    MediaCliPayload payload(bufLen, MEDIA_CLI_SOURCE);
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_ERR_SEND;
    }
    MediaCliPutU32(payload.Data(), streamId);
    MediaCliPutU32(payload.Data() + kWord, mediaType);
    MediaCliPutU32(payload.Data() + 2 * kWord, n);
    if (memcpy_s(payload.Data() + kSetParamHead, n, text, n) != 0) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", n);
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_ERR_SEND;
    }
    MediaCliSendStatus status;
    if (MediaCliSendAsync(MEDIA_MSG_STREAM_SET_PARAM, payload.Data(), bufLen, &status) == NUVI_MEDIA_OK) {
        return NUVI_MEDIA_OK;
    }
    if (status.noBlock) {
        return NUVI_MEDIA_ERR_NO_MEMORY;
    }
    MEDIA_CLI_ERR("send msg failed! ret:%#x!", status.osCode);
    return NUVI_MEDIA_ERR_SEND;
}

u32 NuvzOrizaStreamGetParam(u32 streamId, u32 mediaType, char *buffer, u32 bufLen)
{
    MEDIA_CLI_NOTE();
    if (streamId == NUVZ_STREAM_ID_INVALID) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("data is null!");
        return NUVI_MEDIA_FAIL;
    }
    const u32 words[] = { streamId, mediaType, bufLen };
    MediaCliReply reply;
    MediaCliSendStatus status;
    u32 ret = SendWords(MEDIA_MSG_STREAM_GET_PARAM, words, reply, &status);
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        MEDIA_CLI_ERR("malloc failed! when getParameter");
        return NUVI_MEDIA_FAIL;
    }
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x when getParameter", status.osCode);
        return status.osCode;
    }
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("data is null!");
        return NUVI_MEDIA_FAIL;
    }
    u32 result = 0;
    return CopyParamReply(reply, buffer, bufLen, result) ? result : NUVI_MEDIA_FAIL;
}

u32 NuvzOrizaStreamGetParameters(u32 count, const NuvzOrizaStreamParamType *types, char *buffer, u32 bufLen)
{
    MEDIA_CLI_NOTE();
    if (count > NUVZ_STREAM_PARAM_TYPE_MAX) {
        MEDIA_CLI_ERR("Type num:%u is out off range!", count);
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (types == nullptr) {
        MEDIA_CLI_ERR("Type is null!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    if (buffer == nullptr) {
        MEDIA_CLI_ERR("data is null!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    MediaCliPayload payload(kParametersPayloadLen, MEDIA_CLI_SOURCE);
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("malloc failed when getParameters!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    MediaCliPutU32(payload.Data(), count);
    if (count > 0 && memcpy_s(payload.Data() + kWord, kParametersBufLenAt - kWord, types,
                              count * sizeof(NuvzOrizaStreamParamType)) != 0) {
        MEDIA_CLI_ERR("memcpy failed!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    MediaCliPutU32(payload.Data() + kParametersBufLenAt, bufLen);
    MediaCliReply reply;
    MediaCliSendStatus status;
    u32 ret =
        MediaCliSendSync(MEDIA_MSG_STREAM_GET_PARAMETERS, payload.Data(), payload.Size(), reply.Out(), &status);
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY) {
        MEDIA_CLI_ERR("malloc failed when getParameters!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    if (ret == NUVI_MEDIA_ERR_SEND) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x when getParameters!", status.osCode);
        return status.osCode;
    }
    if (ret != NUVI_MEDIA_OK) {
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    u32 result = 0;
    return CopyParamReply(reply, buffer, bufLen, result) ? result : NUVI_MEDIA_ERR_RESPONSE;
}

u32 NuvzOrizaStreamControl(u32 streamId, const char *command)
{
    MEDIA_CLI_NOTE();
    if (command == nullptr) {
        MEDIA_CLI_ERR("param is NULL!");
        return NUVI_MEDIA_FAIL;
    }
    size_t textLen = strlen(command);
    if (textLen >= OS_MSG_MAX_DATA_LEN - kControlHead) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_FAIL;
    }
    u32 n = static_cast<u32>(textLen + 1);
    MediaCliPayload payload(kControlHead + n, MEDIA_CLI_SOURCE);
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("malloc failed!");
        return NUVI_MEDIA_FAIL;
    }
    MediaCliPutU32(payload.Data(), streamId);
    MediaCliPutU32(payload.Data() + kWord, n);
    if (memcpy_s(payload.Data() + kControlHead, n, command, n) != 0) {
        MEDIA_CLI_ERR("memcpy failed!");
        return NUVI_MEDIA_FAIL;
    }
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_STREAM_CONTROL, payload.Data(), payload.Size(), reply.Out());
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return NUVI_MEDIA_FAIL;
    }
    u32 value = 0;
    if (!reply.Word(value)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", reply.Len(), kWord);
        return NUVI_MEDIA_FAIL;
    }
    return value;
}

u32 NuvzOrizaSetCryptoInfo(u32 streamId, const NuvzOrizaServerCryptoParam *info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("cryptoInfo is NULL!");
        return NUVI_MEDIA_FAIL;
    }
    if (streamId == NUVZ_STREAM_ID_INVALID) {
        return NUVI_MEDIA_ERR_PARAM;
    }
    u8 payload[kWord + sizeof(NuvzOrizaServerCryptoParam)];
    MediaCliPutU32(payload, streamId);
    memcpy(payload + kWord, info, sizeof(*info));
    MediaCliSendStatus status;
    u32 ret = MediaCliSendAsync(MEDIA_MSG_CRYPTO_SET_PARAM, payload, sizeof(payload), &status);
    /* The message system holds its own copy now; ours carried keys. */
    (void)memset_s(payload, sizeof(payload), 0, sizeof(payload));
    if (ret == NUVI_MEDIA_OK) {
        return NUVI_MEDIA_OK;
    }
    if (status.noBlock) {
        MEDIA_CLI_ERR("crypto malloc failed!");
        return NUVI_MEDIA_FAIL;
    }
    MEDIA_CLI_ERR("crypto send msg failed! ret:%#x!", status.osCode);
    return status.osCode;
}

/* ---- preview and display ---- */

u32 NuvzOrizaStartStreamPreview(u32 streamId, const NuvzOrizaStreamPreviewParam *param, NuvzOrizaPixel *pixel)
{
    MEDIA_CLI_NOTE();
    if (param == nullptr || pixel == nullptr) {
        MEDIA_CLI_ERR("msg data is null");
        return NUVI_MEDIA_ERR_PARAM;
    }
    pixel->width = static_cast<u32>(param->width);
    pixel->height = static_cast<u32>(param->height);
    u8 payload[2 * kWord + sizeof(NuvzOrizaStreamPreviewParam)] = {};
    MediaCliPutU32(payload, streamId);
    memcpy(payload + 2 * kWord, param, sizeof(*param));
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_START_STREAM_PREVIEW, payload, sizeof(payload), reply.Out());
    if (ret != NUVI_MEDIA_OK) {
        return ret;
    }
    if (reply.Len() != kPreviewReplyLen) {
        MEDIA_CLI_ERR("dataLen err, len:%u, need:%u, failed!", reply.Len(), kPreviewReplyLen);
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    MediaCliReader reader = reply.Reader();
    u32 width = 0;
    u32 height = 0;
    u32 result = 0;
    (void)reader.ReadU32(width);
    (void)reader.ReadU32(height);
    (void)reader.ReadU32(result);
    if (result != 0) {
        MEDIA_CLI_ERR("get pixel failed!");
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    return NUVI_MEDIA_OK;
}

u32 NuvzOrizaStartStreamsDisplay(u32 count, const NuvzOrizaStreamPreviewParam *params)
{
    MEDIA_CLI_NOTE();
    if (params == nullptr || count == 0) {
        MEDIA_CLI_ERR("msg data is null");
        return NUVI_MEDIA_ERR_PARAM;
    }
    u32 len = 0;
    if (!RecordPayloadLen(kDisplayHead, count, sizeof(NuvzOrizaStreamPreviewParam), len)) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_ERR_SEND;
    }
    MediaCliPayload payload(len, MEDIA_CLI_SOURCE);
    if (!BuildDisplayPayload(payload, count, params, sizeof(NuvzOrizaStreamPreviewParam))) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_ERR_SEND;
    }
    MediaCliReply reply;
    u32 ret = MediaCliSendSync(MEDIA_MSG_START_STREAMS_DISPLAY, payload.Data(), payload.Size(), reply.Out());
    if (ret == NUVI_MEDIA_ERR_NO_MEMORY || ret == NUVI_MEDIA_ERR_SEND) {
        return ret;
    }
    u32 value = 0;
    if (ret != NUVI_MEDIA_OK || !reply.Word(value)) {
        MEDIA_CLI_ERR("msg datalen:%u, need:%u, failed!", ret == NUVI_MEDIA_OK ? reply.Len() : 0, kWord);
        return NUVI_MEDIA_FAIL;
    }
    return value;
}

void NuvzOrizaStopStreamsDisplay(u32 count, const NuvzOrizaStreamStopDisplayParam *params)
{
    MEDIA_CLI_NOTE();
    if (params == nullptr || count == 0) {
        MEDIA_CLI_ERR("msg data is null");
        return;
    }
    u32 len = 0;
    if (!RecordPayloadLen(kDisplayHead, count, sizeof(NuvzOrizaStreamStopDisplayParam), len)) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return;
    }
    MediaCliPayload payload(len, MEDIA_CLI_SOURCE);
    if (!BuildDisplayPayload(payload, count, params, sizeof(NuvzOrizaStreamStopDisplayParam))) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return;
    }
    u32 ret = MediaCliSendAsync(MEDIA_MSG_STOP_STREAMS_DISPLAY, payload.Data(), payload.Size());
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
    }
}

u32 NuvzOrizaNotifyViewChange(u8 count, const NuvzOrizaLayoutViewType *views)
{
    MEDIA_CLI_NOTE();
    u32 recordsLen = count * static_cast<u32>(sizeof(NuvzOrizaLayoutViewType));
    MediaCliPayload payload(kViewHead + recordsLen, MEDIA_CLI_SOURCE);
    if (payload.Data() == nullptr) {
        MEDIA_CLI_ERR("OsMemMallocSetNull fail");
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_FAIL;
    }
    MediaCliPutU32(payload.Data(), count);
    if (count > 0 && memcpy_s(payload.Data() + kViewHead, recordsLen, views, recordsLen) != 0) {
        MEDIA_CLI_ERR("memcpy param data failed! Buflen [%u]", recordsLen);
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", NUVI_MEDIA_FAIL);
        return NUVI_MEDIA_FAIL;
    }
    u32 ret = MediaCliSendAsync(MEDIA_MSG_NOTIFY_VIEW_CHANGE, payload.Data(), payload.Size());
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("send msg failed! ret:%#x!", ret);
        return NUVI_MEDIA_FAIL;
    }
    return NUVI_MEDIA_OK;
}

/* ---- JSON setters of the other families ---- */

bool MediaCliSetParamArgsValid(const void *record, const char *missingText, u32 streamId)
{
    if (record == nullptr) {
        MEDIA_CLI_ERR("%s", missingText);
        return false;
    }
    return streamId != NUVZ_STREAM_ID_INVALID;
}

u32 MediaCliStreamSetJson(u32 streamId, u32 mediaType, const MediaJson &json)
{
    const std::string text = json.ToStyledString();
    u32 ret = NuvzOrizaStreamSetParam(streamId, mediaType, text.c_str());
    if (ret != NUVI_MEDIA_OK) {
        MEDIA_CLI_ERR("SetParam [%#x] failed. ret:%d.", mediaType, static_cast<int>(ret));
    }
    return ret;
}
