/*
 * North notifications: VideoSendNotifyMsg sends each event as an
 * asynchronous OS message to the client task that registered with Init,
 * the pending list keeps the device-port reports made before that, and the
 * reporters turn engine messages and the video link's window reports into
 * events. The north address is written by Init on VCTL and read by the
 * window report on the video link's thread, so it sits under its own lock.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "mc_internal.h"
#include "os_vid_vlink_bind.h"
#include "secbnd.h"

namespace {

constexpr u32 kEvDecodeStatus = 0x04;
constexpr u32 kEvIFrameRequest = 0x05;
constexpr u32 kEvWallpaperDecOk = 0x06;
constexpr u32 kEvRefreshFrame = 0x68;
constexpr u32 kEvViPortEvent = 0x69;
constexpr u32 kEvFirstFrame = 0x6a;
constexpr u32 kEvCamCtrlResult = 0x6b;
constexpr u32 kEvDestroyLink = 0x6c;
constexpr u32 kEvAnnotationReady = 0x6d;
constexpr u32 kEvVoPlugState = 0x64;
constexpr u32 kEvViPlugState = 0x66;
constexpr u32 kEvUvcPriProtoOn = 0xcb;
constexpr u32 kEvUvcPriProtoOff = 0xcd;
constexpr u32 kEvVideoDie = 0xce;
constexpr u32 kEvVioRequestFailed = 0x6e;
constexpr u32 kEvVideoActivate = 0xcf;
constexpr u32 kEvCapabilityUpdate = 0xd0;
constexpr u32 kCodecAbilityLen = 76;
constexpr u32 kEncAbilityRecords = 8;
constexpr u32 kMaxBandWidth = 50000000;
constexpr u32 kNoEntry = VIDEO_CODEC_ENTRY_NUM;
constexpr u32 kViProxyOwnType = 7;      // a proxy input of this type is not a virtual one
constexpr u32 kViVirtualType = 16;
constexpr u32 kVoVirtualType = 1;

std::mutex g_northMutex;
char g_northProcName[VIDEO_NORTH_NAME_LEN];  // guarded by g_northMutex
char g_northTaskName[VIDEO_NORTH_NAME_LEN];  // guarded by g_northMutex

struct Pending {
    u32 event;
    u32 port;
    std::vector<u8> data;
};
std::list<Pending> g_cbResendList;  // VCTL only
std::atomic<u32> g_bgResourceReady{0};

u32 PortOf(const void *data, u32 dataLen)
{
    u32 port = JVQV_INVALID_U32;
    if (data != nullptr && dataLen >= sizeof(port)) {
        std::memcpy(&port, data, sizeof(port));
    }
    return port;
}

// An engine buffer of ulParam1 with ulParam2 bytes, as a reporter takes it.
const u8 *BufferOf(const JVQV_S_MESSAGE *head)
{
    return reinterpret_cast<const u8 *>(static_cast<uintptr_t>(head->ulParam1));
}

void ReturnBuffer(const JVQV_S_MESSAGE *head)
{
    (void)JVQV_ReturnBuffer(reinterpret_cast<void *>(static_cast<uintptr_t>(head->ulParam1)), head->ulParam2,
                            JVQV_BUFFER_MSG);
}

void ScreenEvent(const JVQV_S_MESSAGE *head, u32 kind, u32 maxStatus, const char *refused, const char *accepted)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 port = static_cast<u32>(head->ulParam1);
    const u32 status = head->ulParam2;
    if ((port != 90 && port != 91) || status > maxStatus) {
        MC_LOG_ERR(refused, port, static_cast<int>(status));
        return;
    }
    MC_LOG_INFO(accepted, port, status);
    const u32 record[3] = { port, kind, status };
    if (VideoSendNotifyMsg(kEvViPortEvent, 0, 0, record, sizeof(record)) != VIDEO_OK) {
        MC_LOG_ERR("Send msg NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY fail, viPort[%u] status [%u]!", port, status);
    }
}

// A window record of 80 bytes in the buffer, sent as event.
void WinEvent(const JVQV_S_MESSAGE *head, u32 event, const char *text)
{
    if (head == nullptr) {
        MC_NULL_TRACE("jvqvMsg");
        return;
    }
    const u8 *buffer = BufferOf(head);
    if (buffer == nullptr) {
        MC_NULL_TRACE("msg->ulParam1");
        return;
    }
    NuviVideoDisplayWinInfo info;
    if (memcpy_s(&info, sizeof(info), buffer, head->ulParam2) != 0) {
        MC_LOG_ERR("memcpy error");
        ReturnBuffer(head);
        return;
    }
    (void)VideoSendNotifyMsg(event, 0, 0, &info, sizeof(info));
    ReturnBuffer(head);
    JVQV_DEBUG_LOG(text, info.viPortId, static_cast<int>(info.isDec), info.surfaceId);
}

void MergeEnc(u32 type, const u8 *rec)
{
    if (rec[1] == 0) {
        MC_INFO_TRACE("type is not encode, type=%d", static_cast<int>(type));
        return;
    }
    const u32 entry = VideoSwitchEncCodecType(type);
    if (entry == kNoEntry) {
        return;
    }
    u32 words[6];
    std::memcpy(words, rec + 4, sizeof(words));  // blocks, max/min width, max/min height, channels
    g_encodeCapability.maxChannel = std::max(g_encodeCapability.maxChannel, words[5]);
    NuviVideoEncCodecCap &cap = g_encodeCapability.cap[entry];
    cap.support = rec[0];
    cap.blocksPs = words[0];
    cap.maxWidth = words[1];
    cap.minWidth = words[2];
    cap.maxHeight = words[3];
    cap.minHeight = words[4];
    cap.isSvc = rec[28];
    cap.maxBandWidth = kMaxBandWidth;
    std::memcpy(cap.profiles, rec + 44, sizeof(cap.profiles));
}

void MergeDec(u32 type, const u8 *rec)
{
    const u32 entry = VideoSwitchDecCodecType(type);
    if (entry == kNoEntry) {
        return;
    }
    u32 words[6];
    std::memcpy(words, rec + 4, sizeof(words));
    g_decodeCapability.maxChannel = std::max(g_decodeCapability.maxChannel, words[5]);
    NuviVideoDecCodecCap &cap = g_decodeCapability.cap[entry];
    cap.support = rec[0];
    cap.blocksPs = words[0];
    cap.maxWidth = words[1];
    cap.minWidth = words[2];
    cap.maxHeight = words[3];
    cap.minHeight = words[4];
    cap.isSvc = rec[28];
    cap.isTile = rec[29];
    std::memcpy(cap.profiles, rec + 40, sizeof(cap.profiles));
}

}  // namespace

void VideoSetNorthAddr(const u8 names[2 * VIDEO_NORTH_NAME_LEN])
{
    std::lock_guard<std::mutex> lock(g_northMutex);
    std::memcpy(g_northProcName, names, VIDEO_NORTH_NAME_LEN);
    std::memcpy(g_northTaskName, names + VIDEO_NORTH_NAME_LEN, VIDEO_NORTH_NAME_LEN);
    // Names of 16 characters would run into the next field: cut at 15.
    g_northProcName[VIDEO_NORTH_NAME_LEN - 1] = '\0';
    g_northTaskName[VIDEO_NORTH_NAME_LEN - 1] = '\0';
}

void VideoSendPendingNotify(void)
{
    while (!g_cbResendList.empty()) {
        Pending entry = std::move(g_cbResendList.front());
        g_cbResendList.pop_front();
        (void)VideoSendNotifyMsg(entry.event, 0, 0, entry.data.empty() ? nullptr : entry.data.data(),
                                 static_cast<u32>(entry.data.size()));
    }
}

void JVQV_HandleScreenCapStatus(const JVQV_S_MESSAGE *head)
{
    ScreenEvent(head, 0, 3, "JVQV_HandleScreenCapStatus failed, invalid viPort[%u] or status [%d] ",
                "JVQV_HandleScreenCapStatus viPort=%u capStatus=%u");
}

void JVQV_HandleScreenViMotion(const JVQV_S_MESSAGE *head)
{
    ScreenEvent(head, 1, 1, "JVQV_HandleScreenViMotion failed, invalid viPort[%u] or status [%d] ",
                "JVQV_HandleScreenViMotion viPort=%u capStatus=%u");
}

void JVQV_FrashFrameRequest(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 port = head->usSubMsgID;
    JVQV_DEBUG_LOG("JVQV_FrashFrameRequest : viPort[%u]", port);
    MC_LOG_INFO("JVQV_FrashFrameRequest : viPort[%u]", port);
    (void)VideoSendNotifyMsg(kEvRefreshFrame, 0, 0, &port, sizeof(port));
}

void JvqvDealPrivacyCoverError(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const i32 result[3] = { 0, 22, 14 };
    (void)VideoSendNotifyMsg(kEvCamCtrlResult, 0, 0, result, sizeof(result));
    MC_LOG_INFO("report CamCtrlResult viPortId[%u], camCtrlCmd[%d], errCode[%d]", 0u, 22, 14);
}

void JvqvDealWinGetFirstFrame(const JVQV_S_MESSAGE *head)
{
    WinEvent(head, kEvFirstFrame, "report first frame viPortId[%u], isDec[%d], surfaceId[%u]");
}

void JvqvDealWinDestroyLink(const JVQV_S_MESSAGE *head)
{
    WinEvent(head, kEvDestroyLink, "report win destroy link viPortId[%u], isDec[%d], surfaceId[%u]");
}

void JvqvDealCamCtrlResult(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("jvqvMsg");
        return;
    }
    const u8 *buffer = BufferOf(head);
    if (buffer == nullptr) {
        MC_NULL_TRACE("msg->ulParam1");
        return;
    }
    i32 result[3];
    if (memcpy_s(result, sizeof(result), buffer, head->ulParam2) != 0) {
        MC_LOG_ERR("memcpy error");
        ReturnBuffer(head);
        return;
    }
    (void)VideoSendNotifyMsg(kEvCamCtrlResult, 0, 0, result, sizeof(result));
    ReturnBuffer(head);
    JVQV_DEBUG_LOG("report CamCtrlResult viPortId[%u], camCtrlCmd[%d], errCode[%d]", static_cast<u32>(result[0]),
                   static_cast<int>(result[1]), static_cast<int>(result[2]));
}

void JVQV_DeviceUvcInfo(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("pstMsg");
        return;
    }
    const u32 event = head->usSubMsgID;
    const u8 *buffer = BufferOf(head);
    MC_INFO_TRACE("Send msg[%u] to north, dataLen = %u", event, head->ulParam2);
    if (VideoSendNotifyMsg(event, 0, 0, buffer, buffer != nullptr ? head->ulParam2 : 0) != VIDEO_OK) {
        MC_LOG_ERR("Send msg[%u] fail!", event);
    }
    if (event == kEvUvcPriProtoOff || event == kEvUvcPriProtoOn) {
        TagJvqvSmsg msg{};
        msg.routeWord = JVQV_BUFFER_MSG;
        msg.usMsgID = VIDEO_UVC_NOTIFY_PRI_PROTO;
        msg.ulParam1 = event == kEvUvcPriProtoOn ? 1 : 0;
        const u32 cpu = JVQV_GetLocalCpuId();
        if (JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VCODEC, &msg) != JVQV_OK) {
            MC_LOG_ERR("Send msg[%u] fail!", static_cast<u32>(VIDEO_UVC_NOTIFY_PRI_PROTO));
        }
    }
    if (head->ulParam1 != 0 && head->ulParam2 != 0) {
        ReturnBuffer(head);
    }
}

void JvqvDealVideoproxyDie(const JVQV_S_MESSAGE *)
{
    for (u32 i = 0; i < VIDEO_IN_PORT_NUM; i++) {
        NuviVideoInPortInfo &info = g_inPortManager[i].info;
        const u32 type = static_cast<u32>(info.videoPortType);
        if (info.isProxy != 0 ? type == kViProxyOwnType : type != kViVirtualType) {
            continue;
        }
        info.linkState = 0;
        NuviVideoInPortInfo gone;
        std::memset(&gone, 0, sizeof(gone));
        gone.videoPort = i;
        (void)VideoSendNotifyMsg(kEvViPlugState, 0, 0, &gone, sizeof(gone));
    }
    for (u32 o = 0; o < VIDEO_OUT_PORT_NUM; o++) {
        NuviVideoOutPortInfo &info = g_outPortManager[o].info;
        const u32 type = static_cast<u32>(info.portType);
        if (info.isProxy != 0 ? type == 0 : type != kVoVirtualType) {
            continue;
        }
        info.linkState = 0;
        std::vector<u8> gone(sizeof(NuviVideoOutPortInfo), 0);
        std::memcpy(gone.data(), &o, sizeof(o));  // videoPort opens the record
        (void)VideoSendNotifyMsg(kEvVoPlugState, 0, 0, gone.data(), static_cast<u32>(gone.size()));
    }
    MC_LOG_WARN("Videoproxy died, notify this event");
    (void)VideoSendNotifyMsg(kEvVideoDie, 0, 0, nullptr, 0);
    const JvqvMcSeams *seams = McSeams();
    (void)seams->stopLoop();
    MC_LOG_WARN("delete all Enc-streams.");
    for (u32 stm = VIDEO_ENC_STM_FIRST; stm < VIDEO_ENC_STM_FIRST + VIDEO_ENC_STM_NUM; stm++) {
        if (seams->deleteEnc(stm, 0) == VIDEO_OK) {
            MC_INFO_TRACE("succeed to delete EncStm %u.", stm);
        } else {
            seams->stmEncInitial(stm);
        }
    }
    MC_LOG_WARN("delete all Dec-streams.");
    for (u32 stm = 0; stm < VIDEO_DEC_STM_NUM; stm++) {
        if (seams->deleteDec(stm, 0) == VIDEO_OK) {
            MC_INFO_TRACE("succeed to delete DecStm %u.", stm);
        } else {
            seams->stmDecInitial(stm);
        }
    }
    (void)seams->delAllSwhvRoute();
    u32 ret = VideoDeviceStart();
    MC_LOG_INFO("VideoDeviceInit ret[%#x]", ret);
    const u32 mainSrc = VideoGetMainStreamSrc();
    ret = McVdm()->setViMainStreamSrc(mainSrc);
    MC_LOG_INFO("VideoVdmSetViMainStreamSrc[%u] ret[%#x]", mainSrc, ret);
}

// sub-message: the request's VIO message id; parameter 1: its port or
// stream; parameter 2: the code. No payload.
void JvqvDealVioRequestFailed(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("jvqvMsg");
        return;
    }
    const u32 body[3] = { head->usSubMsgID, static_cast<u32>(head->ulParam1), head->ulParam2 };
    MC_LOG_ERR("vio request[%#x] port or stream[%u] failed, code[%#x]", body[0], body[1], body[2]);
    (void)VideoSendNotifyMsg(kEvVioRequestFailed, 0, 0, body, sizeof(body));
}

void JvqvDealVideoproxyInitOk(const JVQV_S_MESSAGE *)
{
    MC_LOG_INFO("Videoproxy start OK, notify this event");
    (void)VideoSendNotifyMsg(kEvVideoActivate, 0, 0, nullptr, 0);
}

void VideoAnnotationReadyNotify(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("msg");
        return;
    }
    const u32 channel = static_cast<u32>(head->ulParam1);
    const u32 ret = VideoSendNotifyMsg(kEvAnnotationReady, channel, 0, nullptr, 0);
    JVQV_DEBUG_LOG("NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY channelID[%u], ret[%d]", channel,
                   static_cast<int>(ret));
    MC_LOG_INFO("NUVI_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY channelID[%u], ret[%d]", channel,
                static_cast<int>(ret));
}

void VideoBgResourceInitReadyNotify(const JVQV_S_MESSAGE *)
{
    MC_LOG_ERR("VideoBgResourceInitReadyNotify enter");
    g_bgResourceReady.store(1);
    const u32 ret = VideoSendNotifyMsg(kEvCapabilityUpdate, 0, 0, nullptr, 0);
    JVQV_DEBUG_LOG("NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE ret[%d]", static_cast<int>(ret));
    MC_LOG_INFO("NUVI_VIDEO_ON_VIDEO_CAPABILITY_UPDATE ret[%d]", static_cast<int>(ret));
}

void JVQV_McDealSetCodecCapability(const JVQV_S_MESSAGE *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("userMsg");
        return;
    }
    const u8 *buffer = BufferOf(head);
    if (buffer == nullptr) {
        MC_NULL_TRACE("userMsg->ulParam1");
        return;
    }
    MC_INFO_TRACE("received VIDEO_CODEC_MAIN_CAPABILITY msg");
    const u32 n = head->ulParam2 / kCodecAbilityLen;
    for (u32 i = 0; i < n; i++) {
        const u8 *rec = buffer + static_cast<size_t>(i) * kCodecAbilityLen;
        if (i < kEncAbilityRecords) {
            MergeEnc(i, rec);
        } else {
            MergeDec(i - kEncAbilityRecords, rec);
        }
    }
    ReturnBuffer(head);
}

extern "C" {

u32 VideoSendNotifyMsg(u32 event, u32 param1, u32 param2, const void *data, u32 dataLen)
{
    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    {
        std::lock_guard<std::mutex> lock(g_northMutex);
        if (g_northProcName[0] == '\0') {
            MC_DEBUG_TRACE("Video north interface hasn't been register");
            return VIDEO_ERR;
        }
        std::memcpy(block.recvProcName, g_northProcName, VIDEO_NORTH_NAME_LEN);
        std::memcpy(block.recvTaskName, g_northTaskName, VIDEO_NORTH_NAME_LEN);
    }
    if (data != nullptr && dataLen > VIDEO_MAX_DATA_LEN) {
        MC_ERR_TRACE("notify msg[%u] data too long, dataLen[%u]", event, dataLen);
        return VIDEO_ERR_PARAM;
    }
    const u32 len = data != nullptr ? dataLen : 0;
    auto *buffer = static_cast<u8 *>(calloc(1, static_cast<size_t>(len) + VIDEO_HEAD_LEN));
    if (buffer == nullptr) {
        MC_LOG_ERR("malloc failed");
        return VIDEO_ERR;
    }
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.usMsgID = static_cast<u16>(event);
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    std::memcpy(buffer, &head, sizeof(head));
    if (len != 0) {
        std::memcpy(buffer + VIDEO_HEAD_LEN, data, len);
    }
    block.kind = OS_MSG_KIND_ASYN;
    (void)strcpy_s(block.sendProcName, sizeof(block.sendProcName), JVQV_PROC_NAME);
    (void)strcpy_s(block.sendTaskName, sizeof(block.sendTaskName), "VCTL");
    block.msgId = event;
    block.recvCpuId = 0;
    block.dataLen = len + VIDEO_HEAD_LEN;
    block.data = buffer;
    MC_INFO_TRACE("Msg[%u] recvTaskName[%s] recvProcName[%s] recvTaskId[%d] sendProcName[%s] sendTaskName[%s]", event,
                  block.recvTaskName, block.recvProcName, 1, block.sendProcName, block.sendTaskName);
    const u32 ret = OsMsgAsynSend(&block);
    u32 result = VIDEO_OK;
    if (ret != 0) {
        MC_ERR_TRACE("send notify error ret=0x%x Msg[%u] recvTaskName[%s] recvProcName[%s]", ret, event,
                     block.recvTaskName, block.recvProcName);
        MC_LOG_ERR("send notify error ret=0x%x Msg[%u] recvTaskName[%s] recvProcName[%s] n_procName[%s] "
                   "n_taskName[%s] sendProcName[%s] sendTaskName[%s]",
                   ret, event, block.recvTaskName, block.recvProcName, block.recvProcName, block.recvTaskName,
                   block.sendProcName, block.sendTaskName);
        result = VIDEO_ERR;
    }
    free(buffer);
    return result;
}

u32 VideoAddPendingNotify(u32 event, const void *data, u32 dataLen)
{
    Pending entry{ event, PortOf(data, dataLen), {} };
    if (data != nullptr && dataLen != 0) {
        const u8 *p = static_cast<const u8 *>(data);
        entry.data.assign(p, p + dataLen);
    }
    // Only the latest report of one kind for one port waits.
    g_cbResendList.remove_if([&](const Pending &old) { return old.event == event && old.port == entry.port; });
    g_cbResendList.push_back(std::move(entry));
    return VIDEO_OK;
}

u32 VideoPendingNotifyCount(void)
{
    return static_cast<u32>(g_cbResendList.size());
}

u32 JvqvDealWinReportCallback(const NuviVideoDisplayWinInfo *info)
{
    if (info == nullptr) {
        MC_NULL_TRACE("info");
        return VIDEO_OK;
    }
    (void)VideoSendNotifyMsg(info->reportType != 0 ? kEvDestroyLink : kEvFirstFrame, 0, 0, info, sizeof(*info));
    JVQV_DEBUG_LOG("report win callback: reportType[%u] viPortId[%u], isDec[%d], surfaceId[%u]", info->reportType,
                   info->viPortId, static_cast<int>(info->isDec), info->surfaceId);
    MC_LOG_INFO("report win callback: reportType[%u] viPortId[%u], isDec[%d], surfaceId[%u]", info->reportType,
                info->viPortId, static_cast<int>(info->isDec), info->surfaceId);
    return VIDEO_OK;
}

void RegisterJvqvToVlinkFunc(void)
{
    std::function<int(NuviVideoDisplayWinInfo &)> report = [](NuviVideoDisplayWinInfo &info) {
        return static_cast<int>(JvqvDealWinReportCallback(&info));
    };
    const int ret = Call<&NuviVideoSetWinReportCb>(report);
    JVQV_DEBUG_LOG("RegisterJvqvToVlinkFunc done, ret[%d]", ret);
}

u32 VideoNotifyDecodeStatus(const NuviVideoDecodeInfo *info)
{
    if (info == nullptr) {
        MC_NULL_TRACE("decodeInfo");
        MC_LOG_ERR("%s is NULL!", "decodeInfo");
        return VIDEO_ERR;
    }
    const u32 stmNo = info->streamNo;
    // A stream past the table has no record to keep its size in.
    if (stmNo < VIDEO_DEC_STM_NUM) {
        g_decStmManager[stmNo].width = info->width;
        g_decStmManager[stmNo].height = info->height;
    } else {
        MC_ERR_TRACE("invalid %s: %u.", "udwStreamNo", stmNo);
    }
    MC_INFO_TRACE("udwStreamNo[%d] udwFrameRate[%d] udwWidth[%d] udwHeight[%d]", static_cast<int>(stmNo),
                  static_cast<int>(info->frameRate), static_cast<int>(info->width), static_cast<int>(info->height));
    auto normalise = [](u32 v) -> u32 {
        switch (v) {
        case 368: return 360;
        case 544: return 540;
        case 192: return 180;
        default: return v;
        }
    };
    const u32 record[5] = { stmNo, info->frameRate, 0, normalise(info->width), normalise(info->height) };
    const u32 ret = VideoSendNotifyMsg(kEvDecodeStatus, 0, 0, record, sizeof(record));
    JVQV_DEBUG_LOG("udwStreamNo[%d] udwFrameRate[%d] udwWidth[%d] udwHeight[%d] ret[%d]", static_cast<int>(stmNo),
                   static_cast<int>(info->frameRate), static_cast<int>(record[3]), static_cast<int>(record[4]),
                   static_cast<int>(ret));
    MC_LOG_INFO("VideoNotifyDecodeStatus StmNo[%u] FR[%d] W[%d] H[%d] ret[%d]", stmNo,
                static_cast<int>(info->frameRate), static_cast<int>(record[3]), static_cast<int>(record[4]),
                static_cast<int>(ret));
    return ret;
}

u32 VideoNotifyDecodeIframeReq(u32 streamNo)
{
    MC_INFO_TRACE("NUVI_VIDEO_ON_IFREAME_REQUEST udwStreamNo[%d]", static_cast<int>(streamNo));
    return VideoSendNotifyMsg(kEvIFrameRequest, streamNo, 0, nullptr, 0);
}

u32 VideoNotifyWallPaperDecodeOk(u32 inEngNo)
{
    MC_INFO_TRACE("NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY inEngNo[%u]", inEngNo);
    const u32 ret = VideoSendNotifyMsg(kEvWallpaperDecOk, inEngNo, 0, nullptr, 0);
    JVQV_DEBUG_LOG("NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY inEngNo[%u], ret[%d]", inEngNo, static_cast<int>(ret));
    MC_LOG_INFO("NUVI_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY inEngNo[%u], ret[%d]", inEngNo, static_cast<int>(ret));
    return ret;
}

u32 VideoSwitchEncCodecType(u32 pluginType)
{
    static const u32 kEntries[] = { 2, 0, 1, 4, 5 };
    if (pluginType >= sizeof(kEntries) / sizeof(kEntries[0])) {
        MC_WARN_TRACE("VideoSwitchEncCodecType error type=%d", static_cast<int>(pluginType));
        return kNoEntry;
    }
    return kEntries[pluginType];
}

u32 VideoSwitchDecCodecType(u32 pluginType)
{
    static const u32 kEntries[] = { 9, 7, 8, 11, 12, 13 };
    if (pluginType >= sizeof(kEntries) / sizeof(kEntries[0])) {
        MC_WARN_TRACE("VideoSwitchDecTypeIndex error type=%d", static_cast<int>(pluginType));
        return kNoEntry;
    }
    return kEntries[pluginType];
}

u32 VideoGetBgResourceReady(void)
{
    return g_bgResourceReady.load();
}

void VideoGetNorthAddr(char *procName, char *taskName)
{
    std::lock_guard<std::mutex> lock(g_northMutex);
    if (procName != nullptr) {
        std::memcpy(procName, g_northProcName, VIDEO_NORTH_NAME_LEN);
    }
    if (taskName != nullptr) {
        std::memcpy(taskName, g_northTaskName, VIDEO_NORTH_NAME_LEN);
    }
}

}  // extern "C"
