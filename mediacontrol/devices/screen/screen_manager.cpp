/*
 * ScreenManager: the local monitors on the engine's output ports of type 0,
 * a started display control per port, and the relay of the engine's
 * per-port capture callback to the media-control client's video callback.
 */
#include "screen_manager.h"

#include <atomic>
#include <new>

#include "media_logger.h"
#include "nuvi_video.h"

#define SCR_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "ScreenManager", __LINE__, __VA_ARGS__)

namespace {

const u32 kScreenCallbackType = 1;

/* The client's video callback, one for the module. Written on the server
 * task, read by the relay on the engine's callback thread. */
std::atomic<MediaVideoCallback> g_videoCallback{nullptr};

u32 VideoCallbackRelay(u32 value, u64 data)
{
    MediaVideoCallback callback = g_videoCallback.load();
    if (callback == nullptr) {
        return SCREEN_FAILED;
    }
    callback(kScreenCallbackType, value, reinterpret_cast<void*>(static_cast<uintptr_t>(data)));
    return 0;
}

} // namespace

ScreenManager::ScreenManager() : MediaDeviceOut(static_cast<int>(DEVICE_SCREEN), "ScreenManager") {}

ScreenManager::~ScreenManager() = default;

MediaInterface::AsInterface* ScreenManager::Interfaces() { return static_cast<ScreenManagerInterface*>(this); }

bool ScreenManager::IsVideoTypeMatch(int type) { return type == SCREEN_OUTPUT_PORT_TYPE; }

void ScreenManager::OnRegisterMedia(const Parameters&)
{
    InitDevice();
    for (PortInfo* port : GetDevicePort()) {
        if (port == nullptr) {
            SCR_LOG(LEVEL_ERROR, "info is null");
            continue;
        }
        MediaControl* control = OpenControlById(port->GetDeviceId());
        if (control == nullptr) {
            SCR_LOG(LEVEL_ERROR, "create screen failed.");
            continue;
        }
        control->Start();
    }
}

void ScreenManager::onBootEvent() { RefreshInfo(); }

void ScreenManager::OnResourceEvent(ZOriza::MediaBroadcastEvent event)
{
    if (event != ZOriza::RESOURCE_EVENT) {
        return;
    }
    for (ZOrizaControl* control : GetController()) {
        DisplayControl* display = dynamic_cast<DisplayControl*>(control);
        if (display != nullptr) {
            display->ClearDisplayParam();
        }
    }
}

DisplayParamGroup* ScreenManager::CreateDisplayParamGroup()
{
    std::unique_ptr<DisplayParamGroup> group(new (std::nothrow) DisplayParamGroup());
    if (group == nullptr) {
        return nullptr;
    }
    DisplayParamGroup* raw = group.get();
    spareGroups_.push_back(std::move(group));
    return raw;
}

void ScreenManager::ClearParamGroup(DisplayParamGroup* group)
{
    for (auto it = spareGroups_.begin(); it != spareGroups_.end(); ++it) {
        if (it->get() == group) {
            spareGroups_.erase(it);
            return;
        }
    }
}

MediaControl* ScreenManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        SCR_LOG(LEVEL_ERROR, "cannot find id:%u!", deviceId);
        return nullptr;
    }
    DisplayParamGroup* group = CreateDisplayParamGroup();
    if (group == nullptr) {
        SCR_LOG(LEVEL_ERROR, "create paramGroup failed.");
    }
    DisplayControl* control = new (std::nothrow) DisplayControl(*this, port->GetVideoPort(), group);
    if (control == nullptr) {
        SCR_LOG(LEVEL_ERROR, "create screen failed.");
        ClearParamGroup(group);
        return nullptr;
    }
    /* The group now lives with its control. */
    for (auto it = spareGroups_.begin(); it != spareGroups_.end(); ++it) {
        if (it->get() == group) {
            groups_[control] = std::move(*it);
            spareGroups_.erase(it);
            break;
        }
    }
    port->RegisterController(*control);
    return control;
}

void ScreenManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    ClearControllerInfo(control);
    std::unique_ptr<DisplayParamGroup> group;
    auto entry = groups_.find(&control);
    if (entry != groups_.end()) {
        group = std::move(entry->second);
        groups_.erase(entry);
    }
    delete &control;
}

void ScreenManager::OnDeregisterMedia()
{
    ClearController();
    spareGroups_.clear();
}

unsigned ScreenManager::SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback)
{
    g_videoCallback.store(callback);
    if (callback == nullptr) {
        SCR_LOG(LEVEL_ERROR, "callback is nullptr, device %#x", deviceId);
        return SCREEN_FAILED;
    }
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        SCR_LOG(LEVEL_ERROR, "set callback error, device %#x", deviceId);
        return SCREEN_FAILED;
    }
    NuviVideoVioCallbackParam param;
    param.callbackType = kScreenCallbackType;
    param.padding = 0;
    param.callback = VideoCallbackRelay;
    return NuviVideoSetVioCallback(port->GetVideoPort(), &param);
}

void ScreenManager::NotifyWindowDestroy(unsigned long windowId)
{
    (void)NuviVideoVoNotifyWindowDestroyed(0, static_cast<u64>(windowId));
}
