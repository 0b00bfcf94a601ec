// Supervision and rendering of the mirror stream that pc_mirror_session.cpp
// opens: a one-second timer on the OS tick thread checks that decoded
// frames arrive (first-frame and no-stream time-outs, the multicast notice)
// and turns the stream's loss report into bandwidth requests through the
// zir bit-rate machine; the render window is bound to the stream's preview;
// the mirror status callback and NotifyMirrorStatus start and stop the
// machine for the mirror direction.
//
// The counters and bandwidth values are touched by the tick and by the
// timer's start and stop only; they are atomics because a tick may still
// be running when the timer is freed (the free does not wait for it). The
// timer lock guards the handle; the task lock serialises NotifyMirrorStatus.
// The tick takes neither.
#include "pc_mirror.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "media_client_stream.h"
#include "media_client_trans.h"
#include "os_timer.h"
#include "pc_devices.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_media_face.h"
#include "pc_mirror_internal.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_zir.h"

namespace {

constexpr u32 kTickMs = 1000;
constexpr u32 kParamBufLen = 1024;
constexpr u32 kMediaVideoDecoder = 0x2030000u;
constexpr u32 kMediaRtpChannel = 0x3000000u;

constexpr u32 kNoStreamReportAt = 10;
constexpr i32 kMulticastNoticeAt = 5;
constexpr i32 kFirstFrameTimeoutAt = 30;
constexpr i32 kFirstFrameSeen = -1;
constexpr u32 kRequestNoStream = 255;
constexpr u32 kReasonNoStream = 102;
constexpr u32 kReasonNoFirstFrame = 108;
constexpr u32 kReasonMulticast = 109;
constexpr u32 kCmdStop = 0;

constexpr u32 kMinBandwidth = 2048;
constexpr u32 kDefaultBandwidth = 4096;
constexpr int kFlowStartKbps = 4096;
constexpr u32 kFlowSecondWord = 2000;
constexpr auto kFlowStopSettle = std::chrono::milliseconds(10);

std::atomic<u32> g_noStreamCount{0};
std::atomic<i32> g_firstFrameCount{0};
std::atomic<u32> g_lastDecided{0};  // kbit/s, 0 before the first tick

std::mutex g_timerLock;  // guards the supervision timer's handle
std::mutex g_taskLock;   // serialises NotifyMirrorStatus

// The tick reads the decoder's statistics from the media-control service:
// it runs on the media worker, once however many ticks that took, and not
// after the timer was stopped.
void TickProc(void *)
{
    (void)ProjectionMediaWorker::Post(
        [] {
            const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
            if (conn != nullptr && PcWordGet(conn->realFrameRateDecTimer) != nullptr) {
                RealDecFrameTimerProc();
            }
        },
        ProjectionMediaWorker::kMirrorCheck);
}

// One parameter text of the stream; false when the read fails.
bool ReadStreamParam(u32 streamId, u32 mediaType, char (&buffer)[kParamBufLen])
{
    std::memset(buffer, 0, sizeof(buffer));
    return NuvzOrizaStreamGetParam(streamId, mediaType, buffer, kParamBufLen) == 0;
}

void ReportNoStream()
{
    syncMirrorRequest(kRequestNoStream);
    MirrorCastResetMulticat();
    PC_LOG(PC_LOG_ERR, "[Mirror] mirror control no stream in 10s");
    (void)ProjectionNotifyMirrorCastErrorReason(kReasonNoStream);
    g_noStreamCount.store(0);
}

// Steps 3 and 4; false when the tick ends there.
bool CheckFrames(u32 frameRate)
{
    if (frameRate != 0) {
        g_noStreamCount.store(0);
        g_firstFrameCount.store(kFirstFrameSeen);
        return true;
    }
    const u32 noStream = g_noStreamCount.fetch_add(1) + 1;
    if (g_firstFrameCount.load() >= 0) {
        const i32 first = g_firstFrameCount.fetch_add(1) + 1;
        if (first == kFirstFrameTimeoutAt) {
            PC_LOG(PC_LOG_ERR, "[Mirror] mirror control no first frame in 30s");
            (void)ProjectionNotifyMirrorCastErrorReason(kReasonNoFirstFrame);
            (void)MirrorCastRequest(kCmdStop);
            return false;
        }
        if (first == kMulticastNoticeAt) {
            const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
            if (http == nullptr || PcWordGet(http->multicastPort) == 0) {
                PC_LOG(PC_LOG_INFO, "pstHttpGlbMngr is null or terminal select unicast");
                return false;
            }
            PC_LOG(PC_LOG_ERR, "[Mirror multicast] mirror control no first frame in 5s, notice multicast detection");
            (void)ProjectionNotifyMirrorCastErrorReason(kReasonMulticast);
        }
    }
    if (noStream == kNoStreamReportAt) {
        ReportNoStream();
    }
    return true;
}

// Loss percent of the stream's RTP channel, 0 when it cannot be read.
int ReadLossPercent(u32 streamId)
{
    char buffer[kParamBufLen];
    i32 netLostPer = 0;
    if (!ReadStreamParam(streamId, kMediaRtpChannel, buffer) ||
        ParseNetLossJson(buffer, kParamBufLen, &netLostPer) != 0) {
        return 0;
    }
    // Per mille to percent, rounded; wide enough for any reported value.
    const int loss = static_cast<int>((static_cast<i64>(netLostPer) + 5) / 10);
    if (netLostPer != 0) {
        PC_LOG(PC_LOG_INFO, "[Mirror] netLostPer %d, loss percent %d", static_cast<int>(netLostPer), loss);
    }
    return loss;
}

}  // namespace

// ---- Supervision timer ----

u32 StartTimerforRealTimeDecFrame(void)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return 1;
    }
    PcLockGuard<std::mutex> hold(g_timerLock, PC_LOCK_MIRROR_TIMER);
    if (PcWordGet(conn->realFrameRateDecTimer) != nullptr) {
        return 0;
    }
    OsRelTimer timer = OsCreateRelTimerM(TickProc, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "createreltimer realFrameRateDecTimer fail");
        return 1;
    }
    g_noStreamCount.store(0);
    g_firstFrameCount.store(0);
    u32 ret = OsStartRelTimer(timer, kTickMs, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartRelTimer realFrameRateDecTimer fail: 0x%x", ret);
        (void)OsFreeRelTimer(timer);
        return 1;
    }
    PcWordSet(conn->realFrameRateDecTimer, timer);
    return 0;
}

void StopTimerforRealTimeDecFrame(void)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        return;
    }
    PcLockGuard<std::mutex> hold(g_timerLock, PC_LOCK_MIRROR_TIMER);
    void *timer = PcWordSwap(conn->realFrameRateDecTimer, nullptr);
    if (timer != nullptr) {
        u32 ret = OsFreeRelTimer(timer);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "NuviFreeRelTimer realFrameRateDecTimer fail: %d", static_cast<int>(ret));
        }
    }
    g_noStreamCount.store(0);
}

void RealDecFrameTimerProc(void)
{
    const ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] mirrorBasic null");
        return;
    }
    const u32 streamId = PcWordGet(block->vidChannelParams.streamId);
    const bool hasStream = streamId != PC_MEDIA_INVALID_ID;
    u32 frameRate = 0;
    if (hasStream) {
        char buffer[kParamBufLen];
        if (ReadStreamParam(streamId, kMediaVideoDecoder, buffer)) {
            (void)ParseFramerateJson(buffer, kParamBufLen, &frameRate);
        }
    }
    if (!CheckFrames(frameRate)) {
        return;
    }
    const int loss = hasStream ? ReadLossPercent(streamId) : 0;

    uint32_t rate = 0;
    (void)FlowCtrlBandWidthCalc(loss, &rate);
    const u32 last = g_lastDecided.load();
    u32 bandwidth = kDefaultBandwidth;
    if (rate != 0) {
        bandwidth = std::max<u32>(rate, kMinBandwidth);
    } else if (last != 0) {
        bandwidth = std::max<u32>(last, kMinBandwidth);
    }
    // The first bandwidth decided counts as sent.
    static std::atomic<u32> s_lastSent{bandwidth};
    const u32 sent = s_lastSent.load();
    if (bandwidth != sent) {
        PC_LOG(PC_LOG_INFO, "Send  RTCP_RTPFB_TMMBR %d --> %d", static_cast<int>(sent), static_cast<int>(bandwidth));
        NuvzOrizaRequestFlowControl(streamId, bandwidth);
        s_lastSent.store(bandwidth);
    }
    g_lastDecided.store(bandwidth);
}

// ---- Render binding ----

namespace {

// The mirror block when both session managers and the block exist; null
// (logged) otherwise.
const ProjectionClientMediaBasic *RenderBlock(u32 msgId)
{
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr || ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpClientGlbMngr or projectionGlbMngr is null ulMsgID: %d", static_cast<int>(msgId));
        return nullptr;
    }
    const ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] mirrorBasic null");
    }
    return block;
}

}  // namespace

u32 BindRender(u32 msgId, const void *body, u32 bodyLen)
{
    const ProjectionClientMediaBasic *block = RenderBlock(msgId);
    if (block == nullptr) {
        return 1;
    }
    u64 window = 0;
    if (body == nullptr || bodyLen != sizeof(window)) {
        PC_LOG(PC_LOG_ERR, "BindRender body length %u, need %zu", bodyLen, sizeof(window));
        return 1;
    }
    std::memcpy(&window, body, sizeof(window));
    const MediaChanParams &record = block->vidChannelParams;
    const u32 streamId = PcWordGet(record.streamId);
    const CastVideoCodecParam desc = PcMirrorReadDesc(record);

    NuvzOrizaStreamPreviewParam param;
    std::memset(&param, 0, sizeof(param));
    std::memcpy(param.reserved0, &streamId, sizeof(streamId));  // the record's stream id field
    param.displayId = window;
    param.width = static_cast<i32>(desc.width);
    param.height = static_cast<i32>(desc.height);
    NuvzOrizaPixel pixel = {desc.width, desc.height};
    u32 ret = NuvzOrizaStartStreamPreview(streamId, &param, &pixel);
    PC_LOG(PC_LOG_INFO, "BindRender ret[%u] streamId[%#x]", ret, streamId);
    return ret;
}

u32 UnBindRender(u32 msgId, const void *body, u32 bodyLen)
{
    (void)body;
    (void)bodyLen;
    const ProjectionClientMediaBasic *block = RenderBlock(msgId);
    if (block == nullptr) {
        return 1;
    }
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    const u32 streamId = PcWordGet(block->vidChannelParams.streamId);
    if (streamId != PC_MEDIA_INVALID_ID) {
        NuvzOrizaStopStreamPreview(streamId);
        NuvzOrizaStopStream(streamId);
    }
    PC_LOG(PC_LOG_INFO, "[MIRROR] UnBindRender mirror session %u, streamId[%#x]", PcWordGet(conn->mirrorSessionId),
           streamId);
    return 0;
}

// ---- Mirror status and flow control ----

void ProjectionMirrorRegitsterStatus(void (*callback)(u32 status))
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return;
    }
    PcWordSet(conn->mirrorStatusCallback, callback);
}

void NotifyMirrorStatus(u32 status)
{
    PcLockGuard<std::mutex> hold(g_taskLock, PC_LOCK_MIRROR_TASK);
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return;
    }
    if (status == 1) {
        if (PcWordGet(conn->mirrorFlow[0]) == 1) {
            return;
        }
        PcWordSet(conn->mirrorRecvStatus, 1);
        PcWordSet(conn->mirrorFlow[0], 1);
        PcWordSet(conn->mirrorFlow[1], kFlowSecondWord);
        (void)FlowCtrlStart(kFlowStartKbps);
    } else {
        if (PcWordGet(conn->mirrorFlow[0]) == 0) {
            return;
        }
        PcWordSet(conn->mirrorRecvStatus, 0);
        PcWordSet(conn->mirrorFlow[0], 0);
        PcWordSet(conn->mirrorFlow[1], kFlowSecondWord);
        std::this_thread::sleep_for(kFlowStopSettle);
        (void)FlowCtrlStop();
    }
    PC_LOG(PC_LOG_INFO, " Notify mirror status: %u.", status);
}

void ProjectionClientUninitMirrorRecvThread(void)
{
    // Nothing in this client starts a mirror receive thread of its own: the
    // stream is received by the media-control server.
    PC_LOG(PC_LOG_INFO, "[MIRROR] no mirror receive thread to join");
}

// ---- Small requests ----

void ProjectionMirrorRequestIFrame(void)
{
    u32 status = GetZirStatus();
    if (status != PC_STATUS_MIRRORING) {
        PC_LOG(PC_LOG_ERR, "[MIRROR] request I frame while not mirroring, status %u", status);
    }
}

void ProjectionMirrorRequestResetMilticast(void)
{
    MirrorCastResetMulticat();
    PC_LOG(PC_LOG_ERR, "[Mirror] mirror control no stream in 10s");
    (void)ProjectionNotifyMirrorCastErrorReason(kReasonNoStream);
}

void ProjectionMirrorRequestSyncServerAbility(void)
{
    const tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "projectionGlbMngr is null");
        return;
    }
    PontivarRemoteDeviceCapabilitys caps;
    ProjectionClientGetRemoteDevCap(&caps);
    (void)NotifyMirrorRemoteDeviceCapabilities(&caps);
}

void MirrorCastResetMulticat(void)
{
    if (ProjectionClientGetHttpsClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "httpClientGlbMngr is null");
        return;
    }
    PC_LOG(PC_LOG_INFO, "[Mirror] reset multicast");
}
