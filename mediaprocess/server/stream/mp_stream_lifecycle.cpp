/*
 * Stream lifecycle: stream users, the streams added to them, their queues,
 * enabling, disabling, deleting and cleaning. The server task calls these
 * with the values of the client's requests; every one runs under the stream
 * lock in the order user, session, channel.
 */
#include <stddef.h>
#include <string.h>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "mp_stream_addr.h"
#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "mp_stream_internal.h"
#include "mp_stream_path.h"
#include "mp_stream_strgy.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_lifecycle"

namespace {

/* The stack's u32 handle kept in a record's u64 field. */
u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

/* A crypto session kept in a record's u64 field: destroyed, and the field
 * cleared. */
void StrmDestroyCrypto(u64 *field)
{
    if (*field != 0) {
        CryptoSession *s = reinterpret_cast<CryptoSession *>(static_cast<uintptr_t>(*field));
        *field = 0;
        (void)CryptoSessionDestory(&s);
    }
}

bool StrmLayerReady()
{
    return __atomic_load_n(&g_strm.pstUserArray, __ATOMIC_ACQUIRE) != nullptr;
}

void StrmSetProduct(u32 userType)
{
    if (userType == MP_USER_CONF) {
        RtpUtilSetProduct(STRM_PRODUCT_CONF);
    } else if (userType >= MP_USER_WIREDLESS && userType <= MP_USER_SCREEN) {
        RtpUtilSetProduct(STRM_PRODUCT_PROJECTION);
    }
}

/* The first free slot becomes a user of userType; none when all are used. */
StrmUser *StrmAllocUser(u32 userType)
{
    for (u32 i = 0; i < STRM_USER_NUM; ++i) {
        StrmUser *user = &g_strm.pstUserArray[i];
        (void)OsMutexLock(user->lock);
        if (user->inUse != 0) {
            (void)OsMutexUnLock(user->lock);
            continue;
        }
        user->inUse = 1;
        memset(user->enabledByDir, 0, sizeof(user->enabledByDir));
        user->userType = userType;
        StrmSetProduct(userType);
        StrmStrgyInitLineRetransCtrl(&user->lineRetrans, user);
        user->logTimer = StrmStartTimer(StrmUserLogTmr, STRM_USER_LOG_PERIOD_MS, (u64)(uintptr_t)user, nullptr, 0);
        (void)OsMutexUnLock(user->lock);
        return user;
    }
    return nullptr;
}

void StrmStartSendRecv()
{
    // A loop that starts again has no previous tick: its first round takes
    // the nominal period, not the whole time it stood still, which the
    // limiters would send as one burst.
    if (RtpUtilGetProduct() == STRM_PRODUCT_DEFAULT ? g_strm.tickTimer == 0 : g_strm.recvSendRunning == 0) {
        __atomic_store_n(&g_strm.lastTickUs, 0, __ATOMIC_RELEASE);
        __atomic_store_n(&g_strm.lastScreenSendUs, 0, __ATOMIC_RELEASE);
    }
    if (RtpUtilGetProduct() == STRM_PRODUCT_DEFAULT) {
        if (g_strm.tickTimer == 0) {
            g_strm.tickTimer = StrmStartTimer(StrmStreamTick, STRM_TICK_PERIOD_MS, 0, nullptr, 0);
        }
    } else if (g_strm.recvSendRunning == 0) {
        (void)StrmStartRecvSendThread();
    }
}

void StrmRecordLatestRtpInfo(StrmChannel *channel)
{
    StrmLatestRtpInfo *info = &channel->owner->latestRtp;
    info->ssrc = RtpGetSSRC(Handle(channel->rtp));
    info->highestTs = RtpGetMaxTs(Handle(channel->rtp));
    info->highestSeq = RtpGetMaxSeq(Handle(channel->rtp));
    info->remoteRtp = channel->remoteRtp;
}

/* Nothing recorded (SSRC 0) leaves the new instance as it is: its zeros
 * are those of a fresh instance, and a packet it already numbered before the
 * enable keeps its number to itself. */
void StrmRestoreLatestRtpInfo(StrmChannel *channel)
{
    const StrmLatestRtpInfo *info = &channel->owner->latestRtp;
    if (info->ssrc == 0) {
        return;
    }
    (void)RtpSetSsrcValue(Handle(channel->rtp), info->ssrc, 0);
    (void)RtpSetOriginalTimeStamp(Handle(channel->rtp), info->highestTs);
    (void)RtpSetOriginalSeqNum(Handle(channel->rtp), info->highestSeq);
}

void StrmDestroyRtp(StrmChannel *channel)
{
    if (channel->rtp != 0) {
        u32 rtp = Handle(channel->rtp);
        (void)RtpDestoryInstance(&rtp);
        channel->rtp = 0;
    }
}

}  // namespace

u32 StrmAllocSession(StrmUser *user, u32 mediaType)
{
    if (user == nullptr || mediaType >= STRM_SESSION_NUM) {
        return MP_RESULT_FAIL;
    }
    StrmSession *session = &user->sessions[mediaType];
    (void)OsMutexLock(session->lock);
    session->owner = user;
    session->random = RtpUtilRand();
    session->remoteSockMode = g_strm.sockCfg.remoteSockMode;
    session->localSockMode = g_strm.sockCfg.localSockMode;
    session->notify = g_strm.serverCallback;
    if (!(user->userType == MP_USER_SCREEN && RtpUtilGetProduct() == STRM_PRODUCT_PROJECTION) &&
        session->nwStaticTimer == 0) {
        session->nwStaticTimer =
            StrmStartTimer(StrmSessionNwStatic, STRM_NW_STATIC_PERIOD_MS, (u64)(uintptr_t)session, nullptr, 0);
    }
    (void)OsMutexUnLock(session->lock);
    return MP_RESULT_OK;
}

u32 StreamInitStrmUser(u32 userType, u32 *userId)
{
    if (!StrmLayerReady() || userId == nullptr) {
        return MP_RESULT_FAIL;
    }
    (void)OsMutexLock(&g_strm.lock);
    StrmUser *existing = StrmCheckUserByStrmId(userType);
    if (existing != nullptr) {
        MP_LOG(MP_LOG_ERROR, "Stream user already exist return it %u", existing->id);
        *userId = existing->id;
        (void)OsMutexUnLock(&g_strm.lock);
        return MP_RESULT_OK;
    }
    StrmUser *user = StrmAllocUser(userType);
    if (user == nullptr) {
        MP_LOG(MP_LOG_ERROR, "StrmAllocUser error %u", userType);
        MP_LOG(MP_LOG_ERROR, "Alloc RTP user error strmuser=%u %s", userType, StrmGetErrTag(STRM_ERR_INITUSER));
        (void)OsMutexUnLock(&g_strm.lock);
        return MP_RESULT_FAIL;
    }
    if (!StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Init user, invaild user %d", (int)user->id);
        (void)OsMutexUnLock(&g_strm.lock);
        return MP_RESULT_FAIL;
    }
    for (u32 type = 0; type < STRM_SESSION_NUM; ++type) {
        if (StrmAllocSession(user, type) != MP_RESULT_OK) {
            MP_LOG(MP_LOG_ERROR, "Alloc session failed");
        }
    }
    *userId = user->id;
    StrmStartSendRecv();
    if (g_strm.streamLogTimer == 0) {
        g_strm.streamLogTimer = StrmStartTimer(StrmWriteStreamLog, STRM_STREAM_LOG_PERIOD_MS, 0, nullptr, 0);
    }
    StrmUnlockUser(user);
    (void)OsMutexUnLock(&g_strm.lock);
    MP_LOG(MP_LOG_INFO, "Init stream user:%#x succeed!", userType);
    return MP_RESULT_OK;
}

u32 StreamAddStrmToUser(u32 userId, u32 strmNo)
{
    if (!StrmStrmNoValid(strmNo)) {
        MP_LOG(MP_LOG_ERROR, "Stream No invaild %#x", strmNo);
        return MP_RESULT_FAIL;
    }
    if (!StrmLayerReady()) {
        return MP_RESULT_FAIL;
    }
    if (StrmCheckChannelByStrmNo(strmNo) != nullptr) {
        MP_LOG(MP_LOG_WARNING, "Stream %#x already added ", strmNo);
        return MP_RESULT_OK;
    }
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found userid %u", userId);
        return MP_RESULT_FAIL;
    }
    u32 type = MP_STRM_TYPE(strmNo);
    StrmSession *session = &user->sessions[type];
    if (!StrmLockSession(session)) {
        if (StrmAllocSession(user, type) != MP_RESULT_OK || !StrmLockSession(session)) {
            MP_LOG(MP_LOG_ERROR, "StrmAllocSession failed userid=%d, type=%#x", (int)userId, type);
            StrmUnlockUser(user);
            return MP_RESULT_FAIL;
        }
    }
    u32 ret = MP_RESULT_OK;
    StrmChannel *channel = StrmAllocChannel(session, strmNo);
    if (channel == nullptr) {
        /* A race with another add of the same number leaves it mapped. */
        if (StrmCheckChannelByStrmNo(strmNo) == nullptr) {
            MP_LOG(MP_LOG_ERROR, "StrmAllocChannel failed userid=%d, type=%#x", (int)userId, MP_STRM_DIR(strmNo));
            ret = MP_RESULT_FAIL;
        }
    } else if (user->userType == MP_USER_WIREDLESS && type == MP_SESSION_VIDEO) {
        channel->ownLatency = 1;
    }
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return ret;
}

u32 StreamBindStrmToQueue(u32 strmNo, u32 queueId, u8 serverTransfer)
{
    MP_LOG(MP_LOG_INFO, "StreamBindStrmToQueue strmNo %#x, codecQueue %#x[%d]", strmNo, queueId, (int)serverTransfer);
    u32 userId = StreamGetUserIdFromStrmNo(strmNo);
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        StrmTrace(0, "[%-5d][%s]Not found userid %u\r\n", __LINE__, __func__, userId);
        return MP_RESULT_FAIL;
    }
    StrmSetQueue(user, queueId, strmNo, serverTransfer);
    StrmUnlockUser(user);
    /* The channel may be deleted between the two locks; a bind that reaches
     * no channel is a failure, and its queue entry goes again. */
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        MP_LOG(MP_LOG_ERROR, "Not found stream channel %#x", strmNo);
        if (StrmLockUser(user)) {
            StrmDelQueue(user, strmNo);
            StrmUnlockUser(user);
        }
        return MP_RESULT_FAIL;
    }
    channel->codecQueueId = queueId;
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamEnableStrm(u32 strmNo)
{
    MP_LOG(MP_LOG_INFO, "StreamEnableStrm %#x", strmNo);
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found stream channel %#x", strmNo);
        return MP_RESULT_FAIL;
    }
    if (!StrmLockChannel(channel)) {
        MP_LOG(MP_LOG_ERROR, "Channel invalid");
        return MP_RESULT_FAIL;
    }
    if (channel->enabled != 0) {
        MP_LOG(MP_LOG_WARNING, "StreamEnableStrm %#x\xef\xbc\x8c strm is aready enable", strmNo);
        StrmUnlockChannel(channel);
        return MP_RESULT_OK;
    }
    StrmSession *session = channel->owner;
    StrmUser *user = session->owner;
    u32 dir = MP_STRM_DIR(strmNo);
    u32 type = MP_STRM_TYPE(strmNo);
    if (channel->rtcp != 0) {
        u32 ret = RtcpAttachRtpChannel(Handle(channel->rtcp), Handle(channel->rtp));
        if (ret != 0) {
            /* The channel stays allocated, not enabled: the counters only
             * count channels that run. */
            MP_LOG(MP_LOG_ERROR, "Attach channel failed");
            MP_LOG(MP_LOG_ERROR, "Enable %#x channel error %s", strmNo, StrmGetErrTag(STRM_ERR_ENABLECHANNEL));
            StrmDestroyRtp(channel);
            StrmUnlockChannel(channel);
            return ret;
        }
    } else {
        MP_LOG(MP_LOG_WARNING, "RtcpAttachRtpChannel fail,hRtcpChannel is null");
    }
    channel->enabled = 1;
    if (channel->logTimer == 0) {
        channel->logTimer =
            StrmStartTimer(StrmRtpChannelLog, STRM_CHANNEL_LOG_PERIOD_MS, (u64)(uintptr_t)channel, nullptr, 0);
    }
    if (session->snpPeriodMs != 0 && session->snpTimer == 0) {
        StrmSendSnpPackets(session);
        session->snpTimer =
            StrmStartTimer(StrmSessionSnpTmr, session->snpPeriodMs, (u64)(uintptr_t)session, nullptr, 0);
    }
    (void)StreamSsnSetRedirectModifyMode(user != nullptr ? user->id : 0, strmNo, 1);
    if (channel->rtp != 0) {
        (void)TransportUserControl(Handle(channel->rtpTrans), Handle(channel->rtp), 1);
        (void)RtpSetIsRunning(Handle(channel->rtp), 1);
    }
    if (channel->rtcp != 0) {
        (void)TransportUserControl(Handle(channel->rtcpTrans), Handle(channel->rtcp), 1);
    }
    if (user != nullptr && dir < STRM_DIR_NUM) {
        user->enabledByDir[dir]++;
    }
    StrmUpdateScreenSendActive();
    if (type == MP_SESSION_AUDIO) {
        (void)StrmConfigAudio(channel);
    } else {
        if (dir == MP_DIR_SEND) {
            StrmStrgyInitTxQueueCtrl(channel);
        }
        (void)StrmConfigVideo(channel);
        if (type == MP_SESSION_AUX && user != nullptr) {
            StrgyRetransAdjust(&user->lineRetrans);
            if (dir == MP_DIR_SEND && channel->rtp != 0) {
                StrmRestoreLatestRtpInfo(channel);
            }
        }
    }
    if (channel->rtp != 0) {
        strmSetCryptoChannelSession(channel->rtp, session, channel);
        StrmTrace(2, "[%-5d][%s]instance %#x set crypto session %#x %#x\r\n", __LINE__, __func__, (u32)channel->rtp,
                  (u32)(uintptr_t)session, (u32)(uintptr_t)channel);
    }
    if (channel->rtcp != 0) {
        strmSetCryptoChannelSession(channel->rtcp, session, channel);
    }
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamDisableStrm(u32 strmNo, u8 forDelete)
{
    MP_LOG(MP_LOG_INFO, "Disable stream:%#x", strmNo);
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 dir = MP_STRM_DIR(strmNo);
    u32 type = MP_STRM_TYPE(strmNo);
    if (forDelete == 0 && RtpUtilGetProduct() == STRM_PRODUCT_CONF && type == MP_SESSION_VIDEO && dir == MP_DIR_SEND &&
        channel->ssrcFlag != 0) {
        (void)StreamSetSSRC(strmNo, 0, 0);
    }
    if (!StrmLockChannel(channel)) {
        return MP_RESULT_FAIL;
    }
    if (channel->enabled == 0) {
        MP_LOG(MP_LOG_INFO, "stream:%#x is not enable, just return", strmNo);
        StrmUnlockChannel(channel);
        return MP_RESULT_OK;
    }
    StrmSession *session = channel->owner;
    StrmUser *user = session->owner;
    channel->enabled = 0;
    StrmStrgyReleaseTxQueueCtrl(channel);
    StrmStopTimer(&channel->logTimer);
    if (type == MP_SESSION_AUX && dir == MP_DIR_SEND && channel->rtp != 0) {
        StrmRecordLatestRtpInfo(channel);
    }
    if (user != nullptr && dir < STRM_DIR_NUM && user->enabledByDir[dir] > 0) {
        user->enabledByDir[dir]--;
    }
    StrmUpdateScreenSendActive();
    if (channel->rtp != 0) {
        (void)TransportUserControl(Handle(channel->rtpTrans), Handle(channel->rtp), 0);
        (void)RtpSetIsRunning(Handle(channel->rtp), 0);
    }
    if (channel->rtcp != 0) {
        (void)TransportUserControl(Handle(channel->rtcpTrans), Handle(channel->rtcp), 0);
    }
    if (channel->rtp != 0) {
        if (user != nullptr && user->userType != MP_USER_CONF && user->userType != MP_USER_RDC) {
            char text[MP_LOG_LONG_TEXT_SIZE];
            if (RtpPrintInstance(Handle(channel->rtp), text, sizeof(text)) != 0) {
                MediaProStreamLog(MP_LOG_INFO, "StreamDisableStrmDebug", MP_LOG_SOURCE, __LINE__, "%s", text);
            }
        }
        (void)RtpResetStatistics(Handle(channel->rtp));
        if (type == MP_SESSION_VIDEO && dir == MP_DIR_RECV && user != nullptr && user->userType == MP_USER_WIREDLESS) {
            (void)RtpResetSeqNum(Handle(channel->rtp));
        }
    }
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamDelStrm(u32 strmNo)
{
    MP_LOG(MP_LOG_INFO, "Delete stream:%#x", strmNo);
    (void)StreamSsnDetachAppCtrlQueue(strmNo);
    if (StreamDisableStrm(strmNo, 1) != MP_RESULT_OK) {
        MP_LOG(MP_LOG_WARNING, "StreamDisableStrm failed");
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return MP_RESULT_OK;
    }
    if (channel->rtp != 0) {
        StrmFreeRtcpItem(channel->owner, channel->rtcp);
        channel->rtcp = 0;
        StrmDestroyRtp(channel);
    }
    StrmCleanChannel(channel);
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

void StrmCleanChannel(StrmChannel *channel)
{
    StrmSession *session = channel->owner;
    StrmUser *user = session != nullptr ? session->owner : nullptr;
    if (StrmStrmNoValid(channel->strmNo) && g_strm.map[StrmMapIndex(channel->strmNo)] == channel) {
        g_strm.map[StrmMapIndex(channel->strmNo)] = nullptr;
    }
    if (channel->kind == STRM_CHANNEL_KIND_HID && user != nullptr && user->userType == MP_USER_SCREEN) {
        HidStopHidStreamRecv(channel->codecQueueId);
    }
    StrmDestroyRtp(channel);
    if (channel->rtcp != 0 && session != nullptr) {
        StrmFreeRtcpItem(session, channel->rtcp);
    }
    channel->rtcp = 0;
    if (user != nullptr) {
        StrmDelQueue(user, channel->strmNo);
    }
    if (session != nullptr) {
        if (channel->rtcpTrans != 0) {
            StrmReleaseTransRef(session, session->rtcpTrans, channel->rtcpTrans);
        }
        if (channel->rtpTrans != 0) {
            StrmReleaseTransRef(session, session->rtpTrans, channel->rtpTrans);
        }
    }
    channel->rtcpTrans = 0;
    channel->rtpTrans = 0;
    StrmStopTimer(&channel->logTimer);
    StrmDestroyCrypto(&channel->rtpCrypto);
    StrmDestroyCrypto(&channel->rtcpCrypto);
    StrmStrgyReleaseTxQueueCtrl(channel);
    /* Everything but the lock reference, which other threads read before
     * they lock. */
    u8 *bytes = reinterpret_cast<u8 *>(channel);
    size_t lockAt = offsetof(StrmChannel, lock);
    memset(bytes, 0, lockAt);
    memset(bytes + lockAt + sizeof(channel->lock), 0, sizeof(*channel) - lockAt - sizeof(channel->lock));
    channel->strmNo = STRM_INVALID_STRM_NO;
}

void StrmCleanSession(StrmSession *session)
{
    for (u32 dir = MP_DIR_SEND; dir <= MP_DIR_RECV; ++dir) {
        StrmChannel *channel = StrmGetChannel(session, dir);
        while (channel != nullptr) {
            StrmChannel *next = StrmChannelIterator(session, dir, channel);
            if (StrmLockChannel(channel)) {
                StrmCleanChannel(channel);
                StrmUnlockChannel(channel);
            }
            channel = next;
        }
    }
    /* Channels of direction 0 or 3 are freed with the session too, so no
     * stream number stays mapped to a free channel. */
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (session->channels[i].owner != nullptr) {
            StrmCleanChannel(&session->channels[i]);
        }
    }
    StrmStopTimer(&session->transLogTimer);
    StrmStopTimer(&session->snpTimer);
    StrmStopTimer(&session->nwStaticTimer);
    StrmStopTimer(&session->h460Timer);
    for (u32 d = 0; d < STRM_DIR_NUM; ++d) {
        StrmDestroyCrypto(&session->srtp[d]);
        StrmDestroyCrypto(&session->srtcp[d]);
    }
    /* Everything from the random value up to the channels (which were
     * cleaned one by one), the latest RTP information and the owner; the
     * media type and the lock reference stay. */
    u8 *bytes = reinterpret_cast<u8 *>(session);
    size_t from = offsetof(StrmSession, random);
    memset(bytes + from, 0, offsetof(StrmSession, channels) - from);
    memset(&session->latestRtp, 0, sizeof(session->latestRtp));
    session->owner = nullptr;
}

void StrmCleanUser(StrmUser *user)
{
    StrmUserWriteLog(user);
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        StrmSession *session = &user->sessions[s];
        if (StrmLockSession(session)) {
            StrmCleanSession(session);
            StrmUnlockSession(session);
        }
    }
    StrmStopTimer(&user->bandDetectTimer);
    StrmStopTimer(&user->logTimer);
    StrmStrgyFreeBdDetect(&user->bandDetect);
    user->bandDetectEnabled = 0;
    StrmStrgyDeinitLineRetransCtrl(&user->lineRetrans);
    user->maxBandwidth = 0;
    user->maxBandwidthPerSec = 0;
    user->maxBandwidthPer10Ms = 0;
    memset(user->lossLog, 0, sizeof(user->lossLog));
    user->logSeconds = 0;
    memset(user->pacing, 0, sizeof(user->pacing));
    memset(user->enabledByDir, 0, sizeof(user->enabledByDir));
    user->inUse = 0;
    user->userType = STRM_INVALID_USER_TYPE;
}

u32 StreamDeInitStrmUser(u32 userId)
{
    MP_LOG(MP_LOG_INFO, "DeInit stream user:%#x", userId);
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found streamuser");
        return MP_RESULT_FAIL;
    }
    if (!StrmLockUser(user)) {
        return MP_RESULT_OK;
    }
    StrmCleanUser(user);
    StrmUpdateScreenSendActive();
    TransportManagerEntry transports[1];
    if (TransportGetTransports(transports, 1, TRANS_RECV_MODE_ALL) == 0) {
        if (RtpUtilGetProduct() == STRM_PRODUCT_DEFAULT) {
            StrmStopTimer(&g_strm.tickTimer);
        } else {
            __atomic_store_n(&g_strm.recvSendRunning, 0, __ATOMIC_RELEASE);
        }
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

void StrmCleanAllResource(void)
{
    if (!StrmLayerReady()) {
        return;
    }
    for (u32 id = 1; id <= STRM_USER_NUM; ++id) {
        if (StrmCheckUserById(id) != nullptr) {
            (void)StreamDeInitStrmUser(id);
            MP_LOG(MP_LOG_INFO, "Clean userId:%u resource!", id);
        }
    }
}
