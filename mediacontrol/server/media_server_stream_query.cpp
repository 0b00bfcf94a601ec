/*
 * The read side of stream parameters: one media type of one stream as a
 * text into a buffer of the client's size ("STREAM_GET_PARAM"), or up to
 * 100 (stream, media type) pairs as one JSON document
 * ("STREAM_GET_PARAMETERS").
 *
 * Single reads go through the getter table below; the texts come from the
 * codec and channel functions (media_server_codec.cpp,
 * media_server_channel.cpp), the device functions
 * (media_server_device_param.cpp) and the few getters of this file. The
 * combined document reads RTP and video codec records straight from the
 * modules, so that their managers fill the statistics and real values of
 * all records at once. Everything runs on the server task; the table is
 * read-only after load.
 */
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media.h"
#include "media_codec_parameters.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_rtp_parameters.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "media_utils.h"
#include "os_mem.h"

static const char kSrvSource[] = "media_server_impl_stream";

namespace {

const uint32_t kWord = sizeof(uint32_t);
const uint32_t kRespHead = 2 * kWord;           /* status word and length word */
const uint32_t kMaxQueryLen = 0xA00000u;        /* 10 MiB: the longest buffer a request may name */
/* The answer is one message: its buffer must leave room for the head. */
const uint32_t kMaxAnswerLen = OS_MSG_MAX_DATA_LEN - kRespHead;
const uint32_t kGetParamPayloadLen = 3 * kWord; /* stream id, media type, buffer length */
const uint32_t kGetParamsEntriesAt = kWord;
const uint32_t kGetParamsBufLenAt = kWord + MEDIA_STREAM_PARAM_ENTRIES * sizeof(NuvzOrizaStreamParamType);
const uint32_t kGetParamsPayloadLen = kGetParamsBufLenAt + kWord;
const int kElementBufLen = 2048; /* per-element text of the combined document, NUL included */
const unsigned kNoQueueId = 0xDEADBEAFu;

static_assert(kGetParamsPayloadLen == 808, "STREAM_GET_PARAMETERS payload is 808 bytes");
static_assert(kMaxAnswerLen == 4194128u, "the message system answers at most 4194128 buffer bytes");

typedef uint32_t (*MediaStreamParamGetter)(const ZOrizaStream& stream, int mediaType, char* buffer, int length);

/* The copy rule of this file's getters: the text and its NUL, when they fit. */
uint32_t CopyText(const std::string& text, char* buffer, int length)
{
    if (length <= 0 || text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json string length greater than datalen");
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamGetVideoCodecParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    return MediaCodecGetVideoParam(stream, mediaType, buffer, length);
}

uint32_t MediaStreamGetAudioCodecParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    return MediaCodecGetAudioParam(stream, mediaType, buffer, length);
}

uint32_t MediaStreamGetRtpParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    return MediaChannelGetRtpParam(stream, mediaType, buffer, length);
}

/* The whiteboard has nothing to report: the buffer stays as it is. */
uint32_t MediaStreamGetWhiteBoardParam(const ZOrizaStream&, int, char*, int)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamGetEptzParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    return MediaGetEptzParam(stream, mediaType, buffer, length);
}

/* The module manager's shared-memory server name, as plain text. */
uint32_t MediaStreamGetServerNameParam(const ZOrizaStream&, int, char* buffer, int length)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    auto* modules = MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
    if (modules == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get module interface failed!");
        return MEDIA_SRV_FAIL;
    }
    return CopyText(modules->ShmServer(), buffer, length);
}

uint32_t MediaStreamGetTransferParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    InvokeNote note(kSrvSource, __func__, __LINE__);
    auto* transfer = MediaInterface::InterfaceCast<TransferInterface>(stream.GetController(mediaType));
    auto* rtp = MediaInterface::InterfaceCast<RtpInterface>(stream.GetController(MEDIA_RTP_CHANNEL));
    unsigned queueId = kNoQueueId;
    if (transfer == nullptr || transfer->GetQueueId(queueId) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetQueueId failed");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    json["queueId"] = MediaJson(queueId);
    if (rtp != nullptr) {
        json["bufferPoolId"] = MediaJson(rtp->GetBufferPool());
    }
    return CopyText(json.ToStyledString(), buffer, length);
}

uint32_t MediaStreamGet3rdParam(const ZOrizaStream& stream, int mediaType, char* buffer, int length)
{
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, deviceType:%#x", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    auto* app = MediaInterface::InterfaceCast<AppControlInterface>(control);
    if (app == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get appcontrol interface failed!");
        return MEDIA_SRV_FAIL;
    }
    AppControlInterface::AppInf info = app->GetAppInf();
    MediaJson json;
    json["packageName"] = MediaJson(info.packageName);
    json["className"] = MediaJson(info.className);
    json["taskId"] = MediaJson(static_cast<int>(info.taskId));
    return CopyText(json.ToStyledString(), buffer, length);
}

uint32_t MediaStreamGetT120Param(const ZOrizaStream& stream, int, char* buffer, int length)
{
    return MediaChannelGetT120Param(stream, buffer, length);
}

/* Ordered: a lookup takes the first pair of the type. Never destroyed: the server task may still use it at exit. */
const std::vector<std::pair<int, MediaStreamParamGetter>>& g_getters =
    *new std::vector<std::pair<int, MediaStreamParamGetter>>{
    {MEDIA_VIDEO_ENCODER, MediaStreamGetVideoCodecParam},
    {MEDIA_AUDIO_ENCODER, MediaStreamGetAudioCodecParam},
    {MEDIA_VIDEO_DECODER, MediaStreamGetVideoCodecParam},
    {MEDIA_AUDIO_DECODER, MediaStreamGetAudioCodecParam},
    {MEDIA_RTP_CHANNEL, MediaStreamGetRtpParam},
    {DEVICE_WB, MediaStreamGetWhiteBoardParam},
    {DEVICE_ETPZ, MediaStreamGetEptzParam},
    {DEVICE_AI_OUT, MediaStreamGetServerNameParam},
    {DEVICE_TRANSFER, MediaStreamGetTransferParam},
    {DEVICE_3RD_IN, MediaStreamGet3rdParam},
    {MEDIA_T120_CHANNEL, MediaStreamGetT120Param},
};

MediaStreamParamGetter FindGetter(int mediaType)
{
    for (const auto& entry : g_getters) {
        if (entry.first == mediaType) {
            return entry.second;
        }
    }
    return nullptr;
}

void AppendElement(MediaJson& document, unsigned streamId, int mediaType, const MediaJson& param)
{
    MediaJson element;
    element["streamId"] = MediaJson(streamId);
    element["mediaType"] = MediaJson(mediaType);
    element["param"] = param;
    (void)document["parameters"].Append(element);
}

/* RTP elements: one record per stream, the statistics filled by the manager at once. */
void MediaStreamGetRtpParamsJson(const NuvzOrizaStreamParamType* entries, unsigned count, MediaJson& document)
{
    std::unordered_map<unsigned, std::unique_ptr<RtpParameters>> records;
    for (unsigned i = 0; i < count; i++) {
        if (entries[i].mediaType != static_cast<uint32_t>(MEDIA_RTP_CHANNEL)) {
            continue;
        }
        unsigned streamId = entries[i].streamId;
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! streamId:%#x", streamId);
            continue;
        }
        auto* rtp = MediaInterface::InterfaceCast<RtpInterface>(stream->GetController(MEDIA_RTP_CHANNEL));
        if (rtp == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get rtp control failled! streamId:%#x", streamId);
            continue;
        }
        std::unique_ptr<RtpParameters> record = rtp->NewParameters();
        if (record == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "new rtp param failed! streamId:%#x", streamId);
            continue;
        }
        records[streamId] = std::move(record);
    }
    if (records.empty()) {
        return;
    }
    auto* manager = MediaInterface::InterfaceCast<RtpManagerInterface>(ZOriza::GetMedia(MEDIA_RTP_CHANNEL));
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get rtpInterface failed.");
        return;
    }
    unsigned ret = manager->UpdateRtpStatisticInfo(records);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "update rtp statistic failed:%#x!", ret);
    }
    for (const auto& entry : records) {
        MediaJson param;
        entry.second->ToJson(param);
        AppendElement(document, entry.first, MEDIA_RTP_CHANNEL, param);
    }
}

/* Video codec elements of one codec type, the real values filled by its manager at once. */
void MediaStreamGetCodecParamsJson(const NuvzOrizaStreamParamType* entries, unsigned count, int codecType,
                                   MediaJson& document)
{
    std::unordered_map<unsigned, std::unique_ptr<VideoCodec>> records;
    for (unsigned i = 0; i < count; i++) {
        if (entries[i].mediaType != static_cast<uint32_t>(codecType)) {
            continue;
        }
        unsigned streamId = entries[i].streamId;
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! streamId:%#x", streamId);
            continue;
        }
        auto* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(stream->GetController(codecType));
        if (codec == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get codec %#x control failled! streamId:%#x",
                          static_cast<unsigned>(codecType), streamId);
            continue;
        }
        std::unique_ptr<VideoCodec> record = codec->NewParameters();
        if (record == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "new codec %#x param failed! streamId:%#x", static_cast<unsigned>(codecType),
                          streamId);
            continue;
        }
        records[streamId] = std::move(record);
    }
    if (records.empty()) {
        return;
    }
    auto* manager = MediaInterface::InterfaceCast<VideoCodecManagerInterface>(ZOriza::GetMedia(codecType));
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get codecInterface failed. %#x", static_cast<unsigned>(codecType));
        return;
    }
    unsigned ret = manager->UpdateVideoCodecRealInfo(records);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "update codec %#x real info failed:%#x!", static_cast<unsigned>(codecType), ret);
    }
    for (const auto& entry : records) {
        MediaJson param;
        entry.second->ToJson(param);
        AppendElement(document, entry.first, codecType, param);
    }
}

/* One element through the getter table; failures are left out. */
void MediaStreamGetParamJson(const NuvzOrizaStreamParamType& entry, MediaJson& document)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[kElementBufLen]());
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed!");
        return;
    }
    int mediaType = static_cast<int>(entry.mediaType);
    if (MediaStreamGetParamByStreamIdAndType(entry.streamId, mediaType, text.get(), kElementBufLen) !=
        MEDIA_SRV_OK) {
        return;
    }
    MediaJson param;
    if (GetJsonValue(std::string(text.get(), strnlen(text.get(), kElementBufLen)), param) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return;
    }
    AppendElement(document, entry.streamId, mediaType, param);
}

uint32_t SendEmptyResp(TagMsgBlock* msg)
{
    uint32_t ret = OsMsgSynSendResp(msg, nullptr, 0);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "send resp failed:%#x!", ret);
    }
    return ret;
}

/* Buffer lengths the server allocates and can answer. */
bool QueryLenValid(uint32_t length)
{
    if (length == 0 || length > kMaxQueryLen || length > kMaxAnswerLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc dataLen[%d] error!", static_cast<int>(length));
        return false;
    }
    return true;
}

char* NewQueryBuffer(uint32_t length)
{
    char* buffer = static_cast<char*>(OsMemMallocSetCharMon(length, 0, 0, 0, __LINE__, kSrvSource));
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed!");
    }
    return buffer;
}

void FreeBlock(void* block) { (void)OSMemTypeFreeMon(block, 0, 0, __LINE__, kSrvSource); }

/* memcpy that refuses a source larger than its destination. */
int CheckedCopy(void* dst, size_t dstMax, const void* src, size_t count)
{
    if (dst == nullptr || src == nullptr || count > dstMax) {
        return -1;
    }
    memcpy(dst, src, count);
    return 0;
}

}  // namespace

uint32_t MediaStreamGetParamByStreamIdAndType(unsigned streamId, int mediaType, char* buffer, int length)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! streamId:%#x, devType:%#x.", streamId,
                      static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    MediaStreamParamGetter getter = FindGetter(mediaType);
    if (getter == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stream:%#x can not find devType:%#x", streamId, static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = getter(*stream, mediaType, buffer, length);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "MediaStreamGetParam failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamGetParam(unsigned streamId, int mediaType, char* buffer, int length)
{
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause paramData is null!");
        return MEDIA_SRV_FAIL;
    }
    if (MediaStreamGetParamByStreamIdAndType(streamId, mediaType, buffer, length) != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Call MediaStreamGetParamByStreamIdAndType failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStreamGetParameters(NuvzOrizaStreamParamType* entries, unsigned count, char* buffer, int length)
{
    if (entries == nullptr || buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause paramData is null!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson document;
    MediaStreamGetRtpParamsJson(entries, count, document);
    MediaStreamGetCodecParamsJson(entries, count, MEDIA_VIDEO_ENCODER, document);
    MediaStreamGetCodecParamsJson(entries, count, MEDIA_VIDEO_DECODER, document);
    for (unsigned i = 0; i < count; i++) {
        uint32_t type = entries[i].mediaType;
        if (type == static_cast<uint32_t>(MEDIA_VIDEO_ENCODER) || type == static_cast<uint32_t>(MEDIA_VIDEO_DECODER) ||
            type == static_cast<uint32_t>(MEDIA_RTP_CHANNEL)) {
            continue;
        }
        MediaStreamGetParamJson(entries[i], document);
    }
    std::string text = document.ToStyledString();
    if (length <= 0 || text.size() >= static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "copyLen:%d is error! maxDateLen:%d.", static_cast<int>(text.size()), length);
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvStreamGetParamResp(TagMsgBlock* msg, const char* buffer, uint32_t length)
{
    if (length > kMaxAnswerLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy failed:%#x, len:%#x!", MEDIA_SRV_FAIL, length);
        (void)SendEmptyResp(msg);
        return MEDIA_SRV_FAIL;
    }
    uint32_t total = kRespHead + length;
    char* block = static_cast<char*>(OSMemTypeMallocMon(total, 0, 0, __LINE__, kSrvSource));
    if (block == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed!");
        (void)SendEmptyResp(msg);
        return MEDIA_SRV_FAIL;
    }
    const uint32_t head[2] = {0, length};
    memcpy(block, head, sizeof(head));
    int copied = CheckedCopy(block + kRespHead, total - kRespHead, buffer, length);
    if (copied != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "memcpy failed:%#x, len:%#x!", static_cast<unsigned>(copied), length);
        FreeBlock(block);
        (void)SendEmptyResp(msg);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = OsMsgSynSendResp(msg, block, total);
    FreeBlock(block);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "send resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvStreamGetParamHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_STREAM_GET_PARAM)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return SendEmptyResp(msg);
    }
    if (msg->data == nullptr || msg->dataLen != kGetParamPayloadLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        return SendEmptyResp(msg);
    }
    uint32_t words[3];
    memcpy(words, msg->data, sizeof(words));
    uint32_t length = words[2];
    if (!QueryLenValid(length)) {
        return SendEmptyResp(msg);
    }
    char* buffer = NewQueryBuffer(length);
    if (buffer == nullptr) {
        return SendEmptyResp(msg);
    }
    uint32_t ret = MediaStreamGetParam(words[0], static_cast<int>(words[1]), buffer, static_cast<int>(length));
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetParam failed:%#x!", ret);
        FreeBlock(buffer);
        return SendEmptyResp(msg);
    }
    ret = MediaSrvStreamGetParamResp(msg, buffer, length);
    FreeBlock(buffer);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetParam resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvStreamGetParametersHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_STREAM_GET_PARAMETERS)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return SendEmptyResp(msg);
    }
    if (msg->data == nullptr || msg->dataLen != kGetParamsPayloadLen) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error!", msg->dataLen);
        return SendEmptyResp(msg);
    }
    const char* payload = static_cast<const char*>(msg->data);
    uint32_t count = 0;
    uint32_t length = 0;
    NuvzOrizaStreamParamType entries[MEDIA_STREAM_PARAM_ENTRIES];
    memcpy(&count, payload, kWord);
    memcpy(entries, payload + kGetParamsEntriesAt, sizeof(entries));
    memcpy(&length, payload + kGetParamsBufLenAt, kWord);
    if (count > MEDIA_STREAM_PARAM_ENTRIES) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "entry count[%u] error!", count);
        return SendEmptyResp(msg);
    }
    if (!QueryLenValid(length)) {
        return SendEmptyResp(msg);
    }
    char* buffer = NewQueryBuffer(length);
    if (buffer == nullptr) {
        return SendEmptyResp(msg);
    }
    uint32_t ret = MediaStreamGetParameters(entries, count, buffer, static_cast<int>(length));
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetParams failed:%#x!", ret);
        FreeBlock(buffer);
        return SendEmptyResp(msg);
    }
    ret = MediaSrvStreamGetParamResp(msg, buffer, length);
    FreeBlock(buffer);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetParams resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}
