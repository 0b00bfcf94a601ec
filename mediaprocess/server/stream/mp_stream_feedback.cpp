/*
 * Session feedback, statistics and logs: turns what the RTP/RTCP stack sees
 * into events on a session's notify callback (flow requests and
 * indications, fast updates, sender loss), carries application-control data
 * both ways, answers bit rate, loss and line information, keeps the latency
 * and jitter records, switches a user's bandwidth detection and feeds it
 * every period, and writes the periodic loss, channel and transport logs.
 */
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "mp_server_calls.h"
#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "nuvi_bytes.h"
#include "om_log_client.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_feedback"

namespace {

const char *const kMediaNames[] = {"audio", "video", "aux"};
// Indexes 0-3 the direction names, 4-8 the user-type names (4 + type).
const char *const kNameWords[] = {"unknown",   "send", "receive", "sendrecv", "conf",
                                  "wiredless", "dovi", "screen",  "rdc"};
constexpr u32 kUserTypeNameBase = 4;
constexpr u32 kChannelLogText = 1024;
constexpr char kChannelLogTag[] = "MP";

const char *MediaName(u32 type)
{
    return type < STRM_SESSION_NUM ? kMediaNames[type] : "";
}

const char *DirName(u32 dir)
{
    return dir < kUserTypeNameBase ? kNameWords[dir] : "";
}

const char *UserTypeName(u32 type)
{
    return type + kUserTypeNameBase < sizeof(kNameWords) / sizeof(kNameWords[0]) ? kNameWords[kUserTypeNameBase + type]
                                                                                 : "";
}

StrmSession *AsSession(void *owner)
{
    return static_cast<StrmSession *>(owner);
}

// Fills the event block of a TMMBR or TMMBN; the channel of the first entry
// found in the session, or none. indication: addresses are the channel's
// remote RTP address, from the entry where the channel is found onwards.
StrmChannel *FillFlowBlock(StrmSession *session, const RtcpRateItem *items, u32 count, bool indication,
                           StreamMultiFlow *block, u32 *total)
{
    memset(block, 0, sizeof(*block));
    *total = 0;
    StrmChannel *channel = nullptr;
    u32 n = std::min(count, MP_FLOW_ITEM_MAX);
    for (u32 i = 0; i < n; ++i) {
        StreamFlowItem &out = block->items[i];
        out.ssrc = items[i].rtp != 0 ? RtpGetSSRC((u32)items[i].rtp) : 0;
        out.rate = items[i].kbps;
        *total += items[i].kbps;
        if (channel == nullptr) {
            channel = StrmGetChannelByHandle(session, items[i].rtp);
        }
        if (!indication) {
            RtpUtilNwAddressString(&items[i].source, out.addr, sizeof(out.addr));
        } else if (channel != nullptr) {
            RtpUtilNwAddressString(&channel->remoteRtp, out.addr, sizeof(out.addr));
        }
    }
    block->num = n;
    return channel;
}

void FlowEvent(void *owner, const RtcpRateItem *items, u32 count, bool indication)
{
    StrmSession *session = AsSession(owner);
    if (session == nullptr || items == nullptr || !StrmLockSession(session)) {
        return;
    }
    StreamMultiFlow block;
    u32 total = 0;
    StrmChannel *channel = FillFlowBlock(session, items, count, indication, &block, &total);
    if (channel != nullptr && session->notify != nullptr) {
        u32 ssrc = block.num > 0 ? block.items[0].ssrc : 0;
        if (indication) {
            MP_STREAM_LOG(MP_LOG_INFO, "Video rtcp tmmbn, %#x %#x %#x receive remote flow indication %ukbps",
                          channel->strmNo, (u32)channel->rtp, ssrc, total);
        } else {
            MP_STREAM_LOG(MP_LOG_INFO, "Video rtcp tmmbr, %#x %#x %#x receive remote flow request %ukbps",
                          channel->strmNo, (u32)channel->rtp, ssrc, total);
        }
        session->notify(indication ? STREAM_NOTIFY_FLOW_INDICATION : STREAM_NOTIFY_FLOW_REQUEST, channel->strmNo,
                        (u64)(uintptr_t)&block);
    }
    StrmUnlockSession(session);
}

StrmUser *UserOfArg(u64 arg)
{
    return reinterpret_cast<StrmUser *>(static_cast<uintptr_t>(arg));
}

// Lost x 100 / expected of the latest information; 0 when nothing was expected.
float LossPercent(const RtpNetworkInfo &info)
{
    return info.expected == 0 ? 0.0f : (float)info.lost * 100.0f / (float)info.expected;
}

void FillLossSlot(StrmUser *user, u32 type)
{
    StrmSession *session = &user->sessions[type];
    StrmLossLog &slot = user->lossLog[type][user->logSeconds % STRM_LOG_SLOT_NUM];
    if (session->owner == nullptr) {
        slot = StrmLossLog{};
        return;
    }
    RtpNetworkInfo info;
    StrmSessionLatestInfo(session, MP_DIR_RECV, STRM_INFO_RUNNING_SECOND, &info);
    slot.recvLoss = LossPercent(info);
    slot.sendLoss = StrmSessionLoss(session, MP_DIR_SEND);
    slot.recvKbps = StrmSessionBitrate(session, MP_DIR_RECV, 0);
    slot.activeRecvChannels = StrmActiveChannel(session, MP_DIR_RECV);
}

}  // namespace

// ---- RTCP feedback ----

void StrmVideoRtcpTmmbr(void *session, const RtcpRateItem *items, u32 count)
{
    FlowEvent(session, items, count, false);
}

void StrmVideoRtcpTmmbn(void *session, const RtcpRateItem *items, u32 count)
{
    FlowEvent(session, items, count, true);
}

void StrmVideoRtcpFir(void *owner, u32 rtp)
{
    StrmSession *session = AsSession(owner);
    if (session == nullptr || !StrmLockSession(session)) {
        return;
    }
    StrmChannel *channel = StrmGetChannelByHandle(session, rtp);
    if (channel != nullptr && session->notify != nullptr) {
        MP_STREAM_LOG(MP_LOG_INFO, "Video rtcp fir, %#x %#x %#x receive remote fast-update", channel->strmNo, rtp,
                      RtpGetSSRC(rtp));
        session->notify(STREAM_NOTIFY_IFRAME_REQUEST, channel->strmNo, 0);
    }
    StrmUnlockSession(session);
}

void StrmAudioRtcpSndLost(void *owner, u32 rtp, u32 value)
{
    StrmSession *session = AsSession(owner);
    if (session == nullptr || !StrmLockSession(session)) {
        return;
    }
    StrmChannel *channel = StrmGetChannelByHandle(session, rtp);
    if (channel != nullptr && session->notify != nullptr) {
        StreamFecAdjust fec{};
        fec.lossRate = (float)value / 10.0f;
        session->notify(STREAM_NOTIFY_FEC_REQUEST, channel->strmNo, (u64)(uintptr_t)&fec);
    }
    StrmUnlockSession(session);
}

u32 StreamSsnSendMultiFlowRequest(u32 userId, u32 strmNo, const StreamFlowItem *items, u32 num)
{
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || items == nullptr || num > MP_FLOW_ITEM_MAX) {
        MP_LOG(MP_LOG_ERROR, "StrmCheckChannelByStrmNo %#x falied", strmNo);
        return MP_RESULT_FAIL;
    }
    if (!StrmLockUser(user)) {
        return MP_RESULT_FAIL;
    }
    u32 result = channel->owner != nullptr && channel->rtcp != 0
                     ? RtcpSendCompFeekBack((u32)channel->rtcp, 3, items, num)
                     : MP_RESULT_FAIL;
    StrmUnlockUser(user);
    return result;
}

// ---- application-control data ----

namespace {

StrmAppCtrlQueue *AppCtrlTable(StrmUser *user, u32 strmNo)
{
    u32 dir = MP_STRM_DIR(strmNo);
    if (dir == MP_DIR_SEND) {
        return user->appCtrlQueues[0];
    }
    if (dir == MP_DIR_RECV) {
        return user->appCtrlQueues[1];
    }
    return nullptr;
}

StrmUser *UserOfStrmNo(u32 strmNo)
{
    return StrmCheckUserById(StreamGetUserIdFromStrmNo(strmNo));
}

}  // namespace

u32 StreamSsnAttachAppCtrlQueue(u32 strmNo, u32 queueId)
{
    StrmUser *user = UserOfStrmNo(strmNo);
    if (user == nullptr || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u! streamNo %#x", StreamGetUserIdFromStrmNo(strmNo), strmNo);
        return MP_RESULT_FAIL;
    }
    StrmAppCtrlQueue *table = AppCtrlTable(user, strmNo);
    if (table != nullptr) {
        u32 empty = 0;
        bool found = false;
        for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
            if (table[i].strmNo == strmNo && table[i].queueId != 0) {
                table[i].queueId = queueId;
                MP_LOG(MP_LOG_INFO, "Attach AppCtrl queue:%#x, streamNo:%#x", queueId, strmNo);
                found = true;
                break;
            }
            if (table[i].queueId == 0) {
                empty = i;
            }
        }
        if (!found) {
            table[empty].queueId = queueId;
            table[empty].strmNo = strmNo;
            MP_LOG(MP_LOG_INFO, "Attach AppCtrl queue:%#x, streamNo:%#x, emtIndex:%u", queueId, strmNo, empty);
        }
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

u32 StreamSsnDetachAppCtrlQueue(u32 strmNo)
{
    StrmUser *user = UserOfStrmNo(strmNo);
    if (user == nullptr || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u! streamNo %#x", StreamGetUserIdFromStrmNo(strmNo), strmNo);
        return MP_RESULT_FAIL;
    }
    StrmAppCtrlQueue *table = AppCtrlTable(user, strmNo);
    for (u32 i = 0; table != nullptr && i < STRM_QUEUE_NUM; ++i) {
        if (table[i].strmNo == strmNo && table[i].queueId != 0) {
            MP_LOG(MP_LOG_INFO, "detach AppCtrl queue:%#x, streamNo:%#x", table[i].queueId, strmNo);
            table[i] = StrmAppCtrlQueue{};
        }
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

u32 StreamSsnSendAppCtrlData(u32 userId, u32 mediaType, u32 strmNo, const u8 *data, u32 len)
{
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    StrmSession *session = mediaType < STRM_SESSION_NUM ? &user->sessions[mediaType] : nullptr;
    if (session == nullptr || !StrmLockSession(session)) {
        MP_LOG(MP_LOG_ERROR, "Not found session type=%u", mediaType);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    u32 result = MP_RESULT_FAIL;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmChannel *c = &session->channels[i];
        if (c->owner == nullptr || c->strmNo != strmNo || c->rtcp == 0) {
            continue;
        }
        result = RtcpSendApplicationSpecPkt((u32)c->rtcp, (u32)c->rtp, data, len);
        if (result != MP_RESULT_OK) {
            MP_STREAM_LOG(MP_LOG_ERROR, "RtcpSendApplicationSpecPkt error, ulStrmNo:%u rtcp:%#x,rtp:%#x,streamType=%u",
                          strmNo, (u32)c->rtcp, (u32)c->rtp, mediaType);
            continue;
        }
        break;
    }
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return result;
}

void StrmSendAppCtrlQueues(StrmUser *user)
{
    if (user == nullptr) {
        return;
    }
    for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
        const StrmAppCtrlQueue &q = user->appCtrlQueues[1][i];
        if (q.strmNo == 0 || q.queueId == 0) {
            continue;
        }
        RTP_BUFFER *buffers[STRM_APP_CTRL_READ_MAX];
        u32 n = RtpApiReadBulkBufferQue(q.queueId, 0, buffers, STRM_APP_CTRL_READ_MAX);
        for (u32 k = 0; k < n && k < STRM_APP_CTRL_READ_MAX; ++k) {
            RTP_BUFFER *b = buffers[k];
            if (b == nullptr) {
                continue;
            }
            if (b->dataLen <= RtpBufferCapacity(b)) {
                (void)StreamSsnSendAppCtrlData(user->id, MP_SESSION_AUDIO, q.strmNo, b->pData, b->dataLen);
            }
            RtpFreeBuffer(b);
        }
    }
}

void StrmRecvAppCtrlData(StrmUser *user, const u8 *data, u32 len)
{
    if (user == nullptr || data == nullptr || len == 0) {
        return;
    }
    for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
        const StrmAppCtrlQueue &q = user->appCtrlQueues[0][i];
        if (q.queueId == 0) {
            continue;
        }
        RTP_BUFFER *b = RtpAllocBufferType();
        if (b == nullptr) {
            return;
        }
        if (len > RtpBufferCapacity(b)) {
            RtpFreeBuffer(b);
            return;
        }
        memcpy(b->pData, data, len);
        b->dataLen = len;
        if (RtpApiWriteBufferQue(q.queueId, b) == 0) {
            return;
        }
        RtpFreeBuffer(b);
    }
}

// ---- statistics ----

u32 StrmSessionBitrate(StrmSession *session, u32 dir, u8 withRetrans)
{
    if (session == nullptr) {
        return 0;
    }
    u64 bytes = 0;
    u32 longest = 0;
    bool any = false;
    for (StrmChannel *c = StrmGetChannel(session, dir); c != nullptr; c = StrmChannelIterator(session, dir, c)) {
        if (c->rtp == 0) {
            continue;
        }
        RtpNetworkInfo info;
        u32 ms = RtpGetNetworkInfo((u32)c->rtp, &info, 1);
        if (ms == 0) {
            continue;
        }
        any = true;
        bytes += withRetrans != 0 ? info.bytes : info.bytes - std::min(info.bytes, info.returnedBytes);
        longest = std::max(longest, ms);
    }
    if (!any || longest == 0) {
        return 0;
    }
    return (u32)(bytes * 8 / longest);
}

float StrmSessionLoss(StrmSession *session, u32 dir)
{
    if (session == nullptr) {
        return 0.0f;
    }
    if (dir == MP_DIR_RECV) {
        u64 lost = 0;
        u64 expected = 0;
        for (StrmChannel *c = StrmGetChannel(session, dir); c != nullptr; c = StrmChannelIterator(session, dir, c)) {
            RtpNetworkInfo info;
            if (c->rtp != 0 && RtpGetNetworkInfo((u32)c->rtp, &info, STRM_INFO_LOSS_SECONDS) != 0) {
                lost += info.lost;
                expected += info.expected;
            }
        }
        return expected == 0 ? 0.0f : (float)lost * 100.0f / (float)expected;
    }
    float loss = 0.0f;
    u32 best = 0;
    bool found = false;
    for (StrmChannel *c = StrmGetChannel(session, dir); c != nullptr; c = StrmChannelIterator(session, dir, c)) {
        RtpNetworkInfo info;
        if (c->rtp == 0 || RtpGetNetworkInfo((u32)c->rtp, &info, STRM_INFO_LOSS_SECONDS) == 0 || info.packets == 0) {
            continue;
        }
        if (!found || c->bandwidth > best) {
            best = c->bandwidth;
            loss = info.networkLoss;
            found = true;
        }
    }
    return loss;
}

void StrmSessionLatestInfo(StrmSession *session, u32 dir, u32 periods, RtpNetworkInfo *out)
{
    if (out == nullptr) {
        return;
    }
    memset(out, 0, sizeof(*out));
    if (session == nullptr) {
        return;
    }
    for (StrmChannel *c = StrmGetChannel(session, dir); c != nullptr; c = StrmChannelIterator(session, dir, c)) {
        RtpNetworkInfo info;
        if (c->rtp == 0 || RtpGetNetworkInfo((u32)c->rtp, &info, periods) == 0) {
            continue;
        }
        out->packets += info.packets;
        out->bytes += info.bytes;
        out->lost += info.lost;
        out->expected += info.expected;
        out->returned += info.returned;
        out->returnedBytes += info.returnedBytes;
        out->timedOut += info.timedOut;
        out->octets += info.secondBytes;
    }
}

void StrmSessionAdjustRecvJb(StrmSession *session, u32 length)
{
    if (session == nullptr) {
        return;
    }
    for (StrmChannel *c = StrmGetChannel(session, MP_DIR_RECV); c != nullptr;
         c = StrmChannelIterator(session, MP_DIR_RECV, c)) {
        if (c->rtp != 0) {
            (void)RtpUpdateJitterBuffer((u32)c->rtp, length);
        }
    }
}

u32 StreamGetLineInfo(u32 userId, void *out)
{
    if (out == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 line[4] = {0, 0, 0, 0};
    memcpy(out, line, sizeof(line));
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        return MP_RESULT_FAIL;
    }
    line[0] = user->maxBandwidth;
    line[3] = StrmStrgyEffectiveRate(user->bandDetect);
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        StrmSession *session = &user->sessions[s];
        if (session->owner == nullptr) {
            continue;
        }
        line[1] += StrmSessionBitrate(session, MP_DIR_SEND, 1);
        line[2] += StrmSessionBitrate(session, MP_DIR_RECV, 1);
    }
    StrmUnlockUser(user);
    memcpy(out, line, sizeof(line));
    return MP_RESULT_OK;
}

// ---- SSRC hand-over and retransmission switches ----

u32 StreamRefreshSsrc(u32 strmNo, u32 ssrc, u8 fixed)
{
    if (ssrc == 0 || fixed != 1 || MP_STRM_TYPE(strmNo) != MP_SESSION_VIDEO || MP_STRM_DIR(strmNo) != MP_DIR_SEND ||
        RtpUtilGetProduct() != STRM_PRODUCT_DEFAULT) {
        return MP_RESULT_OK;
    }
    StrmChannel *self = StrmCheckChannelByStrmNo(strmNo);
    if (self == nullptr || self->owner == nullptr || !StrmLockSession(self->owner)) {
        return MP_RESULT_FAIL;
    }
    StrmSession *session = self->owner;
    for (StrmChannel *c = StrmGetChannel(session, MP_DIR_SEND); c != nullptr;
         c = StrmChannelIterator(session, MP_DIR_SEND, c)) {
        if (c == self || c->ssrcFlag == 0 || c->ssrc != ssrc || c->rtp == 0) {
            continue;
        }
        u32 seq = RtpGetMaxSeq((u32)c->rtp);
        if (seq >= 0xFFFFFFFEu) {
            break;
        }
        u32 other = c->strmNo;
        MP_STREAM_LOG(MP_LOG_INFO, "update stm %#x ssrc %#x 's seq into %u, clear %#x 's ssrc", strmNo, ssrc, seq,
                      other);
        if (self->rtp != 0) {
            (void)RtpSetOriginalTimeStamp((u32)self->rtp, RtpGetMaxTs((u32)c->rtp));
            (void)RtpSetOriginalSeqNum((u32)self->rtp, seq);
        }
        StrmUnlockSession(session);
        (void)StreamSetSSRC(other, 0, 0);
        return MP_RESULT_OK;
    }
    StrmUnlockSession(session);
    return MP_RESULT_OK;
}

u32 StreamSsnEnableRetrans(u32 userId, u32 sessionType, u8 nack, u8 arq, u8 param)
{
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || sessionType >= STRM_SESSION_NUM) {
        return MP_RESULT_FAIL;
    }
    StrmSession *session = &user->sessions[sessionType];
    if (!StrmLockSession(session)) {
        return MP_RESULT_OK;
    }
    session->nack = nack;
    session->arq = arq;
    session->retransParam = param;
    if (g_strm.sockCfg.h460Mode != 0 && session->arq != 0) {
        MP_LOG(MP_LOG_INFO, "h460 mode not support ARQ");
        session->arq = 0;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmChannel *c = &session->channels[i];
        if (c->owner == nullptr || c->rtp == 0) {
            continue;
        }
        u32 mode = session->nack != 0  ? RTP_CACHE_NACK
                   : session->arq != 0 ? RTP_CACHE_ARQ
                   : c->jitterLen != 0 ? RTP_CACHE_SORT
                                       : RTP_CACHE_ONLY;
        (void)RtpConfigCache((u32)c->rtp, mode);
    }
    StrmUnlockSession(session);
    return MP_RESULT_OK;
}

// ---- latency and jitter ----

u32 StrmPacketSndTs(const u8 *packet, u32 len)
{
    RtpHdr h{};
    if (packet == nullptr || RtpHdrReadRtphdr(packet, len, &h) == 0) {
        return 0;
    }
    u32 head = RTP_HDR_LEN + 4u * h.cc;
    if (h.x != 0 && head + 8 <= len && NuviLoadBe16(packet + head) == STRM_HDR_EXT_PROFILE) {
        return NuviLoadBe32(packet + head + 4);
    }
    return h.ts;
}

i32 StrmCalcLatency(StrmLatencyRecord *record, u32 clockRate, const u8 *packet, u32 len)
{
    RtpHdr h{};
    if (record == nullptr || packet == nullptr || RtpHdrReadRtphdr(packet, len, &h) == 0) {
        return record != nullptr ? record->latency : 0;
    }
    u32 now = RtpUtilMsTime();
    u32 senderTs = StrmPacketSndTs(packet, len);
    i32 elapsed = record->localMs == 0 ? 0 : (i32)(now - record->localMs);
    i32 step = std::clamp((i32)(senderTs - record->senderTs), -STRM_SENDER_STEP_MAX, STRM_SENDER_STEP_MAX);
    bool sample;
    i32 value = record->latency;
    if (h.x == 0) {
        sample = h.ssrc == record->ssrc && step != 0 && clockRate != 0;
        if (sample) {
            value = elapsed - (i32)((i64)step * 1000 / (i64)clockRate);
        }
    } else {
        sample = true;
        value = elapsed - step;
    }
    record->senderTs = senderTs;
    record->localMs = now;
    record->ssrc = h.ssrc;
    if (sample) {
        record->latency = value;
        i32 a = value < 0 ? -value : value;
        record->maxAbs = std::max(record->maxAbs, a);
        record->minAbs = std::min(record->minAbs, a);
    }
    return record->latency;
}

void StrmUpdateJitterInfo(StrmLatencyRecord *record)
{
    if (record == nullptr) {
        return;
    }
    u32 d = (u32)(record->maxAbs - record->minAbs);
    if (d > record->jitter) {
        record->jitter = (800 * record->jitter + 200 * d) / 1000;
    } else {
        record->jitter = (600 * record->jitter + 400 * d) / 1000;
    }
    i32 a = record->latency < 0 ? -record->latency : record->latency;
    record->maxAbs = a;
    record->minAbs = a;
}

void StrmSessionUpdateJitterInfo(StrmSession *session)
{
    if (session == nullptr) {
        return;
    }
    StrmUpdateJitterInfo(&session->latency);
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmChannel *c = &session->channels[i];
        if (c->owner != nullptr && c->ownLatency != 0) {
            StrmUpdateJitterInfo(&c->latency);
        }
    }
}

void StrmSessionNwStatic(u64 arg, void *, u32)
{
    StrmSession *session = reinterpret_cast<StrmSession *>(static_cast<uintptr_t>(arg));
    if (session == nullptr || !StrmLockSession(session)) {
        return;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        const StrmRtcpItem &item = session->rtcpItems[i];
        if (item.refs != 0 && item.rtcp != 0) {
            (void)RtcpNetworkFeedback((u32)item.rtcp);
        }
    }
    if (session->mediaType != MP_SESSION_AUDIO) {
        StrmSessionUpdateJitterInfo(session);
        for (StrmChannel *c = StrmGetChannel(session, MP_DIR_RECV); c != nullptr;
             c = StrmChannelIterator(session, MP_DIR_RECV, c)) {
            if (c->rtp != 0) {
                u32 jitter = c->ownLatency != 0 ? c->latency.jitter : session->latency.jitter;
                (void)RtpUpdateNwJitter((u32)c->rtp, jitter);
            }
        }
    }
    StrmUnlockSession(session);
}

// ---- bandwidth detection switch and period input ----

u32 StreamSetUserParam(u32 userId, const MediaProcessUserParam *param)
{
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || param == nullptr) {
        MP_LOG(MP_LOG_ERROR, "user param, user:%u not found!", userId);
        return MP_RESULT_FAIL;
    }
    if (!StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "user param, user:%u lock failed!", userId);
        return MP_RESULT_FAIL;
    }
    if (user->userType >= MP_USER_WIREDLESS && user->userType <= MP_USER_SCREEN) {
        MP_LOG(MP_LOG_INFO, "not support user %s to detect network", UserTypeName(user->userType));
        StrmUnlockUser(user);
        return MP_RESULT_OK;
    }
    StreamConfigAutoBandwith(param->autoBandwidth);
    if (param->bandwidthDetect != 0) {
        if (user->bandDetect == nullptr) {
            StrmStrgyAllocBdDetect(user, &user->bandDetect);
        }
        if (user->bandDetectTimer == 0) {
            user->bandDetectTimer =
                StrmStartTimer(StrmUserBandDetect, GetBandwidthDetectTime(), (u64)(uintptr_t)user, nullptr, 0);
        }
        user->bandDetectEnabled = 1;
    } else {
        StrmStopTimer(&user->bandDetectTimer);
        StrmStrgyFreeBdDetect(&user->bandDetect);
        user->bandDetectEnabled = 0;
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

void StrmUserBandDetect(u64 arg, void *, u32)
{
    StrmUser *user = UserOfArg(arg);
    if (user == nullptr || !StrmLockUser(user)) {
        return;
    }
    StrmStrgyBdInput in{};
    in.callKbps = user->maxBandwidth;
    StrmSession *audio = &user->sessions[MP_SESSION_AUDIO];
    StrmSession *video = &user->sessions[MP_SESSION_VIDEO];
    StrmSession *aux = &user->sessions[MP_SESSION_AUX];
    in.audioKbps = audio->owner != nullptr ? audio->bandwidth : 0;
    RtpNetworkInfo info;
    if (video->owner != nullptr) {
        in.mainKbps = video->bandwidth;
        StrmSessionLatestInfo(video, MP_DIR_RECV, 0, &info);
        in.mainPackets = info.packets;
        in.mainBytes = info.octets;
        in.mainLost = info.timedOut;
        in.mainRtt = StrmGetSessionAvgRtt(video);
        in.mainRecvExt = video->sendTimeExt[MP_DIR_RECV] != 0 ? 1 : 0;
    }
    if (aux->owner != nullptr) {
        in.auxKbps = aux->bandwidth;
        StrmSessionLatestInfo(aux, MP_DIR_RECV, 0, &info);
        in.auxPackets = info.packets;
        in.auxBytes = info.octets;
        in.auxLost = info.timedOut;
    }
    if (user->bandDetect != nullptr) {
        StrmStrgyBdDetectAdjust(user->bandDetect, &in);
    }
    StrmUnlockUser(user);
}

// ---- periodic logs ----

void StrmUserLogTmr(u64 arg, void *, u32)
{
    StrmUser *user = UserOfArg(arg);
    if (user == nullptr || !StrmLockUser(user)) {
        return;
    }
    if (user->logSeconds < STRM_LOSS_LOG_SECONDS) {
        for (u32 type = 0; type < STRM_SESSION_NUM; ++type) {
            FillLossSlot(user, type);
        }
        user->logSeconds += 1;
    } else {
        StrmUserWriteLog(user);
    }
    StrmUnlockUser(user);
}

void StrmUserWriteLog(StrmUser *user)
{
    if (user == nullptr) {
        return;
    }
    u32 seconds = user->logSeconds;
    user->logSeconds = 0;
    if (user->userType == MP_USER_RDC) {
        return;
    }
    u32 threshold = 0;
    if (user->userType < STRM_USER_NUM && g_strm.g_logPrintTh[user->userType] != nullptr) {
        threshold = *g_strm.g_logPrintTh[user->userType];
    }
    for (u32 type = 0; type < STRM_SESSION_NUM; ++type) {
        char text[MP_LOG_TEXT_SIZE];
        int n = snprintf(text, sizeof(text), "user:%s %s latest %d seconds loss:", UserTypeName(user->userType),
                         MediaName(type), (int)seconds);
        if (n < 0) {
            continue;
        }
        u32 used = std::min<u32>((u32)n, sizeof(text) - 1);
        bool any = false;
        bool over = false;
        for (u32 slot = 1; slot <= STRM_LOG_SLOT_NUM; ++slot) {
            const StrmLossLog &l = user->lossLog[type][slot % STRM_LOG_SLOT_NUM];
            if (l.recvLoss == 0.0f && l.sendLoss == 0.0f) {
                continue;
            }
            any = true;
            over = over || l.recvLoss > (float)threshold || l.sendLoss > (float)threshold;
            int k = snprintf(text + used, sizeof(text) - used, "%u[rcv:%.1f%% snd:%.1f%%]", slot, (double)l.recvLoss,
                             (double)l.sendLoss);
            if (k > 0) {
                used = std::min<u32>(used + (u32)k, sizeof(text) - 1);
            }
        }
        if (!any) {
            continue;
        }
        u8 level = over ? NUVI_OM_LOG_LEVEL_ERROR : NUVI_OM_LOG_LEVEL_INFO;
        NuviOmLogGeneralLogRecord(level, NUVI_OM_LOG_TYPE_DEBUG, MP_LOG_SOURCE, (u8)(sizeof(MP_LOG_SOURCE) - 1),
                                  __LINE__, "[loss] %s", text);
        MP_LOG(over ? MP_LOG_ERROR : MP_LOG_INFO, "[loss] %s", text);
    }
    memset(user->lossLog, 0, sizeof(user->lossLog));
}

void StrmRtpChannelLog(u64 arg, void *, u32)
{
    StrmChannel *channel = reinterpret_cast<StrmChannel *>(static_cast<uintptr_t>(arg));
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return;
    }
    if (channel->rtp != 0) {
        char text[kChannelLogText];
        text[0] = '\0';
        (void)RtpChannelLogPrint((u32)channel->rtp, text, sizeof(text));
        NuviOmLogStormLogRecord(NUVI_OM_LOG_LEVEL_INFO, NUVI_OM_LOG_TYPE_DEBUG, kChannelLogTag,
                                (u8)(sizeof(kChannelLogTag) - 1), __LINE__, "[%s][%d]:sN[%#x] type[%s] dir[%s] %s",
                                __func__, __LINE__, channel->strmNo, MediaName(MP_STRM_TYPE(channel->strmNo)),
                                DirName(MP_STRM_DIR(channel->strmNo)), text);
    }
    StrmUnlockChannel(channel);
}

void StrmRtpTransLog(u64 arg, void *, u32)
{
    StrmSession *session = reinterpret_cast<StrmSession *>(static_cast<uintptr_t>(arg));
    if (session == nullptr || !StrmLockSession(session)) {
        return;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (session->rtpTrans[i].handle != 0 && session->rtpTrans[i].refs != 0) {
            TransRtpLogPrint((u32)session->rtpTrans[i].handle);
        }
    }
    u32 changes = 0;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmChannel *c = &session->channels[i];
        if (c->owner == nullptr || c->rtp == 0) {
            continue;
        }
        (void)RtpUpdateStatisticRecord((u32)c->rtp);
        u32 kind = 0;
        u32 count = 0;
        if (RtpIsStreamCrossed((u32)c->rtp, STRM_SSRC_CROSS_THRESHOLD, &kind, &count) == 0) {
            changes += count;
        }
    }
    u32 type = session->mediaType < STRM_SESSION_NUM ? session->mediaType : 0;
    u64 now = RtpUtilMsTime();
    u64 &last = g_strm.ssrcChangeMs[type];
    if (changes != 0 && (last == 0 || now - last > STRM_SSRC_WARN_EVERY_MS || now < last)) {
        MP_LOG(MP_LOG_WARNING, "strm [%s] ssrcChange %u times in last 13 sec, maybe stream crossed happened",
               MediaName(type), changes);
        last = now != 0 ? now : 1;
    }
    g_strm.transLogRuns += 1;
    if (g_strm.transLogRuns % STRM_TRANS_LOG_QUEUE_EVERY == 0) {
        StrmPrintBufferRecord(session);
    }
    StrmUnlockSession(session);
}
