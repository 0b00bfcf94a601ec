/*
 * ExternalCaptureManager: the external capture device, its capture controls,
 * the video callback relay and the module's entry points.
 */
#include "external_capture.h"

#include <stdint.h>

#include <atomic>
#include <new>

#include "media_logger.h"
#include "media_parameters.h"
#include "video_capture.h"

// Being a macro, it expands in the caller, so __func__ and __LINE__ name the function that logs
// and not a shared helper.
#define EXTCAP_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "ExternalCaptureManager", __LINE__, __VA_ARGS__)

namespace {

const u32 kRelayNoCallback = 0xFFFFFFFFu; /* -1 */
const uint32_t kVideoCallbackFrame = 0;

/* One for the whole library; empty at load. */
std::atomic<MediaVideoCallback> g_videoCallback{nullptr};

} // namespace

ExternalCaptureManager::ExternalCaptureManager()
    : MediaDeviceIn(static_cast<int>(EXTERNAL_CAPTURE_MEDIA_ID), EXTERNAL_CAPTURE_MEDIA_NAME)
{
}

ExternalCaptureManager::~ExternalCaptureManager() = default;

// InitDevice and RefreshInfo in the base class ask this for each engine record and skip those that
// do not match.
bool ExternalCaptureManager::IsVideoTypeMatch(int portType) { return portType == EXTERNAL_CAPTURE_PORT_TYPE; }

// Fills the port list during registration; the parameters are not used.
void ExternalCaptureManager::OnRegisterMedia(const Parameters&) { InitDevice(); }

void ExternalCaptureManager::onBootEvent() { RefreshInfo(); }

void ExternalCaptureManager::OnDeregisterMedia() { ClearController(); }

MediaInterface::AsInterface* ExternalCaptureManager::Interfaces()
{
    return static_cast<ExternalCaptureInterface*>(this);
}

// An id without a port falls back to the first port, so id 0 opens a default input. Null comes
// back only when there is no usable port or no memory. The object returned is released through
// DestoryControl, which deletes it.
MediaControl* ExternalCaptureManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        const std::list<PortInfo*> ports = GetDevicePort();
        if (ports.empty() || ports.front() == nullptr) {
            EXTCAP_LOG(LEVEL_ERROR, "no device.");
            return nullptr;
        }
        port = ports.front();
    }
    const unsigned videoPort = port->GetVideoPort();
    VideoCapture* capture = new (std::nothrow) VideoCapture(*this, videoPort);
    if (capture == nullptr) {
        EXTCAP_LOG(LEVEL_ERROR, "create controller failed.");
        return nullptr;
    }
    EXTCAP_LOG(LEVEL_INFO, "create videoPort %u", videoPort);
    return capture;
}

void ExternalCaptureManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    delete &control;
}

// The callback is stored before any check. A null clears it, and an unknown device id still
// replaces it although the call reports failure.
unsigned ExternalCaptureManager::SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback)
{
    // Stored before the engine is told, so a relay call that arrives during the registration
    // already finds the new callback.
    g_videoCallback.store(callback);
    if (callback == nullptr) {
        EXTCAP_LOG(LEVEL_ERROR, "callback is nullptr, device %#x", deviceId);
        return 0xFFFFFFFFu;
    }
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        EXTCAP_LOG(LEVEL_ERROR, "set callback error, device %#x", deviceId);
        return 0xFFFFFFFFu;
    }
    NuviVideoVioCallbackParam param = {};
    param.callbackType = EXTERNAL_CAPTURE_VIO_CALLBACK_TYPE;
    param.callback = &ExternalCaptureManager::VideoCallbackRelay;
    // Each non-zero engine status becomes the one failure value; a status of 3 is returned as
    // 0xFFFFFFFF.
    return NuviVideoSetVioCallback(port->GetVideoPort(), &param) == 0 ? 0 : 0xFFFFFFFFu;
}

u32 ExternalCaptureManager::VideoCallbackRelay(u32 value, u64)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if
    // SetVideoCallback stores null in between.
    MediaVideoCallback callback = g_videoCallback.load();
    if (callback == nullptr) {
        return kRelayNoCallback;
    }
    // The number itself travels in the pointer argument: 0x1234 arrives as the data value 0x1234,
    // not as the address of a variable holding it.
    callback(kVideoCallbackFrame, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
    return 0;
}

/* ---- module entry points ---- */

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(static_cast<int>(EXTERNAL_CAPTURE_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    // A device already registered under this id makes the load fail before anything is allocated
    // or added to load->types.
    if (load == nullptr || ZOriza::GetMedia(static_cast<int>(EXTERNAL_CAPTURE_MEDIA_ID)) != nullptr) {
        return -1;
    }
    ExternalCaptureManager* manager = new (std::nothrow) ExternalCaptureManager();
    if (manager == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    load->types.push_back(static_cast<int>(EXTERNAL_CAPTURE_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    // Looked up by id because load keeps no pointer to the manager. An id with nothing registered
    // skips the shutdown, but the line below is still logged.
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    EXTCAP_LOG(LEVEL_INFO, "DEVICE_EXTERANL_IN deregister success.");
}
