/*
 * VirtualCameraOutManager: the virtual camera output device, the opening and
 * closing of its engine outputs, its controls and the module's entry points.
 */
#include "virtual_camera_out.h"

#include <new>

#include "media_json.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"

#define VCOM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualCameraOutManager", __LINE__, __VA_ARGS__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
const unsigned kLinkUp = 1;

} // namespace

VirtualCameraOutManager::VirtualCameraOutManager()
    : MediaDeviceOut(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID), VIRTUAL_CAMERA_OUT_MEDIA_NAME)
{
}

VirtualCameraOutManager::~VirtualCameraOutManager() = default;

MediaInterface::AsInterface* VirtualCameraOutManager::Interfaces()
{
    return static_cast<VirtualCameraOutManagerInterface*>(this);
}

bool VirtualCameraOutManager::IsVideoTypeMatch(int type) { return type == VIRTUAL_CAMERA_OUT_PORT_TYPE; }

void VirtualCameraOutManager::OnRegisterMedia(const Parameters&) { InitDevice(); }

void VirtualCameraOutManager::OnDeregisterMedia() { ClearController(); }

unsigned VirtualCameraOutManager::EnableDevice(unsigned int deviceId, bool enable)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        VCOM_LOG(LEVEL_ERROR, "portinfo of deviceId %#x is null", deviceId);
        return kFail;
    }
    m_portId = port->GetVideoPort();
    if (enable) {
        u32 engine = VIRTUAL_CAMERA_OUT_NONE;
        const u32 ret = NuviVideoVoOpen(m_portId, &engine);
        if (ret != 0) {
            VCOM_LOG(LEVEL_ERROR, "NuviVideoVoOpen failed, portId %u, ret=%#x", m_portId, ret);
            return kFail;
        }
        port->SetEngineNo(engine);
        VCOM_LOG(LEVEL_INFO, "open virtual out succeed, portId %u, engineId=%u", m_portId, engine);
        return 0;
    }
    const unsigned engine = static_cast<unsigned>(port->GetEngineNo());
    const u32 ret = NuviVideoVoClose(engine);
    if (ret != 0) {
        VCOM_LOG(LEVEL_ERROR, "NuviVideoVoClose failed, engineId %u, ret=%#x", engine, ret);
        return kFail;
    }
    port->SetEngineNo(VIRTUAL_CAMERA_OUT_NONE);
    VCOM_LOG(LEVEL_INFO, "close virtual out succeed, portId %u, engineId=%u", m_portId, engine);
    return 0;
}

MediaControl* VirtualCameraOutManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    VirtualCameraOut* control = new (std::nothrow) VirtualCameraOut(*this, m_portId);
    if (control == nullptr) {
        VCOM_LOG(LEVEL_ERROR, "create controller failed.");
    }
    return control;
}

void VirtualCameraOutManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    delete &control;
    VCOM_LOG(LEVEL_INFO, "destory controller success.");
}

void VirtualCameraOutManager::OnResolutionChange(PortInfo& port)
{
    MediaDeviceOut::OnResolutionChange(port);
    if (static_cast<unsigned>(port.GetLinkState()) != kLinkUp) {
        return;
    }
    for (ZOrizaControl* control : GetControllerByDeviceId(port.GetDeviceId())) {
        VirtualCameraOutInterface* out = MediaInterface::InterfaceCast<VirtualCameraOutInterface>(control);
        if (out != nullptr) {
            out->UpdateFormat(port.GetFormat());
        }
    }
}

std::string VirtualCameraOutManager::SerializeInfo(unsigned deviceId)
{
    if (GetDevicePortById(deviceId) == nullptr) {
        return std::string();
    }
    MediaJson json;
    (void)GetJsonValue(MediaDeviceOut::SerializeInfo(deviceId), json);
    return json.ToStyledString();
}

/* ---- module entry points ---- */

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    if (ZOriza::GetMedia(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID)) != nullptr) {
        VCOM_LOG(LEVEL_ERROR, "DEVICE_VIRTUAL_CAMERA_OUT has been register");
        return -1;
    }
    VirtualCameraOutManager* manager = new (std::nothrow) VirtualCameraOutManager();
    if (manager == nullptr) {
        VCOM_LOG(LEVEL_ERROR, "manager create fail.");
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    load->types.push_back(static_cast<int>(VIRTUAL_CAMERA_OUT_MEDIA_ID));
    VCOM_LOG(LEVEL_INFO, "DEVICE_VIRTUAL_CAMERA_OUT register success.");
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    VCOM_LOG(LEVEL_INFO, "DEVICE_VIRTUAL_CAMERA_OUT deregister success.");
}
