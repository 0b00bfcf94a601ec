/*
 * The read side of the device functions: the device table (which types are
 * offered as available, and how the information of each type is written,
 * read by device id and collected by type), the questions the clients ask
 * about devices and their handlers, and the dump of all registered devices.
 *
 * The tables are built at library load and only read afterwards; the device
 * managers they reach are looked up in the media registry on every call.
 * Everything runs on the server task.
 */
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "media.h"
#include "media_device.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_server_internal.h"
#include "os_mem.h"
#include "secbnd.h"

static const char kSrvSource[] = "media_server_impl_device";
static const char kMsgSource[] = "media_server_msg_device";

/* Handlers log under the message file's source name. */
#define DEVICE_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

namespace {

const uint32_t kWord = sizeof(uint32_t);
const uint32_t kRespHead = 2 * kWord;       /* result word and length word */
const uint32_t kInfoPayloadLen = 2 * kWord; /* type or id, buffer length */
const uint32_t kMaxInfoLen = 8192u;
/* The by-type answer is one message: its buffer must leave room for the head. */
const uint32_t kMaxByTypeLen = OS_MSG_MAX_DATA_LEN - kRespHead;
const uint32_t kByTypePayloadLen = 136u;   /* count, 32 types, buffer length */
const uint32_t kByTypeSlots = 32u;
const uint32_t kByTypeLenAt = kWord + kByTypeSlots * kWord;
const uint32_t kAvailableCountMask = 0x3FFFFFFFu;
const uint32_t kMaxAvailableBuf = 0xA00000u; /* 10 MiB */
const uint32_t kMaxAvailableCount = 2048u;
const unsigned kDumpLastType = 0x11F0000u;
const unsigned kDumpStep = 0x10000u;
const unsigned kExternalCapture = DEVICE_EXTERNAL_CAPTURE;
const unsigned kVirtualCameraOut = DEVICE_VIRTUAL_CAMERA_OUT;
const size_t kPrinterLen = 128;

static_assert(kByTypeLenAt + kWord == kByTypePayloadLen, "DEVICE_INFO_TYPE payload is 136 bytes");

typedef uint32_t (*DeviceInfoWriter)(NuvzOrizaDeviceType type, char* buffer, int length);
typedef uint32_t (*DeviceInfoReader)(NuvzOrizaDeviceType type, unsigned deviceId, char* buffer, int length);
typedef uint32_t (*DeviceInfoCollector)(NuvzOrizaDeviceType type, int length, MediaJson& object);

uint32_t ReadWord(const TagMsgBlock* msg, uint32_t offset)
{
    uint32_t word = 0;
    memcpy(&word, static_cast<const uint8_t*>(msg->data) + offset, sizeof(word));
    return word;
}

void FreeBlock(void* block)
{
    if (block != nullptr) {
        (void)OSMemTypeFreeMon(block, 0, 0, __LINE__, kSrvSource);
    }
}

/* A zero-filled block of the monitored memory, or null. */
char* NewBlock(uint32_t size)
{
    char* block = static_cast<char*>(OSMemTypeMallocMon(size, 0, 0, __LINE__, kSrvSource));
    if (block != nullptr) {
        memset(block, 0, size);
    }
    return block;
}

/* Copies text and its NUL when they fit, else fails with errorText. */
uint32_t CopyText(const std::string& text, char* buffer, int length, const char* errorText)
{
    if (length <= 0 || text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s", errorText);
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

ZOrizaDevice* DeviceOf(NuvzOrizaDeviceType type)
{
    return MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(ZOriza::GetMedia(static_cast<int>(type)));
}

/* ---- information writers ---- */

/* {"deviceId": id} per id, in order. */
MediaJson IdList(const std::vector<unsigned>& ids)
{
    MediaJson list;
    for (unsigned id : ids) {
        MediaJson item;
        item["deviceId"] = MediaJson(id);
        list.Append(item);
    }
    return list;
}

uint32_t MediaDeviceGetMicParam(NuvzOrizaDeviceType type, char* buffer, int length)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get media failed, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    MicManagerInterface* mic = MediaInterface::InterfaceCast<MicManagerInterface>(media);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get mic interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::vector<unsigned> ids;
    (void)mic->GetDeviceIds(ids);
    MediaJson json;
    json["deviceInfo"] = IdList(ids);
    json["deviceType"] = MediaJson(type);
    json["typeName"] = MediaJson("MIC");
    json["mediaType"] = MediaJson(0);
    json["IOType"] = MediaJson(0);
    json["deviceNum"] = MediaJson(static_cast<unsigned>(ids.size()));
    json["selectedDeviceId"] = MediaJson(mic->GetSelectedMic());
    return CopyText(json.ToStyledString(), buffer, length, "json string length greater than datalen");
}

uint32_t MediaDeviceGetSpeakerParam(NuvzOrizaDeviceType type, char* buffer, int length)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get media failed, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    SpeakerManagerInterface* speaker = MediaInterface::InterfaceCast<SpeakerManagerInterface>(media);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get speaker interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::vector<unsigned> ids;
    (void)speaker->GetDeviceIds(ids);
    MediaJson json;
    json["deviceInfo"] = IdList(ids);
    json["deviceType"] = MediaJson(type);
    json["typeName"] = MediaJson("SPEAKER");
    json["mediaType"] = MediaJson(0);
    json["IOType"] = MediaJson(1);
    json["deviceNum"] = MediaJson(static_cast<unsigned>(ids.size()));
    json["selectedDeviceId"] = MediaJson(speaker->GetSelectedSpeaker());
    std::string text = json.ToStyledString();
    if (length <= 0 || text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json string length greater than speakerInfoStr.length()[%d] dataLen[%d]",
                      static_cast<int>(text.size()), length);
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceGetCameraParam(NuvzOrizaDeviceType type, char* buffer, int length)
{
    ZOriza* media = ZOriza::GetMedia(DEVICE_CAMERA);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get camera failed");
        return MEDIA_SRV_FAIL;
    }
    ZOrizaDevice* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(media);
    if (device == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get ZOrizaDevice failed");
        return MEDIA_SRV_FAIL;
    }
    MediaJson list;
    unsigned count = 0;
    for (PortInfo* port : device->GetDevicePort()) {
        if (port == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "port is nullptr");
            return MEDIA_SRV_FAIL;
        }
        MediaJson item;
        item["deviceId"] = MediaJson(port->GetDeviceId());
        list.Append(item);
        count++;
    }
    MediaJson json;
    json["deviceInfo"] = list;
    json["deviceType"] = MediaJson(type);
    json["typeName"] = MediaJson("CAMERA");
    json["mediaType"] = MediaJson(1);
    json["IOType"] = MediaJson(0);
    json["deviceNum"] = MediaJson(count);
    return CopyText(json.ToStyledString(), buffer, length, "json string length greater than datalen");
}

uint32_t MediaDeviceGetServerParam(NuvzOrizaDeviceType type, char* buffer, int length)
{
    (void)type;
    ZOriza* media = ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get media failed, devType:%d", MEDIA_MODULE_MANAGER_ID);
        return MEDIA_SRV_FAIL;
    }
    ModuleInterface* modules = MediaInterface::InterfaceCast<ModuleInterface>(media);
    if (modules == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get Initializer interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::string name = modules->ShmServer();
    if (length <= 0 || name.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json string length greater than datalen");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    json["deviceType"] = MediaJson(static_cast<unsigned>(DEVICE_TRANSFER));
    json["typeName"] = MediaJson(name);
    json["mediaType"] = MediaJson(2);
    json["IOType"] = MediaJson(2);
    json["deviceNum"] = MediaJson(0);
    std::string text = json.ToStyledString();
    if (text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "param length %d is greater than dataLen %d", static_cast<int>(text.size()),
                      length);
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    MEDIA_SRV_LOG(LEVEL_INFO, "get server name succeed, %s", text.c_str());
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceGetVideoDevParam(NuvzOrizaDeviceType type, char* buffer, int length)
{
    ZOrizaDevice* device = DeviceOf(type);
    if (device == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    std::string text = device->SerializeInfo();
    if (length <= 0 || text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json string length greater than datalen, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

/* ---- by-id readers ---- */

uint32_t MediaDeviceGetMicParamById(NuvzOrizaDeviceType type, unsigned deviceId, char* buffer, int length)
{
    MicManagerInterface* mic = MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(static_cast<int>(type)));
    if (mic == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get mic interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::string text = mic->SerializeInfo(deviceId);
    if (text.empty()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get mic info failed!");
        return MEDIA_SRV_FAIL;
    }
    return CopyText(text, buffer, length, "json string length greater than datalen");
}

uint32_t MediaDeviceGetSpkParamById(NuvzOrizaDeviceType type, unsigned deviceId, char* buffer, int length)
{
    SpeakerManagerInterface* speaker =
        MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(static_cast<int>(type)));
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get speaker interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::string text = speaker->SerializeInfo(deviceId);
    if (text.empty()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get spk info failed!");
        return MEDIA_SRV_FAIL;
    }
    return CopyText(text, buffer, length, "json string length greater than datalen");
}

/* The port readers copy the device's text for the id; an empty text is an
 * empty answer. */
uint32_t PortText(NuvzOrizaDeviceType type, unsigned deviceId, char* buffer, int length, const char* kind)
{
    ZOrizaDevice* device = DeviceOf(type);
    if (device == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get %s failed, devType:%d", kind, static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    return CopyText(device->SerializeInfo(deviceId), buffer, length, "json string length greater than datalen");
}

uint32_t MediaDeviceGetCamInParamById(NuvzOrizaDeviceType type, unsigned deviceId, char* buffer, int length)
{
    return PortText(type, deviceId, buffer, length, "camera");
}

uint32_t MediaDeviceGetVideoDevParamById(NuvzOrizaDeviceType type, unsigned deviceId, char* buffer, int length)
{
    return PortText(type, deviceId, buffer, length, "MediaDevice");
}

/* ---- by-type collectors ---- */

void AppendParsed(MediaJson& object, const std::string& text)
{
    MediaJson value;
    if (GetJsonValue(text, value) != 0) {
        value = MediaJson();
    }
    object["deviceInfo"].Append(value);
}

uint32_t MediaDeviceGetVideoDevParamByType(NuvzOrizaDeviceType type, int length, MediaJson& object)
{
    (void)length;
    ZOrizaDevice* device = DeviceOf(type);
    if (device == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    std::list<PortInfo*> ports = device->GetDevicePort();
    if (ports.empty()) {
        MEDIA_SRV_LOG(LEVEL_WARNING, "get port fail, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    for (PortInfo* port : ports) {
        if (port == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "port is nullptr");
            return MEDIA_SRV_FAIL;
        }
        AppendParsed(object, device->SerializeInfo(port->GetDeviceId()));
    }
    return MEDIA_SRV_OK;
}

template <class Manager>
uint32_t CollectAudio(Manager* manager, MediaJson& object, const char* missingText, const char* emptyText)
{
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s", missingText);
        return MEDIA_SRV_FAIL;
    }
    std::vector<unsigned> ids;
    (void)manager->GetDeviceIds(ids);
    for (unsigned id : ids) {
        std::string text = manager->SerializeInfo(id);
        if (text.empty()) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "%s", emptyText);
            return MEDIA_SRV_FAIL;
        }
        AppendParsed(object, text);
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceGetMicParamByType(NuvzOrizaDeviceType type, int length, MediaJson& object)
{
    (void)length;
    return CollectAudio(MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(static_cast<int>(type))),
                        object, "get mic interface failed!", "get mic info failed!");
}

uint32_t MediaDeviceGetSpkParamByType(NuvzOrizaDeviceType type, int length, MediaJson& object)
{
    (void)length;
    return CollectAudio(
        MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(static_cast<int>(type))), object,
        "get speaker interface failed!", "get spk info failed!");
}

uint32_t MediaDeviceGetMutexGroupByType(NuvzOrizaDeviceType type, int length, MediaJson& object)
{
    (void)length;
    ZOrizaDevice* device = DeviceOf(type);
    if (device == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get MediaDevice failed, devType:%d", static_cast<int>(type));
        return MEDIA_SRV_FAIL;
    }
    MediaJson whole;
    (void)GetJsonValue(device->SerializeInfo(), whole);
    const MediaJson& members = static_cast<const MediaJson&>(whole)["deviceInfo"];
    if (!whole.IsMember("deviceInfo") || !members.IsArray() || members.Size() == 0) {
        MEDIA_SRV_LOG(LEVEL_WARNING, "no device found");
        return MEDIA_SRV_OK;
    }
    for (uint32_t i = 0; i < members.Size(); i++) {
        const MediaJson& element = members[static_cast<int32_t>(i)];
        if (!element.IsMember("deviceId")) {
            continue;
        }
        AppendParsed(object, device->SerializeInfo(element["deviceId"].AsUInt()));
    }
    return MEDIA_SRV_OK;
}

/* ---- the device table ---- */

/* Never destroyed: the server task may still use it while the process exits. */
const std::vector<NuvzOrizaDeviceType>& g_availableDeviceTypes = *new std::vector<NuvzOrizaDeviceType>{
    DEVICE_CAMERA, DEVICE_HDMI_IN, DEVICE_OPS_IN,  DEVICE_TYPE_C, DEVICE_USB_IN,
    DEVICE_HDMI_OUT, DEVICE_MIC,   DEVICE_SPEAKER, DEVICE_SCREEN,
};

const std::vector<std::pair<NuvzOrizaDeviceType, DeviceInfoWriter>>& g_getDeviceInfoList =
    *new std::vector<std::pair<NuvzOrizaDeviceType, DeviceInfoWriter>>{
    {DEVICE_MIC, MediaDeviceGetMicParam},
    {DEVICE_CAMERA, MediaDeviceGetCameraParam},
    {DEVICE_SPEAKER, MediaDeviceGetSpeakerParam},
    {DEVICE_HDMI_IN, MediaDeviceGetVideoDevParam},
    {DEVICE_VIDEO_SOURCE, MediaDeviceGetVideoDevParam},
    {DEVICE_PRESENTATION_SOURCE, MediaDeviceGetVideoDevParam},
    {DEVICE_OPS_IN, MediaDeviceGetVideoDevParam},
    {DEVICE_HDMI_OUT, MediaDeviceGetVideoDevParam},
    {DEVICE_TRANSFER, MediaDeviceGetServerParam},
    {DEVICE_TYPE_C, MediaDeviceGetVideoDevParam},
    {DEVICE_SCREEN, MediaDeviceGetVideoDevParam},
    {DEVICE_SCREEN_IN, MediaDeviceGetVideoDevParam},
    {DEVICE_WIRLESS_IN, MediaDeviceGetVideoDevParam},
    {DEVICE_MUTEXC, MediaDeviceGetVideoDevParam},
    {DEVICE_USB_IN, MediaDeviceGetVideoDevParam},
    {kExternalCapture, MediaDeviceGetVideoDevParam},
    {kVirtualCameraOut, MediaDeviceGetVideoDevParam},
};

const std::unordered_map<NuvzOrizaDeviceType, DeviceInfoReader>& g_getParamByIdMap =
    *new std::unordered_map<NuvzOrizaDeviceType, DeviceInfoReader>{
    {DEVICE_CAMERA, MediaDeviceGetCamInParamById},
    {DEVICE_HDMI_IN, MediaDeviceGetVideoDevParamById},
    {DEVICE_HDMI_OUT, MediaDeviceGetVideoDevParamById},
    {DEVICE_SCREEN, MediaDeviceGetVideoDevParamById},
    {DEVICE_TYPE_C, MediaDeviceGetVideoDevParamById},
    {DEVICE_OPS_IN, MediaDeviceGetVideoDevParamById},
    {DEVICE_VIDEO_SOURCE, MediaDeviceGetVideoDevParamById},
    {DEVICE_PRESENTATION_SOURCE, MediaDeviceGetVideoDevParamById},
    {DEVICE_MIC, MediaDeviceGetMicParamById},
    {DEVICE_SPEAKER, MediaDeviceGetSpkParamById},
    {DEVICE_WIRLESS_IN, MediaDeviceGetVideoDevParamById},
    {DEVICE_VIRTUAL_IN, MediaDeviceGetVideoDevParamById},
    {DEVICE_MUTEXC, MediaDeviceGetVideoDevParamById},
    {DEVICE_SCREEN_IN, MediaDeviceGetVideoDevParamById},
    {DEVICE_USB_IN, MediaDeviceGetVideoDevParamById},
    {kExternalCapture, MediaDeviceGetVideoDevParamById},
};

const std::unordered_map<NuvzOrizaDeviceType, DeviceInfoCollector>& g_getParamByTypeMap =
    *new std::unordered_map<NuvzOrizaDeviceType, DeviceInfoCollector>{
    {DEVICE_CAMERA, MediaDeviceGetVideoDevParamByType},
    {DEVICE_HDMI_IN, MediaDeviceGetVideoDevParamByType},
    {DEVICE_HDMI_OUT, MediaDeviceGetVideoDevParamByType},
    {DEVICE_SCREEN, MediaDeviceGetVideoDevParamByType},
    {DEVICE_TYPE_C, MediaDeviceGetVideoDevParamByType},
    {DEVICE_OPS_IN, MediaDeviceGetVideoDevParamByType},
    {DEVICE_VIDEO_SOURCE, MediaDeviceGetVideoDevParamByType},
    {DEVICE_PRESENTATION_SOURCE, MediaDeviceGetVideoDevParamByType},
    {DEVICE_MIC, MediaDeviceGetMicParamByType},
    {DEVICE_SPEAKER, MediaDeviceGetSpkParamByType},
    {DEVICE_WIRLESS_IN, MediaDeviceGetVideoDevParamByType},
    {DEVICE_MUTEXC, MediaDeviceGetMutexGroupByType},
    {DEVICE_USB_IN, MediaDeviceGetVideoDevParamByType},
};

std::string PrintfWiredSourceType(int type)
{
    const std::unordered_map<unsigned, std::string> names = {{DEVICE_WIRED_SOURCE, "DEVICE_WIRED_SOURCE"}};
    auto it = names.find(static_cast<unsigned>(type));
    return it == names.end() ? "UNKNOWN_DEVICE_TYPE" : it->second;
}

std::string InfoToHex(unsigned id)
{
    char text[16];
    if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "%#x", id) < 0) {
        return "get InfoToHex failed!";
    }
    return text;
}

std::string DumpBlock(const std::string& name, unsigned id, ZOriza& media)
{
    return "\r\n---------------- [" + name + "] ----------------\r\n" + name + ": " + InfoToHex(id) + "\r\n" +
           media.PrintDeviceInfo();
}

/* ---- answers ---- */

/* {0xFFFFFFFF, 0}. */
uint32_t SendInfoFailure(TagMsgBlock* msg)
{
    const uint32_t head[2] = {MEDIA_SRV_FAIL, 0};
    uint32_t ret = OsMsgSynSendResp(msg, head, sizeof(head));
    if (ret != OS_MSG_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "send resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

/* {0, length, the whole buffer}. */
uint32_t SendInfo(TagMsgBlock* msg, const char* buffer, uint32_t length)
{
    uint32_t total = kRespHead + length;
    char* block = NewBlock(total);
    if (block == nullptr) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "malloc failed!");
        return SendInfoFailure(msg);
    }
    const uint32_t head[2] = {MEDIA_SRV_OK, length};
    memcpy(block, head, sizeof(head));
    memcpy(block + kRespHead, buffer, length);
    uint32_t ret = OsMsgSynSendResp(msg, block, total);
    FreeBlock(block);
    if (ret != OS_MSG_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "send resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

/* The common end of the three information handlers: a zero-filled buffer
 * of length bytes, filled by query, answered whole or as the failure. */
template <class Query> uint32_t AnswerInfo(TagMsgBlock* msg, uint32_t length, const Query& query)
{
    char* buffer = NewBlock(length);
    if (buffer == nullptr) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "malloc failed!");
        return SendInfoFailure(msg);
    }
    uint32_t ret;
    if (query(buffer, static_cast<int>(length)) != MEDIA_SRV_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "get info failed!!!");
        ret = SendInfoFailure(msg);
    } else {
        ret = SendInfo(msg, buffer, length);
    }
    FreeBlock(buffer);
    return ret;
}

/* Formats one printer line into 128 bytes. */
std::string PrinterLine(const char* format, unsigned value)
{
    char text[kPrinterLen];
    if (snprintf_s(text, sizeof(text), sizeof(text) - 1, format, value) < 0) {
        return "get device Type param failed!";
    }
    return text;
}

} // namespace

/* ---- queries ---- */

uint32_t MediaDevicesInfo(NuvzOrizaDeviceType type, char* buffer, int length)
{
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause devDetailInfo is null!");
        return MEDIA_SRV_FAIL;
    }
    for (const auto& entry : g_getDeviceInfoList) {
        if (entry.first != type) {
            continue;
        }
        uint32_t ret = entry.second(type, buffer, length);
        if (ret != MEDIA_SRV_OK) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "MediaDevicesInfo failed:%#x!", ret);
            return MEDIA_SRV_FAIL;
        }
        return MEDIA_SRV_OK;
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "no matching devType to :%#x", type);
    return MEDIA_SRV_FAIL;
}

uint32_t MediaDevicesInfoById(unsigned int deviceId, char* buffer, int length)
{
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause devDetailInfo is null!");
        return MEDIA_SRV_FAIL;
    }
    NuvzOrizaDeviceType type = MediaGetDeviceTypeById(deviceId);
    auto it = g_getParamByIdMap.find(type);
    if (it == g_getParamByIdMap.end()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "no matching devId to :%#x", deviceId);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = it->second(type, deviceId, buffer, length);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "MediaDevicesInfoById failed:%#x!", ret);
    }
    return ret;
}

uint32_t MediaDevicesInfoByType(unsigned int count, NuvzOrizaDeviceType const* types, char* buffer, int length)
{
    if (buffer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed, cause devDetailInfo is null!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson result;
    for (unsigned i = 0; i < count; i++) {
        auto it = g_getParamByTypeMap.find(types[i]);
        if (it == g_getParamByTypeMap.end()) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "no matching devType to :%#x", types[i]);
            return MEDIA_SRV_FAIL;
        }
        MediaJson object;
        uint32_t ret = it->second(types[i], length, object);
        if (ret != MEDIA_SRV_OK) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "MediaDevicesInfo failed:%#x!", ret);
            continue;
        }
        object["deviceType"] = MediaJson(types[i]);
        result.Append(object);
    }
    std::string text = result.ToStyledString();
    if (length <= 0 || text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json length [%u] greater than datalen [%d]", static_cast<unsigned>(text.size()),
                      length);
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}

uint32_t MediaGetAvailableDeviceNum()
{
    uint32_t number = 0;
    for (NuvzOrizaDeviceType type : g_availableDeviceTypes) {
        if (ZOriza::GetMedia(static_cast<int>(type)) != nullptr) {
            number++;
        }
    }
    return number;
}

uint32_t MediaGetAvailableDeviceType(NuvzOrizaDeviceType* out, unsigned int maximum)
{
    uint32_t count = 0;
    for (NuvzOrizaDeviceType type : g_availableDeviceTypes) {
        if (count >= maximum) {
            break;
        }
        if (ZOriza::GetMedia(static_cast<int>(type)) != nullptr) {
            out[count++] = type;
        }
    }
    return count;
}

NuvzOrizaDeviceType MediaGetDevTypeById(unsigned int id)
{
    NuvzOrizaDeviceType type = MediaGetDeviceTypeById(id);
    if (ZOriza::GetMedia(static_cast<int>(type)) == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get media failed, devType:%#x", type);
        return 0;
    }
    return type;
}

std::string MediaPrintDevicesInfo()
{
    std::string out;
    for (unsigned id = 0; id <= kDumpLastType; id += kDumpStep) {
        ZOriza* media = ZOriza::GetMedia(static_cast<int>(id));
        if (media != nullptr) {
            out += DumpBlock(PrintfDeviceType(static_cast<int>(id)), id, *media);
        }
    }
    ZOriza* wired = ZOriza::GetMedia(DEVICE_WIRED_SOURCE);
    if (wired != nullptr) {
        out += DumpBlock(PrintfWiredSourceType(DEVICE_WIRED_SOURCE), DEVICE_WIRED_SOURCE, *wired);
    }
    return out;
}

/* ---- handlers ---- */

uint32_t MediaSrvDevInfoHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICES_INFO)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return SendInfoFailure(msg);
    }
    if (msg->data == nullptr || msg->dataLen != kInfoPayloadLen) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] do not match", msg->dataLen);
        return SendInfoFailure(msg);
    }
    NuvzOrizaDeviceType type = ReadWord(msg, 0);
    uint32_t length = ReadWord(msg, kWord);
    if (length == 0 || length > kMaxInfoLen) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload dataLen[%u] error", length);
        return SendInfoFailure(msg);
    }
    return AnswerInfo(msg, length, [type](char* buffer, int size) { return MediaDevicesInfo(type, buffer, size); });
}

uint32_t MediaSrvDevInfoByIdHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICES_INFO_ID)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return SendInfoFailure(msg);
    }
    if (msg->data == nullptr || msg->dataLen != kInfoPayloadLen) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return SendInfoFailure(msg);
    }
    unsigned deviceId = ReadWord(msg, 0);
    uint32_t length = ReadWord(msg, kWord);
    if (length == 0 || length > kMaxInfoLen) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload dataLen[%d] error", static_cast<int>(length));
        return SendInfoFailure(msg);
    }
    return AnswerInfo(msg, length,
                      [deviceId](char* buffer, int size) { return MediaDevicesInfoById(deviceId, buffer, size); });
}

uint32_t MediaSrvDevInfoByTypeHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICE_INFO_TYPE)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return SendInfoFailure(msg);
    }
    if (msg->data == nullptr || msg->dataLen != kByTypePayloadLen) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return SendInfoFailure(msg);
    }
    uint32_t count = ReadWord(msg, 0);
    int32_t length = static_cast<int32_t>(ReadWord(msg, kByTypeLenAt));
    if (length < 1 || static_cast<uint32_t>(length) > kMaxByTypeLen) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload dataLen[%d] error", length);
        return SendInfoFailure(msg);
    }
    /* The payload has 32 type slots: a larger count would read past them. */
    if (count > kByTypeSlots) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "device type count[%u] error", count);
        return SendInfoFailure(msg);
    }
    NuvzOrizaDeviceType types[kByTypeSlots];
    memcpy(types, static_cast<const uint8_t*>(msg->data) + kWord, sizeof(types));
    return AnswerInfo(msg, static_cast<uint32_t>(length), [count, &types](char* buffer, int size) {
        return MediaDevicesInfoByType(count, types, buffer, size);
    });
}

uint32_t MediaSrvDevAvailableNumHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICE_AVAILABLE_NUM)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return MediaSrvRespWord(msg, MEDIA_SRV_FAIL);
    }
    return MediaSrvRespWord(msg, MediaGetAvailableDeviceNum());
}

uint32_t MediaSrvtAvailableDevTypeHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return MediaSrvRespWord(msg, 0);
    }
    if (msg->data == nullptr || msg->dataLen != kWord) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg dataLen[%u] error!", msg->dataLen);
        return MediaSrvRespWord(msg, 0);
    }
    uint32_t maximum = ReadWord(msg, 0) & kAvailableCountMask;
    uint32_t bufLen = maximum * kWord;
    /* The answer is one message: a buffer it cannot carry is refused like
     * any other size error rather than left unanswered. */
    if (bufLen == 0 || bufLen > kMaxAvailableBuf || bufLen > OS_MSG_MAX_DATA_LEN - kWord) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "malloc bufLen[%u] error, deviceTypeNum[%u]", bufLen, maximum);
        return MediaSrvRespWord(msg, 0);
    }
    /* The answer: count, then the whole buffer of maximum type words. */
    char* block = NewBlock(kWord + bufLen);
    if (block == nullptr) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "malloc failed!");
        return MediaSrvRespWord(msg, 0);
    }
    NuvzOrizaDeviceType* types = reinterpret_cast<NuvzOrizaDeviceType*>(block + kWord);
    uint32_t count = MediaGetAvailableDeviceType(types, maximum);
    if (count > kMaxAvailableCount) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "Device is too more!");
        FreeBlock(block);
        return MEDIA_SRV_FAIL;
    }
    memcpy(block, &count, sizeof(count));
    uint32_t ret = OsMsgSynSendResp(msg, block, kWord + bufLen);
    FreeBlock(block);
    if (ret != OS_MSG_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "send resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvDevTypeByIdHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICE_TYPE_ID)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return MediaSrvRespWord(msg, MEDIA_SRV_FAIL);
    }
    if (msg->data == nullptr || msg->dataLen != kWord) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return MediaSrvRespWord(msg, MEDIA_SRV_FAIL);
    }
    return MediaSrvRespWord(msg, MediaGetDevTypeById(ReadWord(msg, 0)));
}

/* ---- log printers ---- */

std::string MediaCmdDeviceInfoParams(const TagMsgBlock* msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < kWord) {
        return "data is null";
    }
    return PrinterLine("DeviceType:%#x", ReadWord(msg, 0));
}

std::string MediaCmdDeviceInfoByIdParams(const TagMsgBlock* msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->dataLen < kWord) {
        return "data is null";
    }
    return PrinterLine("DeviceId:%#x", ReadWord(msg, 0));
}

std::string MediaCmdDevAvailableNumParams(const TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return "data is null";
    }
    unsigned number = 0;
    if (msg->msgId == MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE) {
        if (msg->data == nullptr || msg->dataLen < kWord) {
            return "data is null";
        }
        number = ReadWord(msg, 0);
    } else if (msg->msgId == MEDIA_MSG_DEVICE_AVAILABLE_NUM) {
        number = MediaGetAvailableDeviceNum();
    }
    return PrinterLine("available device num:%u", number);
}
