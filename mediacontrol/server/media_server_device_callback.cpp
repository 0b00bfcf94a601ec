/*
 * Device callbacks, image verification and slave synchronisation: frame
 * and audio callbacks handed to the screen, external capture and
 * microphone managers; the check of a placeholder picture; the delayed
 * auxiliary source notice; and the two messages that keep a master and a
 * slave chip in step.
 *
 * A callback travels as a function address inside the payload, so it is
 * taken only from a sender of this process. Everything runs on the server
 * task; the devices call the callbacks later on their own threads.
 */
#include <string.h>
#include <unistd.h>

#include <string>

#include "media.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_module_interfaces.h"
#include "media_server_internal.h"
#include "media_sync_callback.h"
#include "media_utils.h"

static const char kSrvSource[] = "media_server_impl_device";

namespace {

const char kMsgSource[] = "media_server_msg_device";

#define MEDIA_CB_NOTE() InvokeNote note(kSrvSource, __func__, __LINE__)
#define MEDIA_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

const uint32_t kVideoCallbackLen = 16;
const uint32_t kVideoCallbackAddr = 8;
const uint32_t kAudioCallbackLen = 24;
const uint32_t kAudioCallbackAddr = 16;
const uint32_t kVerifyHeadLen = 32;
const uint32_t kVerifyPathLenAt = 28;
const uint32_t kAuxNotifyLen = 8;
const uint32_t kUvcInfoMinLen = 8;
const uint32_t kVideoSourceInfoLen = 4;
const int kRoleMaster = 1;
const int kRoleSlave = 2;
const int kMscIn = 0x1840000;

static_assert(sizeof(MediaImageRequirement) == kVerifyPathLenAt, "requirement before the path length");
static_assert(sizeof(MediaAudioCallbackParam) == kAudioCallbackAddr, "record before the address");
static_assert(sizeof(MediaImageRequirement) == sizeof(NuvzOrizaImageRequirement), "one requirement record");
static_assert(sizeof(MediaAudioCallbackParam) == sizeof(NuvzOrizaAudioCallbackParam), "one callback record");

/* A function address only means something inside this process. */
bool FromThisProcess(const TagMsgBlock* msg)
{
    if (!MediaCheckPid(static_cast<int32_t>(msg->pid), static_cast<int32_t>(getpid()))) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "send task pid is not same witch local!");
        return false;
    }
    return true;
}

template <typename Fn> Fn ReadFunction(const uint8_t* at)
{
    uint64_t address = 0;
    memcpy(&address, at, sizeof(address));
    Fn fn;
    static_assert(sizeof(fn) <= sizeof(address), "function address fits");
    uintptr_t word = static_cast<uintptr_t>(address);
    memcpy(&fn, &word, sizeof(fn));
    return fn;
}

bool PayloadAtLeast(const TagMsgBlock* msg, uint32_t length)
{
    if (msg->data == nullptr || msg->dataLen < length) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return false;
    }
    return true;
}

bool Checked(TagMsgBlock* msg, MediaMsgFuncType id)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return false;
    }
    return true;
}

} // namespace

uint32_t MediaSetVideoCallback(unsigned int deviceId, MediaVideoCallback callback)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaSetVideoCallback for device %#x", deviceId);
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(MediaGetDeviceTypeById(deviceId)));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get media error, deviceId %#x", deviceId);
        return MEDIA_SRV_FAIL;
    }
    unsigned type = static_cast<unsigned>(media->Type());
    if (type == DEVICE_EXTERNAL_CAPTURE) {
        ExternalCaptureInterface* capture = MediaInterface::InterfaceCast<ExternalCaptureInterface>(media);
        if (capture == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get interface error");
            return MEDIA_SRV_FAIL;
        }
        (void)capture->SetVideoCallback(deviceId, callback);
    } else if (type == DEVICE_SCREEN) {
        ScreenManagerInterface* screen = MediaInterface::InterfaceCast<ScreenManagerInterface>(media);
        if (screen == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get interface error");
            return MEDIA_SRV_FAIL;
        }
        (void)screen->SetVideoCallback(deviceId, callback);
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSetAudioCallback(MediaAudioCallbackParam param, MediaAudioCallback callback)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaSetAudioCallback for device %#x", param.deviceId);
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(MediaGetDeviceTypeById(param.deviceId)));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get media error, deviceId %#x", param.deviceId);
        return MEDIA_SRV_FAIL;
    }
    if (static_cast<unsigned>(media->Type()) != DEVICE_MIC) {
        return MEDIA_SRV_FAIL;
    }
    MicManagerInterface* mic = MediaInterface::InterfaceCast<MicManagerInterface>(media);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Mic interface is null!");
        return MEDIA_SRV_FAIL;
    }
    return mic->SetAudioCallback(param, callback);
}

uint32_t MediaGetVerifyImageResult(char const* path, MediaImageRequirement requirement)
{
    VirtualImageManagerInterface* image =
        MediaInterface::InterfaceCast<VirtualImageManagerInterface>(ZOriza::GetMedia(DEVICE_VIRTUAL_IN));
    if (image == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get VirtualImageManagerInterface failed!");
        return MEDIA_SRV_FAIL;
    }
    return image->GetVerifyImageResult(path, requirement);
}

uint32_t MediaAuxSourceDelayNotify(unsigned int from, unsigned int to)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "notify aux source change from %#x to %#x", from, to);
    PresentationSouceManagerInterface* presentation = MediaInterface::InterfaceCast<PresentationSouceManagerInterface>(
        ZOriza::GetMedia(DEVICE_PRESENTATION_SOURCE));
    if (presentation == nullptr) {
        return MEDIA_SRV_OK;
    }
    return presentation->AuxSourceDelayNotify(from, to);
}

void MediaDeviceSetUvcInfo(int role, char const* info, unsigned int length)
{
    MEDIA_CB_NOTE();
    if (info == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "info is null!");
        return;
    }
    UvcOutInterface* uvc = MediaInterface::InterfaceCast<UvcOutInterface>(ZOriza::GetMedia(DEVICE_UVC_OUT));
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get uvcMedia failed!");
        return;
    }
    bool slaveInfo = false;
    if (role == kRoleSlave) {
        MediaSetCapability("is_slave_chip_ready", 1);
        ZOrizaDevice* camera = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(ZOriza::GetMedia(DEVICE_CAMERA));
        if (camera != nullptr) {
            camera->OnChipInitialized();
        }
        slaveInfo = true;
    } else if (role == kRoleMaster) {
        slaveInfo = uvc->IsSlaveChip();
        if (!slaveInfo) {
            if (length >= kUvcInfoMinLen) {
                uvc->SetMasterUvcInfo(info, length);
            } else {
                MEDIA_SRV_LOG(LEVEL_ERROR, "Wrong master uvc info len[%u]", length);
            }
            return;
        }
    } else {
        return;
    }
    if (slaveInfo) {
        if (length >= kUvcInfoMinLen) {
            uvc->SetSlaveUvcInfo(info, length);
        } else {
            MEDIA_SRV_LOG(LEVEL_ERROR, "Wrong slave uvc info len[%u]", length);
        }
    }
}

void MediaDeviceSyncVideoSourceToSlave(int role, char const* info)
{
    MEDIA_CB_NOTE();
    if (role == kRoleSlave) {
        VideoSouceManagerInterface* source =
            MediaInterface::InterfaceCast<VideoSouceManagerInterface>(ZOriza::GetMedia(DEVICE_VIDEO_SOURCE));
        if (source == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "Get videoSource failed!");
            return;
        }
        PortInfo* port = source->GetCurSourceInfo();
        if (port == nullptr) {
            return;
        }
        uint32_t deviceId = port->GetDeviceId();
        MEDIA_SRV_LOG(LEVEL_INFO, "sync videoSource:0x%x", deviceId);
        SendAsyncEventToSlave(MEDIA_MSG_DEVICE_VIDEOSOURCE_INFO, &deviceId, sizeof(deviceId), true);
        return;
    }
    if (role != kRoleMaster) {
        return;
    }
    if (info == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "info is null!");
        return;
    }
    MscInInterface* msc = MediaInterface::InterfaceCast<MscInInterface>(ZOriza::GetMedia(kMscIn));
    if (msc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get mscIn failed!");
        return;
    }
    uint32_t videoSource = 0;
    memcpy(&videoSource, info, sizeof(videoSource));
    MEDIA_SRV_LOG(LEVEL_INFO, "videoSource change:0x%x", videoSource);
    (void)msc->VideoSourceChange(videoSource);
}

/* ---- handlers ---- */

uint32_t MediaSrvSetVideoCallbackHandler(TagMsgBlock* msg)
{
    if (!Checked(msg, MEDIA_MSG_SET_VIDEO_CALLBACK) || !FromThisProcess(msg) ||
        !PayloadAtLeast(msg, kVideoCallbackLen)) {
        return MEDIA_SRV_FAIL;
    }
    const uint8_t* payload = static_cast<const uint8_t*>(msg->data);
    uint32_t deviceId = 0;
    memcpy(&deviceId, payload, sizeof(deviceId));
    return MediaSetVideoCallback(deviceId, ReadFunction<MediaVideoCallback>(payload + kVideoCallbackAddr));
}

uint32_t MediaSrvSetAudioCallbackHandler(TagMsgBlock* msg)
{
    if (!Checked(msg, MEDIA_MSG_SET_AUDIO_CALLBACK) || !FromThisProcess(msg) ||
        !PayloadAtLeast(msg, kAudioCallbackLen)) {
        return MEDIA_SRV_FAIL;
    }
    const uint8_t* payload = static_cast<const uint8_t*>(msg->data);
    MediaAudioCallbackParam param;
    memcpy(&param, payload, sizeof(param));
    return MediaSetAudioCallback(param, ReadFunction<MediaAudioCallback>(payload + kAudioCallbackAddr));
}

uint32_t MediaSrvVerifyImageResp(TagMsgBlock* msg, uint32_t result)
{
    uint32_t ret = OsMsgSynSendResp(msg, &result, sizeof(result));
    if (ret != OS_MSG_OK) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaVerifyImage(TagMsgBlock* msg)
{
    if (!Checked(msg, MEDIA_MSG_VERIFG_IMAGE)) {
        if (msg != nullptr) {
            (void)MediaSrvVerifyImageResp(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    if (!PayloadAtLeast(msg, kVerifyHeadLen)) {
        (void)MediaSrvVerifyImageResp(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    const uint8_t* payload = static_cast<const uint8_t*>(msg->data);
    uint32_t stated = 0;
    memcpy(&stated, payload + kVerifyPathLenAt, sizeof(stated));
    const char* path = reinterpret_cast<const char*>(payload + kVerifyHeadLen);
    /* A stated length beyond the payload is refused, never read past. */
    if (stated > msg->dataLen - kVerifyHeadLen || !MediaCheckValidString(path, stated)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "payload dataLen[%d] error", static_cast<int>(stated));
        (void)MediaSrvVerifyImageResp(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    std::string resolved;
    if (!MediaCheckAllowedPath(path, resolved)) {
        (void)MediaSrvVerifyImageResp(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    MediaImageRequirement requirement;
    memcpy(&requirement, payload, sizeof(requirement));
    return MediaSrvVerifyImageResp(msg, MediaGetVerifyImageResult(resolved.c_str(), requirement));
}

uint32_t MediaSrvAuxSourceDelayNotifyHandler(TagMsgBlock* msg)
{
    if (!Checked(msg, MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY) || !PayloadAtLeast(msg, kAuxNotifyLen)) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t words[2] = {0, 0};
    memcpy(words, msg->data, sizeof(words));
    (void)MediaAuxSourceDelayNotify(words[0], words[1]);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvDevUvcInfoHandler(TagMsgBlock* msg)
{
    if (!Checked(msg, MEDIA_MSG_DEVICE_UVC_INFO)) {
        return MEDIA_SRV_FAIL;
    }
    const char* info = static_cast<const char*>(msg->data);
    if (!MediaCheckValidString(info, msg->dataLen)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "msg json data error.");
        return MEDIA_SRV_FAIL;
    }
    MediaDeviceSetUvcInfo(static_cast<int>(msg->sendCpuId), info, msg->dataLen);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvDevVideoSourceInfoHandler(TagMsgBlock* msg)
{
    if (!Checked(msg, MEDIA_MSG_DEVICE_VIDEOSOURCE_INFO)) {
        return MEDIA_SRV_FAIL;
    }
    /* The master reads a device id: a shorter payload is refused. */
    const char* info = static_cast<const char*>(msg->data);
    if (static_cast<int>(msg->sendCpuId) == kRoleMaster && (info == nullptr || msg->dataLen < kVideoSourceInfoLen)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return MEDIA_SRV_FAIL;
    }
    MediaDeviceSyncVideoSourceToSlave(static_cast<int>(msg->sendCpuId), info);
    return MEDIA_SRV_OK;
}
