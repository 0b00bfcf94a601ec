/*
 * The controller's requests: each checks its arguments, copies them into the
 * fixed record the projection client expects, makes one call of the
 * client's interface and maps its answer onto the facade's result codes.
 * Nothing here keeps state or takes a lock; the projection client
 * serialises the requests on its own task.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "om_log_force.h"
#include "os_log.h"
#include "pontivar_client.h"
#include "pontivar_sdk_log.h"
#include "secbnd.h"
#include "share_service_controller.h"

namespace device {
namespace nuvi {

bool g_isPrimyScreen = true;

namespace {

constexpr size_t kCodeField = 128;      /* copy of a projection code */
constexpr size_t kAddressField = 256;   /* copy of a lookup address */
constexpr size_t kCodeMax = 128;
constexpr size_t kAddressMax = 256;
constexpr size_t kPasswordField = 128;
constexpr size_t kPasswordMax = 128;
constexpr size_t kTrustAddressMax = 127;
constexpr size_t kFingerprintDigits = 64;
constexpr int kPortMax = 65535;
constexpr int kVolumeMax = 21;
constexpr size_t kLogPathMax = 225;
constexpr u32 kLogLevelMax = 4;
constexpr size_t kLogPropsPathMax = 254;
constexpr char kDefaultLogPath[] = "./log";
constexpr u32 kLogPropsFirstValue = 4;
constexpr size_t kSdkVersionField = 128;
constexpr unsigned kChannelMsgMax = 4096;
constexpr int32_t kScreenTypeMax = 1;
constexpr int32_t kSnapshotFormatMax = 9;
constexpr unsigned kSnapshotWidthMax = 3840;
constexpr unsigned kSnapshotHeightMax = 2160;
constexpr int32_t kShareTypeMax = 1;
constexpr int32_t kMonitorTypeMax = 1;
/* Room for the local screens the projection client reports; an entry it
 * leaves zero (no size) is not a screen. */
constexpr size_t kScreenSlots = PONTIVAR_SCREEN_LIST_LEN;

const char kCrossDirectory[] = "Verification failed, Cross-directory symbols exist";

/* The sequences IsFileNameIllegal refuses; checked in place, so a secret is
 * never copied for the check. */
bool ContainsForbidden(const std::string &text)
{
    static const std::vector<std::string> forbidden = {"..", "|", ";", "&", "$", "<", ">", "!", "\n", "`"};
    for (const std::string &sequence : forbidden) {
        if (text.find(sequence) != std::string::npos) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "The character string contains abnormal characters.");
            return true;
        }
    }
    return false;
}

/* Overwrites a text's characters before the string goes. */
void WipeString(std::string &text)
{
    if (!text.empty()) {
        (void)memset_s(&text[0], text.size(), 0, text.size());
    }
}

/* Check (A) of Discover and ResolveIP. */
bool DiscoverArgsValid(const std::string &code, const std::string &address, int port)
{
    if (ContainsForbidden(code) || ContainsForbidden(address)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", kCrossDirectory);
        return false;
    }
    if (code.empty() || code.size() > kCodeMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "castCode is NULL or the length exceeds the limit.");
        return false;
    }
    if (address.size() > kAddressMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "address exceed max len");
        return false;
    }
    if (port > kPortMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "port exceed max value");
        return false;
    }
    return true;
}

/* The code and the address in their fixed fields; false (logged) when one does not fit. */
struct DiscoverCopy {
    char code[kCodeField];
    char address[kAddressField];

    DiscoverCopy() { std::memset(this, 0, sizeof(*this)); }
    ~DiscoverCopy() { (void)memset_s(this, sizeof(*this), 0, sizeof(*this)); }
    DiscoverCopy(const DiscoverCopy &) = delete;
    DiscoverCopy &operator=(const DiscoverCopy &) = delete;

    bool Fill(const std::string &codeText, const std::string &addressText)
    {
        if (strcpy_s(code, sizeof(code), codeText.c_str()) != EOK ||
            strcpy_s(address, sizeof(address), addressText.c_str()) != EOK) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "CP southCastCode path failed");
            return false;
        }
        return true;
    }
};

/* Check (B) of Connect. */
bool ConnectArgsValid(const std::list<std::string> &addressList, int port, const std::string &password)
{
    for (const std::string &address : addressList) {
        if (ContainsForbidden(address)) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", kCrossDirectory);
            return false;
        }
    }
    if (ContainsForbidden(password)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", kCrossDirectory);
        return false;
    }
    if (password.size() > kPasswordMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "password length exceeds the limit.");
        return false;
    }
    if (port > kPortMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "port exceed max value");
        return false;
    }
    return true;
}

/* A bounded copy of a channel key: at most 127 characters. */
bool CopyAppKey(const PontivarAppTableKey &key, PontivarAppTableKey *copy)
{
    std::memset(copy, 0, sizeof(*copy));
    size_t len = strnlen(key.appName, sizeof(key.appName));
    return len < sizeof(key.appName) && strncpy_s(copy->appName, sizeof(copy->appName), key.appName, len) == EOK;
}

bool IsHexDigits(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

int RefusedOrOk(u32 ret)
{
    return ret == 0 ? SHARE_RESULT_OK : SHARE_RESULT_REFUSED;
}

}  // namespace

/* ---- free functions ---- */

bool IsFileNameIllegal(std::string text)
{
    return ContainsForbidden(text);
}

int ResetDisplayScreen()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "need reset display screen");
    (void)PontivarSetDisplayScreen(g_isPrimyScreen ? 0u : 1u);
    return SHARE_RESULT_OK;
}

void ResetGlobalVal()
{
    g_isPrimyScreen = true;
}

/* ---- connection ---- */

int ShareServiceController::Discover(std::string code, std::string address, int port)
{
    int result = SHARE_RESULT_OK;
    DiscoverCopy copy;
    if (!DiscoverArgsValid(code, address, port)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "discover param invalid.");
        result = SHARE_RESULT_INVALID;
    } else if (!copy.Fill(code, address)) {
        result = SHARE_RESULT_INVALID;
    } else {
        u32 ret = PontivarDiscover(copy.code, copy.address, static_cast<u32>(port));
        if (ret != 0) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call nuvi_share_discover failed:%d", static_cast<int>(ret));
            result = SHARE_RESULT_REFUSED;
        }
    }
    WipeString(code);
    if (result != SHARE_RESULT_OK) {
        /* Read once: the handler may be replaced by a Create on another thread. */
        IShareEventHandler *handler = mEventHandler.load();
        if (handler != nullptr) {
            handler->OnError(SHARE_ERR_DISCOVER, std::string(), nullptr);
            handler->OnDiscoverFailed(SHARE_ERR_DISCOVER, std::string());
        }
    }
    return result;
}

int ShareServiceController::ResolveIP(std::string text, std::string address, int port)
{
    int result = SHARE_RESULT_INVALID;
    DiscoverCopy copy;
    if (!DiscoverArgsValid(text, address, port)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "discover param invalid.");
    } else if (copy.Fill(text, address)) {
        result = static_cast<int>(PontivarResolveIP(copy.code, copy.address, static_cast<u32>(port)));
    }
    WipeString(text);
    return result;
}

int ShareServiceController::Connect(std::list<std::string> addressList, int port, std::string password)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "Connect addresses %u port %d", static_cast<unsigned>(addressList.size()),
                     port);
    if (!ConnectArgsValid(addressList, port, password)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "connect param invalid.");
        WipeString(password);
        return SHARE_RESULT_INVALID;
    }
    /* At least one slot: the projection client reads the first address
     * before it looks at the count, so an empty list gets its own answer. */
    static_assert(sizeof(std::array<char, PONTIVAR_ADDR_LEN>) == PONTIVAR_ADDR_LEN, "slots are packed");
    std::vector<std::array<char, PONTIVAR_ADDR_LEN>> slots(std::max<size_t>(addressList.size(), 1));
    for (auto &slot : slots) {
        slot.fill('\0');
    }
    size_t i = 0;
    for (const std::string &address : addressList) {
        if (strcpy_s(slots[i].data(), slots[i].size(), address.c_str()) != EOK) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "cp address list failed");
            WipeString(password);
            return SHARE_RESULT_INVALID;
        }
        ++i;
    }
    char passwordCopy[kPasswordField];
    std::memset(passwordCopy, 0, sizeof(passwordCopy));
    if (strcpy_s(passwordCopy, sizeof(passwordCopy), password.c_str()) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "cp password failed");
        (void)memset_s(passwordCopy, sizeof(passwordCopy), 0, sizeof(passwordCopy));
        WipeString(password);
        return SHARE_RESULT_INVALID;
    }
    WipeString(password);
    using Slot = const char[PONTIVAR_ADDR_LEN];
    u32 ret = PontivarConnect(static_cast<u32>(port), static_cast<u32>(addressList.size()),
                              reinterpret_cast<Slot *>(slots.data()), passwordCopy);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call nuvi_share_connect failed");
    }
    errno_t wiped = memset_s(passwordCopy, sizeof(passwordCopy), 0, sizeof(passwordCopy));
    if (wiped != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "memset password failed, ret = %d", static_cast<int>(wiped));
    }
    return static_cast<int>(ret);
}

int ShareServiceController::Disconnect()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "Disconnect");
    return RefusedOrOk(PontivarDisconnect());
}

int ShareServiceController::SetTrustedCertificate(std::string address, std::string fingerprint)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetTrustedCertificate");
    int result = SHARE_RESULT_OK;
    if (address.empty() || address.size() > kTrustAddressMax || ContainsForbidden(address)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "trusted certificate address invalid");
        result = SHARE_RESULT_INVALID;
    } else if (!fingerprint.empty() && (fingerprint.size() != kFingerprintDigits || !IsHexDigits(fingerprint))) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "trusted certificate fingerprint invalid");
        result = SHARE_RESULT_INVALID;
    } else {
        u32 ret = PontivarSetTrustedCertificate(address.c_str(), fingerprint.c_str());
        if (ret != 0) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarSetTrustedCertificate failed:%u", ret);
            result = SHARE_RESULT_REFUSED;
        }
    }
    WipeString(address);
    WipeString(fingerprint);
    return result;
}

/* ---- sharing and local screens ---- */

int ShareServiceController::SetPolicy(SharePolicy policy)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetPolicy quality %d audio %d compatibility %d", policy.shareQuality,
                     policy.shareAudio ? 1 : 0, policy.isCompatibility ? 1 : 0);
    if (policy.shareQuality > static_cast<int32_t>(PONTIVAR_MAX_SHARE_QUALITY)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "shareQuality out of range");
        return SHARE_RESULT_RANGE;
    }
    PontivarPolicy record;
    if (memset_s(&record, sizeof(record), 0, sizeof(record)) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "memset fail");
        return SHARE_RESULT_INVALID;
    }
    record.shareQuality = static_cast<u32>(policy.shareQuality);
    record.shareAudio = policy.shareAudio ? 1u : 0u;
    record.isCompatibility = policy.isCompatibility ? 1u : 0u;
    u32 ret = PontivarSetPolicy(&record);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarSetPolicy failed:%u", ret);
    }
    return RefusedOrOk(ret);
}

int ShareServiceController::SetDisplayScreen(ShareAppScreenType screen)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetDisplayScreen %d", static_cast<int>(screen));
    if (screen > kScreenTypeMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "screen type out of range");
        return SHARE_RESULT_RANGE;
    }
    u32 ret = PontivarSetDisplayScreen(static_cast<u32>(screen));
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarSetDisplayScreen failed:%u", ret);
    }
    return RefusedOrOk(ret);
}

int ShareServiceController::SetSharingInfo(PontivarInfo info)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetSharingInfo shareType %d monitorType %d", info.shareType,
                     info.monitorType);
    if (info.shareType > kShareTypeMax || (info.shareType == 0 && info.monitorType > kMonitorTypeMax)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "sharing info out of range");
        return SHARE_RESULT_RANGE;
    }
    PontivarStartSharingInfo record;
    if (memset_s(&record, sizeof(record), 0, sizeof(record)) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "memset fail");
        return SHARE_RESULT_INVALID;
    }
    record.shareType = static_cast<u32>(info.shareType);
    record.monitorType = static_cast<u32>(info.monitorType);
    u32 ret = PontivarSetStartSharingInfo(&record);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarSetStartSharingInfo failed:%u", ret);
    }
    return RefusedOrOk(ret);
}

int ShareServiceController::StartSharing()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "share start");
    u32 ret = PontivarPlay();
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarPlay failed:%u", ret);
    }
    return RefusedOrOk(ret);
}

int ShareServiceController::StopSharing()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "share stop");
    u32 ret = PontivarStop();
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarStop failed:%u", ret);
    }
    return RefusedOrOk(ret);
}

int ShareServiceController::GetShareStatus()
{
    i32 status = 3;
    (void)PontivarGetShareStatus(&status);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "GetShareStatus %d", static_cast<int>(status));
    return static_cast<int>(status);
}

namespace {

// The window asks for the screens several times a second while a share
// runs: the list is logged when it differs from the one logged before.
std::mutex g_loggedScreensLock;
std::string g_loggedScreens;  // guarded by g_loggedScreensLock

bool ScreensChanged(const std::vector<ShareAppScreenInfo> &screens)
{
    std::string text;
    for (const ShareAppScreenInfo &s : screens) {
        text += std::to_string(s.linkState) + ' ' + std::to_string(s.x) + ' ' + std::to_string(s.y) + ' ' +
                std::to_string(s.width) + ' ' + std::to_string(s.height) + ' ' + std::to_string(s.screenType) + ' ' +
                std::to_string(s.screenTypeChoice) + ';';
    }
    std::lock_guard<std::mutex> hold(g_loggedScreensLock);
    if (text == g_loggedScreens) {
        return false;
    }
    g_loggedScreens = text;
    return true;
}

}  // namespace

bool ShareServiceController::GetScreenInfo(std::vector<ShareAppScreenInfo> &screens)
{
    OS_LOG_EVERY(PONTIVAR_SDK_LOG, OS_LOG_STEADY_PERIOD_MS, PONTIVAR_SDK_LOG_INFO, "GetScreenInfo");
    screens.clear();
    std::array<PontivarScreenCaptureInfo, kScreenSlots> list{};
    if (PontivarGetScreenCaptureInfo(list.data()) != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "Get Screen info error");
        return false;
    }
    for (const PontivarScreenCaptureInfo &entry : list) {
        if (entry.width == 0 || entry.height == 0) {
            continue;
        }
        ShareAppScreenInfo screen;
        screen.linkState = static_cast<int32_t>(entry.linkState);
        screen.x = static_cast<int32_t>(entry.x);
        screen.y = static_cast<int32_t>(entry.y);
        screen.width = static_cast<int32_t>(entry.width);
        screen.height = static_cast<int32_t>(entry.height);
        screen.screenType = static_cast<int32_t>(entry.screenType);
        screen.screenTypeChoice = static_cast<int32_t>(entry.screenTypeChoice);
        screens.push_back(screen);
    }
    if (ScreensChanged(screens)) {
        for (const ShareAppScreenInfo &screen : screens) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "screen info %d %d %d %d %d %d %d", screen.linkState, screen.x,
                             screen.y, screen.width, screen.height, screen.screenType, screen.screenTypeChoice);
        }
    }
    return true;
}

bool ShareServiceController::GetScreenThumnail(ShareAppScreenType type, ShareAppRawFormat format, unsigned width,
                                               unsigned height)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "GetScreenThumnail %d %d %u %u", static_cast<int>(type),
                     static_cast<int>(format), width, height);
    if (type > kScreenTypeMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "screen type is invalid");
        return false;
    }
    if (format > kSnapshotFormatMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "snapshot format is invalid");
        return false;
    }
    if (width > kSnapshotWidthMax || height > kSnapshotHeightMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "snapshot target size is invalid");
        return false;
    }
    u32 ret = PontivarSnapshotScreen(static_cast<i32>(type), static_cast<i32>(format), static_cast<i32>(width), height);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarSnapshotScreen failed:%u", ret);
        return false;
    }
    return true;
}

/* ---- endpoint devices, conference and versions ---- */

int ShareServiceController::GetRemoteServiceStatus()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "GetRemoteServiceStatus");
    return RefusedOrOk(PontivarGetRemoteServiceStatus());
}

int ShareServiceController::SetRemoteMicMute(bool mute)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetRemoteMicMute %d", mute ? 1 : 0);
    return RefusedOrOk(PontivarSetRemoteMicMute(mute ? 1 : 0));
}

int ShareServiceController::SetRemoteSpeakerVolume(int volume)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetRemoteSpeakerVolume %d", volume);
    if (volume < 0 || volume > kVolumeMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "volume out of range");
        return SHARE_RESULT_RANGE;
    }
    return RefusedOrOk(PontivarSetRemoteSpeakerVolume(static_cast<u32>(volume)));
}

int ShareServiceController::SetRemoteSpeakerMute(bool mute)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetRemoteSpeakerMute %d", mute ? 1 : 0);
    return RefusedOrOk(PontivarSetRemoteSpeakerMute(mute ? 1 : 0));
}

int ShareServiceController::SetRemoteCameraMute(bool mute)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetRemoteCameraMute %d", mute ? 1 : 0);
    return RefusedOrOk(PontivarSetRemoteCameraMute(mute ? 1 : 0));
}

int ShareServiceController::LeaveConference()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "LeaveConference");
    return RefusedOrOk(PontivarLeaveConference());
}

int ShareServiceController::EndConference()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "EndConference");
    return RefusedOrOk(PontivarEndConference());
}

int ShareServiceController::GetSDKLatestVersion()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "GetSDKLatestVersion");
    return RefusedOrOk(PontivarGetSdkLastestVersion());
}

std::string ShareServiceController::GetSDKVersion()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "GetSDKVersion");
    char version[kSdkVersionField];
    std::memset(version, 0, sizeof(version));
    if (PontivarGetSdkVersion(version, sizeof(version)) != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "GetSDKVersion failed");
        return std::string();
    }
    return std::string(version, strnlen(version, sizeof(version)));
}

/* ---- settings of the projection client ---- */

int ShareServiceController::SetLog(LogInfo info)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "Set LogInfo....");
    NuviLogInfo record;
    if (memset_s(&record, sizeof(record), 0, sizeof(record)) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "memset fail");
        return SHARE_RESULT_INVALID;
    }
    record.logLevel = static_cast<u32>(info.logLevel);
    record.enable = info.enable ? 1u : 0u;
    if (record.logLevel > kLogLevelMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "logLevel out of range");
        return SHARE_RESULT_RANGE;
    }
    if (info.logPath.size() > kLogPathMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "log paht len out of range");
        return SHARE_RESULT_LENGTH;
    }
    const char *path = info.logPath.empty() ? kDefaultLogPath : info.logPath.c_str();
    if (strcpy_s(record.logPath, kLogPathMax + 1, path) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "CP logInfo path failed");
        return SHARE_RESULT_INVALID;
    }
    NuviOmLogForceProperties props;
    std::memset(&props, 0, sizeof(props));
    props.logLevel = kLogPropsFirstValue;
    if (strcpy_s(props.logDir, kLogPropsPathMax + 1, info.logPath.c_str()) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "strcpy_s fail");
        return SHARE_RESULT_INVALID;
    }
    (void)NuviOmLogForceSetProperties(&props);
    u32 ret = OsSetLogPath(info.logPath.c_str(), static_cast<u32>(info.logPath.size()));
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "OsSetLogPath failed  ret %d", static_cast<int>(ret));
        return SHARE_RESULT_INVALID;
    }
    if (PontivarSetLog(&record) != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call nuvi_share_set_log failed");
        return SHARE_RESULT_REFUSED;
    }
    return SHARE_RESULT_OK;
}

int ShareServiceController::SetTLS(ShareTlsInfo info)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetTLS verifyMode %d", info.verifyMode);
    PontivarTlsInfo record;
    if (memset_s(&record, sizeof(record), 0, sizeof(record)) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "memset fail");
        return SHARE_RESULT_INVALID;
    }
    if (strcpy_s(record.caPath, sizeof(record.caPath), info.caCertPath.c_str()) != EOK ||
        strcpy_s(record.clientCertPath, sizeof(record.clientCertPath), info.clientCertPath.c_str()) != EOK) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "CP tls path failed");
        return SHARE_RESULT_INVALID;
    }
    record.verifyMode = static_cast<u32>(info.verifyMode);
    u32 ret = PontivarSetTls(&record);
    if (ret != 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "call PontivarSetTls failed:%u", ret);
    }
    return RefusedOrOk(ret);
}

int ShareServiceController::SetDeviceType(ShareDeviceType type)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetDeviceType %d", static_cast<int>(type));
    return RefusedOrOk(PontivarSetDeviceType(static_cast<i32>(type)));
}

int ShareServiceController::SetMouseShape(ShareMouseShape shape)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetMouseShape %d", static_cast<int>(shape));
    return RefusedOrOk(PontivarSetMouseShape(static_cast<i32>(shape)));
}

bool ShareServiceController::SetEncodeMode(ShareEncodeMode mode)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetEncodeMode %d", static_cast<int>(mode));
    if (PontivarSetHardEncoder(static_cast<u32>(mode)) == 0) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "Set Encode Mode error");
        return false;
    }
    return true;
}

bool ShareServiceController::IsSupportHardEncoder()
{
    return PontivarGetIsSupportHardEncoder() == 1;
}

bool ShareServiceController::IsSupportMouseShape()
{
    return PontivarGetIsSupportMouseShape() == 1;
}

int ShareServiceController::GetNetworkMode()
{
    return static_cast<int>(PontivarGetNetworkMode());
}

int ShareServiceController::NuviSetNetWorkMode(int mode)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "NuviSetNetWorkMode %d", mode);
    return static_cast<int>(PontivarSetNetWorkMode(mode));
}

int ShareServiceController::NuviSetNearbySearch(std::vector<int> values)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "NuviSetNearbySearch %u", static_cast<unsigned>(values.size()));
    return static_cast<int>(PontivarSetNearbySearch(values.data(), static_cast<u32>(values.size())));
}

int ShareServiceController::NuviEnableServices(int services)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "NuviEnableServices %d", services);
    return SHARE_RESULT_OK;
}

int ShareServiceController::StartUltrasoundScan()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "StartUltrasoundScan");
    return static_cast<int>(PontivarStartUltrasoundScan());
}

int ShareServiceController::StopUltrasoundScan()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "StopUltrasoundScan");
    return static_cast<int>(PontivarStopUltrasoundScan());
}

int ShareServiceController::IsSupportUltrasoundScan()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "IsSupportUltrasoundScan");
    return static_cast<int>(PontivarIsSupportUltrasoundScan());
}

/* ---- application channel ---- */

int ShareServiceController::ChannelRegisterApp(PontivarAppTableKey key, PontivarAppMsgCallback callback)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "ChannelRegisterApp");
    PontivarAppTableKey copy;
    if (!CopyAppKey(key, &copy)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "cp app key failed");
        return SHARE_RESULT_INVALID;
    }
    return RefusedOrOk(NuviChannelRegisterApp(&copy, callback));
}

int ShareServiceController::ChannelSendMsg(unsigned channelId, char *data, unsigned length)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "ChannelSendMsg %u %u", channelId, length);
    if (data == nullptr) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "msg null");
        return SHARE_RESULT_NO_DATA;
    }
    if (length > kChannelMsgMax) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "length too long");
        return SHARE_RESULT_LENGTH;
    }
    return RefusedOrOk(NuviChannelSendMsg(static_cast<i32>(channelId), data, length));
}

int ShareServiceController::ChannelUnRegisterApp(PontivarAppTableKey key)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "ChannelUnRegisterApp");
    PontivarAppTableKey copy;
    if (!CopyAppKey(key, &copy)) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "cp app key failed");
        return SHARE_RESULT_INVALID;
    }
    return RefusedOrOk(NuviChannelUnRegisterApp(&copy));
}

/* ---- not carried by this desktop build ---- */

int ShareServiceController::StartReverseShareing()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "StartReverseShareing");
    return SHARE_RESULT_OK;
}

int ShareServiceController::StopReverseShareing()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "StopReverseShareing");
    return SHARE_RESULT_OK;
}

int ShareServiceController::BindRender(unsigned long)
{
    return SHARE_RESULT_OK;
}

int ShareServiceController::UnBindRender(unsigned long window)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "UnBindRender %lx", window);
    return SHARE_RESULT_OK;
}

int ShareServiceController::MirrorSwitchScreen(int screen)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "MirrorSwitchScreen start %d", screen);
    return SHARE_RESULT_OK;
}

int ShareServiceController::MirrorRollback()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "MirrorRollback start ");
    return SHARE_RESULT_OK;
}

int ShareServiceController::MirrorBackHomePage()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "MirrorBackHomePage start ");
    return SHARE_RESULT_OK;
}

int ShareServiceController::SetRemoteBrightness(int brightness)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetRemoteBrightness %d ", brightness);
    return SHARE_RESULT_OK;
}

int ShareServiceController::PontivarMirrorTouchSwitch(bool on)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "PontivarMirrorTouchSwitch %d ", on ? 1 : 0);
    return SHARE_RESULT_OK;
}

int ShareServiceController::OpenPontivarMirrorAnnotation()
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "OpenPontivarMirrorAnnotation");
    return SHARE_RESULT_OK;
}

int ShareServiceController::QueryPontivarDoviStatus()
{
    return SHARE_RESULT_OK;
}

int ShareServiceController::SetCastAuth(unsigned first, int second, int third)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "SetCastAuth called %u, %d, %d", first, second, third);
    return SHARE_RESULT_OK;
}

int ShareServiceController::GetCastClientAuthList(std::vector<ShareAppCastClientInfo> &)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "GetCastClientAuthList called");
    return SHARE_RESULT_OK;
}

int ShareServiceController::GetHwnd(HwndInfo &)
{
    return SHARE_RESULT_OK;
}

}  // namespace nuvi
}  // namespace device
