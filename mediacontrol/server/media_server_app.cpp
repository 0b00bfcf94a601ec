/*
 * Application-platform functions: surface-view and activity texts and the
 * shared application's freeze go to the layout module; the buffer-queue id
 * of a stream's transfer control is read from that control. The layout and
 * transfer modules are not part of this system, so on the desktop these
 * requests fail or do nothing. Everything runs on the server task.
 */
#include <stdio.h>
#include <string.h>

#include "media_json.h"
#include "media_server_internal.h"
#include "nuvi_audio.h"
#include "nuvi_video.h"

static const char kSrvSource[] = "media_server_impl_android.cpp";
static const char kMsgSource[] = "media_server_msg_android.cpp";

#define APP_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

namespace {

const uint32_t kBufferQueueLen = 8; /* stream id, device id */
const uint32_t kHandlesLen = 16;    /* two 8-byte slots */
const uint32_t kShortPrinterLen = 128;
const uint32_t kParametersPrinterLen = 6144;

uint32_t ReadU32(const TagMsgBlock* msg, uint32_t offset)
{
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(msg->data) + offset, sizeof(value));
    return value;
}

uint32_t AnswerWord(TagMsgBlock* msg, uint32_t value) { return MediaSrvAnswer(msg, &value, sizeof(value)); }

uint64_t ReadU64(const TagMsgBlock* msg, uint32_t offset)
{
    uint64_t value;
    memcpy(&value, static_cast<const uint8_t*>(msg->data) + offset, sizeof(value));
    return value;
}

/* The two 8-byte slots of a mobile-host request; false (answered) when the
 * message fails its check or its payload does not hold both. */
bool HandlesPayload(TagMsgBlock* msg, MediaMsgFuncType id)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return false;
    }
    if (msg->data == nullptr || msg->dataLen < kHandlesLen) {
        APP_MSG_LOG(LEVEL_ERROR, "msg data is nullptr");
        (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        return false;
    }
    return true;
}

uint32_t AnswerResult(TagMsgBlock* msg, int result)
{
    MediaJson answer;
    answer["result"] = MediaJson(result);
    std::string text = answer.ToStyledString();
    return MediaSrvAnswer(msg, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

/* The freeze request; 0xFFFFFFFF when the text does not parse. */
uint32_t DeserializeFreezeShareAppMsg(const std::string& text, std::string& packageName, std::string& className,
                                      bool& freeze)
{
    MediaJson parsed;
    if (GetJsonValue(text, parsed) != 0) {
        APP_MSG_LOG(LEVEL_ERROR, "GetJsonValue failed");
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& request = parsed;
    if (request.IsMember("packageName")) {
        packageName = request["packageName"].AsString();
    }
    if (request.IsMember("className")) {
        className = request["className"].AsString();
    }
    if (request.IsMember("isFreeze")) {
        freeze = request["isFreeze"].AsBool();
    }
    return MEDIA_SRV_OK;
}

}  // namespace

uint32_t MediaSetSurfaceViewInfo(const std::string& text)
{
    LayoutInterface* layout = MediaSrvLayoutInterface();
    if (layout == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get layout interface error!");
        return MEDIA_SRV_FAIL;
    }
    (void)layout->SetSurfaceViewInfo(text);
    return MEDIA_SRV_OK;
}

uint32_t MediaActivityStatus(const std::string& text)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "ActivityStatus: %s", text.c_str());
    LayoutInterface* layout = MediaSrvLayoutInterface();
    if (layout == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get layout interface error!");
        return MEDIA_SRV_FAIL;
    }
    (void)layout->ActivityStatus(text);
    return MEDIA_SRV_OK;
}

uint32_t MediaFreezeShareApplication(std::string& packageName, std::string& className, bool freeze)
{
    return MediaFreezeShareAppLayout(packageName, className, freeze);
}

uint32_t MediaGetBufferQueueFromDevice(unsigned streamId, int deviceId, unsigned int& queueId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_INFO, "query stream failed!");
        return MEDIA_SRV_FAIL;
    }
    TransferInterface* transfer = MediaInterface::InterfaceCast<TransferInterface>(stream->GetController(deviceId));
    if (transfer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_INFO, "inter is nullptr.");
        return MEDIA_SRV_FAIL;
    }
    return transfer->GetQueueId(queueId);
}

uint32_t MediaSrvGetBufferQueueFromDevice(TagMsgBlock* msg)
{
    const uint32_t failed[] = {MEDIA_SRV_FAIL, MEDIA_SRV_FAIL};
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        if (msg != nullptr) {
            (void)MediaSrvAnswer(msg, failed, sizeof(failed));
        }
        return MEDIA_SRV_FAIL;
    }
    if (msg->data == nullptr || msg->dataLen != kBufferQueueLen) {
        APP_MSG_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        (void)MediaSrvAnswer(msg, failed, sizeof(failed));
        return MEDIA_SRV_FAIL;
    }
    unsigned int queueId = 0;
    uint32_t ret = MediaGetBufferQueueFromDevice(ReadU32(msg, 0), static_cast<int>(ReadU32(msg, 4)), queueId);
    if (ret != MEDIA_SRV_OK) {
        APP_MSG_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        (void)MediaSrvAnswer(msg, failed, sizeof(failed));
        return MEDIA_SRV_FAIL;
    }
    const uint32_t answer[] = {MEDIA_SRV_OK, queueId};
    return MediaSrvAnswer(msg, answer, sizeof(answer));
}

uint32_t MediaSetAndroidContextHandler(TagMsgBlock* msg)
{
    if (!HandlesPayload(msg, MEDIA_MSG_SET_ANDROID_CONTEXT)) {
        return MEDIA_SRV_FAIL;
    }
    const uint64_t vm = ReadU64(msg, 0);
    const uint64_t context = ReadU64(msg, sizeof(uint64_t));
    uint32_t ret = NuviVideoSetAndroidContext(vm, context);
    if (ret != 0) {
        APP_MSG_LOG(LEVEL_ERROR, "NuviVideoSetAndroidContext error, %d", static_cast<int>(ret));
        (void)AnswerWord(msg, ret);
        return ret;
    }
    ret = NuviAudioSetAndroidContext(reinterpret_cast<void*>(static_cast<uintptr_t>(vm)), context);
    if (ret != 0) {
        APP_MSG_LOG(LEVEL_ERROR, "NuviAudioSetAndroidContext error, %d", static_cast<int>(ret));
    }
    (void)AnswerWord(msg, ret);
    return ret;
}

uint32_t MediaSetAndroidProjectionHandler(TagMsgBlock* msg)
{
    if (!HandlesPayload(msg, MEDIA_MSG_SET_ANDROID_PROJECTION)) {
        return MEDIA_SRV_FAIL;
    }
    const int32_t resultCode = static_cast<int32_t>(ReadU32(msg, 0));
    const uint64_t projection = ReadU64(msg, sizeof(uint64_t));
    uint32_t ret = NuviVideoSetAndroidProjection(resultCode, projection);
    if (ret != 0) {
        APP_MSG_LOG(LEVEL_ERROR, "NuviVideoSetAndroidProjection error, %d", static_cast<int>(ret));
        (void)AnswerWord(msg, ret);
        return ret;
    }
    ret = NuviAudioSetAndroidProjection(static_cast<u32>(resultCode), projection);
    if (ret != 0) {
        APP_MSG_LOG(LEVEL_ERROR, "NuviAudioSetAndroidProjection error, %d", static_cast<int>(ret));
    }
    (void)AnswerWord(msg, ret);
    return ret;
}

uint32_t MediaSrvFreezeShareAppHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_FREEZE_SHARE_APP)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    if (!MediaCheckValidString(static_cast<const char*>(msg->data), msg->dataLen)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg json data error");
        (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    std::string packageName;
    std::string className;
    bool freeze = false;
    uint32_t ret = DeserializeFreezeShareAppMsg(static_cast<const char*>(msg->data), packageName, className, freeze);
    if (ret != MEDIA_SRV_OK) {
        APP_MSG_LOG(LEVEL_ERROR, "DeserializeFreezeShareAppMsg failed, ret:%#x!", ret);
        (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    ret = MediaFreezeShareApplication(packageName, className, freeze);
    if (ret != MEDIA_SRV_OK) {
        APP_MSG_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    return AnswerWord(msg, MEDIA_SRV_OK);
}

uint32_t MediaSrvSetSurfaceViewInfoHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_SET_SURFACE_VIEW_INFO)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    if (!MediaCheckValidString(static_cast<const char*>(msg->data), msg->dataLen)) {
        APP_MSG_LOG(LEVEL_ERROR, "param err.");
        return MEDIA_SRV_FAIL;
    }
    return MediaSetSurfaceViewInfo(static_cast<const char*>(msg->data));
}

uint32_t MediaSrvActivityStatusHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_ACTIVITY_STATUS)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        if (msg != nullptr) {
            (void)AnswerResult(msg, -1);
        }
        return MEDIA_SRV_FAIL;
    }
    if (!MediaCheckValidString(static_cast<const char*>(msg->data), msg->dataLen)) {
        APP_MSG_LOG(LEVEL_ERROR, "msg json data error!");
        (void)AnswerResult(msg, -1);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaActivityStatus(static_cast<const char*>(msg->data));
    return AnswerResult(msg, static_cast<int>(ret));
}

std::string MediaCmdGetBufferQueueParams(const TagMsgBlock* msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < kBufferQueueLen) {
        return "data is null";
    }
    char text[kShortPrinterLen];
    int n = snprintf(text, sizeof(text), "Id:%#x, deviceId:%#x", ReadU32(msg, 0), ReadU32(msg, 4));
    if (n < 0 || static_cast<uint32_t>(n) >= sizeof(text)) {
        return "get stream param failed!";
    }
    return text;
}

std::string MediaCmdSetStreamParametersParams(const TagMsgBlock* msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen <= sizeof(uint32_t)) {
        return "data is null";
    }
    const char* text = static_cast<const char*>(msg->data) + sizeof(uint32_t);
    uint32_t textLen = msg->dataLen - static_cast<uint32_t>(sizeof(uint32_t));
    if (memchr(text, '\0', textLen) == nullptr) {
        return "get stream param failed!";
    }
    char out[kParametersPrinterLen];
    int n = snprintf(out, sizeof(out), "Id:%#x\n%s", ReadU32(msg, 0), text);
    if (n < 0 || static_cast<uint32_t>(n) >= sizeof(out)) {
        return "get stream param failed!";
    }
    return out;
}
