// Keep-alive and reconnection of the control channel (pc_tcp.cpp): a
// heartbeat every 10 s with a count of unanswered ones, the RTCP watch while
// sharing, the start of a reconnection after lost heartbeats or a failed read
// or write, the 2 s reconnect timer, and the two kinds of attempt (reopening
// the channel, or connecting again with the stored projection code) that the
// reconnect decision on "process" chooses between.
//
// The timer callbacks run on the OS timer thread; a reconnection itself runs
// on "process": every start only posts request 17 there. The RTCP watch
// asks the media-control service for the stream's statistics, so the tick
// hands it to the media worker and goes on with the heartbeat.
#include <cstdlib>
#include <cstring>

#include "nuvi_env.h"
#include "os_thread.h"
#include "os_timer.h"
#include "pc_channel.h"
#include "pc_code.h"
#include "pc_devices.h"
#include "pc_keepalive.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_share.h"
#include "secbnd.h"
#include "media_client_stream.h"
#include "pc_media_face.h"

namespace {

const u32 kRtcpMissMax = 5;
const u32 kRtcpJsonMax = 2048;
const u32 kRtcpMediaType = 0x3000000;
const u32 kRtcpStreamKind = 1;
const u32 kCodeReconnectPolls = 10;
const u32 kCodeReconnectPollMs = 100;

tagProjectionCConnectCGlbMngrT *Record(const char *missing)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "%s", missing);
    }
    return record;
}

void PostRequest(u32 id)
{
    u32 ret = ProjectionClientPostApi(id, nullptr, 0, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "send msg fail: %u", ret);
    }
}

void RtcpWatch()
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr || PcWordGet(record->supportRTPPriority) == 0 || GetZirStatus() != PC_STATUS_SEND) {
        return;
    }
    u32 count = 0;
    i32 stream = GetStreamId(kRtcpStreamKind);
    if (stream >= 0) {
        char text[kRtcpJsonMax + 1] = {0};
        if (NuvzOrizaStreamGetParam(static_cast<u32>(stream), kRtcpMediaType, text, kRtcpJsonMax) == 0) {
            text[kRtcpJsonMax] = '\0';
            i32 packets = 0;
            if (ParseRTCPRecvJson(text, static_cast<u32>(strnlen(text, kRtcpJsonMax)), &packets) == 0) {
                count = static_cast<u32>(packets);
            }
        }
    }
    if (count == PcWordGet(record->rtcpCount)) {
        u32 misses = PcWordBump(record->rtcpMiss);
        PC_LOG(PC_LOG_WARN, "Not receive the RTCP %u times!", misses);
        if (misses >= kRtcpMissMax) {
            PcWordSet(record->rtcpLost, 1);
        }
    } else {
        PcWordSet(record->rtcpMiss, 0);
        PcWordSet(record->rtcpLost, 0);
    }
    PcWordSet(record->rtcpCount, count);
}

void KeepAliveTimerProc(void *)
{
    ProjectionClientKeepAliveTick();
}

// The keep-alive period: the environment's when it names one in range.
u32 KeepAlivePeriodMs()
{
    const char *text = std::getenv(PC_KEEPALIVE_PERIOD_ENV);
    u32 ms = PC_KEEPALIVE_MS;
    if (text != nullptr && text[0] != '\0' && !NuviParsePeriodMs(text, PC_KEEPALIVE_MS, &ms)) {
        PC_LOG(PC_LOG_WARN, "%s=%s ignored", PC_KEEPALIVE_PERIOD_ENV, text);
    }
    return ms;
}

// A reconnection has begun and not ended: an attempt was made or waits for
// the endpoint's answer.
bool ReconnectionUnderWay(const tagProjectionCConnectCGlbMngrT *record)
{
    return PcWordGet(record->reconnectCount) != 0 || PcWordGet(record->waitReconnectAnswer) != 0 ||
           PcWordGet(record->reconnectTimer) != nullptr;
}

void ReconnectTimerProc(void *)
{
    PC_LOG(PC_LOG_INFO, "Reconnect time over");
    ProjectionClientFreeReconnectTimer();
    tagProjectionCConnectCGlbMngrT *record = Record("tcpClientGlbMngr is null.");
    if (record == nullptr) {
        return;
    }
    if (PcWordGet(record->continueFlag) != 0) {
        ProjectionClientNotifyReConnection();
    }
    PcWordSet(record->continueFlag, 1);
}

}  // namespace

void ProjectionClientKeepAliveTick(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("pstTcpGlbMngr is null.");
    if (record == nullptr) {
        return;
    }
    (void)ProjectionMediaWorker::Post(RtcpWatch, ProjectionMediaWorker::kRtcpWatch);
    if (PcWordGet(record->connected) == 0) {
        PC_LOG(PC_LOG_WARN, "The server is not connected, ZirStatus:%d", static_cast<int>(GetZirStatus()));
        return;
    }
    // Cleared before the next heartbeat goes out, so an answer that comes
    // back at once is not overwritten.
    if (PcWordSwap(record->heartAnswered, 0) == 0) {
        u32 misses = PcWordBump(record->heartMissCount);
        PC_LOG(PC_LOG_WARN, "Not receive the response of heart beat %u times!", misses);
        if (misses > PC_HEART_MISS_MAX) {
            // A reconnection already under way keeps its attempt count.
            if (ReconnectionUnderWay(record)) {
                PC_LOG(PC_LOG_INFO, "reconnection under way, %u attempts", PcWordGet(record->reconnectCount));
                return;
            }
            PC_LOG(PC_LOG_ERR, "Reconnection not receive the response of heart beat %d times!",
                   static_cast<int>(PC_HEART_MISS_MAX + 1));
            StartReconnectProjection(PC_RECONNECT_LIMIT_HEART);
            return;
        }
    }
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, 0, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "SendCtrlMessageToDev[%d] send heart failed", static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_HEART));
    }
}

u32 StartTimerforAlive(tagProjectionCConnectCGlbMngrT *record)
{
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "pstTcpGlbMngr is null.");
        return 1;
    }
    // A close on another thread frees the timer meanwhile (atomic exchange).
    if (__atomic_load_n(&record->keepAliveTimer, __ATOMIC_ACQUIRE) != nullptr) {
        return 0;
    }
    OsRelTimer timer = OsCreateRelTimerM(KeepAliveTimerProc, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "createreltimer keepalive fail");
        return 1;
    }
    u32 ret = OsStartRelTimer(timer, KeepAlivePeriodMs(), nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartRelTimer keepalive fail: 0x%x", ret);
        (void)OsFreeRelTimer(timer);
        PC_LOG(PC_LOG_INFO, "Free KeepAliveTimer success");
        return 1;
    }
    void *none = nullptr;
    if (!__atomic_compare_exchange_n(&record->keepAliveTimer, &none, timer, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        (void)OsFreeRelTimer(timer);  // another thread started one meanwhile
    }
    return 0;
}

void ProjectionClientFreeKeepAliveTimer(tagProjectionCConnectCGlbMngrT *record)
{
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "pstTcpGlbMngr is null.");
        return;
    }
    void *timer = __atomic_exchange_n(&record->keepAliveTimer, nullptr, __ATOMIC_ACQ_REL);
    if (timer != nullptr) {
        u32 ret = OsFreeRelTimer(timer);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "OsFreeRelTimer keepalivetimer fail: %u", ret);
        }
    }
    PC_LOG(PC_LOG_INFO, "Free keepalivetimer success");
}

u32 StartSendHeart4New(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("pstTcpGlbMngr is null.");
    if (record == nullptr) {
        return 1;
    }
    if (StartTimerforAlive(record) != 0) {
        PC_LOG(PC_LOG_ERR, "Create keepalive timer failed: 0x%x", PC_TCP_ERR_SOCKET);
        return PC_TCP_ERR_SOCKET;
    }
    u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_HEART, 0, 0, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "SendCtrlMessageToDev[%d] send heart failed: 0x%x",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_HEART), ret);
        return ret;
    }
    PcWordSet(record->heartMissCount, 0);
    return 0;
}

void StartReconnectProjection(u32 limit)
{
    tagProjectionCConnectCGlbMngrT *record = Record("pstTcpGlbMngr is null.");
    if (record == nullptr) {
        return;
    }
    PcWordSet(record->reconnectCount, 0);
    PcWordSet(record->reconnectLimit, limit);
    PcWordSet(record->statusAtReconnect, GetZirStatus());
    if (PcWordGet(record->continueFlag) != 0) {
        (void)ProjectionClientNotifyShareStatus(PC_SHARE_STATUS_RECONNECTING, 0);
        PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyReConnection");
        ProjectionClientNotifyReConnection();
    }
    PcWordSet(record->continueFlag, 1);
}

u32 ProjectionClientStartReconnectTimer(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("tcpClientGlbMngr is null.");
    if (record == nullptr) {
        return 1;
    }
    if (PcWordGet(record->continueFlag) == 0) {
        PcWordSet(record->continueFlag, 1);
        PC_LOG(PC_LOG_INFO, "StartRelTimer Reconnect stop");
        return 0;
    }
    if (PcWordGet(record->reconnectTimer) != nullptr) {
        return 0;
    }
    OsRelTimer timer = OsCreateRelTimerM(ReconnectTimerProc, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_ERR, "createreltimer Reconnect fail");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "create Reconnect timer success");
    void *none = nullptr;
    if (!__atomic_compare_exchange_n(&record->reconnectTimer, &none, timer, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        (void)OsFreeRelTimer(timer);  // another thread started one meanwhile
        return 0;
    }
    u32 ret = OsStartRelTimer(timer, PC_RECONNECT_TIMER_MS, nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "StartRelTimer Reconnect fail: 0x%x", ret);
        if (__atomic_exchange_n(&record->reconnectTimer, nullptr, __ATOMIC_ACQ_REL) == timer) {
            (void)OsFreeRelTimer(timer);
        }
        PC_LOG(PC_LOG_INFO, "Free Reconnect timer success");
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "StartRelTimer Reconnect success");
    return 0;
}

void ProjectionClientFreeReconnectTimer(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("tcpClientGlbMngr is null.");
    if (record == nullptr) {
        return;
    }
    PcWordSet(record->waitReconnectAnswer, 0);
    void *timer = __atomic_exchange_n(&record->reconnectTimer, nullptr, __ATOMIC_ACQ_REL);
    if (timer == nullptr) {
        PC_LOG(PC_LOG_INFO, "pReconnectTimer is null.");
        return;
    }
    (void)OsFreeRelTimer(timer);
    PC_LOG(PC_LOG_INFO, "Free ReconnectTimer success");
}

u32 ProjectionClientTcpReConnect(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("tcpClientGlbMngr is null.");
    if (record == nullptr) {
        return 1;
    }
    ProjectionClientCloseTcpChannel(record);
    // The wait for the endpoint's answer begins before the channel opens:
    // a 22000 that arrives while the open is still returning ends it.
    (void)ProjectionClientStartReconnectTimer();
    PcWordSet(record->waitReconnectAnswer, 1);
    u32 ret = ProjectionClientTcpConnect();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Reconnection tcp reconnect fail: %u", ret);
    }
    ProjectionMediaWorker::Run(ProjectionUpdateLocalRTPAddress);
    return ret;
}

u32 ProjectionClientReconnectByCastCode(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("tcpClientGlbMngr is null.");
    ProjectionClientCodeMatchMngr *codes = ProjectionClientGetCodeMatchGlbMngr();
    if (record == nullptr || codes == nullptr) {
        return 1;
    }
    PontivarConnectDevInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    const PontivarDiscoverResult &known = codes->result;
    size_t pwdLen = strnlen(known.password, sizeof(known.password));
    if (pwdLen >= sizeof(info.password) ||
        strncpy_s(info.password, sizeof(info.password), known.password, pwdLen) != EOK) {
        PC_LOG(PC_LOG_ERR, "reconnectInfo copy fail.");
        return 1;
    }
    u32 count = known.addrNum < PONTIVAR_ADDR_MAX ? known.addrNum : PONTIVAR_ADDR_MAX;
    for (u32 i = 0; i < count; ++i) {
        size_t len = strnlen(known.addrs[i], sizeof(known.addrs[i]));
        if (len >= sizeof(info.addrs[i]) || strncpy_s(info.addrs[i], sizeof(info.addrs[i]), known.addrs[i], len) != EOK) {
            PC_LOG(PC_LOG_ERR, "reconnectInfo address copy fail.");
            (void)memset_s(&info, sizeof(info), 0, sizeof(info));
            return 1;
        }
    }
    info.addrNum = count;
    u32 failed = ProjectionClientConnectServWithoutNotify(&info);
    // The connect record held the connection password.
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (failed != 0) {
        PC_LOG(PC_LOG_ERR, "App reconnect by projection code failed.");
        (void)ProjectionClientStartReconnectTimer();
        return 1;
    }
    for (u32 poll = 0; poll < kCodeReconnectPolls; ++poll) {
        u32 status = GetZirStatus();
        PC_LOG(PC_LOG_INFO, "Wait for connect ok, status is %u", status);
        if (status == PC_STATUS_CONNECT) {
            if (PcWordGet(record->statusAtReconnect) == PC_STATUS_SEND) {
                (void)ProjectionClientStartPlay(PC_API_PLAY, nullptr, 0);
            }
            return 0;
        }
        (void)OsSleepMs(kCodeReconnectPollMs);
        if (PcWordGet(record->continueFlag) == 0) {
            break;
        }
    }
    PcWordSet(record->continueFlag, 1);
    (void)ProjectionClientStartReconnectTimer();
    return 1;
}

void ProjectionClientSetNotifyWhenReconnectByCastCode(u32 value)
{
    tagProjectionCConnectCGlbMngrT *record = Record("glbTcpMngr is null.");
    if (record != nullptr) {
        record->notifyWhenReconnectByCastCode = value;
    }
}

u32 ProjectionClientGetNotifyWhenReconnectByCastCode(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("glbTcpMngr is null.");
    return record != nullptr ? record->notifyWhenReconnectByCastCode : 0;
}

void ProjectionClientResetReconnectType(void)
{
    tagProjectionCConnectCGlbMngrT *record = Record("tcpClientGlbMngr is null.");
    if (record != nullptr) {
        PcWordSet(record->reconnectType, PC_RECONNECT_BY_SOCKET);
    }
}

void ProjectionClientNotifyCloseConnection(void)
{
    PostRequest(PC_API_CLOSE_CONNECTION);
}

void ProjectionClientNotify4KSupportSend(void)
{
    PostRequest(PC_API_SEND_4K_SUPPORT);
}

void ProjectionClientNotifyReConnection(void)
{
    PostRequest(PC_API_RECONNECT);
}
