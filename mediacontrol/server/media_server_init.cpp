/*
 * Bring-up of the media-control server and its process bookkeeping.
 *
 * MediaInitialize creates the shared-memory queue map "MC", starts the
 * module manager, loads the modules of the library list, attaches the
 * server's observers and only then sets the initialised flag that the
 * dispatcher tests before every message. The rest of the file is what the
 * server task calls around it: its event subscriptions, the "INITIALIZE"
 * request of a client process and the per-process stream accounting.
 *
 * MediaInitialize runs on the task entry's thread, serialised by its own
 * mutex; everything else here runs on the server task.
 */
#include <string.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "media.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_server.h"
#include "media_server_internal.h"
#include "media_sync_callback.h"
#include "media_utils.h"
#include "om_cust_util.h"
#include "os_msg.h"
#include "os_queue.h"

namespace {

const char kSrvSource[] = "media_server_init";
const char kLibraryFile[] = "mediacontrol/library/library.xml";
const char kLibraryElement[] = "lib";
const char kLibrarySuffix[] = ".so";
const uint32_t kProcExitEvent = 0x200003u;
const uint32_t kProcStartEvent = 0x200002u;
const uint32_t kCallStartEvent = 0x1000001u;
const uint32_t kCallEndEvent = 0x1000002u;

/* Tried when the library file cannot be used; absent ones fail harmlessly. */
const char* const kDefaultLibraries[] = {
    "libnuvi_mediacontrol_init_module",
    "libnuvi_mediacontrol_stream_ai",
    "libnuvi_mediacontrol_stream_annotation",
    "libnuvi_mediacontrol_stream_audio",
    "libnuvi_mediacontrol_stream_display",
    "libnuvi_mediacontrol_stream_mouse",
    "libnuvi_mediacontrol_stream_video",
    "libnuvi_mediacontrol_stream_wallpaper",
    "libnuvi_mediacontrol_stream_whiteboard",
    "libnuvi_mediacontrol_stream_loopback",
    "libnuvi_mediacontrol_stream_overlays",
    "libnuvi_mediacontrol_stream_network_transport",
    "libnuvi_mediacontrol_stream_video_transport",
    "libnuvi_mediacontrol_stream_presentation",
    "libnuvi_mediacontrol_stream_virtual_camera_transport",
    "libnuvi_mediacontrol_device_display",
    "libnuvi_mediacontrol_device_capture",
    "libnuvi_mediacontrol_device_in",
    "libnuvi_mediacontrol_device_out",
    "libnuvi_mediacontrol_device_3rd",
    "libnuvi_mediacontrol_device_aiout",
    "libnuvi_mediacontrol_device_black_screen",
    "libnuvi_mediacontrol_device_camera",
    "libnuvi_mediacontrol_device_camera_ctrl",
    "libnuvi_mediacontrol_device_etpz",
    "libnuvi_mediacontrol_device_external_capture",
    "libnuvi_mediacontrol_device_hdmi",
    "libnuvi_mediacontrol_device_mic",
    "libnuvi_mediacontrol_device_screen",
    "libnuvi_mediacontrol_device_speaker",
    "libnuvi_mediacontrol_device_transfer",
    "libnuvi_mediacontrol_device_wallpaper",
    "libnuvi_mediacontrol_device_whiteboard",
    "libnuvi_mediacontrol_device_wireless_in",
    "libnuvi_mediacontrol_device_hdmiout_manager",
    "libnuvi_mediacontrol_device_ops",
    "libnuvi_mediacontrol_device_usb",
    "libnuvi_mediacontrol_device_virtual_camera_out",
    "libnuvi_mediacontrol_channels_rtp",
    "libnuvi_mediacontrol_channels_t120",
    "libnuvi_mediacontrol_codecs_audio",
    "libnuvi_mediacontrol_codecs_mouse",
    "libnuvi_mediacontrol_codecs_video",
    "libnuvi_mediacontrol_device_mutex_group",
    "libnuvi_mediacontrol_device_video_source",
    "libnuvi_mediacontrol_device_presentation",
    "libnuvi_mediacontrol_device_uvc_out",
    "libnuvi_mediacontrol_layout",
};
static_assert(sizeof(kDefaultLibraries) / sizeof(kDefaultLibraries[0]) == 48, "48 default libraries");

/* Publishers of the call-state and service events; each row stands for two
 * subscriptions, call start before call end and exit before start. */
struct EventPublisher {
    const char* proc;
    const char* task;
    uint32_t first;
    uint32_t second;
};
const EventPublisher kEventPublishers[] = {
    {"NuviUIConf", "callctrl", kCallStartEvent, kCallEndEvent},
    {"NuviUILogin", "LoginServer", kCallStartEvent, kCallEndEvent},
    {"AUDIO_MAIN", "AUDIO_MAIN", kProcExitEvent, kProcStartEvent},
    {"VIDEO", "VIDEO", kProcExitEvent, kProcStartEvent},
    {"MediaProcess", "MediaProcess", kProcExitEvent, kProcStartEvent},
    {"omconfig", "omconfig", kProcExitEvent, kProcStartEvent},
    {"omssh", "omssh", kProcExitEvent, kProcStartEvent},
    {"omdevm", "omdevm", kProcExitEvent, kProcStartEvent},
    {"omlog", "omlog", kProcExitEvent, kProcStartEvent},
    {"ominspect", "ominspect", kProcExitEvent, kProcStartEvent},
    {"CP_SERVICE", "CP_SERVICE", kProcExitEvent, kProcStartEvent},
};
const size_t kSubscriptionCount = 2 * sizeof(kEventPublishers) / sizeof(kEventPublishers[0]);
static_assert(kSubscriptionCount == 22, "22 call-state and service subscriptions");

std::atomic<bool> g_initialized{false};
std::mutex g_initMutex; /* serialises MediaInitialize and MediaUninitialize */

/* Copies text into a 16-byte name field; false when it does not fit. */
bool CopyName(char (&field)[OS_MSG_NAME_LEN], const char* text)
{
    size_t len = strlen(text);
    if (len >= sizeof(field)) {
        return false;
    }
    memset(field, 0, sizeof(field));
    memcpy(field, text, len);
    return true;
}

/* A library name is a bare file name of letters, digits and '_': nothing that
 * could leave the install's library folder or name another file. */
bool IsLibraryName(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

/*
 * The server's device, RTP channel and video codec observers are attached
 * here, after the modules created their managers.
 */
void MediaAttachObservers()
{
    MediaStreamListenDevice();
    MediaStreamListenChannel();
    MediaStreamListenCodec();
}

/* Hands the boot event to every media object, on the server task. */
void MediaDeviceUpdateInfo()
{
    SyncCallback callback;
    callback.SetCallback([] { ZOriza::BroadcastEvent(ZOriza::BOOT_EVENT); });
    SyncCallbackStatus status = callback.Run();
    if (status != SYNC_CALLBACK_RAN) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "update device info failed:%d!", static_cast<int>(status));
    }
}

uint32_t InitializeLocked()
{
    const char* shmServer = OsShmAdvancedQueueServerInit(MEDIA_SRV_SHM_SERVER);
    if (shmServer == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "OsShmAdvancedQueueServerInit failed!");
        return MEDIA_SRV_FAIL;
    }
    InitParameters parameters{MEDIA_SRV_PROC_NAME, shmServer};
    int ret = MediaStartInitializer(parameters);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "start failed:%#x!", static_cast<unsigned>(ret));
        return MEDIA_SRV_FAIL;
    }
    MediaLoadLibrary();
    MediaAttachObservers();
    g_initialized.store(true);
    MEDIA_SRV_LOG(LEVEL_INFO, "The component has been initialized!");
    InitDeviceModuleManager();
    MediaDeviceUpdateInfo();
    return MEDIA_SRV_OK;
}

uint32_t Initialize(const char* alreadyText)
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_initialized.load()) {
        MEDIA_SRV_LOG(LEVEL_INFO, "%s", alreadyText);
        return MEDIA_SRV_OK;
    }
    return InitializeLocked();
}

}  // namespace

bool IsInitialized()
{
    return g_initialized.load();
}

uint32_t MediaInitialize(std::string)
{
    return Initialize("srv has initialized");
}

uint32_t MediaInitialize(std::string, std::string)
{
    return Initialize("mediaSrv has initialized");
}

uint32_t MediaUninitialize()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (!g_initialized.load()) {
        MEDIA_SRV_LOG(LEVEL_INFO, "mediaSrv not initialized");
        return MEDIA_SRV_OK;
    }
    g_initialized.store(false);
    MediaStartUnInitializer();
    return MEDIA_SRV_OK;
}

uint32_t ParseLibraryXml(std::vector<std::string>* names)
{
    const char* root = NuviOmCustUtilGetCfgPath();
    if (root == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "NuviOmCustUtilGetCfgPath error");
        return MEDIA_SRV_FAIL;
    }
    std::string path = std::string(root) + "/" + kLibraryFile;
    tinyxml2::XMLDocument* doc = new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "new XMLDocument failed");
        return MEDIA_SRV_FAIL;
    }
    uint32_t result = MEDIA_SRV_FAIL;
    const tinyxml2::XMLElement* top = nullptr;
    tinyxml2::XMLError loaded = doc->LoadFile(path.c_str());
    if (loaded != tinyxml2::XML_SUCCESS) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "load %s failed, ret:%#x", path.c_str(), static_cast<unsigned>(loaded));
    } else if ((top = doc->RootElement()) == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get root element failed");
    } else {
        for (const tinyxml2::XMLElement* e = top->FirstChildElement(kLibraryElement); e != nullptr;
             e = e->NextSiblingElement()) {
            const char* text = e->GetText();
            if (text != nullptr) {
                names->emplace_back(text);
            }
        }
        MEDIA_SRV_LOG(LEVEL_INFO, "parse lib xml succeed, num=%d", static_cast<int>(names->size()));
        result = MEDIA_SRV_OK;
    }
    delete doc;
    return result;
}

void MediaLoadLibrary()
{
    ModuleInterface* modules =
        MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
    if (modules == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "INITIALIZER not found");
        return;
    }
    std::vector<std::string> names;
    if (ParseLibraryXml(&names) != MEDIA_SRV_OK || names.empty()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "parse library xml failed");
        names.assign(std::begin(kDefaultLibraries), std::end(kDefaultLibraries));
    }
    for (const std::string& name : names) {
        if (!IsLibraryName(name)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "library name[%s] refused", name.c_str());
            continue;
        }
        std::string file = name + kLibrarySuffix;
        if (modules->RegisterModule(file) != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "load library[%s] failed", file.c_str());
        }
    }
}

uint32_t MediaSubscribeEvent(int, int, void (*)(NuvzOrizaEvent, void*))
{
    return MEDIA_SRV_OK;
}

uint32_t MediaRegCallStatusSubscribeEvent()
{
    OsMsgSubscribeEntry entries[kSubscriptionCount];
    memset(entries, 0, sizeof(entries));
    size_t n = 0;
    for (const EventPublisher& publisher : kEventPublishers) {
        for (uint32_t event : {publisher.first, publisher.second}) {
            OsMsgSubscribeEntry& entry = entries[n++];
            entry.eventId = event;
            entry.cpuId = 0;
            (void)CopyName(entry.procName, publisher.proc);
            (void)CopyName(entry.taskName, publisher.task);
            (void)CopyName(entry.recvTaskName, MEDIA_SRV_TASK_NAME);
        }
    }
    u32 ret = OsMsgSubscribeEvent(entries, static_cast<u32>(n));
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "OsMsgSubscribeEvent failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "Subscribe reg success!");
    return MEDIA_SRV_OK;
}

uint32_t MediaMsgSubscribeEvent(std::string process, int cpuId, int eventId)
{
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = static_cast<u32>(eventId);
    entry.cpuId = static_cast<u32>(cpuId);
    u32 ret = OS_MSG_ERR_PARAM;
    /* A longer name would be cut to another process's name: refuse it. */
    if (CopyName(entry.procName, process.c_str()) && CopyName(entry.taskName, process.c_str()) &&
        CopyName(entry.recvTaskName, MEDIA_SRV_TASK_NAME)) {
        ret = OsMsgSubscribeEvent(&entry, 1);
    }
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call subs api failed:%#x  MSG_E_INVAL = %#x!", ret, OS_MSG_ERR_PARAM);
    }
    return ret;
}

void MediaRegisterFmea(std::string process, unsigned pid)
{
    /* Heartbeats are watched only when clients live in other processes. */
    if (MediaIsMultiProcess()) {
        KeepAliveRegisterProcess(process, pid);
    }
    ResourceRegProcess(process, pid);
}

void MediaDeRegisterFmea(std::string process, unsigned pid)
{
    ResourceDeregProcess(pid);
    KeepAliveDeregisterProcess(process, pid);
    MEDIA_SRV_LOG(LEVEL_INFO, "Proc %s:%u deregister fmea succeed!", process.c_str(), pid);
}

void MediaRegisterStream(unsigned pid, unsigned streamId)
{
    ResourceRegisterStream(pid, streamId);
}

void MediaDeRegisterStream(unsigned pid, unsigned streamId)
{
    ResourceDeregisterStream(pid, streamId);
}

uint32_t MediaSrvMediaInitializeHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, static_cast<MediaMsgFuncType>(MEDIA_MSG_INITIALIZE))) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed!");
        return MEDIA_SRV_FAIL;
    }
    /* The sender's name field is not trusted to hold its terminator. */
    std::string process(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
    uint32_t subscribed = MediaMsgSubscribeEvent(process, 0, static_cast<int>(kProcExitEvent));
    MediaRegisterFmea(process, msg->pid);
    MEDIA_SRV_LOG(LEVEL_INFO, "Initialize proc:%s:%u, succeed!", process.c_str(), msg->pid);
    return MediaSrvMediaInitializeResp(msg, static_cast<int>(subscribed));
}
