// Server operations that the request handlers call: start of the stream
// layer, stream configuration, encryption, statistics and keep-alive, and
// the one-to-one forwards to the stream layer.
#include <string.h>

#include <initializer_list>

#include "media_process_log.h"
#include "mediaprocess_server.h"
#include "mp_stream_layer.h"
#include "vid_layer.h"

#define MP_LOG_SOURCE "mediaprocess_server"

namespace {

constexpr u32 kSendJitterMs = 2000;
constexpr u32 kBindTries = 10;
constexpr u32 kStatLineOffset = 0;
constexpr u32 kStatNetworkOffset = 16;
constexpr u32 kStatErrorOffset = 52;
constexpr u32 kStatJitterOffset = 68;
constexpr u32 kKeepAliveH460 = 2;

// Requests reach the stream layer only once an Initialize has started it;
// before that its tables do not exist.
bool StreamReady()
{
    return StreamIsTaskRun() != 0;
}

u32 UserOf(u32 strmNo)
{
    return StreamReady() ? StreamGetUserIdFromStrmNo(strmNo) : MP_RESULT_NO_USER;
}

u32 AntiLossAlg(u32 antiLoss)
{
    switch (antiLoss) {
        case 0:
            return 2;
        case 1:
            return 3;
        case 2:
            return 5;
        default:
            return 0;
    }
}

u8 SocketOption(u32 castType)
{
    switch (RtpUtilGetProduct()) {
        case 1:
            return castType == 1 ? 1 : 0;
        case 2:
            return 0;
        default:
            return 1;
    }
}

// Collects the results of the steps: the first failure is kept.
struct Steps {
    u32 result = 0;
    void Add(u32 ret)
    {
        if (ret != 0 && result == 0) {
            result = ret;
        }
    }
    void AddIf(bool counted, u32 ret)
    {
        if (counted) {
            Add(ret);
        }
    }
};

void ConfigVideoChannel(u32 strmNo, u32 sessionType, const StreamParam *param, Steps *steps)
{
    if (VidInitProcChannel(strmNo) == 1) {
        MP_LOG(MP_LOG_ERROR, "VidInitProcChannel failed strmNo:[%u]!", strmNo);
        steps->Add(1);
        return;
    }
    VidCfgParam cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.stmno = strmNo;
    cfg.proto = static_cast<u32>(param->vidProt);
    cfg.payload = param->payload;
    cfg.dtmfPayload = param->DtmfPayload;
    cfg.ssrc = param->ulSsrc;
    cfg.isFixed = param->bFixed;
    cfg.bitrate = param->bitrate;
    cfg.lineBitrate = param->LineBitrate;
    cfg.jbms = param->jitterbufferMs;
    cfg.sample = param->sample;
    cfg.extendId = param->extendId;
    cfg.arq = param->arq;
    cfg.nack = param->nack;
    cfg.antiloss = AntiLossAlg(param->antiLoss);
    cfg.streamType = sessionType;
    steps->Add(VidConfigureParam(&cfg));
}

void BindLocalAddresses(u32 userId, u32 strmNo, StreamParam *param, Steps *steps)
{
    StrmBindAddrReq rtp;
    StrmBindAddrReq rtcp;
    memset(&rtp, 0, sizeof(rtp));
    memset(&rtcp, 0, sizeof(rtcp));
    param->localRtpAddr.addr[sizeof(param->localRtpAddr.addr) - 1] = '\0';
    param->localRtcpAddr.addr[sizeof(param->localRtcpAddr.addr) - 1] = '\0';
    param->dev[sizeof(param->dev) - 1] = '\0';
    StreamFillSetlocalAddrParam(&rtp, userId, strmNo, param);
    StreamFillSetlocalRtcpAddrParam(&rtcp, userId, strmNo, param->localRtcpAddr.addr, param->dev, param->recvMode,
                                    &param->localRtcpAddr.port);
    u8 option = SocketOption(param->castType);
    for (StrmBindAddrReq *req : {&rtp, &rtcp}) {
        req->portLow = param->portRange.low;
        req->portHigh = param->portRange.high;
        req->sockOption = option;
    }
    const i32 p0 = param->localRtpAddr.port;
    const i32 q0 = param->localRtcpAddr.port;
    u32 rtpRet = 0;
    u32 rtcpRet = 0;
    for (u32 i = 0; i < kBindTries; i++) {
        rtpRet = StreamSsnBindLoalRtpAddr(&rtp);
        param->localRtcpAddr.port = static_cast<u16>(q0 + (param->localRtpAddr.port - p0));
        rtcpRet = StreamSsnBindLoalRtcpAddr(&rtcp);
        if (param->localRtpAddr.port - param->localRtcpAddr.port == p0 - q0) {
            break;
        }
        // The RTCP side moved: its port is the next one the RTP side tries.
        param->localRtpAddr.port = param->localRtcpAddr.port;
    }
    steps->Add(rtpRet);
    steps->Add(rtcpRet);
}

}  // namespace

u32 MediaProcessInitialize(StreamNotifyCallback eventCallback, StreamHidStatusCallback hidStatusCallback)
{
    if (STRM_TaskRun(eventCallback, hidStatusCallback) != 0) {
        MP_LOG(MP_LOG_ERROR, "Stream task run failed!");
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "MediaProcess initialize succeed!");
    return 0;
}

u32 MediaProcessConfigParameter(u32 strmNo, StreamParam *param)
{
    u32 userId = param != nullptr ? UserOf(strmNo) : MP_RESULT_NO_USER;
    if (param == nullptr || userId == MP_RESULT_NO_USER) {
        return 1;
    }
    MP_LOG(MP_LOG_INFO, "config stream[%#x] param, userId[%u]", strmNo, userId);
    PrintStreamParam(param);
    const u32 sessionType = MP_STRM_TYPE(strmNo);
    const u32 dir = MP_STRM_DIR(strmNo);
    Steps steps;
    if (sessionType == MP_SESSION_VIDEO || sessionType == MP_SESSION_AUX) {
        ConfigVideoChannel(strmNo, sessionType, param, &steps);
    }
    /* StreamSetProtocol and StreamSetMultiplex answer 1 also when they stored
     * the value: their results say nothing about the configuration. */
    (void)StreamSetProtocol(strmNo, param->protocol);
    steps.Add(StreamSetPayload(strmNo, param->payload));
    steps.Add(StreamSetDtmfPayload(strmNo, param->DtmfPayload));
    steps.Add(StreamSetMaxUserBandwidth(userId, param->LineBitrate));
    if (dir == MP_DIR_RECV) {
        steps.Add(StreamSsnSetBandwidth(userId, sessionType, param->sessionBitrate));
    }
    steps.Add(StreamSetMaxBandwidth(strmNo, param->bitrate));
    if (dir == MP_DIR_SEND && (sessionType == MP_SESSION_VIDEO || sessionType == MP_SESSION_AUX)) {
        param->jitterbufferMs = kSendJitterMs;
    }
    steps.Add(StreamCreateRtpChannel(strmNo));
    steps.Add(StreamSetJitterLength(strmNo, param->jitterbufferMs, param->sample));
    steps.Add(StreamSetRtpBit1x(strmNo, param->extendId));
    steps.Add(StreamSsnEnableRetrans(userId, sessionType, param->nack, param->arq, 0));
    if (param->rtcpTxMultiLen != 0) {
        steps.Add(StreamSsnSetMultiplexHdr(userId, strmNo, 1, param->rtcpTxMultiId, param->rtcpTxMultiLen));
    }
    if (param->rtcpRxMultiLen != 0) {
        steps.Add(StreamSsnSetMultiplexHdr(userId, strmNo, 2, param->rtcpRxMultiId, param->rtcpRxMultiLen));
    }
    (void)StreamSetMultiplex(strmNo, param->rtpMultiId, param->rtpMultiLen);
    steps.Add(StreamStrgySetAutoDownAntiLossAlg(strmNo, param->antiLoss));
    param->remoteRtcpAddr.addr[sizeof(param->remoteRtcpAddr.addr) - 1] = '\0';
    param->remoteRtpAddr.addr[sizeof(param->remoteRtpAddr.addr) - 1] = '\0';
    // A record without a remote address (the client's port reservation, a
    // stream before its peer is known) sets up its local side only: the
    // remote steps refuse the empty address, which fails nothing.
    const bool rtpRemote = param->remoteRtpAddr.addr[0] != '\0';
    const bool rtcpRemote = param->remoteRtcpAddr.addr[0] != '\0';
    steps.AddIf(rtcpRemote, StreamSsnCreateRtcpByTxAddr(userId, strmNo, param->remoteRtcpAddr.addr,
                                                        param->remoteRtcpAddr.port, param->localRtcpAddr.port));
    BindLocalAddresses(userId, strmNo, param, &steps);
    steps.AddIf(rtpRemote, StreamSsnSetRtpRmtAddr(userId, strmNo, param->remoteRtpAddr.port, param->remoteRtpAddr.addr));
    steps.AddIf(rtcpRemote,
                StreamSsnSetRtcpRmtAddr(userId, strmNo, param->remoteRtcpAddr.port, param->remoteRtcpAddr.addr));
    steps.Add(StreamSsnConfigSnp(userId, param->snpSwitch != 0 ? param->snpInterval : 0));
    steps.Add(StreamSetMultiplexToTransport(strmNo));
    steps.Add(StreamSetSSRC(strmNo, param->ulSsrc, param->bFixed));
    steps.Add(StreamRefreshSsrc(strmNo, param->ulSsrc, param->bFixed));
    steps.Add(StreamStrgyEnableSvcMode(strmNo, param->bFixed));
    steps.Add(StreamSsnSetRestrictSsrc(userId, strmNo, param->svcMaxSsrc, param->svcMinSsrc));
    param->modifyMode = 1;
    steps.Add(StreamSsnSetRedirectModifyMode(userId, strmNo, 1));
    steps.Add(StreamSsnSetAutoRemoteAddressMode(strmNo, param->autoRemote));
    steps.Add(StreamSetCastType(strmNo, param->castType));
    steps.Add(StreamSetAntiLoss(strmNo, param->antiLoss));
    if (steps.result != 0) {
        MP_LOG(MP_LOG_ERROR, "config stream[%#x] step failed:%#x", strmNo, steps.result);
    }
    return steps.result;
}

u32 MediaProcessConfigEncrypt(u32 strmNo, StreamEncryptParam *param)
{
    if (param == nullptr) {
        return MP_RESULT_NO_USER;
    }
    u32 ret = MP_RESULT_NO_USER;
    if (UserOf(strmNo) != MP_RESULT_NO_USER) {
        PrintConfigEncrypt(param);
        ret = StreamSsnEnableEncryption(strmNo, param->cryptoType != MP_CRYPTO_NONE ? 1 : 0, 0, param);
    }
    // The record is cleared whatever became of it.
    explicit_bzero(param, sizeof(*param));
    return ret;
}

u32 MediaProcessGetStatistics(u32 strmNo, StreamStatistics *stats)
{
    if (stats == nullptr) {
        return 1;
    }
    u32 userId = UserOf(strmNo);
    if (userId == MP_RESULT_NO_USER) {
        return MP_RESULT_NO_USER;
    }
    u8 *out = reinterpret_cast<u8 *>(stats);
    (void)StreamGetLineInfo(userId, out + kStatLineOffset);
    (void)StreamGetNetworkInfo(strmNo, out + kStatNetworkOffset);
    (void)StreamGetErrorInfo(strmNo, out + kStatErrorOffset);
    (void)StreamGetJitterInfo(strmNo, out + kStatJitterOffset);
    return 0;
}

u32 MediaProcessConfigKeepAlive(u32 strmNo, const MediaProcessKeepAlive *keepAlive)
{
    u32 userId = UserOf(strmNo);
    if (userId == MP_RESULT_NO_USER || keepAlive == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Get userId failed!");
        return MP_RESULT_NO_USER;
    }
    (void)StreamConfigH460(kKeepAliveH460);
    return StreamSsnConfigKeepAlive(userId, MP_STRM_TYPE(strmNo), keepAlive);
}

u32 MediaProcessSetLogPrintThreshold(u32 lineIndex, const MediaProcessLogThreshold *threshold)
{
    if (lineIndex > MP_LOG_LINE_MAX) {
        MP_LOG(MP_LOG_ERROR, "invalid userid %u", lineIndex);
        return 1;
    }
    if (threshold == nullptr) {
        MP_LOG(MP_LOG_ERROR, "threshold is null");
        return 1;
    }
    if (!StreamReady()) {
        return 1;
    }
    (void)StreamSetLogPrintThreshold(lineIndex, threshold);
    return 0;
}

u32 MediaProcessInitUser(u32 userType, u32 *userId)
{
    if (userId == nullptr || !StreamReady()) {
        return 1;
    }
    return StreamInitStrmUser(userType, userId);
}

u32 MediaProcessDeInitStrmUser(u32 userId)
{
    return StreamReady() ? StreamDeInitStrmUser(userId) : 1;
}

u32 MediaProcessAddStrmToUser(u32 userId, u32 strmNo)
{
    return StreamReady() ? StreamAddStrmToUser(userId, strmNo) : 1;
}

u32 MediaProcessBindStrmToQueue(u32 strmNo, u32 queueId, u8 serverTransfer)
{
    return StreamReady() ? StreamBindStrmToQueue(strmNo, queueId, serverTransfer) : 1;
}

u32 MediaProcessDelStrm(u32 strmNo)
{
    return StreamReady() ? StreamDelStrm(strmNo) : 1;
}

u32 MediaProcessEnableStrm(u32 strmNo)
{
    return StreamReady() ? StreamEnableStrm(strmNo) : 1;
}

u32 MediaProcessDisableStrm(u32 strmNo)
{
    return StreamReady() ? StreamDisableStrm(strmNo, 0) : 1;
}

u32 MediaProcessEnableSocketBypass(u32 strmNo, u8 enable, u64 first, u64 second)
{
    u32 userId = UserOf(strmNo);
    if (userId == MP_RESULT_NO_USER) {
        return MP_RESULT_NO_USER;
    }
    return StreamSsnEnableNonSocketMode(userId, strmNo, enable, first, second);
}

u32 MediaProcessConfigUserParam(u32 userId, const MediaProcessUserParam *param)
{
    if (param == nullptr || !StreamReady()) {
        return 1;
    }
    return StreamSetUserParam(userId, param);
}

u32 MediaProcessConfigExternalJitter(u32 strmNo, const MediaProcessExternalJitter *jitter)
{
    if (jitter == nullptr) {
        return MP_RESULT_NO_USER;
    }
    if (!StreamReady()) {
        return 1;
    }
    return StrmStrgyExternalDelayAndJitter(strmNo, jitter->totalDelay, jitter->secondDelay, jitter->netJitter,
                                           jitter->curJitter);
}

u32 MediaProcessDispatchMsg(const void *msg, u32 len)
{
    return StreamReady() ? StreamDispatchMsg(msg, len) : 1;
}

u32 MediaProcessHidSwitchStatusMsg(u8 status)
{
    return StreamReady() ? StreamHidSwitchStatusMsg(status) : 1;
}

u32 MediaProcessSendFlowIndication(u32 strmNo, u32 rate)
{
    return StreamReady() ? StreamSendFlowIndication(strmNo, rate) : 1;
}

u32 MediaProcessSendFlowRequest(u32 strmNo, u32 rate)
{
    return StreamReady() ? StreamSendFlowRequest(strmNo, rate) : 1;
}

u32 MediaProcessFirRequest(u32 strmNo)
{
    return StreamReady() ? StreamFirRequest(strmNo) : 1;
}

u32 MediaProcessPliFeedBack(u32 strmNo)
{
    return StreamReady() ? StreamPliFeedBack(strmNo) : 1;
}

u32 MediaProcessSendMultiFlowRequest(u32 strmNo, const StreamMultiFlow *flow)
{
    if (flow == nullptr) {
        return 1;
    }
    u32 userId = UserOf(strmNo);
    if (userId == MP_RESULT_NO_USER) {
        return MP_RESULT_NO_USER;
    }
    if (flow->num > MP_FLOW_ITEM_MAX) {
        MP_LOG(MP_LOG_ERROR, "flow items %u over %u", flow->num, MP_FLOW_ITEM_MAX);
        return 1;
    }
    return StreamSsnSendMultiFlowRequest(userId, strmNo, flow->items, flow->num);
}

u32 MediaProcessSendAppCtrlData(u32 strmNo, u32 queueId)
{
    return StreamReady() ? StreamSsnAttachAppCtrlQueue(strmNo, queueId) : 1;
}

u32 MediaProcessWriteRtpBuffer(u32 strmNo, void **buffers, u32 count)
{
    return StreamReady() ? StrmWriteData(strmNo, buffers, count) : 1;
}

u32 MediaProcessReadRtpBuffer(u32 strmNo, void **buffers, u32 count)
{
    return StreamReady() ? StrmReadData(strmNo, buffers, count) : 0;
}

void *MediaProcessAllocateRtpBuffer(void)
{
    return RtpApiAllocBuffer();
}

u32 MediaProcessFreeRtpBuffer(void *buffer)
{
    if (buffer == nullptr) {
        MP_LOG(MP_LOG_ERROR, "StrmFreeRtpBuffer buff is NULL");
        return 1;
    }
    return RtpApiFreeBuffer(buffer);
}
