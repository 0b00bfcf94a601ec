/*
 * The exported Pontivar functions: argument checks, then either a request
 * queued to the main task "process" (pc_msg) or a small piece of work on the
 * caller's thread against the configuration block (pc_cfg), the session
 * records (pc_session), the projection codes (pc_code) or the media side.
 *
 * Nothing here keeps a caller's buffer. Request bodies are built in zeroed
 * local records; those that held a code or a password are wiped before
 * return, and the caller's password text is wiped once it has been copied.
 * Codes, addresses and passwords never reach the log.
 */
#include "pontivar_client.h"

#include <cstdio>
#include <cstring>

#include "om_devm_client.h"
#include "os_log.h"
#include "pc_cfg.h"
#include "pc_code.h"
#include "pc_glb.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_mirror.h"
#include "pc_media.h"
#include "pc_media_face.h"

#define PC_ENTRY() PC_LOG(PC_LOG_INFO, "interface called %s", __func__)

namespace {

constexpr u32 kAudioCaptureStream = 0;   // media stream kind of the share's sound
constexpr i32 kMouseShapeModes[] = {0, 252, 253, 255};
constexpr u32 kMaxVideoCapMode = 3;
constexpr u32 kHardEncoderDeviceTypes[] = {0, 1, 8};

// Posts one API request asynchronously with the send trace.
u32 Post(u32 msgId, const void *body = nullptr, u32 bodyLen = 0, u8 log = 1)
{
    return ProjectionClientPostApi(msgId, body, bodyLen, log);
}

u32 PostU32(u32 msgId, u32 value, u8 log = 1)
{
    return Post(msgId, &value, sizeof(value), log);
}

u32 PostI32(u32 msgId, i32 value, u8 log = 1)
{
    return Post(msgId, &value, sizeof(value), log);
}

u32 ParamError(const char *what)
{
    PC_LOG(PC_LOG_ERR, "%s", what);
    return PROJECTION_E_ERROR_PARAM_ERROR;
}

// Copies a text of at most room - 1 characters; false (dest emptied) when it
// does not fit, so a cut text is never sent in place of the real one.
bool CopyWhole(char *dest, size_t room, const char *src)
{
    size_t len = strnlen(src, room);
    if (len >= room) {
        dest[0] = '\0';
        return false;
    }
    errno_t ret = strncpy_s(dest, room, src, len);
    if (ret != EOK) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
        return false;
    }
    return true;
}


// The discover and resolve request: code 1..63 characters, address null or
// at most 256, port at most 65535. 0, or 18 with nothing filled.
u32 BuildDiscoverInfo(const char *code, const char *address, u32 port, PontivarDiscoverInfo *info)
{
    if (code == nullptr || code[0] == '\0') {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! code is empty");
    }
    if (port > PONTIVAR_MAX_PORT) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! port out of range");
    }
    if (!CopyWhole(info->code, sizeof(info->code), code)) {
        PcWipe(info, sizeof(*info));
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! code too long");
    }
    if (address != nullptr && !CopyWhole(info->addr, sizeof(info->addr), address)) {
        PcWipe(info, sizeof(*info));
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! address too long");
    }
    info->port = port;
    return PROJECTION_E_OK;
}

bool IsDoviActive(void)
{
    const tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    return tcp != nullptr && tcp->doviInited != 0 && tcp->doviStatus != 0;
}

// The share's sound follows the policy: off stops the capture; on starts it
// while sharing. With DOVI active the virtual speaker is switched instead.
void ApplyShareAudio(u32 shareAudio)
{
    bool sharing = GetZirStatus() == PC_STATUS_SEND;
    if (IsDoviActive()) {
        if (sharing) {
            u32 ret = ProjectionClientCapSwitchAudioDev(shareAudio != 0 ? 1 : 0);
            PC_LOG(PC_LOG_INFO, "DOVI virtual speaker %s, ret %u", shareAudio != 0 ? "on" : "off", ret);
        }
        return;
    }
    if (shareAudio == 0) {
        PC_LOG(PC_LOG_INFO, "AUDIO_ stop audio capture");
        (void)StopMediaStream(kAudioCaptureStream);
    } else if (sharing) {
        PC_LOG(PC_LOG_INFO, "AUDIO_ start audio capture");
        (void)StartMediaStream(kAudioCaptureStream);
    }
}

}  // namespace

/* ---- start-up and shut-down ---- */

u32 PontivarInitialize(const NuviAppInfo *appInfo, PontivarNotifyCallback callback)
{
    std::printf("interface called %s\n", __func__);
    if (appInfo == nullptr) {
        std::printf("invald input\n");
        return PROJECTION_E_ERROR;
    }
    u32 ret = ProjectionClientLogInit();
    if (ret != 0) {
        std::printf("InitLogPrint failed [0x%x]\n", ret);
        return PROJECTION_E_ERROR;
    }
    ret = ProjectionClientInit(appInfo, callback);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init failed [0x%x]", ret);
        return PROJECTION_E_ERROR;
    }
    return PROJECTION_E_OK;
}

u32 PontivarUninitialize(void)
{
    PC_ENTRY();
    return ProjectionClientMsgSend(PC_API_UNINIT, 0, 0, 0, 0, nullptr, 0, PC_TASK_PROCESS, 0, PC_TASK_PROCESS, 0,
                                   PC_MSG_RESERVED, 1, 1);
}

u32 PontivarSetLog(const NuviLogInfo *logInfo)
{
    PC_ENTRY();
    if (logInfo == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    u32 ret = ProjectionClientSetLogParam(logInfo);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set log error [0x%x]", ret);
    }
    return ret;
}

/* ---- settings ---- */

u32 PontivarSetPolicy(const PontivarPolicy *policy)
{
    PC_ENTRY();
    if (policy == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    if (policy->shareQuality > PONTIVAR_MAX_SHARE_QUALITY) {
        return ParamError("share quality err");
    }
    PC_LOG(PC_LOG_INFO, "ProjectionClientShareSetPolicy isCompatibility(%d)", static_cast<i32>(policy->isCompatibility));
    u32 ret = ProjectionClientShareSetPolicyCfg(policy);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientShareSetPolicyCfg failed [%u]", ret);
        return ret;
    }
    // A stream start or stop: queued on the media worker, behind the
    // share's own media work; the caller (the window) does not wait for it.
    const u32 shareAudio = policy->shareAudio;
    (void)ProjectionMediaWorker::Post([shareAudio] { ApplyShareAudio(shareAudio); });
    return PROJECTION_E_OK;
}

u32 PontivarGetpolicy(PontivarPolicy *policy)
{
    PC_LOG(PC_LOG_INFO, "intreface called");
    if (policy == nullptr) {
        return ParamError("invalid input!");
    }
    return PROJECTION_E_OK;
}

u32 PontivarSetAudioCapability(const PontivarAudioCapability *capability)
{
    PC_ENTRY();
    if (capability == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    u32 ret = ProjectionClientSetAudioCapabilityCfg(capability);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetAudioCapabilityCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetVideoCapability(const PontivarVideoCapability *capability)
{
    PC_ENTRY();
    if (capability == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    if (capability->value[0] > kMaxVideoCapMode || static_cast<i32>(capability->value[1]) < 0 ||
        static_cast<i32>(capability->value[2]) < 0 || capability->value[3] > 1) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! video capability");
    }
    u32 ret = ProjectionClientSetVideoCapabilityCfg(capability);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetVideoCapabilityCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetTransparentWindow(i32 value, u64 window)
{
    PC_ENTRY();
    if (window == 0) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    u32 ret = ProjectionClientSetTransWindowCfg(value, window);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetTransWindowCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetTls(const PontivarTlsInfo *tls)
{
    PC_ENTRY();
    if (tls == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    if (tls->verifyMode > PONTIVAR_MAX_TLS_VERIFY_MODE) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! verify mode");
    }
    u32 ret = ProjectionClientShareSetTlsCfg(tls);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientShareSetTlsCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetDeviceType(i32 type)
{
    PC_ENTRY();
    if (type != 0) {
        return ParamError("device type param err");
    }
    return PROJECTION_E_OK;
}

u32 PontivarSetDisplayScreen(u32 screen)
{
    PC_ENTRY();
    if (screen > PONTIVAR_MAX_DISPLAY_SCREEN) {
        return ParamError("screen param err");
    }
    u32 ret = ProjectionClientSetDisplayScreenCfg(screen);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetDisplayScreenCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetStartSharingInfo(const PontivarStartSharingInfo *info)
{
    PC_ENTRY();
    if (info == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    PC_LOG(PC_LOG_INFO, "[shareInfo.shareType : %d], [shareInfo.monitorType : %d]", static_cast<i32>(info->shareType),
           static_cast<i32>(info->monitorType));
    u32 ret = ProjectionClientSetStartShaingInfoCfg(info);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetStartShaingInfoCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetScreenInfo(const PontivarScreenInfo *screen, const PontivarScreenInfo *realScreen)
{
    PC_ENTRY();
    if (screen == nullptr || realScreen == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    u32 ret = ProjectionClientSetScreenInfoCfg(screen, realScreen);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetScreenInfoCfg failed [%u]", ret);
    }
    return ret;
}

u32 PontivarSetDeviceOSType(u32 osType)
{
    PC_LOG(PC_LOG_INFO, "interface called %s devOSType:%d", __func__, static_cast<i32>(osType));
    if (ProjectionClientGetGlbCfg() == nullptr) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return PROJECTION_E_ERROR;
    }
    return ProjectionClientAdpterSetDevOSType(osType);
}

u32 PontivarSetMouseShape(i32 mode)
{
    PC_ENTRY();
    for (i32 accepted : kMouseShapeModes) {
        if (mode == accepted) {
            return PostU32(PC_API_SET_MOUSE_SHAPE, static_cast<u32>(mode));
        }
    }
    PC_LOG(PC_LOG_ERR, "PontivarSetMouseShape fail:%u", static_cast<u32>(mode));
    return PROJECTION_E_ERROR;
}

u32 PontivarSetHardEncoder(u32 mode)
{
    PC_ENTRY();
    u32 deviceType = ProjectionClientGetDeviceType();
    for (u32 type : kHardEncoderDeviceTypes) {
        if (deviceType != type) {
            continue;
        }
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        if (cfg != nullptr) {
            cfg->encodeMode = mode;
            UpdateVideoEncCap(true);
        }
        break;
    }
    return PROJECTION_E_OK;
}

u32 PontivarSetVideoCallback(PontivarVideoCallback callback)
{
    PC_ENTRY();
    return ProjectionClientSetVideoCallback(callback);
}

u32 PontivarSetAudioCallback(PontivarAudioCallback callback)
{
    PC_ENTRY();
    return ProjectionClientSetAudioCallback(callback);
}

u32 PontivarRegScreenDpiCallBack(PontivarScreenSizeCallback callback)
{
    PC_ENTRY();
    if (callback == nullptr) {
        return PROJECTION_E_ERROR;
    }
    ProjectionClientSetScrnSizeCallBack(reinterpret_cast<void *>(callback));
    return PROJECTION_E_OK;
}

u32 PontivarSetToken(const char *token)
{
    PC_ENTRY();
    if (token == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    size_t len = strnlen(token, PC_MSG_BODY_MAX);
    if (len >= PC_MSG_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "token too long");
        return PROJECTION_E_ERROR_MSG_TOO_LARGE;
    }
    u32 ret = Post(PC_API_SET_TOKEN, token, static_cast<u32>(len + 1));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "post token failed [0x%x]", ret);
    }
    return ret;
}

u32 PontivarGetSdkVersion(char *buffer, u32 size)
{
    PC_ENTRY();
    if (buffer == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    if (size < sizeof(PONTIVAR_SDK_VERSION)) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! version buffer too small");
    }
    return ProjectionClientGetSdkVersionCfg(buffer, size);
}

/* ---- requests ---- */

u32 PontivarDiscover(const char *code, const char *address, u32 port)
{
    PC_ENTRY();
    PontivarDiscoverInfo info;
    std::memset(&info, 0, sizeof(info));
    u32 ret = BuildDiscoverInfo(code, address, port, &info);
    if (ret == PROJECTION_E_OK) {
        ret = Post(PC_API_DISCOVER, &info, sizeof(info));
    }
    PcWipe(&info, sizeof(info));
    return ret;
}

u32 PontivarConnect(u32 port, u32 count, const char addresses[][PONTIVAR_ADDR_LEN], char *password)
{
    PC_ENTRY();
    if (addresses == nullptr || addresses[0][0] == '\0') {
        return ParamError("input dev_addr is null or addr is empty !");
    }
    if (count == 0 || count > PONTIVAR_ADDR_MAX) {
        return ParamError("input dev_addr num is 0");
    }
    if (port > PONTIVAR_MAX_PORT) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! port out of range");
    }
    PontivarConnectDevInfo info;
    std::memset(&info, 0, sizeof(info));
    info.addrNum = count;
    info.port = port;
    u32 ret = PROJECTION_E_OK;
    for (u32 i = 0; i < count && ret == PROJECTION_E_OK; ++i) {
        if (!CopyWhole(info.addrs[i], sizeof(info.addrs[i]), addresses[i])) {
            ret = ParamError("PROJECTION_E_ERROR_PARAM_ERROR! address not terminated");
        }
    }
    if (password != nullptr) {
        size_t pwdLen = std::strlen(password);
        if (ret == PROJECTION_E_OK && !CopyWhole(info.password, sizeof(info.password), password)) {
            ret = ParamError("PROJECTION_E_ERROR_PARAM_ERROR! password too long");
        }
        PcWipe(password, pwdLen);
    }
    if (ret == PROJECTION_E_OK) {
        ret = Post(PC_API_CONNECT, &info, sizeof(info));
    }
    PcWipe(&info, sizeof(info));
    return ret;
}

u32 PontivarDisconnect(void)
{
    PC_ENTRY();
    return Post(PC_API_DISCONNECT);
}

u32 PontivarPlay(void)
{
    PC_ENTRY();
    return Post(PC_API_PLAY);
}

u32 PontivarStop(void)
{
    PC_ENTRY();
    return Post(PC_API_STOP);
}

u32 PontivarGetSdkLastestVersion(void)
{
    PC_ENTRY();
    return Post(PC_API_GET_LATEST_VERSION);
}

u32 PontivarSetRemoteMicMute(i32 mute)
{
    PC_ENTRY();
    return PostU32(PC_API_REMOTE_MIC_MUTE, mute != 0 ? 1 : 0);
}

u32 PontivarSetRemoteCameraMute(i32 mute)
{
    PC_ENTRY();
    return PostU32(PC_API_REMOTE_CAMERA_MUTE, mute != 0 ? 1 : 0);
}

u32 PontivarSetRemoteSpeakerVolume(u32 volume)
{
    PC_ENTRY();
    if (volume > PONTIVAR_MAX_SPEAKER_VOLUME) {
        PC_LOG(PC_LOG_ERR, "volume out of range:%u", volume);
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    return PostU32(PC_API_REMOTE_SPEAKER_VOLUME, volume);
}

u32 PontivarLeaveConference(void)
{
    PC_ENTRY();
    return PostU32(PC_API_LEAVE_CONFERENCE, 0);
}

u32 PontivarSetRemoteSpeakerMute(i32 mute)
{
    PC_ENTRY();
    return PostU32(PC_API_REMOTE_SPEAKER_MUTE, mute != 0 ? 1 : 0);
}

u32 PontivarEndConference(void)
{
    PC_ENTRY();
    return PostU32(PC_API_END_CONFERENCE, 0);
}

u32 PontivarGetRemoteServiceStatus(void)
{
    PC_ENTRY();
    return Post(PC_API_GET_REMOTE_SERVICE_STATUS);
}

u32 PontivarStartReverseShareing(void)
{
    PC_LOG(PC_LOG_INFO, "interface called PontivarStartReverseShareing");
    return Post(PC_API_START_REVERSE_SHARING);
}

u32 PontivarStopReverseShareing(void)
{
    PC_LOG(PC_LOG_INFO, "interface called PontivarStopReverseShareing");
    return Post(PC_API_STOP_REVERSE_SHARING);
}

u32 PontivarBindRender(u64 renderIndex)
{
    PC_LOG(PC_LOG_INFO, "interface called renderIndex32[%lu] renderIndex64[%llu]",
           static_cast<unsigned long>(static_cast<u32>(renderIndex)), static_cast<unsigned long long>(renderIndex));
    return Post(PC_API_BIND_RENDER, &renderIndex, sizeof(renderIndex));
}

u32 PontivarUnBindRender(u64 renderHandle)
{
    return Post(PC_API_UNBIND_RENDER, &renderHandle, sizeof(renderHandle));
}

u32 PontivarMirrorControl(const PontivarTouchEvent *event)
{
    if (event == nullptr) {
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    // The handler's body carries the position as floating-point numbers.
    MirrorTouchEvent body;
    std::memset(&body, 0, sizeof(body));
    body.width = event->width;
    body.height = event->height;
    body.action = event->action;
    body.x = static_cast<float>(event->x);
    body.y = static_cast<float>(event->y);
    body.eventTime = event->eventTime;
    body.downTime = event->downTime;
    return Post(PC_API_MIRROR_CONTROL, &body, sizeof(body), 0);
}

u32 PontivarMirrorSwitchScreen(i32 screen)
{
    return PostI32(PC_API_MIRROR_SWITCH_SCREEN, screen);
}

u32 PontivarMirrorRollback(void)
{
    return Post(PC_API_MIRROR_ROLLBACK);
}

u32 PontivarMirrorBackHomePage(void)
{
    return Post(PC_API_MIRROR_BACK_HOME_PAGE);
}

u32 PontivarSetRemoteBrightness(i32 brightness)
{
    return PostI32(PC_API_SET_REMOTE_BRIGHTNESS, brightness);
}

u32 PontivarMirrorAnnotation(void)
{
    return Post(PC_API_MIRROR_ANNOTATION);
}

u32 PontivarSetCastAuth(i32 first, i32 second, i32 third)
{
    PC_ENTRY();
    const i32 values[3] = {first, second, third};
    u32 ret = Post(PC_API_SET_CAST_AUTH, values, sizeof(values));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetCastAuth ret :%u", ret);
        return PROJECTION_E_ERROR;
    }
    return PROJECTION_E_OK;
}

void ProjectionClientOnSharingPpt(i32 state)
{
    (void)PostI32(PC_API_SHARING_PPT, state, 0);
}

/* ---- queries and actions ---- */

u32 PontivarResolveIP(const char *code, const char *address, u32 port)
{
    PC_ENTRY();
    PontivarDiscoverInfo info;
    std::memset(&info, 0, sizeof(info));
    u32 ret = BuildDiscoverInfo(code, address, port, &info);
    if (ret == PROJECTION_E_OK) {
        PontivarDiscoverResult result;
        std::memset(&result, 0, sizeof(result));
        ret = ProjectionClientResolveCodeIP(&info, &result);
        PcWipe(&result, sizeof(result));
    }
    PcWipe(&info, sizeof(info));
    return ret;
}

u32 PontivarGetShareStatus(i32 *status)
{
    PC_ENTRY();
    if (status == nullptr) {
        return PROJECTION_E_ERROR;
    }
    (void)GetServStatus(status);
    return PROJECTION_E_OK;
}

u32 PontivarGetDoviStatus(u32 *status)
{
    PC_ENTRY();
    if (status == nullptr) {
        return PROJECTION_E_ERROR;
    }
    *status = 0;
    const tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    if (tcp == nullptr || tcp->doviInited == 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] pontivarGlbMngr is null or zir client has not been inited.");
        return PROJECTION_E_ERROR;
    }
    *status = tcp->doviStatus;
    PC_LOG(PC_LOG_INFO, "Get DOVI Status %d", static_cast<i32>(*status));
    return PROJECTION_E_OK;
}

u32 PontivarGetIsSupportH264HW(u32 *support)
{
    PC_ENTRY();
    if (support == nullptr) {
        return ParamError("invalid input!");
    }
    return ProjectionClientSupportHwH264(support);
}

u32 PontivarGetIsSupportHardEncoder(void)
{
    PC_ENTRY();
    return CheckIsSupportH264Hw() ? 1 : 0;
}

u32 PontivarGetIsSupportMouseShape(void)
{
    PC_ENTRY();
    return ProjectionClientCfgGetIsSupportMouseShape();
}

u32 PontivarGetScreenCaptureInfo(PontivarScreenCaptureInfo *list)
{
    // Asked for several times a second while a share runs.
    OS_LOG_EVERY(PC_LOG, OS_LOG_STEADY_PERIOD_MS, PC_LOG_INFO, "interface called %s", __func__);
    if (list == nullptr) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    return ProjectionClientCapGetScreenInfo(list, PONTIVAR_SCREEN_LIST_LEN);
}

u32 PontivarSnapshotScreen(i32 screenType, i32 format, i32 width, u32 height)
{
    PC_ENTRY();
    return ProjectionClientCapSnapshotScreen(screenType, format, width, height);
}

u32 PontivarStartUltrasoundScan(void)
{
    PC_ENTRY();
    return SwitchUltrasoundScan(1);
}

u32 PontivarStopUltrasoundScan(void)
{
    PC_ENTRY();
    return SwitchUltrasoundScan(0);
}

u32 PontivarIsSupportUltrasoundScan(void)
{
    PC_ENTRY();
    u32 chassisClass = 0;
    u32 ret = NuviDevmIsDesktopDevice(&chassisClass);
    if (ret != NUVI_DEVM_OK) {
        PC_LOG(PC_LOG_ERR, "call NuviDevmIsDesktopDevice failed, ret: %d", static_cast<i32>(ret));
        return 0;
    }
    u32 support = chassisClass == DEVM_CHASSIS_DESKTOP ? 0 : 1;
    PC_LOG(PC_LOG_INFO, "ProjectionClientIsSupportUltraScan, ret: %d", static_cast<i32>(support));
    return support;
}

u32 PontivarGetACTransmitID(char *buffer, u32 size)
{
    PC_ENTRY();
    if (buffer == nullptr || size == 0) {
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR!");
    }
    const tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    if (tcp == nullptr) {
        PC_LOG(PC_LOG_ERR, "Get tcp param fail");
        return PROJECTION_E_ERROR;
    }
    size_t len = strnlen(tcp->transmitId, sizeof(tcp->transmitId) - 1);
    if (len >= size || strncpy_s(buffer, size, tcp->transmitId, len) != EOK) {
        buffer[0] = '\0';
        return ParamError("PROJECTION_E_ERROR_PARAM_ERROR! buffer too small");
    }
    return PROJECTION_E_OK;
}

// The list request is a control message; no control channel can carry it in
// this build, so the request is refused rather than reported as sent.
u32 PontivarGetCastClientAuthList(void)
{
    PC_ENTRY();
    return RequestConnectingClientList();
}

u32 PontivarMirrorRegitsterDataToKey(void *data)
{
    PC_ENTRY();
    tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    if (tcp == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return PROJECTION_E_OK;
    }
    tcp->mirrorKeyData = data;
    PC_LOG(PC_LOG_INFO, "[MIRROR] ProjectionMirrorRegitsterStatus success");
    return PROJECTION_E_OK;
}

u32 PontivarMirrorRequestIFrame(void)
{
    PC_LOG(PC_LOG_INFO, "[MIRROR] PontivarMirrorRequestIFrame");
    ProjectionMirrorRequestIFrame();
    return PROJECTION_E_OK;
}

u32 PontivarMirrorRequestResetMilticast(void)
{
    PC_LOG(PC_LOG_INFO, "[MIRROR] PontivarMirrorRequestResetMilticast");
    ProjectionMirrorRequestResetMilticast();
    return PROJECTION_E_OK;
}

u32 PontivarMirrorRequestSyncServerAbility(void)
{
    PC_LOG(PC_LOG_INFO, "[MIRROR] PontivarMirrorRequestSyncServerAbility");
    ProjectionMirrorRequestSyncServerAbility();
    return PROJECTION_E_OK;
}

/* ---- kept for callers ---- */

u32 PontivarSendVideoData(const void *, u32)
{
    PC_ENTRY();
    return PROJECTION_E_OK;
}

u32 PontivarSendAudioData(const void *, u32)
{
    PC_ENTRY();
    return PROJECTION_E_OK;
}

u32 PontivarSetRegisterServices(u32)
{
    PC_ENTRY();
    return PROJECTION_E_OK;
}

u32 PontivarGetNetworkMode(void)
{
    PC_ENTRY();
    return PROJECTION_E_OK;
}

u32 PontivarSetNearbySearch(const i32 *, u32)
{
    PC_ENTRY();
    return PROJECTION_E_OK;
}

u32 PontivarSetNetWorkMode(i32)
{
    PC_ENTRY();
    return PROJECTION_E_OK;
}

u32 PontivarReportPptStatus(i32)
{
    return PROJECTION_E_OK;
}

u32 PontivarSend4KSupport(u32)
{
    return PROJECTION_E_OK;
}

u32 PontivarCancelHandleCheckTlsFailed(void)
{
    return PROJECTION_E_OK;
}
