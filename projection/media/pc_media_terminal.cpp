// The endpoint's terminal capabilities and the local monitor list (see
// pc_media_terminal.h).
#include "pc_media_terminal.h"

#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media_client_device.h"
#include "os_lock.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_media_host.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "secbnd.h"
#include "pc_media_rate.h"

/* The encode parameter report to the endpoint. */
#define PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER 20007u

#define TERM_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kNoCamera[] = {0xFD0000u, 0xFD4000u, 0xFC3000u, 0xFD6000u, 0xFD7000u, 0xFFFFFEu, 0xEEEEEDu};
constexpr u32 kNoMic[] = {0xFD6000u, 0xFD7000u};
constexpr size_t kCapWordsLen = 6 * sizeof(u32);  // the first six words of the record
constexpr u32 kVideoCapWord = 5;  // the sixth word of the video capability record
constexpr u32 kMainScreen = 0;

template <size_t N>
bool InSet(const u32 (&set)[N], u32 type)
{
    for (u32 code : set) {
        if (code == type) {
            return true;
        }
    }
    return false;
}

// A number member as a 32-bit word; false when absent or not a number.
bool NumberOf(const Json::Value &object, const char *name, i64 *out)
{
    if (!object.isObject() || !object.isMember(name)) {
        return false;
    }
    const Json::Value &v = object[name];
    if (v.isInt64()) {
        *out = v.asInt64();
        return true;
    }
    if (v.isUInt64()) {
        *out = static_cast<i64>(static_cast<u32>(v.asUInt64()));
        return true;
    }
    if (v.isDouble() && std::isfinite(v.asDouble()) && std::fabs(v.asDouble()) < 4294967296.0) {
        *out = static_cast<i64>(v.asDouble());
        return true;
    }
    return false;
}

template <typename T>
void TakeNumber(const Json::Value &object, const char *name, T *field)
{
    i64 value = 0;
    if (NumberOf(object, name, &value)) {
        *field = static_cast<T>(value);
    }
}

MonitorInfo MonitorOf(const Json::Value &element, u32 videoCapability)
{
    MonitorInfo info{};
    if (element.isObject()) {
        TakeNumber(element, "deviceId", &info.deviceId);
        TakeNumber(element, "linkState", &info.linkState);
        TakeNumber(element, "posX", &info.x);
        TakeNumber(element, "posY", &info.y);
        TakeNumber(element, "fps", &info.fps);
        if (element["resolution"].isObject()) {
            TakeNumber(element["resolution"], "width", &info.width);
            TakeNumber(element["resolution"], "height", &info.height);
        }
        i64 screenId = 0;
        info.primary = NumberOf(element, "screenId", &screenId) && screenId == 0;
        const Json::Value &cursor = element["isSupportCursorCaptrue"];
        if (cursor.isBool() || cursor.isIntegral()) {
            info.cursorCaptureSupported = cursor.asBool();
        }
    }
    info.videoCapability = videoCapability;
    return info;
}

// Guards the monitor query of ProjectionClientCfgGetIsSupportMouseShape only.
OsMutex g_cfgMutex = OS_MUTEX_INITIALIZER;

}  // namespace

// ---- terminal capabilities ----

u32 DealCapabilityByTerminalType(u32 terminalType)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        TERM_LOG(PC_LOG_ERR, "tcpGlbMngr is null.");
        TERM_LOG(PC_LOG_ERR, "App set capability fail.");
        return 1;
    }
    struct Edit {
        u32 terminalType;
        u32 words[kCapWordsLen / sizeof(u32)];
    } edit = {terminalType, {}};
    static_assert(sizeof(edit.words) == kCapWordsLen, "six words");
    u32 edited = PcHostEditRemoteDevCap(
        [](PontivarRemoteDeviceCapabilitys *cap, void *arg) {
            Edit *e = static_cast<Edit *>(arg);
            if (e->terminalType == PC_TERMINAL_NO_DEVICES) {
                cap->hasCam = 0;
                cap->hasMic = 0;
                cap->maxVolume = 0;
            } else {
                cap->hasCam = InSet(kNoCamera, e->terminalType) ? 0u : 1u;
                cap->hasMic = InSet(kNoMic, e->terminalType) ? 0u : 1u;
                cap->maxVolume = PC_TERMINAL_MAX_VOLUME;
            }
            const u32 words[] = {cap->hasCam,    cap->hasMic,    cap->isSupportDOVI,
                                 cap->maxVolume, cap->isSupportTranscode, cap->DOVISwitchStatus};
            std::memcpy(e->words, words, sizeof(e->words));
        },
        &edit);
    if (edited != 0) {
        TERM_LOG(PC_LOG_ERR, "App set capability fail.");
        return 1;
    }
    if (terminalType == 0) {
        TERM_LOG(PC_LOG_INFO, "App not notify.");
        return 0;
    }
    PontivarRemoteDeviceCapabilitys report;
    std::memset(&report, 0, sizeof(report));
    std::memcpy(&report, edit.words, kCapWordsLen);
    // The serial-number block is written by the 40004 handler under its lock.
    char serial[sizeof(report.serialNumber) + 1] = {0};
    (void)PcHostGetRemoteSerialNumber(serial, sizeof(serial));
    std::memcpy(report.serialNumber, serial, sizeof(report.serialNumber));
    return DealCapabilityByTcpMsg(&report);
}

u32 DealCapabilityByTcpMsg(const PontivarRemoteDeviceCapabilitys *record)
{
    if (record == nullptr) {
        TERM_LOG(PC_LOG_ERR, "capability record is null.");
        return 1;
    }
    u32 ret = ProjectionNotifyRemoteDeviceCapabilitiesResult(record, sizeof(*record));
    if (ret != 0) {
        TERM_LOG(PC_LOG_ERR, "App set capability fail.");
    }
    return ret;
}

bool IsOPS(void)
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        TERM_LOG(PC_LOG_ERR, "httpManager is null.");
        return false;
    }
    u32 type = PcWordGet(http->terminalType);
    return type >= PC_TERMINAL_OPS_FIRST && type <= PC_TERMINAL_OPS_LAST;
}

u32 GetTerminalVer(char *version, u32 size)
{
    if (version == nullptr) {
        TERM_LOG(PC_LOG_ERR, "version is null.");
        return 1;
    }
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        TERM_LOG(PC_LOG_ERR, "httpManager is null.");
        return 1;
    }
    if (strcpy_s(version, size, http->terminalVer) != 0) {
        TERM_LOG(PC_LOG_ERR, "strcpy_s fail.");
        return 1;
    }
    TERM_LOG(PC_LOG_INFO, "GetTerminalVer : %s", version);
    return 0;
}

u32 ProjectionClientCfgGetIsSupportMouseShape(void)
{
    PcLockTake(PC_LOCK_CFG, &g_cfgMutex);
    (void)OsMutexLock(&g_cfgMutex);
    // The main screen's flag as the screen source reports it; no such
    // screen, no cursor-shape capture.
    u32 support = ProjectionClientMonitor::GetInstance()->GetMntInfo(kMainScreen).cursorCaptureSupported ? 1u : 0u;
    (void)OsMutexUnLock(&g_cfgMutex);
    PcLockGive(PC_LOCK_CFG, &g_cfgMutex);
    PC_LOG(PC_LOG_INFO, "get is support mouse shape %d", static_cast<int>(support));
    return support;
}

// ---- encode parameters to the endpoint ----

void ProjectionClientSendEncParamsToTerminal(u32 kind)
{
    ProjectionClientEncParam encode{};
    ProjectionClientEncParam network{};
    ProjectionClientEncScreenInfo screen;
    (void)memset_s(&screen, sizeof(screen), 0, sizeof(screen));
    if (GetActualEncodeParams(kind, &encode, &network, &screen) != 0 ||
        ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER, 0, sizeof(network), &network) != 0) {
        PC_LOG(PC_LOG_WARN, "SendCtrlMessageToDev[%d] send encoder param fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER));
    }
}

void NotifyTerminalScreenChange(void)
{
    ProjectionClientSendEncParamsToTerminal(1);
}

void NotifyTerminalRealTimeEncodeParam(void)
{
    ProjectionClientSendEncParamsToTerminal(0);
}

u32 GetIsSupport4K(void)
{
    UpdateVideoEncCap(true);
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    u32 support = 0;
    if (cfg != nullptr && PcWordGet(cfg->encWidth) >= PC_CFG_ENC_HW_WIDTH &&
        PcWordGet(cfg->encHeight) >= PC_CFG_ENC_HW_HEIGHT) {
        support = 1;
    }
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record != nullptr) {
        PcWordSet(record->support4K, support);
    }
    PC_LOG(PC_LOG_INFO, "GetIsSupport4K %d", static_cast<int>(support));
    return support;
}

// ---- monitors ----

// Never destroyed: the media worker may still ask for the monitors while the
// process runs its exit handlers.
ProjectionClientMonitor *ProjectionClientMonitor::GetInstance()
{
    static ProjectionClientMonitor *inst = new ProjectionClientMonitor();
    return inst;
}

ProjectionClientMonitor::ProjectionClientMonitor()
{
    UpdateMonitorInfo();
}

bool ProjectionClientMonitor::ParseMonitorInfo(const std::string &text, u32 videoCapability,
                                               std::vector<MonitorInfo> *out)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (out == nullptr || !reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
        !root.isObject()) {
        TERM_LOG(PC_LOG_ERR, "Get pJson faild !");
        return false;
    }
    const Json::Value &num = root["deviceNum"];
    if (!num.isUInt()) {
        TERM_LOG(PC_LOG_ERR, "deviceNum get failed!!!");
        return false;
    }
    u32 count = num.asUInt();
    if (count == 0) {
        TERM_LOG(PC_LOG_ERR, "deviceNum is 0");
        return false;
    }
    if (count > PC_MONITOR_MAX) {
        TERM_LOG(PC_LOG_ERR, "deviceNum %u too large", count);
        return false;
    }
    const Json::Value &info = root["deviceInfo"];
    if (!info.isArray()) {
        TERM_LOG(PC_LOG_ERR, "decode deviceInfo error!");
        return false;
    }
    std::vector<MonitorInfo> list;
    list.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        // An element the array lacks gives a zeroed entry.
        list.push_back(MonitorOf(i < info.size() ? info[i] : Json::Value(), videoCapability));
    }
    out->swap(list);
    return true;
}

void ProjectionClientMonitor::UpdateMonitorInfo()
{
    char *buffer = static_cast<char *>(std::calloc(1, PC_MONITOR_INFO_LEN));
    if (buffer == nullptr) {
        TERM_LOG(PC_LOG_ERR, "deviceInfoStr malloc falied");
        return;
    }
    u32 ret = NuvzOrizaGetDeviceInfoById(PC_MONITOR_SCREEN_IN, buffer, PC_MONITOR_INFO_LEN);
    if (ret != 0) {
        TERM_LOG(PC_LOG_ERR, "get screenin info failed, ret %#x", ret);
        std::free(buffer);
        return;
    }
    const void *end = std::memchr(buffer, 0, PC_MONITOR_INFO_LEN);
    std::string text(buffer, end != nullptr ? static_cast<const char *>(end) - buffer : PC_MONITOR_INFO_LEN);
    std::free(buffer);
    std::vector<MonitorInfo> list;
    // The capability word is read after the text was checked, as the list is
    // unchanged whenever either cannot be read.
    if (!ParseMonitorInfo(text, 0, &list)) {
        return;
    }
    NuvzOrizaVideoCapability cap;
    std::memset(&cap, 0, sizeof(cap));
    ret = NuvzOrizaGetVideoCapability(&cap);
    if (ret != 0) {
        TERM_LOG(PC_LOG_ERR, "NuvzOrizaGetVideoCapability failed, ret %#x", ret);
        return;
    }
    for (MonitorInfo &m : list) {
        m.videoCapability = cap.values[kVideoCapWord];
    }
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_MONITOR_LIST);
    monitors_.swap(list);
}

std::vector<MonitorInfo> ProjectionClientMonitor::GetAllMonitors()
{
    bool empty;
    {
        PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_MONITOR_LIST);
        empty = monitors_.empty();
    }
    if (empty) {
        UpdateMonitorInfo();
    }
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_MONITOR_LIST);
    return monitors_;
}

std::vector<MonitorInfo> ProjectionClientMonitor::GetLinkedMonitors()
{
    std::vector<MonitorInfo> linked;
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_MONITOR_LIST);
    for (const MonitorInfo &m : monitors_) {
        if (m.linkState == 1) {
            linked.push_back(m);
        }
    }
    return linked;
}

MonitorInfo ProjectionClientMonitor::GetMntInfo(u32 screenType)
{
    const bool wantPrimary = screenType == kMainScreen;
    PcLockGuard<std::mutex> guard(lock_, PC_LOCK_MEDIA_MONITOR_LIST);
    for (const MonitorInfo &m : monitors_) {
        if (m.primary == wantPrimary) {
            return m;
        }
    }
    return MonitorInfo{};
}

void CaptureScreenInfoCallback(ZirScreenInfoS *info)
{
    if (info == nullptr) {
        return;
    }
    static std::mutex lock;
    PcLockGuard<std::mutex> guard(lock, PC_LOCK_MEDIA_TERMINAL_SCREEN);
    ProjectionClientMonitor *monitors = ProjectionClientMonitor::GetInstance();
    // Zeroed records where the list has no such monitor.
    const MonitorInfo main = monitors->GetMntInfo(kMainScreen);
    const u32 screenType = ProjectionClientGetScreenType();
    const MonitorInfo chosen = monitors->GetMntInfo(screenType);
    info->width = static_cast<u32>(chosen.width);
    info->height = static_cast<u32>(chosen.height);
    info->frameRate = static_cast<u32>(chosen.fps);
    info->screenId = screenType;
    info->mainWidth = static_cast<u32>(main.width);
    info->mainHeight = static_cast<u32>(main.height);
}
