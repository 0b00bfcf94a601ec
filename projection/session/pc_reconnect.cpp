// The reconnect decision (API 17) and the endpoint's latest projection code.
//
// The keep-alive and the channel's read and write paths (pc_keepalive.cpp,
// pc_tcp.cpp) only post request 17; each arrival decides here, on "process",
// whether to try again and how: reopen the TLS channel to the same address,
// or run the whole connect again from the endpoint's projection code; and
// when the attempts are used up, close the session and tell the application.
#include "pc_dispatch.h"

#include <cstring>

#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_code.h"
#include "pc_connect.h"
#include "pc_keepalive.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_media_face.h"

namespace {

// Fixed, unlike the limit of the socket path, which is read from the record. Both paths raise the
// same reconnectCount, so attempts already made by socket use up part of these ten.
constexpr u32 kCodeReconnectMax = 10;  // attempts by projection code
// Characters of the code without the terminating zero.
constexpr u32 kProjectionCodeLen = 64;
constexpr u32 kShareStatusStopped = 3;
constexpr u32 kShareReasonReconnectFailed = 2;

// Gives up the session: the application hears of it, then the teardown.
void CloseAfterReconnect()
{
    (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kShareReasonReconnectFailed);
    (void)ProjectionClientCloseConnectChannel(PC_API_CLOSE_CONNECTION, nullptr, 0);
    ProjectionClientResetDeviceCapbility();
}

}  // namespace

// Judged by the attempt count alone: 1 from the first counted attempt until the count is zero
// again, and 0 when there is no record. ProjectionClientStartPlay turns a play request away while
// this is 1.
u32 IsReconnecting(void)
{
    const tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    u32 count = record != nullptr ? PcWordGet(record->reconnectCount) : 0;
    if (count != 0) {
        PC_LOG(PC_LOG_INFO, "App is reconnecting %u times", count);
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "App is not reconnecting %u times", count);
    return 0;
}

// Handles one reconnect request by socket: first whether to give up, then whether an earlier
// attempt is still waiting for its answer, and only then a new attempt. A free session has nothing
// to reopen and returns 0 untouched.
u32 ProjectionClientReConnectByTcpSocket(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return 1;
    }
    u32 status = GetZirStatus();
    if (status == PC_STATUS_FREE) {
        PC_LOG(PC_LOG_INFO, "ZirStatus is free");
        return 0;
    }
    PC_LOG(PC_LOG_INFO, "ZirStatus:%d, reconnectCount:%u, bWaitReconnectAck:%d", static_cast<int>(status),
           PcWordGet(record->reconnectCount), static_cast<int>(PcWordGet(record->waitReconnectAnswer)));
    // While sharing with an endpoint that watches RTP priority, only a lost
    // RTCP flow ends the attempts.
    bool giveUp = (PcWordGet(record->supportRTPPriority) != 0 && status == PC_STATUS_SEND)
                      ? PcWordGet(record->rtcpLost) != 0
                      : PcWordGet(record->reconnectCount) >= PcWordGet(record->reconnectLimit);
    // With a limit of 3, requests that find the count at 0, 1 and 2 go on, and one that finds 3
    // closes the session. In the RTP priority case the count is not consulted and may pass the
    // limit; once the status is no longer send, the next request is judged by the count again.
    if (giveUp) {
        PC_LOG(PC_LOG_ERR, "close connect: ZirStatus[%u], reConnectCnt[%u]", status, PcWordGet(record->reconnectCount));
        CloseAfterReconnect();
        return 1;
    }
    // Tested before the count is raised, so requests that arrive during the wait use up no
    // attempt.
    if (PcWordGet(record->waitReconnectAnswer) != 0) {
        return 0;
    }
    // Counted before the attempt, so one that fails at once counts too and IsReconnecting already
    // answers 1 while it runs.
    PcWordBump(record->reconnectCount);
    PC_LOG(PC_LOG_INFO, "try tcp reconnect:%u", PcWordGet(record->reconnectCount));
    return ProjectionClientTcpReConnect();
}

u32 ProjectionClientReconnectByProjectionCode(void)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return 1;
    }
    // Counts 0 to 9 lead to another attempt, 10 closes the session; reconnectLimit plays no part
    // here.
    if (PcWordGet(record->reconnectCount) < kCodeReconnectMax) {
        (void)ProjectionClientDisconnectSrvWithoutNotify();
        PcWordBump(record->reconnectCount);
        PC_LOG(PC_LOG_INFO, "App reconnect by projection code %u times", PcWordGet(record->reconnectCount));
        return ProjectionClientReconnectByCastCode();
    }
    PC_LOG(PC_LOG_ERR, "close connect: ZirStatus[%u], uReConnectCnt[%u]", GetZirStatus(), PcWordGet(record->reconnectCount));
    CloseAfterReconnect();
    return 1;
}

// Closes without trying again. The record serves only the log line, so the close goes ahead
// without one.
u32 ProjectionClientCloseByProjectionCode(void)
{
    const tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    PC_LOG(PC_LOG_ERR, "close connect: ZirStatus[%u], uReConnectCnt[%u]", GetZirStatus(),
           record != nullptr ? PcWordGet(record->reconnectCount) : 0u);
    CloseAfterReconnect();
    return 1;
}

u32 ProjectionClientCloseConnectByTcpSocket(void)
{
    u32 status = GetZirStatus();
    // Already free: returning here keeps the application from being told of a stop again.
    if (status == PC_STATUS_FREE) {
        PC_LOG(PC_LOG_INFO, "nZirStatus is PROJECTION_C_STATUS_FREE");
        return 0;
    }
    const tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    PC_LOG(PC_LOG_INFO, "close without reconnect: nZirStatus[%u], reConnectCnt[%u]", status,
           record != nullptr ? PcWordGet(record->reconnectCount) : 0u);
    CloseAfterReconnect();
    return 0;
}

// Entry point of the decision. The outcome of the chosen path is only logged: the caller gets 1
// when there is no record and 0 otherwise. A reconnectType that is neither socket nor code starts
// nothing.
u32 ProjectionClientReConnect(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    (void)body;
    (void)bodyLen;
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        return 1;
    }
    // Zero means no limit was set. Left at zero, the socket path's count test would hold at once
    // (0 >= 0) and close the session without a single attempt.
    if (PcWordGet(record->reconnectLimit) == 0) {
        PcWordSet(record->reconnectLimit, PC_RECONNECT_LIMIT_DEFAULT);
    }
    u32 ret = 0;
    if (PcWordGet(record->reconnectType) == PC_RECONNECT_BY_SOCKET) {
        PC_LOG(PC_LOG_INFO, "Reconnect by tcp socket.");
        ret = ProjectionClientReConnectByTcpSocket();
    } else if (PcWordGet(record->reconnectType) == PC_RECONNECT_BY_CODE) {
        PC_LOG(PC_LOG_INFO, "Reconnect by projection code.");
        // This combination is closed on the first request instead of being connected again by
        // code.
        if (IsOPS() && ProjectionClientCfgGetIsSupportMouseShape() != 0) {
            PC_LOG(PC_LOG_INFO, "Terminal is OPS close connect.");
            (void)ProjectionClientCloseByProjectionCode();
            return 0;
        }
        ret = ProjectionClientReconnectByProjectionCode();
    }
    PC_LOG(PC_LOG_INFO, "ProjectionClientReConnect ret %u", ret);
    return 0;
}

void ProjectionClientUpdateProjectionCode(const u8 *body, u32 length, u32 param1, u32 param2)
{
    PC_LOG(PC_LOG_INFO, "Latest projection code data len from terminal is %d param1 %d, param2 %d",
           static_cast<int>(length), static_cast<int>(param1), static_cast<int>(param2));
    if (body == nullptr || length == 0) {
        PC_LOG(PC_LOG_ERR, "data is null.");
        return;
    }
    const char *text = reinterpret_cast<const char *>(body);
    if (!CheckValidString(text, length)) {
        PC_LOG(PC_LOG_ERR, "check pData failed");
        return;
    }
    // Switched only after the text passed the check, so an empty or refused message leaves the
    // reconnect type as it was.
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record != nullptr) {
        PcWordSet(record->reconnectType, PC_RECONNECT_BY_CODE);
    }
    // The extra byte keeps the terminating zero behind a full 64 character code; of a 70 character
    // text the first 64 are kept.
    char code[kProjectionCodeLen + 1] = {0};
    if (strncpy_s(code, sizeof(code), text, strnlen(text, kProjectionCodeLen)) != 0) {
        PC_LOG(PC_LOG_ERR, "copy projectionCode fail.");
        return;
    }
    // A failure is only logged, so the local copy of the code is still wiped below.
    u32 ret = UpdateProjectionCode(code);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Update projection code fail[%u]", ret);
    }
    (void)memset_s(code, sizeof(code), 0, sizeof(code));
}
