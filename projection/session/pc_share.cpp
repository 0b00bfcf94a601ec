// Share start and stop: the conversation with the endpoint that starts and
// ends sending the screen.
//
//   play -> 30002 (token request, share time-out armed)
//   31002 granted -> 20014 + 20004 (encode parameters, local capabilities)
//   21004 codec information -> media channel opened -> 20005 (start)
//   21010 accepted, 21006 running -> status send, notify 4
//   stop -> 20006; 21007 pause and 31003 stop from the endpoint
//
// The play request runs on task "process", the handlers on the receive
// thread, the time-out on the timer thread. What touches the media side (the
// capability submission, the media channel's open and close and what follows
// them on the wire) runs on the media worker, in the order the messages
// came: the receive thread checks, copies and posts, and the stop request
// runs its steps there and waits. Every flag and word of the
// control-connection record used here goes through PcWordGet/PcWordSet; the
// time-out timer handle belongs to whoever takes it out of the record. The
// encoder control that follows a running share is pc_encoder_ctrl.cpp.
#include "pc_share.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstring>
#include <memory>
#include <string>

#include "nuvi_bytes.h"
#include "os_timer.h"
#include "pc_caps.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_share_internal.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_reverse_ctrl.h"
#include "pc_media_face.h"

namespace {

// The 20014 body: little-endian fields at fixed offsets, zero elsewhere.
constexpr u32 kEncVideoCodec = 0;
constexpr u32 kEncVideoProfile = 17;
constexpr u32 kEncVideoLevel = 18;
constexpr u32 kEncVideoWidth = 20;
constexpr u32 kEncVideoHeight = 24;
constexpr u32 kEncVideoFec = 52;
constexpr u32 kEncVideoBandwidth = 948;
constexpr u32 kEncAudioFormat = 1376;
constexpr u32 kEncAudioBitRate = 1380;
constexpr u32 kEncAudioSampleRate = 1384;
constexpr u32 kEncAudioPayload = 1388;
constexpr u32 kEncAudioChannels = 1392;
constexpr u32 kAudioBitRate = 64;
constexpr u32 kPayloadOpus = 116;
constexpr u32 kPayloadOther = 20;
constexpr u32 kProjectionCtrlTypeAuthorised = 1;  // projection needs authorisation

// The extension: a signed length at 92, the JSON text from 96.
constexpr u32 kExtLengthAt = PC_CODEC_INFO_LEN;
constexpr u32 kExtTextAt = PC_CODEC_INFO_LEN + 4;

constexpr u32 kShareStatusStopped = 2;  // PontivarServStatus reported for a pause or stop
constexpr u32 kReasonByEndpointPause = 0;
constexpr u32 kReasonByEndpointStop = 1;

// The little-endian fields of the encoder parameters record.
class EncodeParams {
public:
    EncodeParams() { (void)memset_s(bytes_, sizeof(bytes_), 0, sizeof(bytes_)); }
    EncodeParams(const EncodeParams &) = delete;
    EncodeParams &operator=(const EncodeParams &) = delete;
    void Put8(u32 at, u32 v) { (void)writer_.PutU8At(at, static_cast<u8>(v)); }
    void Put16(u32 at, u32 v) { (void)writer_.PutLe16At(at, static_cast<u16>(v)); }
    void Put32(u32 at, u32 v) { (void)writer_.PutLe32At(at, v); }
    const u8 *data() const { return bytes_; }

private:
    u8 bytes_[PC_ENC_PARAMS_LEN];
    NuviByteWriter writer_{bytes_, sizeof(bytes_)};
};

tagProjectionCConnectCGlbMngrT *Record()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

// The record an application request works on; its absence is logged.
tagProjectionCConnectCGlbMngrT *RequestRecord()
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "get tcp param failed");
    }
    return record;
}

u32 ConfState(const tagProjectionCConnectCGlbMngrT *record)
{
    return PcWordGet(record->conferenceState);
}

void StartReverseCtrl(tagProjectionCConnectCGlbMngrT *record)
{
    ProjectionClientReverseCtrlStart();
    PcWordSet(record->reverseCtrlGranted, 0);
    PcWordSet(record->reverseCtrlRunning, 1);
}

void StopReverseCtrl(tagProjectionCConnectCGlbMngrT *record)
{
    PcWordSet(record->reverseCtrlRunning, 0);
    PcWordSet(record->reverseCtrlGranted, 0);
    ProjectionClientReverseCtrlStop();
}

// A share start that ends before the endpoint granted it (refused token,
// time-out): reverse control stops and the session is idle again, so no
// input of the endpoint is taken while nothing is shared.
void AbandonShareStart(tagProjectionCConnectCGlbMngrT *record)
{
    if (GetZirStatus() != PC_STATUS_VERIFYING) {
        return;
    }
    StopReverseCtrl(record);
    SetZirStatus(PC_STATUS_CONNECT);
    PC_LOG(PC_LOG_INFO, "share start abandoned, reverse control stopped");
}

void ShareTimeoutProc(void *arg)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr || arg == nullptr) {
        return;
    }
    // Only the one who takes the handle out frees it.
    void *expected = arg;
    if (!__atomic_compare_exchange_n(&record->shareTimeoutTimer, &expected, nullptr, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        return;
    }
    PC_LOG(PC_LOG_ERR, "shareTimeoutTimer timeout.");
    // The endpoint did not answer the token request: that, not the network,
    // is what the application hears.
    (void)NotifyStartPlayTokenUnanswered();
    (void)OsFreeRelTimer(arg);
    AbandonShareStart(record);
}

u32 StartPlayProcess(tagProjectionCConnectCGlbMngrT *record)
{
    if (PcWordGet(record->projectionAuthorised) == 0 &&
        PcWordGet(record->projectionCtrlType) == kProjectionCtrlTypeAuthorised) {
        (void)ProjectionClientNotifyErrorStatus(PC_ERROR_PROJECTION_NOT_AUTHORISED);
    }
    u32 status = GetZirStatus();
    if (status == PC_STATUS_SEND) {
        (void)ProjectionClientNotifyReqTokenResult(PC_TOKEN_ALREADY_SHARING);
        return 0;
    }
    if (status == PC_STATUS_FREE) {
        PC_LOG(PC_LOG_ERR, "forbiden send token request, status: %d", static_cast<int>(status));
        return 1;
    }
    SetZirStatus(PC_STATUS_VERIFYING);
    StartReverseCtrl(record);
    PC_LOG(PC_LOG_INFO, "start play success");
    return 0;
}

void LogLocalCaps(const ZirInLocalVideoCapS &c)
{
    PC_LOG(PC_LOG_INFO, "udwBandwidth = %u ", c.udwBandwidth);
    PC_LOG(PC_LOG_INFO, "udwFrameRate = %u ", c.udwFrameRate);
    PC_LOG(PC_LOG_INFO, "picFormat = 0x%x ", static_cast<u32>(c.picFormatBits));
    PC_LOG(PC_LOG_INFO, "bIsCustomPicFormat = %u ", static_cast<u32>(c.bIsCustomPicFormat));
    PC_LOG(PC_LOG_INFO, "nCustomPicFormat = %u ", static_cast<u32>(c.nCustomPicFormat));
    u32 custom = c.nCustomPicFormat < PC_CUSTOM_PIC_FORMATS ? c.nCustomPicFormat : PC_CUSTOM_PIC_FORMATS;
    for (u32 i = 0; i < custom; ++i) {
        const ZirInCustomPicFormat &f = c.aCustomPicFormat[i];
        PC_LOG(PC_LOG_INFO, "aCustomPicFormat[%u] = %u %ux%u %ux%u ", i, f.udwFrameRate,
               static_cast<u32>(f.uwMaxCustomPicWidth), static_cast<u32>(f.uwMaxCustomPicHeight),
               static_cast<u32>(f.uwMinCustomPicWidth), static_cast<u32>(f.uwMinCustomPicHeight));
    }
    PC_LOG(PC_LOG_INFO, "bH264SVC = %u ", static_cast<u32>(c.bH264SVC));
    PC_LOG(PC_LOG_INFO, "ucH264Num = %u ", static_cast<u32>(c.ucH264Num));
    for (u32 i = 0; i < PC_H264_CAPS; ++i) {
        const ZirInH264Cap &h = c.stH264Cap[i];
        PC_LOG(PC_LOG_INFO, "stH264Cap[%u] = %u %u %u %u ", i, static_cast<u32>(h.isExist),
               static_cast<u32>(h.h264Profile), static_cast<u32>(h.h264Level), h.h264FrameRate);
    }
    PC_LOG(PC_LOG_INFO, "udwReverseCtrl = %u ", c.udwReverseCtrl);
    PC_LOG(PC_LOG_INFO, "stDataCap = %ux%u@%u ", c.dataCapWidth, c.dataCapHeight, c.dataCapFrameRate);
    PC_LOG(PC_LOG_INFO, "stH265Cap.isExist = %u ", static_cast<u32>(c.h265IsExist));
    PC_LOG(PC_LOG_INFO, "h265LevelId = %u ", static_cast<u32>(c.h265LevelId));
    PC_LOG(PC_LOG_INFO, "h265MaxFps = %u ", static_cast<u32>(c.h265MaxFps));
    PC_LOG(PC_LOG_INFO, "h265MaxBR = %u ", c.h265MaxBR);
    PC_LOG(PC_LOG_INFO, "stMouseCap.isExist = %u ", static_cast<u32>(c.mouseCapIsExist));
    PC_LOG(PC_LOG_INFO, "stMouseCap.ucFrameRate = %u ", static_cast<u32>(c.mouseCapFrameRate));
    PC_LOG(PC_LOG_INFO, "stH264HwCap.bH264HwSVC = %u ", static_cast<u32>(c.bH264HwSVC));
    PC_LOG(PC_LOG_INFO, "stH264HwCap.ucH264HwNum = %u ", static_cast<u32>(c.ucH264HwNum));
}

// A share the endpoint granted that cannot start on this side (the media
// side refused the codec information, the media channel did not open, the
// start could not be sent): the media closes, reverse control stops, the
// endpoint is told the share stopped and the session is idle again before
// the application hears of it as of a failed play request.
void FailShareStart(tagProjectionCConnectCGlbMngrT *record)
{
    (void)ProjectionClientCloseMediaChannel();
    StopReverseCtrl(record);
    PcWordSet(record->submitDoneFlag, 0);
    PcWordSet(record->submitDoneNext, 0);
    PcWordSet(record->startPending, 0);
    if (ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, 0, 0, nullptr) != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] dev stop share data fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX));
    }
    SetZirStatus(PC_STATUS_CONNECT);
    (void)ProjectionClientNotifyError(PC_API_PLAY);
}

// Opens the media channel and asks the endpoint to start (20005). Non-zero
// when the channel did not open or the start could not be sent: nothing
// was started then.
u32 OpenShare(tagProjectionCConnectCGlbMngrT *record)
{
    PC_LOG(PC_LOG_INFO, "Start OpenMediaEncoder");
    u32 ret = ProjectionClientOpenMediaChannel(PcWordGet(record->mediaSessionId), ConfState(record));
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ZirCM_OpenChannel fail: 0x%x", ret);
        return 1;
    }
    ret = ProjectionClientStartRealtimeFrameTimer();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientStartRealtimeFrameTimer fail: 0x%x", ret);
        return ret;
    }
    // Pending before the start leaves: the answer (21010, 21006) comes on
    // the receive thread and may be there before the send returns.
    PcWordSet(record->startPending, 1);
    ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, 0, 0, nullptr);
    if (ret != 0) {
        PcWordSet(record->startPending, 0);
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] dev share data fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX));
        return ret;
    }
    return 0;
}

// The media steps of a codec information record (21004), on the media
// worker: the record to the media side, then the share opened unless the
// endpoint asked for no start; a step that fails ends the share start.
void StartShareMedia(const ZirInCodecInfoS &info, bool startCast)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    u32 mediaId = PcWordGet(record->mediaSessionId);
    if (ProjectionClientApplyCodecInfo(mediaId, ConfState(record), &info, false) != 0) {
        FailShareStart(record);
        return;
    }
    if (startCast) {
        u32 ret = OpenShare(record);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "projectionClientShareData fail : 0x%x", ret);
            FailShareStart(record);
            return;
        }
    }
    PC_LOG(PC_LOG_INFO, "Submit Data Result: [Ok]");
}

// The endpoint ended the share (31003, or a refused start): on the media worker.
void CloseEncoderNow()
{
    u32 status = GetZirStatus();
    PC_LOG(PC_LOG_INFO, "the current connect status: %d[1:connecting; 5:send]", static_cast<int>(status));
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (ProjectionClientGetGlbCfg() == nullptr || record == nullptr) {
        PC_LOG(PC_LOG_ERR, "ZirConfig is NULL");
        return;
    }
    u32 ret = ProjectionClientCloseMediaChannel();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "MediaCloseEncoder result: 0x%x[0:success]", ret);
    }
    StopReverseCtrl(record);
    PcWordSet(record->submitDoneFlag, 0);
    PcWordSet(record->submitDoneNext, 0);
    PcWordSet(record->startPending, 0);
    if (status != PC_STATUS_CONNECT) {
        (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kReasonByEndpointStop);
    }
    SetZirStatus(PC_STATUS_CONNECT);
}

// The stop request's steps, on the media worker.
u32 StopPlayNow()
{
    tagProjectionCConnectCGlbMngrT *record = RequestRecord();
    if (record == nullptr) {
        return 1;
    }
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, 0, 0, nullptr);
    if (ret != 0) {
        // The endpoint still shares: nothing here changes either.
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] dev stop share data fail",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX));
        return ret;
    }
    PcWordSet(record->submitDoneFlag, 0);
    PcWordSet(record->submitDoneNext, 0);
    u32 status = GetZirStatus();
    if (status != PC_STATUS_SEND) {
        PC_LOG(PC_LOG_ERR, "forbiden send token request, status: %d", static_cast<int>(status));
        if (PcWordGet(record->reverseCtrlRunning) != 0) {
            StopReverseCtrl(record);
        }
        (void)ProjectionClientCloseMediaChannel();
        return 1;
    }
    StopReverseCtrl(record);
    (void)ProjectionClientCloseMediaChannel();
    (void)ProjectionClientNotifyStopPlay();
    SetZirStatus(PC_STATUS_CONNECT);
    PC_LOG(PC_LOG_INFO, "stop play success");
    return 0;
}

}  // namespace

// ---- Shared with the encoder control (pc_share_internal.h) ----

u32 ProjectionClientCopyCodecInfo(const u8 *body, u32 length, ZirInCodecInfoS *info)
{
    (void)memset_s(info, sizeof(*info), 0, sizeof(*info));
    u32 n = length < PC_CODEC_INFO_LEN ? length : PC_CODEC_INFO_LEN;
    if (body == nullptr || n == 0) {
        return 0;
    }
    return memcpy_s(info, sizeof(*info), body, n) == EOK ? n : 0;
}

void ProjectionClientShareNoteCodecInfo(const ZirInCodecInfoS *info)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr || info == nullptr) {
        return;
    }
    u32 granted = PcWordGet(record->reverseCtrlRunning) != 0 && info->reverseCtrl != 0 ? 1u : 0u;
    PcWordSet(record->reverseCtrlGranted, granted);
}

void ProjectionClientNotifyCodecInfo(const void *body, u32 length)
{
    u32 ret = ProjectionClientMsgSend(PONTIVAR_ON_CODEC_INFO, 0, 0, length, 0, body, length, PC_TASK_NOTIFY, 0,
                                      PC_TASK_NOTIFY, 0, PC_MSG_RESERVED, 0, 1);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Failed to send message, ret = %u", ret);
    }
}

void ProjectionClientLogCodecErrCode(const u8 *body, u32 length)
{
    char code[4] = {0};
    (void)snprintf_s(code, sizeof(code), sizeof(code) - 1, "%u", static_cast<u32>(body[0]));
    PC_LOG(PC_LOG_ERR, "Not support the zir client, the datalen is: %u, the errcode is: %s", length, code);
}

u32 ProjectionClientApplyCodecInfo(u32 mediaId, u32 confState, const ZirInCodecInfoS *info, bool logShape)
{
    u32 out = 0;
    u32 ret = ProjectionClientMediaSetCommonCaps(mediaId, info, &out, confState);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientMediaSetCommonCaps set media data fail: 0x%x", ret);
        return ret;
    }
    ProjectionClientShareNoteCodecInfo(info);
    u32 shape = 0;
    if (IsMouseIndependent(info, &shape) == 0) {
        (void)ProjectionClientNotifyMouseStyle(shape);
        if (logShape) {
            PC_LOG(PC_LOG_INFO, "CastMouseManager mouseShape[%u]", shape);
        }
    }
    if (out != 0) {
        ProjectionClientSendEncParamsToTerminal(1);
    }
    return 0;
}

// ---- Share time-out ----

u32 StartTimerForShareTimeout(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return 1;
    }
    if (PcWordGet(record->shareTimeoutTimer) != nullptr) {
        PC_LOG(PC_LOG_INFO, "shareTimeoutTimer is running.");
        return 0;
    }
    OsRelTimer timer = OsCreateRelTimerM(ShareTimeoutProc, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "create shareTimeoutTimer fail");
        return 1;
    }
    void *none = nullptr;
    if (!__atomic_compare_exchange_n(&record->shareTimeoutTimer, &none, timer, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        (void)OsFreeRelTimer(timer);  // another one started meanwhile
        PC_LOG(PC_LOG_INFO, "shareTimeoutTimer is running.");
        return 0;
    }
    u32 ret = OsStartRelTimer(timer, PC_SHARE_TIMEOUT_MS, timer);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "start shareTimeoutTimer fail: 0x%x", ret);
        void *mine = timer;
        if (__atomic_compare_exchange_n(&record->shareTimeoutTimer, &mine, nullptr, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE)) {
            (void)OsFreeRelTimer(timer);
        }
        return 1;
    }
    return 0;
}

void CloseShareTimeoutTimer(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    void *timer = PcWordSwap(record->shareTimeoutTimer, nullptr);
    if (timer != nullptr) {
        (void)OsFreeRelTimer(timer);
        PC_LOG(PC_LOG_INFO, "Free shareTimeoutTimer success");
    }
}

// ---- Codec information extension ----

u32 ParseCodecInfoExt(const u8 *data, u32 length, ZirInCodecInfoExt *ext)
{
    if (ext == nullptr) {
        return 1;
    }
    ext->startCast = 1;
    ext->isMultiCast = 0;
    if (length > PC_CODEC_INFO_BODY_MAX) {
        return 1;
    }
    if (data == nullptr || length < PC_CODEC_INFO_EXT_MIN) {
        return 0;
    }
    i32 extLen = 0;
    if (memcpy_s(&extLen, sizeof(extLen), data + kExtLengthAt, sizeof(extLen)) != EOK) {
        return 1;
    }
    if (extLen <= 0 || static_cast<u64>(kExtTextAt) + static_cast<u64>(extLen) > length) {
        return 0;
    }
    // The text ends at its first zero byte, if it has one.
    const char *text = reinterpret_cast<const char *>(data + kExtTextAt);
    size_t textLen = strnlen(text, static_cast<size_t>(extLen));
    Json::Value root;
    if (!JsonParseStrict(text, textLen, &root) || !root.isObject()) {
        PC_LOG(PC_LOG_ERR, "parse string failed");
        return 0;
    }
    u32 value = 0;
    if (root.isMember("startCast") && JsonGetUint32(root, "startCast", sizeof("startCast") - 1, &value) == 0) {
        ext->startCast = value;
    }
    if (root.isMember("isMultiCast") && JsonGetUint32(root, "isMultiCast", sizeof("isMultiCast") - 1, &value) == 0) {
        ext->isMultiCast = value;
    }
    return 0;
}

// ---- Application requests ----

u32 ProjectionClientStartPlay(u32, const void *, u32)
{
    tagProjectionCConnectCGlbMngrT *record = RequestRecord();
    if (record == nullptr) {
        return 1;
    }
    if (IsReconnecting() != 0) {
        (void)NotifyStartPlayWhenReconnect();
        return 0;
    }
    if (GetZirStatus() == PC_STATUS_MIRRORING) {
        (void)NotifyStartPlayMirroring();
        return 0;
    }
    if (StartPlayProcess(record) != 0) {
        PC_LOG(PC_LOG_ERR, "StartPlayProcess ERROR.");
        (void)NotifyStartPlayNetworkBad();
        return 0;
    }
    (void)StartTimerForShareTimeout();
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, 0, 0, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] send token request fail: 0x%x",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ), ret);
        return ret;
    }
    return 0;
}

u32 ProjectionClientStopPlay(u32, const void *, u32)
{
    u32 ret = 1;
    ProjectionMediaWorker::Run([&ret] { ret = StopPlayNow(); });
    return ret;
}

// ---- Capability submission ----

u32 ProjectionClientSendSubmitEnCode(void)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return 1;
    }
    // The negotiated values are published by the answer count.
    (void)PcWordGet(cfg->mediaCapsApplied);
    const ProjectionClientVideoCaps &video = cfg->commonVideoCaps;
    const ProjectionClientAudioFormat &audio = cfg->currentAudio;
    EncodeParams params;
    params.Put32(kEncVideoCodec, video.codec);
    params.Put8(kEncVideoProfile, video.profile);
    params.Put16(kEncVideoLevel, video.level);
    params.Put32(kEncVideoWidth, video.width);
    params.Put32(kEncVideoHeight, video.height);
    params.Put32(kEncVideoFec, video.fec);
    params.Put32(kEncVideoBandwidth, video.bandwidth);
    params.Put32(kEncAudioFormat, audio.format);
    params.Put32(kEncAudioBitRate, kAudioBitRate);
    params.Put32(kEncAudioSampleRate, audio.sampleRate);
    params.Put32(kEncAudioPayload, audio.format == PC_AUDIO_FORMAT_OPUS ? kPayloadOpus : kPayloadOther);
    params.Put32(kEncAudioChannels, audio.channels);
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM, 0, PC_ENC_PARAMS_LEN,
                                                 params.data());
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "projection_client_send_ctrlmessage[%d] send submit data error",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM));
    }
    return ret;
}

u32 ProjectionClientSendSubmitData(void)
{
    PC_LOG(PC_LOG_INFO, "ProjectionClientSendSubmitData");
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr || ProjectionClientGetGlbCfg() == nullptr) {
        PC_LOG(PC_LOG_ERR, "tcp or cfg manager is null");
        return 1;
    }
    u32 status = GetZirStatus();
    if (status != PC_STATUS_CONNECT && status != PC_STATUS_VERIFY) {
        PC_LOG(PC_LOG_ERR, "ZirStatus is %d, not connect or verify!", static_cast<int>(status));
        return 1;
    }
    u32 sentBefore = PcWordGet(record->submitDoneNext);
    PcWordSet(record->submitDoneFlag, 0);
    PcWordSet(record->submitDoneNext, 1);
    PcWordSet(record->reverseCtrlGranted, 0);

    UpdateVideoEncCap(true);
    UpdateCustomFormat();
    u32 ret = ProjectionClientSetLocalVideoCaps();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSetLocalVideoCaps fail: 0x%x", ret);
    }
    ZirInLocalVideoCapS caps;
    (void)memset_s(&caps, sizeof(caps), 0, sizeof(caps));
    ret = ProjectionClientGetLocalCapsForTrans(&caps);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientGetLocalCapsForTrans fail: 0x%x", ret);
    }
    if (ProjectionClientCfgGetIsSupportMouseShape() == 0) {
        caps.mouseCapIsExist = 0;
        caps.mouseCapFrameRate = 0;
    }
    LogLocalCaps(caps);
    CheckMediaCapabilityNegotiateCallBackAndSetEncyptMode();

    (void)ProjectionClientSendSubmitEnCode();
    ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, 0, PC_LOCAL_CAPS_LEN, &caps);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSentTlsCtrlMessage[%d] send submit data error: 0x%x",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA), ret);
        PcWordSet(record->submitDoneNext, sentBefore);
        return ret;
    }
    return 0;
}

// ---- Message handlers (receive thread) ----

void ProjectionClientTokenReqResult(const u8 *, u32, u32 param1, u32 param2)
{
    PC_LOG(PC_LOG_INFO, "token request result p1:%u, p2:%u", param1, param2);
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    CloseShareTimeoutTimer();
    if (param1 != 0) {
        (void)ProjectionClientNotifyReqTokenResult(param1);
        AbandonShareStart(record);
        return;
    }
    // A grant that comes after the time-out gave the start up: the share
    // goes on, with reverse control running again.
    if (PcWordGet(record->reverseCtrlRunning) == 0 && GetZirStatus() == PC_STATUS_CONNECT) {
        StartReverseCtrl(record);
    }
    SetZirStatus(PC_STATUS_VERIFY);
    // The submission gathers the local capabilities from the media side.
    (void)ProjectionMediaWorker::Post([] { (void)ProjectionClientSendSubmitData(); });
}

void ProjectionClientSubmitDataResult(const u8 *body, u32 length, u32, u32)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    if (PcWordGet(record->submitDoneNext) == 0) {
        PC_LOG(PC_LOG_INFO, "not send 20004 no need deal 21004");
        return;
    }
    PcWordSet(record->submitDoneFlag, 1);
    if (body == nullptr || length == 0) {
        PC_LOG(PC_LOG_ERR, "Not support the zir client, the data is null");
        return;
    }
    if (length == 1) {
        ProjectionClientLogCodecErrCode(body, length);
        return;
    }
    if (length > PC_CODEC_INFO_BODY_MAX) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientSubmitDataResult pGetData CAST_MALLOC failed.");
        return;
    }
    ZirInCodecInfoS info;
    u32 copied = ProjectionClientCopyCodecInfo(body, length, &info);
    ZirInCodecInfoExt ext;
    (void)ParseCodecInfoExt(body, length, &ext);
    PcWordSet(record->multicastFlag, ext.isMultiCast != 0 ? 1 : 0);

    ProjectionClientNotifyCodecInfo(&info, copied);

    const bool startCast = ext.startCast != 0;
    (void)ProjectionMediaWorker::Post([info, startCast] { StartShareMedia(info, startCast); });
}

void ProjectionClientSendAuxResult(const u8 *, u32, u32 param1, u32 param2)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    if (param1 != 0) {
        CloseShareTimeoutTimer();
        (void)ProjectionClientNotifyAuxResult(param1, param2);
        ProjectionClientCloseEncoder(nullptr, 0, 0, 0);
        return;
    }
    PcWordSet(record->submitDoneFlag, 1);
    PcWordSet(record->startPending, 0);
}

void ProjectionClientSendAuxInd(const u8 *, u32, u32, u32)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr) {
        return;
    }
    if (PcWordGet(record->submitDoneFlag) == 0) {
        PC_LOG(PC_LOG_ERR, "Receive the state msg before submit data. so return!");
        return;
    }
    PcWordSet(record->startPending, 0);
    if (GetZirStatus() != PC_STATUS_SEND) {
        SetZirStatus(PC_STATUS_SEND);
    }
    (void)ProjectionClientNotifyStartPlay();
}

void ProjectionClientStopAuxInd(const u8 *, u32, u32, u32)
{
    tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr || PcWordGet(record->submitDoneFlag) == 0) {
        return;
    }
    if (PcWordGet(record->startPending) != 0) {
        PC_LOG(PC_LOG_INFO, "Receive 21007 between 20005 and 21010/21006. so return!");
        return;
    }
    if (GetZirStatus() == PC_STATUS_SEND) {
        (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kReasonByEndpointPause);
    }
    SetZirStatus(PC_STATUS_CONNECT);
}

void ProjectionClientCloseEncoder(const u8 *, u32, u32, u32)
{
    (void)ProjectionMediaWorker::Post(CloseEncoderNow);
}

u32 ProjectionClientIsReverseCtrlAllowed(void)
{
    const tagProjectionCConnectCGlbMngrT *record = Record();
    if (record == nullptr || GetZirStatus() != PC_STATUS_SEND) {
        return 0;
    }
    // The grant belongs to this share's submission: a session that never
    // submitted (or was torn down since) grants nothing.
    return PcWordGet(record->submitDoneNext) != 0 && PcWordGet(record->reverseCtrlRunning) != 0 &&
                   PcWordGet(record->reverseCtrlGranted) != 0
               ? 1u
               : 0u;
}
