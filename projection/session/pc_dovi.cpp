// DOVI (bring your own meeting): the requests that open and close one of the
// endpoint's devices (50001), the support and trust checks in front of them,
// the source of the virtual camera (the placeholder picture or the
// endpoint's decoded video), the watch on that video for missing frames and
// the DOVI status of the media side.
//
// On this platform the DOVI support test answers false and the client's DOVI
// usability is 0: open requests stop at the support check, close requests
// only disable the virtual camera.
//
// Threads: the requests run on the virtual devices' threads, the no-media
// check on the OS timer thread, the camera disable on a detached thread of
// its own. The two camera switches and the DOVI status share one recursive
// lock (g_camLock); the no-media check never takes it, so freeing its timer
// under the lock cannot wait on a callback that waits for the lock.
#include "pc_devices.h"

#include <json/json.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "os_thread.h"
#include "os_timer.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_util.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "secbnd.h"
#include "media_client_stream.h"
#include "media_client_trans.h"
#include "pc_zir.h"
#include "pc_media_face.h"

namespace {

constexpr u32 kOpenCam = 1u << 0;
constexpr u32 kOpenMic = 1u << 1;
constexpr u32 kCamStatusActive = 2;     // below this the camera is not in use
constexpr u32 kCamStatusPicture = 3;
constexpr u32 kCamStatusDecoder = 4;
constexpr u32 kNoMediaCheckMs = 1000;
constexpr u32 kNoMediaMissMax = 4;      // more misses than this show the picture
constexpr u32 kMediaTypeFrameRate = 0x2030000u;
constexpr u32 kMediaTypeRtp = 0x3000000u;
constexpr u32 kStreamParamLen = 2048;
constexpr u32 kBandwidthDefault = 4096;
constexpr u32 kBandwidthFloor = 2048;
constexpr u32 kDoviFlowCtrlBandwidth = 8192;
constexpr u32 kDoviStatusOn = 1;
constexpr u32 kAudioBitrate = 64000;
constexpr u32 kAudioPayload = 116;
constexpr u32 kOpenChannelFailed = 8;

// Serialises the camera switches and the DOVI status; recursive because a
// switch may run from a path that already holds it.
std::recursive_mutex g_camLock;
u32 g_camSource = PC_DOVI_CAM_SRC_NONE;  // guarded by g_camLock

std::atomic<u32> g_openFlags{0};         // kOpenCam, kOpenMic
std::atomic<u32> g_doviUsable{0};        // IsCanUsedDovi at the callback's registration
std::atomic<ProjectionDoviStatusCallback> g_statusCb{nullptr};
std::atomic<void *> g_decFrameRateTimer{nullptr};  // none is made on this platform
std::atomic<void *> g_camNoMediaTimer{nullptr};

// State of the no-media check; the timer thread only. Kept for the process,
// across decoder openings.
u32 g_noMediaMisses = 0;
u32 g_lastBandwidth = 0;

u32 IsCanUsedDovi()
{
    return 0;
}

bool DeviceKnown(u32 device)
{
    return device == PC_DOVI_DEV_ALL || device == PC_DOVI_DEV_CAMERA || device == PC_DOVI_DEV_MIC ||
           device == PC_DOVI_DEV_SPEAKER;
}

// The endpoint supports DOVI and this client can use it.
bool DoviSupported(const tagProjectionCConnectCGlbMngrT *conn)
{
    if (!IsSupportDovi() || conn == nullptr) {
        return false;
    }
    PontivarRemoteDeviceCapabilitys cap;
    ProjectionClientGetRemoteDevCap(&cap);
    return cap.isSupportDOVI != 0;
}

bool MediaCapsAnswered(const ProjectionClientGlbCfg *cfg)
{
    return cfg != nullptr && PcWordGet(cfg->mediaCapsAnswered) != 0;
}

u32 ClientTrustStatus(tagProjectionCConnectCGlbMngrT *conn)
{
    return PcWordGet(conn->deviceTrustStatus);
}

void *DisableCameraThread(void *)
{
    (void)OsPthreadSetName("CAMERA_DISABLE_TIMER");
    (void)OsPthreadSetName("ProjectionClientDisableCamera");
    PC_LOG(PC_LOG_INFO, "[DOVI] ProjectionClientDisableCamera");
    u32 ret = ProjectionVDevManager::GetInst()->GetCamera()->Disable();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] ProjectionClientDisableCamera failed, ret = %u", ret);
    }
    return nullptr;
}

u32 MinLimit(u32 local, u32 asked)
{
    return (asked != 0 && asked < local) ? asked : local;
}

Json::Value AudioPart(const ProjectionDoviAudioParam &a)
{
    Json::Value out(Json::objectValue);
    out["sampleRate"] = a.sampleRate;
    out["channels"] = a.channels;
    out["isPCMData"] = a.isPCMData;
    out["codecType"] = a.codecType;
    out["zovEVE"] = a.zovEVE;
    out["bitrate"] = kAudioBitrate;
    out["payload"] = kAudioPayload;
    return out;
}

// The 50001 text of record into text (with the client's RTP port); false
// when it does not fit.
bool BuildRequestText(const ProjectionDoviReqInfo &record, char (&text)[PC_DOVI_JSON_MAX + 1])
{
    ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    u32 port = https != nullptr ? PcWordGet(https->localRtpPort) : 0;
    if (ProjectionDoviMakeRequestJson(&record, port, text, sizeof(text)) != 0) {
        PC_LOG(PC_LOG_ERR, "jsonString buffer is not enough");
        return false;
    }
    PC_LOG(PC_LOG_INFO, "[DOVI][50001] Request: %s", text);
    return true;
}

u32 SendRequestText(const char *text)
{
    return ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_DOVI_DEVICE_REQ, 0,
                                              static_cast<u32>(std::strlen(text)) + 1, text);
}

u32 OpenFlagOf(u32 device)
{
    switch (device) {
        case PC_DOVI_DEV_ALL: return kOpenCam | kOpenMic;
        case PC_DOVI_DEV_CAMERA: return kOpenCam;
        case PC_DOVI_DEV_MIC: return kOpenMic;
        default: return 0;
    }
}

// The camera no-media check, on the OS timer thread.
void CamNoMediaCheckNow();

// The check reads the camera stream's statistics from the media-control
// service: it runs on the media worker, and not after the watch stopped.
void CamNoMediaCheck(void *)
{
    (void)ProjectionMediaWorker::Post(
        [] {
            if (g_camNoMediaTimer.load() != nullptr) {
                CamNoMediaCheckNow();
            }
        },
        ProjectionMediaWorker::kCameraCheck);
}

void CamNoMediaCheckNow()
{
    i32 stream = GetStreamId(PC_DOVI_KIND_VIDEO);
    u32 lossLevel = 0;
    if (stream < 0) {
        ++g_noMediaMisses;
    } else {
        std::unique_ptr<char[]> text(new (std::nothrow) char[kStreamParamLen]);
        if (text == nullptr) {
            return;
        }
        u32 rate = 0;
        text[0] = '\0';
        if (NuvzOrizaStreamGetParam(static_cast<u32>(stream), kMediaTypeFrameRate, text.get(), kStreamParamLen) ==
            0) {
            text[kStreamParamLen - 1] = '\0';
            (void)ParseFramerateJson(text.get(), kStreamParamLen, &rate);
        }
        g_noMediaMisses = rate == 0 ? g_noMediaMisses + 1 : 0;
        i32 loss = 0;
        text[0] = '\0';
        if (NuvzOrizaStreamGetParam(static_cast<u32>(stream), kMediaTypeRtp, text.get(), kStreamParamLen) == 0) {
            text[kStreamParamLen - 1] = '\0';
            (void)ParseNetLossJson(text.get(), kStreamParamLen, &loss);
        }
        lossLevel = loss > 0 ? (static_cast<u32>(loss) + 5) / 10 : 0;
    }
    if (g_noMediaMisses > kNoMediaMissMax) {
        SetVirtualCamDefaultImage();
    }
    if (stream < 0) {
        return;
    }
    u32 bandwidth = 0;
    (void)FlowCtrlBandWidthCalc(lossLevel, &bandwidth);
    if (bandwidth == 0) {
        bandwidth = g_lastBandwidth != 0 ? g_lastBandwidth : kBandwidthDefault;
    }
    if (bandwidth < kBandwidthFloor) {
        bandwidth = kBandwidthFloor;
    }
    if (bandwidth != g_lastBandwidth) {
        PC_LOG(PC_LOG_INFO, "Send  RTCP_RTPFB_TMMBR %d --> %d", static_cast<int>(g_lastBandwidth),
               static_cast<int>(bandwidth));
        NuvzOrizaRequestFlowControl(static_cast<u32>(stream), bandwidth);
    }
    g_lastBandwidth = bandwidth;
}

void StartCamNoMediaCheck()
{
    if (g_camNoMediaTimer.load() != nullptr) {
        PC_LOG(PC_LOG_INFO, "doviCamNoMediaCheckTimer already create");
        return;
    }
    OsRelTimer timer = OsCreateRelTimerM(CamNoMediaCheck, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "create doviCamNoMediaCheckTimer failed");
        return;
    }
    u32 ret = OsStartRelTimer(timer, kNoMediaCheckMs, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "start doviCamNoMediaCheckTimer failed: 0x%x", ret);
        (void)OsFreeRelTimer(timer);
        return;
    }
    g_camNoMediaTimer.store(timer);
}

// Opens the DOVI decode channel of the camera and starts its watch.
u32 OpenMediaDecoder()
{
    u32 ret = ProjectionClientOpenDoviChannel(PC_DOVI_KIND_VIDEO);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_OpenChannel fail: 0x%x", ret);
        return kOpenChannelFailed;
    }
    g_decFrameRateTimer.store(nullptr);
    StartCamNoMediaCheck();
    return 0;
}

}  // namespace

u32 ProjectionDoviOpenDeviceTcp(u32 device)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (!DoviSupported(conn)) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] Open failed, Reason: Not supported [40004] !");
        return 1;
    }
    u32 open = g_openFlags.load();
    if ((device == PC_DOVI_DEV_CAMERA || device == PC_DOVI_DEV_ALL) && (open & kOpenCam) != 0) {
        PC_LOG(PC_LOG_WARN, "[DOVI][50001] Cam already opened ?");
    }
    if ((device == PC_DOVI_DEV_MIC || device == PC_DOVI_DEV_ALL) && (open & kOpenMic) != 0) {
        PC_LOG(PC_LOG_WARN, "[DOVI][50001] Mic already opened ?");
    }
    u32 trust = ClientTrustStatus(conn);
    if (trust == ZIR_CLIENT_TRUST_REJECT) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] Need trust, cur status is ZIR_CLIENT_TRUST_REJECT");
        return 1;
    }
    char serial[2] = {};
    if (ProjectionClientGetRemoteSerialNumber(serial, sizeof(serial)) == 0 || device == PC_DOVI_DEV_SPEAKER ||
        trust == ZIR_CLIENT_TRUST_OK) {
        return 0;
    }
    PC_LOG(PC_LOG_INFO, "[DOVI][50001] Need trust, cur status is [%d]", static_cast<int>(trust));
    (void)ProjectionRequestTrust(PC_TRUST_CMD_DOVI);
    return 1;
}

u32 ProjectionDoviOpenDeviceConfig(u32 device, ProjectionDoviReqInfo *record, u32 width, u32 height)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (record == nullptr || !MediaCapsAnswered(cfg)) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] Open failed, Reason: No media capability [31005] !");
        return 1;
    }
    (void)PcWordGet(cfg->mediaCapsApplied);  // the negotiated caps below were published with it
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    record->device = device;
    record->requestCmd = PC_DOVI_REQ_OPEN;
    const ProjectionClientVideoCaps &video = cfg->commonVideoCaps;
    record->codecType = video.codec;
    record->profile = video.profile;
    record->level = video.level;
    record->width = MinLimit(video.width, width);
    record->height = MinLimit(video.height, height);
    record->frameRate = video.frameRate;
    record->bandWidth = video.bandwidth < PC_DOVI_BANDWIDTH_MAX ? video.bandwidth : PC_DOVI_BANDWIDTH_MAX;
    record->fecs = video.fec;
    const ProjectionClientAudioFormat &audio = cfg->currentAudio;
    ProjectionDoviAudioParam part = {};
    part.codecType = audio.format;
    part.channels = audio.channels;
    part.sampleRate = audio.sampleRate;
    part.isPCMData = audio.isPCM;
    part.zovEVE = audio.zovEVE;
    record->audioEncode = part;
    record->audioDecode = part;
    return 0;
}

u32 ProjectionDoviMakeRequestJson(const ProjectionDoviReqInfo *record, u32 rtpPort, char *buffer, u32 size)
{
    if (record == nullptr || buffer == nullptr || size == 0) {
        return 1;
    }
    buffer[0] = '\0';
    Json::Value root(Json::objectValue);
    root["rootType"] = "DOVICapsReq";
    root["cmdID"] = record->device;
    root["requestCmd"] = record->requestCmd;
    root["DOVIPort"] = rtpPort;
    if (record->requestCmd == PC_DOVI_REQ_OPEN) {
        Json::Value caps(Json::objectValue);
        u32 dev = record->device;
        if (dev == PC_DOVI_DEV_ALL || dev == PC_DOVI_DEV_CAMERA) {
            Json::Value video(Json::objectValue);
            video["codecType"] = record->codecType;
            video["profile"] = record->profile;
            video["level"] = record->level;
            video["frameRate"] = record->frameRate;
            video["bandWidth"] = record->bandWidth;
            video["fecs"] = record->fecs;
            video["resolution"]["width"] = record->width;
            video["resolution"]["height"] = record->height;
            caps["videoEncode"] = video;
        }
        if (dev == PC_DOVI_DEV_ALL || dev == PC_DOVI_DEV_MIC) {
            caps["audioEncode"] = AudioPart(record->audioEncode);
        }
        if (dev == PC_DOVI_DEV_ALL || dev == PC_DOVI_DEV_SPEAKER) {
            caps["audioDecode"] = AudioPart(record->audioDecode);
        }
        root["DOVICaps"] = caps;
    }
    std::string text = JsonCompactText(root);
    if (text.size() > PC_DOVI_JSON_MAX || text.size() + 1 > size) {
        return 1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

u32 ProjectionDoviOpenDevice(u32 device, u32 width, u32 height)
{
    PC_LOG(PC_LOG_INFO, "[DOVI][50001] ProjectionDoviOpenDevice dev %d in", static_cast<int>(device));
    if (!DeviceKnown(device)) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] unknown device %u", device);
        return 1;
    }
    if (GetZirStatus() == PC_STATUS_MIRRORING) {
        (void)NotifyOpenDOVIMirroring(device);
        return 1;
    }
    u32 ret = ProjectionDoviOpenDeviceTcp(device);
    if (ret != 0) {
        return ret;
    }
    ProjectionDoviReqInfo record;
    ret = ProjectionDoviOpenDeviceConfig(device, &record, width, height);
    if (ret != 0) {
        return ret;
    }
    ret = WriteDoviCapsParam(device, &record);
    if (ret != 0) {
        PC_LOG(PC_LOG_WARN, "[DOVI][50001] WriteDoviCapsParam ret %u", ret);
    }
    char text[PC_DOVI_JSON_MAX + 1];
    if (!BuildRequestText(record, text)) {
        return 1;
    }
    ret = ProjectionClientSetDoviCommonCaps();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] ProjectionClientSetDoviCommonCaps failed, ret %u", ret);
        return ret;
    }
    ret = SendRequestText(text);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] send open request failed, ret %u", ret);
        return ret;
    }
    g_openFlags.fetch_or(OpenFlagOf(device));
    if (device == PC_DOVI_DEV_CAMERA) {
        ProjectionVDevManager::GetInst()->GetCamera()->SetStatus(kCamStatusDecoder);
    }
    PC_LOG(PC_LOG_INFO, "[DOVI][50001] ProjectionDoviOpenDevice dev %d out", static_cast<int>(device));
    return 0;
}

u32 ProjectionDoviCloseDevice(u32 device)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (g_doviUsable.load() == 0 || !DoviSupported(conn)) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] Not suport, connect stat: %u.", GetZirStatus());
        if (device == PC_DOVI_DEV_CAMERA) {
            (void)ProjectionClientDisableCamera();
        }
        return 1;
    }
    if (!MediaCapsAnswered(ProjectionClientGetGlbCfg())) {
        PC_LOG(PC_LOG_ERR, "[DOVI][50001] No device capability [31005]");
        return 1;
    }
    if (device == PC_DOVI_DEV_CAMERA) {
        u32 trust = ClientTrustStatus(conn);
        PC_LOG(PC_LOG_INFO, "[DOVI][50001] Trust Status [%u]", trust);
        if (trust == ZIR_CLIENT_TRUST_REJECT) {
            (void)ProjectionClientDisableCamera();
            return 1;
        }
    }
    PC_LOG(PC_LOG_INFO, "[DOVI][50001] Dovi close device, dev = %d", static_cast<int>(device));
    ProjectionDoviReqInfo record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.device = device;
    record.requestCmd = PC_DOVI_REQ_CLOSE;
    char text[PC_DOVI_JSON_MAX + 1];
    if (!BuildRequestText(record, text)) {
        return 1;
    }
    u32 ret = SendRequestText(text);
    if (ret == 0) {
        g_openFlags.fetch_and(~OpenFlagOf(device));
    }
    return ret;
}

u32 SwitchVirtualCamToPic(void)
{
    PcLockGuard<std::recursive_mutex> guard(g_camLock, PC_LOCK_DOVI_CAMERA);
    if (g_camSource == PC_DOVI_CAM_SRC_PICTURE) {
        PC_LOG(PC_LOG_INFO, "[DOVI] current display pic");
        return 0;
    }
    if (StopAndFreeVirtualDisplayStream() != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] stop virtual display stream failed");
        return 1;
    }
    if (CloseMediaDecoder(PC_DOVI_KIND_VIDEO) != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] close camera decoder failed");
    }
    g_camSource = PC_DOVI_CAM_SRC_NONE;
    IProjectionVDevice *camera = ProjectionVDevManager::GetInst()->GetCamera();
    u32 status = camera->GetStatus();
    if (status < kCamStatusActive) {
        PC_LOG(PC_LOG_INFO, "[DOVI] Camera status not active");
        return 1;
    }
    if (CreateAndStartVirtualPicStream() != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] start virtual picture stream failed");
        return 1;
    }
    g_camSource = PC_DOVI_CAM_SRC_PICTURE;
    camera->SetStatus(kCamStatusPicture);
    return 0;
}

u32 SwitchPicToVirtualCam(void)
{
    PcLockGuard<std::recursive_mutex> guard(g_camLock, PC_LOCK_DOVI_CAMERA);
    if (g_camSource == PC_DOVI_CAM_SRC_DECODER) {
        PC_LOG(PC_LOG_INFO, "[DOVI] current display dec");
        return 0;
    }
    if (StopAndFreeVirtualDisplayStream() != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] stop virtual display stream failed");
        return 1;
    }
    u32 ret = OpenMediaDecoder();
    if (ret != 0) {
        return ret;
    }
    if (CreatAndStartVirtualDisplayStream() != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] start virtual display stream failed");
        return 1;
    }
    g_camSource = PC_DOVI_CAM_SRC_DECODER;
    ProjectionVDevManager::GetInst()->GetCamera()->SetStatus(kCamStatusDecoder);
    return 0;
}

u32 ProjectionClientDisableCamera(void)
{
    pthread_t thread;
    int err = OsPthreadCreate(&thread, nullptr, DisableCameraThread, nullptr);
    if (err != 0) {
        PC_LOG(PC_LOG_ERR, "[DOVI] ProjectionClientDisableCamera thread failed, err %d", err);
        return 1;
    }
    (void)OsPthreadDetach(thread);
    return 0;
}

u32 CloseMediaDecoder(u32 kind)
{
    void *frameTimer = g_decFrameRateTimer.exchange(nullptr);
    if (frameTimer != nullptr) {
        (void)OsFreeRelTimer(frameTimer);
        PC_LOG(PC_LOG_INFO, "Free pRealFrameRateDecTimer success");
    } else {
        PC_LOG(PC_LOG_INFO, "pRealFrameRateDecTimer is null");
    }
    if (kind == PC_DOVI_KIND_VIDEO) {
        void *noMedia = g_camNoMediaTimer.exchange(nullptr);
        if (noMedia != nullptr) {
            (void)OsFreeRelTimer(noMedia);
            PC_LOG(PC_LOG_INFO, "free doviCamNoMediaCheckTimer");
        }
    }
    u32 ret = ProjectionClientCloseDoviChannel(kind);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "close DOVI channel %u failed, ret %u", kind, ret);
        return 1;
    }
    return 0;
}

void ProjectionClientCloseAllDeviceForMirror(void) {}

u32 ProjectionClientDoviCallStatusCb(u32 status)
{
    ProjectionDoviStatusCallback cb = g_statusCb.load();
    if (cb == nullptr) {
        return 1;
    }
    cb(status);
    return 0;
}

u32 ProjectionClientDoviCameraSource(void)
{
    PcLockGuard<std::recursive_mutex> guard(g_camLock, PC_LOCK_DOVI_CAMERA);
    return g_camSource;
}

u32 ProjectionClientInitDovi(void)
{
    PC_LOG(PC_LOG_INFO, "Run As NOT AN Admin User !");
    PC_LOG(PC_LOG_INFO, "Driver init start");
    u32 ret = ProjectionVDevManager::GetInst()->Init();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Driver init failed, ret %u", ret);
        return ret;
    }
    PC_LOG(PC_LOG_INFO, "Driver init success");
    (void)SwitchVirtualCamToPic();
    SetSwitchPicFunc(SwitchVirtualCamToPic);
    return 0;
}

void ProjectionClientUninitDovi(void)
{
    ProjectionVDevManager::GetInst()->Uninit();
}

u32 ProjectionClientDoviRegitsterStatusCb(ProjectionDoviStatusCallback callback)
{
    g_statusCb.store(callback);
    g_doviUsable.store(IsCanUsedDovi());
    PC_LOG(PC_LOG_INFO, "[DOVI] ProjectionClientDoviRegitsterStatusCb success %d", static_cast<int>(g_doviUsable.load()));
    return 0;
}

u32 ProjectionClientRequestDovi(void)
{
    u32 status = GetZirStatus();
    if (status != PC_STATUS_CONNECT && status != PC_STATUS_SEND) {
        PC_LOG(PC_LOG_ERR, "[DOVI] Pontivar is not connected: %u.", status);
        return 1;
    }
    u32 ret = ProjectionClientCreateDoviSession();
    PC_LOG(PC_LOG_INFO, "[DOVI] Create Dovi Session Done.");
    return ret;
}

void ZirClientNotifyDoviStatus(u32 status)
{
    PcLockGuard<std::recursive_mutex> guard(g_camLock, PC_LOCK_DOVI_CAMERA);
    if (status == kDoviStatusOn) {
        u32 ret = FlowCtrlStart(kDoviFlowCtrlBandwidth);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "[DOVI] FlowCtrlStart failed, ret %u", ret);
        }
    }
    PC_LOG(PC_LOG_INFO, "[DOVI] Notify byom status: %u.", status);
}

bool IsSupportDovi(void)
{
    return false;
}
