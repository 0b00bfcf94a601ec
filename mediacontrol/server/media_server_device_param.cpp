/*
 * Device parameter setters: the stream-parameter table hands a text that
 * belongs to a device of a stream (screen in, camera, virtual in,
 * whiteboard, 3rd-party application, AI output) to one setter here, which
 * finds the device control and applies the text through its interface.
 * Also the EPTZ parameter getter and the device-type names of log texts.
 *
 * Interfaces are reached with MediaInterface::InterfaceCast, which does no
 * type test: every control is asked only after its media type says what it
 * is. Everything runs on the server task.
 */
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "media_utils.h"

static const char kSrvSource[] = "media_server_impl_device";

namespace {

const uint32_t kVirtualImageType = 9;
const uint32_t kNoAiQueue = 0xFFFFFFFFu;

#define MEDIA_DEVICE_NOTE() InvokeNote note(kSrvSource, __func__, __LINE__)

bool ParseText(const std::string& text, MediaJson& json)
{
    if (GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return false;
    }
    return true;
}

/* The window list of a filter request: "winHandle" is an array of exactly
 * "num" window handles. The handles are copied into windows, whose address
 * is what the screen-in manager gets; a client's number is never used as
 * an address. */
bool ReadFilterWindows(const MediaJson& request, std::vector<unsigned long>& windows)
{
    const MediaJson& list = request["winHandle"];
    uint32_t num = request["num"].AsUInt();
    if (!list.IsArray() || list.Size() != num) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "winHandle is not a list of num[%u] windows", num);
        return false;
    }
    windows.clear();
    for (uint32_t i = 0; i < num; i++) {
        /* 0 is no window; a member that is not a number reads as 0 too. */
        unsigned long window = static_cast<unsigned long>(list[static_cast<int32_t>(i)].AsUInt64());
        if (window == 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "winHandle[%u] is not a window", i);
            return false;
        }
        windows.push_back(window);
    }
    return true;
}

/* 0 when the manager took the filter list, else -1 after logging failed. */
uint32_t SetFilterWindows(ScreenInManagerInterface& manager, const MediaJson& request, bool add, const char* failed)
{
    std::vector<unsigned long> windows;
    if (!ReadFilterWindows(request, windows)) {
        return MEDIA_SRV_FAIL;
    }
    if (manager.SetFilterWindow(static_cast<unsigned>(windows.size()), windows.data(), add) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s", failed);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

bool HasFilterRequest(const MediaJson& json, const char* name)
{
    return json.IsMember(name) && json[name].IsMember("num") && json[name].IsMember("winHandle");
}

} // namespace

/* ---- names ---- */

std::string PrintfDeviceType(int mediaType)
{
    const std::unordered_map<unsigned, std::string> names = {
        {0, "DEVICE_INVAILD"},
        {DEVICE_CAMERA, "DEVICE_CAMERA"},
        {DEVICE_AI_OUT, "DEVICE_AI_OUT"},
        {DEVICE_HDMI_IN, "DEVICE_HDMI_IN"},
        {DEVICE_HDMI_OUT, "DEVICE_HDMI_OUT"},
        {DEVICE_SCREEN, "DEVICE_SCREEN"},
        {DEVICE_DISPLAY, "DEVICE_DISPLAY"},
        {DEVICE_WB, "DEVICE_WB"},
        {0x1080000, "DEVICE_AI_IN"},
        {DEVICE_TYPE_C, "DEVICE_TYPE_C"},
        {DEVICE_OPS_IN, "DEVICE_OPS_IN"},
        {DEVICE_VIDEO_SOURCE, "DEVICE_VIDEO_SOURCE"},
        {DEVICE_PRESENTATION_SOURCE, "DEVICE_PRESENTATION_SOURCE"},
        {DEVICE_3RD_IN, "DEVICE_3RD_IN"},
        {DEVICE_MIC, "DEVICE_MIC"},
        {DEVICE_SPEAKER, "DEVICE_SPEAKER"},
        {DEVICE_WALLPAPER, "DEVICE_WALLPAPER"},
        {DEVICE_ETPZ, "DEVICE_ETPZ"},
        {DEVICE_WIRLESS_IN, "DEVICE_WIRLESS_IN"},
        {DEVICE_VIRTUAL_IN, "DEVICE_VIRTUAL_IN"},
        {DEVICE_TRANSFER, "DEVICE_TRANSFER"},
        {DEVICE_UVC_OUT, "DEVICE_UVC_OUT"},
        {DEVICE_MUTEXC, "DEVICE_MUTEXC"},
        {DEVICE_SCREEN_IN, "DEVICE_SCREEN_IN"},
        {DEVICE_USB_IN, "DEVICE_USB_IN"},
    };
    auto it = names.find(static_cast<unsigned>(mediaType));
    return it == names.end() ? "UNKNOWN_DEVICE_TYPE" : it->second;
}

/* ---- screen in ---- */

uint32_t MediaDeviceSetAdaptMode(ZOrizaStream& stream, MediaJson& parsed)
{
    MEDIA_DEVICE_NOTE();
    if (!parsed.IsMember("adaptMode")) {
        MEDIA_SRV_LOG(LEVEL_INFO, "no adaptMode");
        return MEDIA_SRV_OK;
    }
    uint32_t adaptMode = parsed["adaptMode"].AsUInt();
    ZOrizaControl* source = stream.SourceControl();
    if (source == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "srcControl is nullptr");
        return MEDIA_SRV_FAIL;
    }
    /* Only a screen-in control carries the screen-in source interface. */
    ScreenInSourceInterface* screenInSrc = static_cast<unsigned>(source->MediaType()) == DEVICE_SCREEN_IN
                                               ? MediaInterface::InterfaceCast<ScreenInSourceInterface>(source)
                                               : nullptr;
    if (screenInSrc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "screenInSrc is nullptr");
        return MEDIA_SRV_FAIL;
    }
    ZOrizaControl* captureControl = screenInSrc->GetSource();
    if (captureControl == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "videpCapControl is nullptr");
        return MEDIA_SRV_FAIL;
    }
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(captureControl);
    if (capture == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "capture is nullptr");
        return MEDIA_SRV_FAIL;
    }
    return capture->SetAdaptMode(adaptMode);
}

uint32_t MediaDeviceSetScreenInParam(ZOrizaStream& stream, int, std::string text)
{
    MEDIA_DEVICE_NOTE();
    MediaJson json;
    if (!ParseText(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    /* The one screen-in manager, not a control of the stream, switches
     * screens and keeps the filter windows. */
    ScreenInManagerInterface* manager =
        MediaInterface::InterfaceCast<ScreenInManagerInterface>(ZOriza::GetMedia(DEVICE_SCREEN_IN));
    if (manager == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get interface failed");
        return MEDIA_SRV_FAIL;
    }
    uint32_t result = MEDIA_SRV_FAIL;
    if (json.IsMember("screenId")) {
        if (manager->UpdateSource(json["screenId"].AsUInt()) != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "ScreenIn update screenId failed");
            return MEDIA_SRV_FAIL;
        }
        result = MediaDeviceSetAdaptMode(stream, json);
    }
    if (HasFilterRequest(json, "addFilterWindow")) {
        if (SetFilterWindows(*manager, json["addFilterWindow"], true, "ScreenIn add filter window failed") !=
            MEDIA_SRV_OK) {
            return MEDIA_SRV_FAIL;
        }
        result = MEDIA_SRV_OK;
    }
    if (HasFilterRequest(json, "delFilterWindow")) {
        return SetFilterWindows(*manager, json["delFilterWindow"], false, "ScreenIn del filter window failed");
    }
    return result;
}

/* ---- camera and virtual in ---- */

uint32_t MediaDeviceSetCameraParam(ZOrizaStream& stream, int mediaType, std::string text)
{
    MEDIA_DEVICE_NOTE();
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, deviceType:%#x", static_cast<unsigned>(mediaType));
        return MEDIA_SRV_FAIL;
    }
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
    if (capture == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get capture interface failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseText(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("queueId")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "param has no queueId.");
        return MEDIA_SRV_FAIL;
    }
    if (capture->SetCameraQueueid(json["queueId"].AsUInt()) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set ai queue failed!");
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "set queueid success!");
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceSetVirtualInParam(ZOrizaStream& stream, int, std::string text)
{
    MEDIA_DEVICE_NOTE();
    ZOrizaControl* control = stream.SourceControl();
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get vir control from stream %#x failed!", stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseText(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("picPath") || !json["picPath"].IsString()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "param has no picPath.");
        return MEDIA_SRV_FAIL;
    }
    /* Only a virtual-in control carries the virtual image interface. */
    VirtualImageInterface* image = static_cast<unsigned>(control->MediaType()) == DEVICE_VIRTUAL_IN
                                       ? MediaInterface::InterfaceCast<VirtualImageInterface>(control)
                                       : nullptr;
    if (image == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get virtual interface failed!");
        return MEDIA_SRV_FAIL;
    }
    {
        /* The module opens the picture: only one inside the media folders. */
        MediaVirtualImage::ImageInfo info;
        info.imageType = kVirtualImageType;
        if (!MediaCheckAllowedPath(json["picPath"].AsString(), info.path)) {
            return MEDIA_SRV_FAIL;
        }
        (void)image->SetVirtualImage(info);
    }
    if (json.IsMember("sourceDeviceId")) {
        (void)image->SetSourceDeviceId(json["sourceDeviceId"].AsUInt());
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "set virtual succeed! streamId %#x, deviceId %#x", stream.StreamId(),
                  control->GetDeviceId());
    return MEDIA_SRV_OK;
}

/* ---- whiteboard, 3rd-party application, AI output ---- */

uint32_t MediaDeviceSetWhiteBoardParam(ZOrizaStream& stream, int mediaType, std::string text)
{
    MEDIA_DEVICE_NOTE();
    const std::string typeName = PrintfDeviceType(mediaType);
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, deviceType:%s, streamId %#x.", typeName.c_str(),
                      stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    WhiteBoardInterface* board = MediaInterface::InterfaceCast<WhiteBoardInterface>(control);
    if (board == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get whiteboard interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<Parameters> parameters = board->NewParameters();
    if (parameters == nullptr || parameters->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "InitMembers failed, deviceType %s, streamId %#x.", typeName.c_str(),
                      stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    (void)board->UpdateParam(*parameters);
    (void)stream.SetParameters(*parameters);
    MEDIA_SRV_LOG(LEVEL_INFO, "set param succeed! deviceType:%s, streamId %#x.", typeName.c_str(), stream.StreamId());
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceSet3rdParam(ZOrizaStream& stream, int mediaType, std::string text)
{
    MEDIA_DEVICE_NOTE();
    const std::string typeName = PrintfDeviceType(mediaType);
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, deviceType:%s", typeName.c_str());
        return MEDIA_SRV_FAIL;
    }
    AppControlInterface* app = MediaInterface::InterfaceCast<AppControlInterface>(control);
    if (app == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get appcontrol interface failed!");
        return MEDIA_SRV_FAIL;
    }
    std::unique_ptr<Parameters> parameters = app->NewParameters();
    if (parameters == nullptr || parameters->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "InitMembers failed, deviceType %s, streamId %#x.", typeName.c_str(),
                      stream.StreamId());
        return MEDIA_SRV_FAIL;
    }
    /* The application control's own result is not passed on. */
    (void)app->UpdateParam(*parameters);
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceSetAiOutParam(ZOrizaStream& stream, int mediaType, std::string text)
{
    MEDIA_DEVICE_NOTE();
    ZOrizaControl* control = stream.GetController(mediaType);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get controller failed, deviceType:%s", PrintfDeviceType(mediaType).c_str());
        return MEDIA_SRV_FAIL;
    }
    AiOutInterface* aiOut = MediaInterface::InterfaceCast<AiOutInterface>(control);
    if (aiOut == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get aiout interface failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!ParseText(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t queueId = json.IsMember("queueId") ? json["queueId"].AsUInt() : kNoAiQueue;
    uint32_t frameRate = json.IsMember("frameRate") ? json["frameRate"].AsUInt() : 0;
    if (aiOut->SetFrameQueue(queueId) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set ai queue failed!");
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "set ai queue success!");
    if (aiOut->SetFrameRate(frameRate) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "set frame queue failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

/* ---- EPTZ ---- */

uint32_t MediaGetEptzParam(const ZOrizaStream& stream, int, char* buffer, int length)
{
    MEDIA_DEVICE_NOTE();
    /* Reading the parameters does not change the stream. */
    std::unique_ptr<Parameters> parameters = const_cast<ZOrizaStream&>(stream).GetParameters();
    if (parameters == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "param is nullptr!");
        return MEDIA_SRV_FAIL;
    }
    const std::string text = parameters->ToJson();
    if (buffer == nullptr || length <= 0 || text.size() + 1 > static_cast<size_t>(length)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "json string length greater than datalen");
        return MEDIA_SRV_FAIL;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return MEDIA_SRV_OK;
}
