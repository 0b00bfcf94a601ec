/*
 * The init module's exports: its module entries, the start-up functions the
 * server calls (log, configuration, system events, capabilities, the audio,
 * video and computing clients, the device module manager) and the
 * module-wide state they set. The event dispatch lives in
 * init_video_events.cpp and init_audio_events.cpp.
 */
#include "media_init_module.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "device_module_manager.h"
#include "init_module_internal.h"
#include "media_capability.h"
#include "media_modules.h"
#include "media_config.h"
#include "media_system_event.h"
#include "media_utils.h"
#include "nuvi_audio.h"
#include "nuvi_video.h"
#include "om_log_client.h"
#include "os_dlibrary.h"
#include "secbnd.h"
#include "wired_source_manager.h"

namespace {

/* Module-wide state: written during start-up and load on the server task.
 * Never destroyed: the server task may still use it at exit. */
std::string& g_shmServer = *new std::string;
std::atomic<uint16_t> g_logId{0}; /* read by the log backends on any thread */
MediaVideoExitCallback g_videoExitCallback = nullptr;
MediaDeviceNotify* g_deviceNotify = nullptr;
DeviceModuleManager g_deviceModuleManager;

/* Audio events the module subscribes to, in subscription order. */
const uint32_t kAudioEvents[] = {0, 1, 2, 10, 11, 12, 13, 3, 5, 15, 16, 17, 18, 19, 14, 20, 21, 22};

/* Video capability query type -> index in the capability array (6 is never written). */
const uint32_t kVideoCapabilityIndex[NUVI_VIDEO_CAP_TYPE_NUM] = {0, 1, 2, 3, 4, 5, 7};

uint8_t FileNameLength(const char* file)
{
    return static_cast<uint8_t>(strnlen(file, UINT8_MAX));
}

/* Media logger backend of the module log; keeps the line in the command log too. */
void ModuleLogBackend(MediaLogger::Level level, const char* function, const char* file, int line, const char* text)
{
    const char* source = file != nullptr ? file : "";
    MediaLogger::SaveCommandLog(level, function, source, line, text);
    NuviOmLogModuleLogRecord(static_cast<u8>(level), g_logId.load(), source, FileNameLength(source),
                             static_cast<u32>(line), "%s", text);
}

void SystemLogBackend(MediaLogger::Level level, const char* function, const char* file, int line, const char* text)
{
    (void)function;
    const char* source = file != nullptr ? file : "";
    NuviOmLogGeneralLogRecord(static_cast<u8>(level), NUVI_OM_LOG_TYPE_OPERATION, source, FileNameLength(source),
                              static_cast<u32>(line), "%s", text);
}


} // namespace

const std::string& InitShmServerName() { return g_shmServer; }

MediaVideoExitCallback InitVideoExitCallback() { return g_videoExitCallback; }

MediaDeviceNotify* InitDeviceNotify() { return g_deviceNotify; }

const char* InitSyncStatusText(SyncCallbackStatus status)
{
    switch (status) {
        case SYNC_CALLBACK_RAN:
            return "ran";
        case SYNC_CALLBACK_TIMED_OUT:
            return "timed out";
        case SYNC_CALLBACK_GONE:
            return "not run";
        case SYNC_CALLBACK_NO_EXECUTOR:
            return "no server task";
    }
    return "unknown";
}

/* ---- module entries ---- */

int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(MEDIA_INIT_MODULE_PLACEHOLDER_TYPE);
    info->types.push_back(static_cast<int>(DEVICE_WIRED_SOURCE));
    return 0;
}

int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        INIT_LOG(LEVEL_ERROR, "load info is null!");
        return -1;
    }
    g_shmServer = load->shmServer;
    InitAudioServer();
    InitVideoServer();
    InitComputingServer();
    load->types.push_back(MEDIA_INIT_MODULE_PLACEHOLDER_TYPE);
    (void)WiredSourceLoader::WireSourceModuleLoad(load);
    INIT_LOG(LEVEL_INFO, "Load module succeed!");
    return 0;
}

void nuvi_mediacontrol_module_unload(int id)
{
    INIT_LOG(LEVEL_ERROR, "unload %d", id);
    NuviAudioClientUninit();
    (void)NuviVideoExit();
    WiredSourceLoader::WireSourceModuleUnload(id);
}

/* ---- start-up functions ---- */

int MediaOmLogServerInit(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const u32 length = static_cast<u32>(strlen(name));
    (void)NuviOmLogClientInit(name, length);
    (void)NuviOmLogSetDebugLogLevel(MEDIA_INIT_DEBUG_LOG_LEVEL);
    if (NuviOmLogClientInit(name, length) != NUVI_OM_LOG_OK) {
        return -1;
    }
    NuviOmLogCreateRecord record;
    memset(&record, 0, sizeof(record));
    record.maxRecordLength = MEDIA_INIT_LOG_MAX_RECORD;
    record.fileNum = MEDIA_INIT_LOG_FILE_NUM;
    record.fileSize = MEDIA_INIT_LOG_FILE_SIZE;
    if (strcpy_s(record.logName, sizeof(record.logName), MEDIA_INIT_LOG_NAME) != EOK) {
        return -1;
    }
    u16 logId = 0;
    if (NuviOmLogCreateLog(&record, &logId) != NUVI_OM_LOG_OK) {
        return -1;
    }
    g_logId.store(logId);
    MediaLogger::LogInit(ModuleLogBackend);
    MediaLogger::SysLogInit(SystemLogBackend);
    return 0;
}

void MediaOmConfigServerInit(void)
{
    const uint32_t ret = MediaConfigInit(MEDIA_INIT_PROC_NAME, MEDIA_INIT_CONFIG_MODULE, g_logId.load());
    if (ret != 0) {
        INIT_LOG(LEVEL_ERROR, "Media config init failed:%#x.", ret);
    }
    (void)MediaConfigSetValue(MEDIA_INIT_DIRECTOR_KEY, "0");
    if (ret == 0) {
        INIT_LOG(LEVEL_INFO, "Media config init succeed!");
    }
}

void MediaOmDevmServerInit(void)
{
    const uint32_t ret = MediaSystemEventInit(MEDIA_INIT_PROC_NAME, 0, g_logId.load());
    if (ret != 0) {
        INIT_LOG(LEVEL_ERROR, "Media system event init failed:%#x.", ret);
        return;
    }
    INIT_LOG(LEVEL_INFO, "Media system event init succeed.");
}

void MediaLoadCapability(void)
{
    (void)MediaCapabilityInit(g_logId.load());
    MediaGavletInit(g_logId.load());
}

void InitAudioServer(void)
{
    INIT_LOG(LEVEL_INFO, "Init audio client begin");
    if (g_shmServer.empty()) {
        INIT_LOG(LEVEL_ERROR, "Audio init, shmServer is null!");
        return;
    }
    NuviAudioClientUninit();
    const u32 ret = NuviAudioClientInit();
    if (ret != NUVI_AUDIO_OK) {
        INIT_LOG(LEVEL_ERROR, "Audio client init failed:%#x.", ret);
    }
    (void)NuviAudioSetServerName(g_shmServer.c_str());
    for (uint32_t event : kAudioEvents) {
        const u32 subscribed = NuviAudioSubscribeEvent(event, 1, InitAudioEventCallback, 0);
        if (subscribed != NUVI_AUDIO_OK) {
            INIT_LOG(LEVEL_ERROR, "Subscribe audio event index:%d failed:%d!", static_cast<int>(event),
                     static_cast<int>(subscribed));
        }
    }
    INIT_LOG(LEVEL_INFO, "Init audio client end");
}

void InitVideoServer(void)
{
    INIT_LOG(LEVEL_INFO, "Init video client begin");
    if (g_shmServer.empty()) {
        INIT_LOG(LEVEL_ERROR, "Video init, shmServer is null!");
        return;
    }
    const u32 ret = NuviVideoInit();
    if (ret != NUVI_VIDEO_OK) {
        INIT_LOG(LEVEL_ERROR, "Video init failed ret:%#x.", ret);
    }
    (void)NuviVideoAdvancedQueueClientInit(g_shmServer.c_str());
    NuviVideoCallback callback;
    memset(&callback, 0, sizeof(callback));
    callback.eventCallback = VideoCallBack;
    const u32 set = NuviVideoSetCallback(&callback);
    if (set != NUVI_VIDEO_OK) {
        INIT_LOG(LEVEL_ERROR, "NuviVideoSetCallback ret = %d", static_cast<int>(set));
    }
    INIT_LOG(LEVEL_INFO, "Init video client end");
}

void InitComputingServer(void)
{
    INIT_LOG(LEVEL_INFO, "Init computing client begin");
    /* by absolute path inside the install's library folder, never the loader's search path */
    const std::string folder = MediaLibraryFolder();
    const OsDLibraryEntry entry = {MEDIA_INIT_COMPUTING_ENTRY, 1};
    const OsDLibraryTable table = {&entry, 1, nullptr, nullptr};
    void* symbol = nullptr;
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    void* handle = folder.empty() ? nullptr
                                  : OsDLibraryOpenTable((folder + "/" MEDIA_INIT_COMPUTING_LIBRARY).c_str(), &table,
                                                        &symbol, &missing);
    if (handle == nullptr && missing != OS_DLIBRARY_NONE_MISSING) {
        INIT_LOG(LEVEL_ERROR, "OsDLibrarySym error");
        return;
    }
    if (handle == nullptr) {
        INIT_LOG(LEVEL_ERROR, "OsDLibraryOpen error");
        return;
    }
    int (*queueInit)(const char*) = nullptr;
    static_assert(sizeof(queueInit) == sizeof(symbol), "function and object pointers differ in size");
    memcpy(&queueInit, &symbol, sizeof(queueInit));
    if (queueInit(g_shmServer.c_str()) != 0) {
        INIT_LOG(LEVEL_ERROR, "init queue error");
    }
    /* the library stays open */
    INIT_LOG(LEVEL_INFO, "Init computing client end");
}

void InitDeviceModuleManager(void) { g_deviceModuleManager.Init(); }

void RegisterVideoExitCallback(MediaVideoExitCallback callback)
{
    INIT_LOG(LEVEL_INFO, "register video exit call back!");
    g_videoExitCallback = callback;
}

void RegisterDeviceNotify(MediaDeviceNotify* notify)
{
    INIT_LOG(LEVEL_INFO, "register device notify call back!");
    g_deviceNotify = notify;
}

int MediaGetVideoCapability(uint32_t* capability)
{
    if (capability == nullptr) {
        return 0;
    }
    for (int type = NUVI_VIDEO_CAP_TYPE_0; type < NUVI_VIDEO_CAP_TYPE_NUM; type++) {
        NuviVideoCapability answer;
        memset(&answer, 0, sizeof(answer));
        const u32 ret = NuviVideoGetCapability(static_cast<NuviVideoQueryCapabilityType>(type), &answer);
        if (ret != NUVI_VIDEO_OK) {
            INIT_LOG(LEVEL_ERROR, "NuviVideoGetCapability error cap type[%d] ret[%d]", type, static_cast<int>(ret));
            continue;
        }
        capability[kVideoCapabilityIndex[type]] = answer.value[0];
    }
    return 0;
}
