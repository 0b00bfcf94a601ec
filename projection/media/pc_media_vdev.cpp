// Virtual devices of the DOVI session and the device-control operations of
// the media side (see pc_media_vdev.h).
#include "pc_media_vdev.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "media_client_device.h"
#include "os_thread.h"
#include "pc_media_host.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_media.h"
#include "secbnd.h"

#define VDEV_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kCameraDevice = 1;  // ProjectionDoviOpenDevice's device codes
constexpr u32 kMicDevice = 2;
constexpr u32 kSpeakerDevice = 4;
constexpr i64 kMinWidth = 1280;
constexpr i64 kMinHeight = 720;
constexpr i64 kMaxWidth = 1920;
constexpr i64 kMaxHeight = 1080;

u32 (*g_switchPic)(void) = nullptr;  // atomic accesses

std::string StyledText(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

bool ParseStrict(const char *text, size_t length, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text, text + length, root, &errors);
}

// The text the server wrote into buffer, up to its first zero byte.
size_t TextLength(const char *buffer, size_t size)
{
    const void *end = std::memchr(buffer, 0, size);
    return end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - buffer) : size;
}

// The device's information as JSON; false (logged) when it cannot be read.
bool ReadDeviceInfo(u32 deviceId, Json::Value *root)
{
    char buffer[PC_VDEV_INFO_LEN] = {0};
    u32 ret = NuvzOrizaGetDeviceInfoById(deviceId, buffer, sizeof(buffer));
    if (ret != 0) {
        VDEV_LOG(PC_LOG_ERR, "NuvzOrizaGetDeviceInfoById failed! devId=%#x, ret=%#x", deviceId, ret);
        return false;
    }
    if (!ParseStrict(buffer, TextLength(buffer, sizeof(buffer)), root) || !root->isObject()) {
        VDEV_LOG(PC_LOG_ERR, "parse json failed, devId=%#x", deviceId);
        return false;
    }
    return true;
}

// The "deviceInfo" array of every device of the type, when the list names at
// least one device; false (logged) otherwise.
bool ReadDeviceList(u32 deviceType, Json::Value *list)
{
    char buffer[PC_VDEV_INFO_LEN] = {0};
    u32 ret = NuvzOrizaGetDevicesInfo(deviceType, buffer, sizeof(buffer));
    if (ret != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI++] NuvzOrizaGetDevicesInfo failed! type=0x%x, ret=%d!", deviceType,
                 static_cast<int>(ret));
        return false;
    }
    Json::Value root;
    if (!ParseStrict(buffer, TextLength(buffer, sizeof(buffer)), &root) || !root.isObject()) {
        VDEV_LOG(PC_LOG_ERR, "parse json failed");
        return false;
    }
    if (!root.isMember("deviceNum") || !root["deviceNum"].isNumeric()) {
        VDEV_LOG(PC_LOG_ERR, "no member named deviceNum");
        return false;
    }
    if (root["deviceNum"].asDouble() == 0) {
        VDEV_LOG(PC_LOG_ERR, "deviceNum is 0");
        return false;
    }
    const Json::Value &info = root["deviceInfo"];
    if (!info.isArray() || info.empty()) {
        VDEV_LOG(PC_LOG_ERR, "get deviceInfo failed");
        return false;
    }
    *list = info;
    return true;
}

bool DeviceIdOf(const Json::Value &element, u32 *id)
{
    if (!element.isObject() || !element.isMember("deviceId") || !element["deviceId"].isUInt()) {
        return false;
    }
    *id = element["deviceId"].asUInt();
    return true;
}

u32 SendControl(u32 deviceId, const Json::Value &command)
{
    std::string text = StyledText(command);
    u32 ret = NuvzOrizaDeviceControl(deviceId, text.c_str());
    if (ret != 0) {
        VDEV_LOG(PC_LOG_ERR, "NuvzOrizaDeviceControl failed, devId %#x, ret %#x", deviceId, ret);
    }
    return ret;
}

u32 LoadAudio(u32 type, bool *loaded, u32 *deviceId, const char *what)
{
    if (__atomic_load_n(loaded, __ATOMIC_ACQUIRE)) {
        return 0;
    }
    u32 id = GetSupportAudioVirtualDevice(type, PC_VDEV_NAME_DOVI);
    if (id == PC_VDEV_NONE) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] get avaliabel %s device failed", what);
        return 1;
    }
    __atomic_store_n(deviceId, id, __ATOMIC_RELEASE);
    __atomic_store_n(loaded, true, __ATOMIC_RELEASE);
    return 0;
}

void *DisableDeviceAsync(void *)
{
    (void)OsPthreadSetName("initDevice");
    ProjectionVDevManager *manager = ProjectionVDevManager::GetInst();
    (void)manager->GetCamera()->Disable();
    (void)manager->GetMic()->Disable();
    (void)manager->GetAudioShareDevice()->Disable();
    VDEV_LOG(PC_LOG_INFO, "DisableDeviceAsync finished");
    return nullptr;
}

}  // namespace

// ---- device control ----

u32 SwitchVirtualDevice(u32 deviceId, bool on)
{
    Json::Value command;
    command["cmd"] = "enableDevice";
    command["enable"] = on;
    return SendControl(deviceId, command);
}

u32 ActivateVirtualDevice(u32 deviceId, bool on)
{
    Json::Value command;
    command["cmd"] = "activateDevice";
    command["enable"] = on;
    return SendControl(deviceId, command);
}

u32 MuteVirtualDevice(u32 deviceId, bool mute)
{
    Json::Value command;
    command["cmd"] = "setMicMute";
    command["isMute"] = mute ? 1 : 0;
    return SendControl(deviceId, command);
}

u32 EnableVirtualDevice(u32 deviceId)
{
    if (ActivateVirtualDevice(deviceId, true) != 0) {
        VDEV_LOG(PC_LOG_ERR, "activate device %#x failed", deviceId);
        return 1;
    }
    if (MuteVirtualDevice(deviceId, true) != 0) {
        VDEV_LOG(PC_LOG_ERR, "mute device %#x failed", deviceId);
        return 1;
    }
    return 0;
}

u32 DisableVirtualDevice(u32 deviceId)
{
    if (MuteVirtualDevice(deviceId, false) != 0) {
        VDEV_LOG(PC_LOG_ERR, "unmute device %#x failed", deviceId);
        return 1;
    }
    if (ActivateVirtualDevice(deviceId, false) != 0) {
        VDEV_LOG(PC_LOG_ERR, "deactivate device %#x failed", deviceId);
        return 1;
    }
    return 0;
}

u32 EnableUltrasoundScan(u32 deviceId)
{
    if (ActivateVirtualDevice(deviceId, true) != 0) {
        VDEV_LOG(PC_LOG_ERR, "enable ultrasound scan failed, devId %#x", deviceId);
        return 1;
    }
    return 0;
}

u32 DisableUltrasoundScan(u32 deviceId)
{
    if (ActivateVirtualDevice(deviceId, false) != 0) {
        VDEV_LOG(PC_LOG_ERR, "disable ultrasound scan failed, devId %#x", deviceId);
        return 1;
    }
    return 0;
}

u32 SwitchUltrasoundScan(u32 enable)
{
    VDEV_LOG(PC_LOG_INFO, "SwitchUltrasoundScan isEnable: %d", static_cast<int>(enable));
    u32 id = GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, PC_VDEV_NAME_ULTRASOUND);
    if (id == PC_VDEV_NONE) {
        VDEV_LOG(PC_LOG_ERR, "get ultrasound scan mic failed");
        return 1;
    }
    return enable != 0 ? EnableUltrasoundScan(id) : DisableUltrasoundScan(id);
}

// ---- lookup ----

u32 GetSupportVideoVirtualDevice(u32 deviceType)
{
    Json::Value list;
    if (!ReadDeviceList(deviceType, &list)) {
        return PC_VDEV_NONE;
    }
    u32 id = PC_VDEV_NONE;
    if (!DeviceIdOf(list[0], &id)) {
        VDEV_LOG(PC_LOG_ERR, "no member named deviceId in deviceinfo 0");
        return PC_VDEV_NONE;
    }
    return id;
}

u32 GetSupportAudioVirtualDevice(u32 deviceType, const char *name)
{
    if (name == nullptr) {
        return PC_VDEV_NONE;
    }
    Json::Value list;
    if (!ReadDeviceList(deviceType, &list)) {
        return PC_VDEV_NONE;
    }
    return GetDeviceIdByName(list, name);
}

u32 GetDeviceIdByName(const Json::Value &list, const char *name)
{
    if (name == nullptr || !list.isArray()) {
        return PC_VDEV_NONE;
    }
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        u32 id = PC_VDEV_NONE;
        if (!DeviceIdOf(list[i], &id)) {
            VDEV_LOG(PC_LOG_WARN, "no devId ");
            continue;
        }
        Json::Value info;
        if (!ReadDeviceInfo(id, &info)) {
            return PC_VDEV_NONE;  // the search ends at an unreadable device
        }
        const Json::Value &devName = info["deviceName"];
        if (devName.isString() && devName.asString().find(name) != std::string::npos) {
            return id;
        }
    }
    VDEV_LOG(PC_LOG_WARN, "no device named %s", name);
    return PC_VDEV_NONE;
}

u32 GetDeviceNameByDeviceId(u32 deviceId, char *name, u32 size)
{
    if (name == nullptr || size == 0) {
        return 1;
    }
    name[0] = '\0';
    Json::Value info;
    if (!ReadDeviceInfo(deviceId, &info)) {
        return 1;
    }
    const Json::Value &devName = info["deviceName"];
    if (!devName.isString()) {
        VDEV_LOG(PC_LOG_ERR, "no member named deviceName, devId %#x", deviceId);
        return 1;
    }
    std::string text = devName.asString();
    if (strncpy_s(name, size, text.c_str(), size - 1) != 0) {
        name[0] = '\0';
        return 1;
    }
    return 0;
}

bool isDeviceConnect(u32, u32 deviceId)
{
    Json::Value info;
    if (!ReadDeviceInfo(deviceId, &info)) {
        return false;
    }
    const Json::Value &plug = info["plugStatus"];
    if (!plug.isInt()) {
        VDEV_LOG(PC_LOG_ERR, "no member named plugStatus, devId %#x", deviceId);
        return false;
    }
    return plug.asInt() != 0;
}

void SetSwitchPicFunc(u32 (*switchPic)(void))
{
    __atomic_store_n(&g_switchPic, switchPic, __ATOMIC_RELEASE);
}

// ---- devices ----

u32 IProjectionVDevice::GetStatus() const
{
    return __atomic_load_n(&status_, __ATOMIC_ACQUIRE);
}

void IProjectionVDevice::SetStatus(u32 status)
{
    __atomic_store_n(&status_, status, __ATOMIC_RELEASE);
}

u32 IProjectionVDevice::GetDeviceId() const
{
    return __atomic_load_n(&deviceId_, __ATOMIC_ACQUIRE);
}

void IProjectionVDevice::SetDeviceId(u32 id)
{
    __atomic_store_n(&deviceId_, id, __ATOMIC_RELEASE);
}

u32 ProjectionVCameraDevice::Load()
{
    u32 id = GetSupportVideoVirtualDevice(PC_VDEV_TYPE_CAMERA_OUT);
    if (id == PC_VDEV_NONE) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] get avaliabel video device failed");
        return 1;
    }
    SetDeviceId(id);
    return 0;
}

// The loaded flag goes with the id, so that the next Load looks it up again.
u32 ProjectionVCameraDevice::Unload()
{
    SetDeviceId(PC_VDEV_NONE);
    __atomic_store_n(&loaded_, false, __ATOMIC_RELEASE);
    return 0;
}

u32 ProjectionVCameraDevice::Enable()
{
    u32 status = GetStatus();
    if (status > PC_VDEV_STATUS_OFF) {
        VDEV_LOG(PC_LOG_INFO, "[DOVI] status %d, return", static_cast<int>(status));
        return 0;
    }
    if (Load() != 0) {
        return 1;
    }
    u32 ret = SwitchVirtualDevice(GetDeviceId(), true);
    if (ret == 0) {
        SetStatus(PC_VDEV_STATUS_ACTIVE);
    }
    return ret;
}

u32 ProjectionVCameraDevice::Disable()
{
    if (GetStatus() > PC_VDEV_STATUS_OPENING) {
        return 0;  // the endpoint's camera is in use: it keeps its status
    }
    u32 ret = SwitchVirtualDevice(GetDeviceId(), false);
    if (ret != 0) {
        return 1;
    }
    SetStatus(PC_VDEV_STATUS_OFF);
    return 0;
}

u32 ProjectionAudioShareDevice::Load()
{
    return LoadAudio(PC_VDEV_TYPE_MIC, &loaded_, &deviceId_, "audio share");
}

u32 ProjectionAudioShareDevice::Unload()
{
    SetDeviceId(PC_VDEV_NONE);
    __atomic_store_n(&loaded_, false, __ATOMIC_RELEASE);
    return 0;
}

u32 ProjectionAudioShareDevice::Enable()
{
    if (Load() != 0) {
        return 1;
    }
    if (GetStatus() >= PC_VDEV_STATUS_ACTIVE) {
        return 0;
    }
    return SwitchVirtualDevice(GetDeviceId(), true) != 0 ? 1 : 0;
}

u32 ProjectionAudioShareDevice::Disable()
{
    if (ActivateVirtualDevice(GetDeviceId(), false) != 0 || SwitchVirtualDevice(GetDeviceId(), false) != 0) {
        return 1;
    }
    SetStatus(PC_VDEV_STATUS_OFF);
    return 0;
}

u32 ProjectionAudioShareDevice::Active()
{
    if (Load() != 0) {
        return 1;
    }
    u32 status = GetStatus();
    if (ActivateVirtualDevice(GetDeviceId(), true) != 0) {
        return 1;
    }
    if (status < PC_VDEV_STATUS_ACTIVE) {
        SetStatus(PC_VDEV_STATUS_ACTIVE);
    }
    return 0;
}

u32 ProjectionAudioShareDevice::Deactive()
{
    if (Load() != 0) {
        return 1;
    }
    return ActivateVirtualDevice(GetDeviceId(), false) != 0 ? 1 : 0;
}

u32 ProjectionVMicrophoneDevice::Load()
{
    return LoadAudio(PC_VDEV_TYPE_SPEAKER, &loaded_, &deviceId_, "microphone");
}

u32 ProjectionVMicrophoneDevice::Unload()
{
    SetDeviceId(PC_VDEV_NONE);
    __atomic_store_n(&loaded_, false, __ATOMIC_RELEASE);
    return 0;
}

u32 ProjectionVMicrophoneDevice::Enable()
{
    if (GetStatus() > PC_VDEV_STATUS_OFF) {
        return 0;
    }
    if (Load() != 0) {
        return 1;
    }
    return SwitchVirtualDevice(GetDeviceId(), true) != 0 ? 1 : 0;
}

u32 ProjectionVMicrophoneDevice::Disable()
{
    if (ActivateVirtualDevice(GetDeviceId(), false) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] deactivate microphone failed");
    }
    if (SwitchVirtualDevice(GetDeviceId(), false) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] switch off microphone failed");
    }
    SetStatus(PC_VDEV_STATUS_OFF);
    return 0;
}

u32 ProjectionVMicrophoneDevice::Active()
{
    if (GetStatus() > PC_VDEV_STATUS_OFF) {
        return 0;
    }
    if (Load() != 0) {
        return 1;
    }
    if (ActivateVirtualDevice(GetDeviceId(), true) != 0) {
        return 1;
    }
    SetStatus(PC_VDEV_STATUS_ACTIVE);
    return 0;
}

// ---- events ----

void ProjectionVDevicesEvent::RequestCamera()
{
    ProjectionVDevManager::GetInst()->GetCamera()->SetStatus(PC_VDEV_STATUS_OPENING);
    if (PcHostDoviOpenDevice(kCameraDevice, static_cast<u32>(width_), static_cast<u32>(height_)) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] Zir event[Camera]: open remote camera failed");
        u32 (*switchPic)(void) = __atomic_load_n(&g_switchPic, __ATOMIC_ACQUIRE);
        if (switchPic != nullptr) {
            (void)switchPic();
        }
    }
}

void ProjectionVDevicesEvent::OnCameraOpened(i64 width, i64 height, u32 fps)
{
    __atomic_store_n(&cameraOpened_, true, __ATOMIC_RELEASE);
    if (width == 0 || height == 0 || fps == 0) {
        VDEV_LOG(PC_LOG_ERR, "invalid param, width %ld height %ld fps %ld", static_cast<long>(width),
                 static_cast<long>(height), static_cast<long>(fps));
        return;
    }
    if (width == width_ && height == height_ && fps == fps_) {
        VDEV_LOG(PC_LOG_INFO, "same format, width %ld height %ld fps %ld, no need update", static_cast<long>(width),
                 static_cast<long>(height), static_cast<long>(fps));
        return;
    }
    if (width < kMinWidth || height < kMinHeight) {
        width = kMinWidth;
        height = kMinHeight;
        VDEV_LOG(PC_LOG_INFO, "[DOVI] Zir event[Camera]: resolution limit to: [%u*%u]", static_cast<u32>(width),
                 static_cast<u32>(height));
    } else if (width > kMaxWidth || height > kMaxHeight) {
        width = kMaxWidth;
        height = kMaxHeight;
        VDEV_LOG(PC_LOG_INFO, "[DOVI] Zir event[Camera]: resolution limit to: [%u*%u]", static_cast<u32>(width),
                 static_cast<u32>(height));
    }
    width_ = width;
    height_ = height;
    fps_ = fps;
    RequestCamera();
}

void ProjectionVDevicesEvent::OnCameraOpened()
{
    __atomic_store_n(&cameraOpened_, true, __ATOMIC_RELEASE);
    RequestCamera();
}

void ProjectionVDevicesEvent::OnCameraClosed()
{
    __atomic_store_n(&cameraOpened_, false, __ATOMIC_RELEASE);
    ProjectionVCameraDevice *camera = ProjectionVDevManager::GetInst()->GetCamera();
    if (camera->GetStatus() > PC_VDEV_STATUS_OPENING) {
        camera->SetStatus(PC_VDEV_STATUS_ACTIVE);
    }
    width_ = 0;
    height_ = 0;
    fps_ = 0;
    if (PcHostDoviCloseDevice(kCameraDevice) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] Zir event[Camera]: close remote camera failed");
    }
}

void ProjectionVDevicesEvent::OnMicrophoneOpened()
{
    __atomic_store_n(&micOpened_, true, __ATOMIC_RELEASE);
    if (PcHostDoviOpenDevice(kMicDevice, 0, 0) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] Zir event[Mic]: open remote microphone failed");
    }
}

void ProjectionVDevicesEvent::OnMicrophoneClosed()
{
    __atomic_store_n(&micOpened_, false, __ATOMIC_RELEASE);
    if (PcHostDoviCloseDevice(kMicDevice) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] Zir event[Mic]: close remote microphone failed");
    }
}

void ProjectionVDevicesEvent::OnSpeakerOpened()
{
    __atomic_store_n(&speakerOpened_, true, __ATOMIC_RELEASE);
    if (PcHostDoviOpenDevice(kSpeakerDevice, 0, 0) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] Zir event[Speaker]: open remote speaker failed");
    }
}

void ProjectionVDevicesEvent::OnSpeakerClosed()
{
    __atomic_store_n(&speakerOpened_, false, __ATOMIC_RELEASE);
    if (PcHostDoviCloseDevice(kSpeakerDevice) != 0) {
        VDEV_LOG(PC_LOG_ERR, "[DOVI] Zir event[Speaker]: close remote speaker failed");
    }
}

// ---- manager ----

// Never destroyed: the camera's disable thread may still run while the process exits.
ProjectionVDevManager *ProjectionVDevManager::GetInst()
{
    static ProjectionVDevManager *inst = new ProjectionVDevManager;
    return inst;
}

u32 ProjectionVDevManager::Init()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_VDEV);
    (void)camera_.Load();
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, DisableDeviceAsync, nullptr);
    if (ret != 0) {
        VDEV_LOG(PC_LOG_ERR, "OsPthreadCreate error!, ret %#x", static_cast<unsigned>(ret));
    } else {
        (void)OsPthreadDetach(thread);
    }
    VDEV_LOG(PC_LOG_INFO, "[DOVI++] Zir device [manager]: Init Ok");
    return 0;
}

u32 ProjectionVDevManager::Uninit()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_VDEV);
    (void)camera_.Disable();
    (void)mic_.Disable();
    (void)audioShare_.Disable();
    (void)camera_.Unload();
    (void)mic_.Unload();
    (void)audioShare_.Unload();
    VDEV_LOG(PC_LOG_INFO, "[DOVI++] Zir device [manager]: Uninit Ok");
    return 0;
}

u32 ProjectionVDevManager::Enable()
{
    (void)camera_.Enable();
    (void)mic_.Enable();
    return audioShare_.Enable();
}

u32 ProjectionVDevManager::Disable()
{
    (void)camera_.Disable();
    (void)mic_.Disable();
    return audioShare_.Disable();
}

u32 ProjectionVDevManager::Update()
{
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_VDEV);
    bool camera = events_.CameraOpened();
    bool mic = events_.MicrophoneOpened();
    bool speaker = events_.SpeakerOpened();
    VDEV_LOG(PC_LOG_INFO, "[DOVI++] Zir device [manager]: Update camera %d mic %d speaker %d", camera ? 1 : 0,
             mic ? 1 : 0, speaker ? 1 : 0);
    if (camera) {
        events_.OnCameraOpened();
    } else {
        events_.OnCameraClosed();
    }
    if (mic) {
        events_.OnMicrophoneOpened();
    } else {
        events_.OnMicrophoneClosed();
    }
    if (speaker) {
        events_.OnSpeakerOpened();
    } else {
        events_.OnSpeakerClosed();
    }
    return 0;
}

u32 ProjectionVDevManager::ActiveSpeaker()
{
    return audioShare_.Active();
}

u32 ProjectionVDevManager::DeactiveSpeaker()
{
    return audioShare_.Deactive();
}

u32 ProjectionVDevManager::ActiveMic()
{
    return mic_.Active();
}

ProjectionAudioDeviceStateManager *ProjectionAudioDeviceStateManager::GetInst()
{
    static ProjectionAudioDeviceStateManager inst;
    return &inst;
}
