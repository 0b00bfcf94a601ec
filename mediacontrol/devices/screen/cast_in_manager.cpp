/*
 * CastInManager: the engine's screen-capture inputs (port type 20) as a
 * device-in device, with a capture control per opened port.
 */
#include "screen_manager.h"

#include <new>

#include "media_logger.h"
#include "video_capture.h"

#define CAST_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "CastInManager", __LINE__, __VA_ARGS__)

CastInManager::CastInManager() : MediaDeviceIn(static_cast<int>(DEVICE_CAST_IN), "CastInManager") {}

CastInManager::~CastInManager() = default;

bool CastInManager::IsVideoTypeMatch(int type) { return type == CAST_IN_PORT_TYPE; }

void CastInManager::OnRegisterMedia(const Parameters&) { InitDevice(); }

void CastInManager::onBootEvent() { RefreshInfo(); }

void CastInManager::OnDeregisterMedia() { ClearController(); }

MediaControl* CastInManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        CAST_LOG(LEVEL_ERROR, "not such device %#x", deviceId);
        return nullptr;
    }
    MediaControl* control = new (std::nothrow) VideoCapture(*this, port->GetVideoPort());
    if (control == nullptr) {
        CAST_LOG(LEVEL_ERROR, "=reate cast in error");
    }
    return control;
}

void CastInManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}
