/*
 * Channel configuration: the stream layer's operations on one channel by
 * its stream number (parameters from ConfigParameter, the statistics of
 * GetStatistics, RTCP feedback requests) and the configuration of a
 * channel's RTP and RTCP instances when it is enabled. Each stores its value
 * in the channel record and, when the instance exists already, applies it
 * there; what is stored before the instance exists is applied at enable.
 *
 * Every operation finds the channel and takes its lock (the stream lock),
 * except the two the message task calls while it handles ConfigParameter
 * (multiplex to transport, auto remote address).
 */
#include <string.h>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "mp_stream_addr.h"
#include "mp_stream_feedback.h"
#include "mp_stream_path.h"
#include "mp_stream_strgy.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_chancfg"

namespace {

// The position is the user type value, so the order must follow those values; StrmUserTypeName
// answers "unknown" for a type past the end.
const char *const kUserTypeNames[] = {"conf", "wiredless", "byom", "screen", "rdc"};
const char *const kDirNames[STRM_DIR_NUM] = {"unknown", "send", "recv", "sendrecv"};

// The channel record keeps handles in 64-bit fields while the RTP, RTCP and transport calls here
// take 32 bits; the upper half is dropped. A handle of 0 means that the instance does not exist.
u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

/* The channel of strmNo, locked; null when it is missing or its lock fails. */
StrmChannel *LockChannelByNo(u32 strmNo)
{
    // A non-null result leaves the lock with the caller, who must end with StrmUnlockChannel. On
    // null there is nothing to release.
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return nullptr;
    }
    return channel;
}

const StrmUser *OwnerUser(const StrmChannel *channel)
{
    return channel->owner != nullptr ? channel->owner->owner : nullptr;
}

// A channel without a session or user yields STRM_INVALID_USER_TYPE, so callers can compare the
// type without checking the owners first.
u32 UserType(const StrmChannel *channel)
{
    const StrmUser *user = OwnerUser(channel);
    return user != nullptr ? user->userType : STRM_INVALID_USER_TYPE;
}

/* Runs fn(channel) under the channel lock: 1 when the channel is missing. */
template <typename Fn> u32 OnChannel(u32 strmNo, Fn fn)
{
    StrmChannel *channel = LockChannelByNo(strmNo);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    // fn runs to its end while the lock is held, so the lambdas may capture the caller's locals by
    // reference. They must leave the unlocking to this function, and their result is passed on
    // unchanged.
    u32 ret = fn(channel);
    StrmUnlockChannel(channel);
    return ret;
}

// Hands the values stored in the channel record to the RTP instance at enable. The results are
// dropped, so one refused setting does not keep the others from being applied.
void ApplyCommonRtp(const StrmChannel *channel)
{
    const u32 rtp = Handle(channel->rtp);
    (void)RtpSetClockRate(rtp, channel->clockRate);
    (void)RtpSetPayload(rtp, channel->payload);
    const StrmUser *user = channel->owner != nullptr ? channel->owner->owner : nullptr;
    (void)StrmSetChannelRtpBandwidth(rtp, user, channel->strmNo, channel->bandwidth);
    (void)RtpSetSsrcValue(rtp, channel->ssrc, channel->ssrcFlag);
}

}  // namespace

const char *StrmUserTypeName(u32 userType)
{
    return userType < sizeof(kUserTypeNames) / sizeof(kUserTypeNames[0]) ? kUserTypeNames[userType] : "unknown";
}

const char *StrmDirName(u32 dir)
{
    return dir < STRM_DIR_NUM ? kDirNames[dir] : "unknown";
}

// Audio and the other types get separate sets of callbacks. The loss callback goes only to sending
// audio, while the application packet callback goes to audio in both directions; whatever is not
// audio gets the FIR, TMMBR and TMMBN callbacks.
void StrmRegisterRtcpNotify(StrmChannel *channel)
{
    const u32 rtcp = Handle(channel->rtcp);
    if (rtcp == 0) {
        return;
    }
    if (MP_STRM_TYPE(channel->strmNo) == MP_SESSION_AUDIO) {
        if (MP_STRM_DIR(channel->strmNo) == MP_DIR_SEND) {
            (void)RtcpSetSndLostNotify(rtcp, StrmAudioRtcpSndLost);
        }
        (void)RtcpSetStreamNotify(rtcp, StrmRtcpAppNotify);
    } else {
        (void)RtcpSetFirNotify(rtcp, StrmVideoRtcpFir);
        (void)RtcpSetTmmbrNotify(rtcp, StrmVideoRtcpTmmbr);
        (void)RtcpSetTmmbnNotify(rtcp, StrmVideoRtcpTmmbn);
    }
}

void StreamSetRecoverMethod(u32 strmNo, StrmAppRecoveryFn fn)
{
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        // The application's function stays in the channel record; the RTP instance is given
        // StrmGenApplicationRecovery in its place. A null fn clears both. The recvRecovery flag
        // lets StrmConfigVideo repeat the registration for an instance created later.
        channel->appRecovery = fn;
        channel->recvRecovery = fn != nullptr ? 1 : 0;
        if (channel->rtp != 0) {
            (void)RtpSetCreateRecvRecovery(Handle(channel->rtp), fn != nullptr ? StrmGenApplicationRecovery : nullptr);
        }
        return MP_RESULT_OK;
    });
}

void StreamSetReceiveMethod(u32 strmNo, StrmRecvFn fn)
{
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->recvFn = fn;
        return MP_RESULT_OK;
    });
}

void StreamSetDataNotify(u32 strmNo, StrmRecvNotifyFn fn)
{
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->recvNotify = fn;
        return MP_RESULT_OK;
    });
}

// Does the lookup and the locking itself instead of using OnChannel, so that a missing channel and
// a failed lock are logged apart.
u32 StreamCreateRtpChannel(u32 strmNo)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found stream channel %#x", strmNo);
        return MP_RESULT_FAIL;
    }
    if (!StrmLockChannel(channel)) {
        MP_LOG(MP_LOG_ERROR, "strm[0x%x] create rtp channel fail, Channel invalid", strmNo);
        return MP_RESULT_FAIL;
    }
    u32 ret = MP_RESULT_OK;
    // An existing instance is kept and reported as success, so a repeated call creates no second
    // one.
    if (channel->rtp == 0) {
        u32 h = 0;
        // The new instance is given the channel's own lock. A handle of 0 counts as failure even
        // when the call reports success, because 0 in the record stands for no instance.
        if (RtpCreateInstance(channel, channel->lock, RTP_KIND_RTP, MP_STRM_DIR(strmNo) & 0x3u, &h, strmNo) != 0 ||
            h == 0) {
            MP_LOG(MP_LOG_ERROR, "strm[0x%x] Create rtp channel faild", strmNo);
            ret = MP_RESULT_FAIL;
        } else {
            channel->rtp = h;
            StrmUser *user = channel->owner->owner;
            (void)RtpSetQueueId(h, user != nullptr ? StrmGetQueueId(user, strmNo) : 0);
            (void)RtpSetExtendBEDE(h, UserType(channel) == MP_USER_WIREDLESS ? 1 : 0);
        }
    }
    StrmUnlockChannel(channel);
    return ret;
}

u32 StreamSetProtocol(u32 strmNo, u32 protocol)
{
    MP_LOG(MP_LOG_ERROR, "StreamSetProtocol protocol %d", (int)protocol);
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->kind = protocol;
        StrmUser *user = channel->owner->owner;
        // Besides storing the kind, the HID protocol on a screen user's video stream starts HID
        // reception on the queue that the user has for this stream. For other users or stream
        // types only the kind changes.
        if (protocol == STRM_CHANNEL_KIND_HID && MP_STRM_TYPE(strmNo) == MP_SESSION_VIDEO && user != nullptr &&
            user->userType == MP_USER_SCREEN) {
            HidStartHidStreamRecv(StrmGetQueueId(user, strmNo));
        }
        return MP_RESULT_OK;
    });
    return MP_RESULT_FAIL;
}

// Without an instance, storing the value is enough for success, since ApplyCommonRtp passes it on
// at enable; with one, the result is that of the RTP layer.
u32 StreamSetPayload(u32 strmNo, u8 payload)
{
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->payload = payload;
        return channel->rtp != 0 ? RtpSetPayload(Handle(channel->rtp), payload) : MP_RESULT_OK;
    });
}

u32 StreamSetSSRC(u32 strmNo, u32 ssrc, u8 fixed)
{
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        // A value that is not fixed can replace an SSRC but not introduce one. On a channel with
        // ssrc 0, a call with 0x1234 and fixed 0 stores nothing and still succeeds; after 0x1234
        // with fixed 1, a later 0x5678 with fixed 0 replaces both fields.
        if (fixed == 0 && channel->ssrc == 0) {
            return MP_RESULT_OK;
        }
        if (ssrc != channel->ssrc || fixed != channel->ssrcFlag) {
            MP_LOG(MP_LOG_INFO, "stream:%#x, ssrc:%#x, fix:%d", strmNo, ssrc, (int)fixed);
        }
        channel->ssrc = ssrc;
        channel->ssrcFlag = fixed;
        return channel->rtp != 0 ? RtpSetSsrcValue(Handle(channel->rtp), ssrc, fixed) : MP_RESULT_OK;
    });
}

u32 StreamSetDtmfPayload(u32 strmNo, u8 payload)
{
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->dtmfPayload = payload;
        return MP_RESULT_OK;
    });
    return MP_RESULT_OK;
}

u32 StreamSetMaxBandwidth(u32 strmNo, u32 bitrate)
{
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->bandwidth = bitrate;
        StrmUser *user = channel->owner->owner;
        u32 ret = channel->rtp != 0 ? StrmSetChannelRtpBandwidth(Handle(channel->rtp), user, strmNo, bitrate)
                                    : MP_RESULT_OK;
        // Only sending streams feed the user's maximum bandwidth. This happens whether or not an
        // instance exists, and it does not affect the returned result.
        if (MP_STRM_DIR(strmNo) == MP_DIR_SEND && user != nullptr) {
            StrmUpdateMaxUserBandwidth(user, bitrate);
        }
        return ret;
    });
}

u32 StreamSetDuplicate(u32 strmNo, u32 count)
{
    MP_LOG(MP_LOG_INFO, "Set dulicate, stream:%#x, dulicateNum:%u", strmNo, count);
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        channel->duplicate = count;
        // The count reaches the transport only in STG socket mode and once the RTP transport
        // exists; otherwise it is just kept in the record.
        if (channel->owner->localSockMode == STRM_SOCK_MODE_STG && channel->rtpTrans != 0) {
            (void)TransportSetDuplicate(Handle(channel->rtpTrans), count);
        }
        return MP_RESULT_OK;
    });
    return MP_RESULT_FAIL;
}

u32 StreamSetJitterLength(u32 strmNo, u32 jitterMs, u32 sample)
{
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        // A sample of 0 means no change, so the clock rate set earlier stays and is sent to the
        // instance again below.
        if (sample != 0) {
            channel->clockRate = sample;
        }
        if (channel->rtp != 0) {
            (void)RtpUpdateJitterBuffer(Handle(channel->rtp), jitterMs);
        }
        // Kept for enable, where a non-zero length resizes the buffer again and, for video without
        // NACK or ARQ, also selects the cache mode.
        channel->jitterLen = jitterMs;
        if (channel->rtp != 0) {
            (void)RtpSetClockRate(Handle(channel->rtp), channel->clockRate);
        }
        return MP_RESULT_OK;
    });
    return MP_RESULT_OK;
}

u32 StreamSetRtpBit1x(u32 strmNo, u32 extendId)
{
    const u32 dir = MP_STRM_DIR(strmNo);
    // dir indexes the session's sendTimeExt, so a value above 3 is refused before anything is
    // locked or written.
    if ((dir & 0xFCu) != 0) {
        MP_LOG(MP_LOG_ERROR, "error dir %d", (int)dir);
        return MP_RESULT_FAIL;
    }
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        // The extension id belongs to the session and direction, not to the channel.
        // StrmConfigVideo reads the receive slot at enable, and an id of 0 removes the callback
        // from a running instance.
        channel->owner->sendTimeExt[dir] = extendId;
        if (channel->rtp == 0) {
            return MP_RESULT_OK;
        }
        return RtpSetPktSndTmCallback(Handle(channel->rtp), extendId != 0 ? StrmReadSndTs : nullptr);
    });
}

// Only records the id and its length; they reach the transport through
// StreamSetMultiplexToTransport, which must therefore run afterwards. The log line appears only
// when the id changes.
u32 StreamSetMultiplex(u32 strmNo, u64 multiId, u32 multiLen)
{
    (void)OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        if (channel->multiId != multiId) {
            MP_LOG(MP_LOG_INFO, "%s strm %#x set %s rtp multiId %llu", StrmUserTypeName(UserType(channel)), strmNo,
                   StrmDirName(MP_STRM_DIR(strmNo)), (unsigned long long)multiId);
        }
        channel->multiId = multiId;
        channel->multiLen = multiLen;
        return MP_RESULT_OK;
    });
    return MP_RESULT_FAIL;
}

// RTP uses the channel's own multiplex id, whereas RTCP takes the session's ids, one for each
// direction. This function takes no lock of its own.
u32 StreamSetMultiplexToTransport(u32 strmNo)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || channel->owner == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Strm[%x] set multi hdr to transport fail", strmNo);
        return MP_RESULT_FAIL;
    }
    const StrmSession *session = channel->owner;
    for (u32 dir = MP_DIR_SEND; dir <= MP_DIR_RECV; ++dir) {
        // A length of 0 means that no RTCP multiplex id was set for this direction, so the
        // transport is left alone. Failures here are not reported; the result comes from the RTP
        // call alone.
        if (session->rtcpMultiLen[dir] != 0) {
            (void)RtcpConfigTransportMultiplex(Handle(channel->rtcp), dir, session->rtcpMultiId[dir],
                                               session->rtcpMultiLen[dir]);
        }
    }
    return RtpConfigTransportMultiplex(Handle(channel->rtp), channel->multiId, channel->multiLen);
}

u32 StreamSsnSetAutoRemoteAddressMode(u32 strmNo, u8 autoRemote)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || channel->owner == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found %#x", strmNo);
        return MP_RESULT_FAIL;
    }
    // Repeating the current mode does nothing. A change made before the RTCP instance exists is
    // only stored.
    if (autoRemote != channel->autoRemote) {
        channel->autoRemote = autoRemote;
        if (channel->rtcp != 0) {
            TransAddr t;
            // The transport call takes a TransAddr, so the stored remote RTCP address is copied
            // into a local one by its bytes.
            memcpy(&t, &channel->remoteRtcp, sizeof(t));
            (void)TransportSetAdaptPeerAddr(Handle(channel->rtcpTrans), Handle(channel->rtcp), &t, autoRemote);
        }
        MP_LOG(MP_LOG_INFO, "%#x set auto remote address %d rtp %#x rtcp %#x", strmNo, (int)autoRemote,
               Handle(channel->rtp), Handle(channel->rtcp));
    }
    return MP_RESULT_OK;
}

// out must have room for nine 32-bit words. They are gathered in a zeroed local array and copied
// after the unlock, so a missing channel yields zeros and success.
u32 StreamGetNetworkInfo(u32 strmNo, void *out)
{
    if (out == nullptr) {
        return MP_RESULT_OK;
    }
    u32 words[9] = {0};
    StrmChannel *channel = LockChannelByNo(strmNo);
    if (channel != nullptr) {
        RtpNetworkInfo info;
        memset(&info, 0, sizeof(info));
        const u32 rtp = Handle(channel->rtp);
        // Two readings are combined: the recent periods give the rate in word 0, and the totals
        // give the loss and packet counters.
        const u32 covered = RtpGetNetworkInfo(rtp, &info, RTP_PERIODS_HISTORY);
        // A wiredless receiver that has no packets yet, with secondCounter still below 2, reports
        // 1 instead of a rate of 0.
        if (info.secondCounter < 2 && info.packets == 0 && UserType(channel) == MP_USER_WIREDLESS &&
            MP_STRM_DIR(strmNo) == MP_DIR_RECV) {
            words[0] = 1;
        } else if (covered != 0) {
            // Returned packets are taken out of both counters, and then 12 bytes per packet, the
            // fixed RTP header, so that payload remains. With 125000 bytes, 100 packets and
            // covered = 1000, the result is 123800.
            const u32 bytes = info.bytes - info.returnedBytes;
            const u32 packets = info.packets - info.returned;
            const u64 payload = static_cast<u64>(bytes) - static_cast<u64>(packets) * 12u;
            // The product needs 64 bits: 5000000 bytes times 1000 no longer fits into 32. The
            // branch condition keeps covered from being 0 in the division.
            words[0] = static_cast<u32>(payload * 1000u / covered);
        }
        RtpNetworkInfo total;
        memset(&total, 0, sizeof(total));
        if (RtpGetNetworkInfo(rtp, &total, RTP_PERIODS_TOTAL) != 0) {
            words[3] = total.lost;
            words[4] = total.octets;
            words[5] = total.packets;
        }
        /* The loss of the last read: the totals. */
        words[1] = static_cast<u32>(total.networkLoss * 10.0f);
        words[2] = static_cast<u32>(total.residualLoss * 10.0f);
        if (channel->rtcp != 0) {
            words[7] = RtcpTtl(Handle(channel->rtcp));
            (void)RtcpGetNetWorkInfo(Handle(channel->rtcp), &words[6]);
        }
        StrmUnlockChannel(channel);
    }
    memcpy(out, words, sizeof(words));
    return MP_RESULT_OK;
}

// Fills four words, of which words[1] is always 0. On failure out still receives zeros, so the
// caller has to look at the result to tell an error from a clean count.
u32 StreamGetErrorInfo(u32 strmNo, void *out)
{
    if (out == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 words[4] = {0};
    u32 ret = OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        RtpErrorInfo info;
        memset(&info, 0, sizeof(info));
        u32 r = RtpGetErrorInfo(Handle(channel->rtp), &info);
        if (r == 0) {
            words[0] = info.verifyErrors;
            words[2] = info.ssrcChanges;
            words[3] = info.ptChanges;
        }
        return r;
    });
    memcpy(out, words, sizeof(words));
    return ret;
}

u32 StreamGetJitterInfo(u32 strmNo, void *out)
{
    if (out == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 words[9] = {0};
    u32 ret = OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        u32 cache[RTP_CACHE_INFO_WORDS] = {0};
        const u32 rtp = Handle(channel->rtp);
        u32 r = RtpGetCacheInfo(rtp, cache);
        if (r == 0) {
            // The cache counters are reordered for the caller: entry 1 goes to word 4, behind
            // entries 2 to 5. If the cache read fails, words 0 to 6 stay 0.
            words[0] = cache[2];
            words[1] = cache[3];
            words[2] = cache[4];
            words[3] = cache[5];
            words[4] = cache[1];
            words[5] = cache[6];
            words[6] = cache[7];
        }
        RtpNetworkInfo total;
        memset(&total, 0, sizeof(total));
        // The returned packets come from a separate reading, so word 7 can be filled even when the
        // cache read failed. Only the cache result is reported.
        if (RtpGetNetworkInfo(rtp, &total, RTP_PERIODS_TOTAL) != 0) {
            words[7] = total.returned;
        }
        return r;
    });
    memcpy(out, words, sizeof(words));
    return ret;
}

u32 StreamSendFlowIndication(u32 strmNo, u32 rate)
{
    MP_STREAM_LOG(MP_LOG_INFO, "Send flow indication, stream:%#x, rate:%u", strmNo, rate);
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        // Goes out as TMMBN, the RTCP notification of a bitrate limit; its counterpart
        // StreamSendFlowRequest sends TMMBR, which asks for one.
        return RtcpSendRtpFB(Handle(channel->rtcp), Handle(channel->rtp), RTCP_FMT_TMMBN, rate);
    });
}

u32 StreamSendFlowRequest(u32 strmNo, u32 rate)
{
    MP_STREAM_LOG(MP_LOG_INFO, "Send flow request, stream:%#x, rate:%u", strmNo, rate);
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        return RtcpSendRtpFB(Handle(channel->rtcp), Handle(channel->rtp), RTCP_FMT_TMMBR, rate);
    });
}

u32 StreamFirRequest(u32 strmNo)
{
    MP_STREAM_LOG(MP_LOG_INFO, "Fir request, stream:%#x", strmNo);
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        // FIR demands a full intra picture, while the PLI of StreamPliFeedBack reports picture
        // loss and leaves the repair to the encoder.
        return RtcpSendPSFB(Handle(channel->rtcp), Handle(channel->rtp), RTCP_PSFB_FIR);
    });
}

u32 StreamPliFeedBack(u32 strmNo)
{
    MP_STREAM_LOG(MP_LOG_INFO, "PliFeedBack, stream:%#x", strmNo);
    return OnChannel(strmNo, [&](StrmChannel *channel) -> u32 {
        return RtcpSendPSFB(Handle(channel->rtcp), Handle(channel->rtp), RTCP_PSFB_PLI);
    });
}

// Runs at enable, when the instances exist, and brings them up to date with what the setters
// stored. The result is a failure only for a null channel, as the single RTP results are ignored.
u32 StrmConfigAudio(StrmChannel *channel)
{
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    const u32 rtp = Handle(channel->rtp);
    if (MP_STRM_DIR(channel->strmNo) == MP_DIR_SEND) {
        (void)RtpSetStreamNotify(rtp, StrmAudioRtpSendProc);
    }
    (void)RtpSetClockRate(rtp, channel->clockRate);
    StrmRegisterRtcpNotify(channel);
    ApplyCommonRtp(channel);
    // A length of 0 means that none was configured, so the buffer of the instance is left as it
    // is.
    if (channel->jitterLen != 0) {
        (void)RtpUpdateJitterBuffer(rtp, channel->jitterLen);
    }
    return MP_RESULT_OK;
}

u32 StrmConfigVideo(StrmChannel *channel)
{
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    const u32 rtp = Handle(channel->rtp);
    const StrmSession *session = channel->owner;
    if (MP_STRM_DIR(channel->strmNo) == MP_DIR_RECV) {
        (void)RtpSetStreamNotify(rtp, StrmVideoRtpRecvProc);
        (void)RtpSetPktSndTmCallback(rtp, session->sendTimeExt[MP_DIR_RECV] != 0 ? StrmReadSndTs : nullptr);
        // Catches up on a recovery function that StreamSetRecoverMethod stored before the instance
        // existed. Only receiving streams get it here.
        if (channel->recvRecovery != 0) {
            (void)RtpSetCreateRecvRecovery(rtp, StrmGenApplicationRecovery);
        }
    } else if (MP_STRM_DIR(channel->strmNo) == MP_DIR_SEND) {
        (void)RtpSetStreamNotify(rtp, StrmVideoRtpSendProc);
    }
    // The order sets the priority: NACK beats ARQ, and the jitter length counts only without both.
    // A session with nack and arq set gets mode 2; one with neither gets 3 with a jitter length
    // and 4 without. The length itself is applied below in each mode.
    u32 mode = session->nack != 0 ? 2u : session->arq != 0 ? 1u : channel->jitterLen != 0 ? 3u : 4u;
    (void)RtpConfigCache(rtp, mode);
    if (channel->jitterLen != 0) {
        (void)RtpUpdateJitterBuffer(rtp, channel->jitterLen);
    }
    StrmRegisterRtcpNotify(channel);
    ApplyCommonRtp(channel);
    return MP_RESULT_OK;
}

// Passes a received RTCP application packet to the user's control queue. The owner pointer must be
// the session, not the channel.
void StrmRtcpAppNotify(void *owner, u32, u32 event, RTP_BUFFER *buf)
{
    StrmSession *session = static_cast<StrmSession *>(owner);
    // The length is tested before byte 1 is read. That byte is the RTCP packet type, and 204 marks
    // an APP packet; other packets are ignored.
    if (event != 2 || buf == nullptr || buf->pData == nullptr || buf->dataLen < 2 || buf->pData[1] != 204 ||
        session == nullptr || session->owner == nullptr) {
        return;
    }
    const StrmUser *user = session->owner;
    for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
        const StrmAppCtrlQueue *q = &user->appCtrlQueues[0][i];
        // A queue id of 0 marks an unused entry. The first used queue gets the packet and ends the
        // loop, so it is delivered at most once; with no used queue it is dropped.
        if (q->queueId == 0) {
            continue;
        }
        // The queue gets its own copy, so buf stays with the caller. The copy belongs to this
        // function until the write succeeds, and a failed write must therefore free it.
        RTP_BUFFER *copy = RtpApiCopyBuffer(buf);
        if (copy != nullptr && RtpApiWriteBufferQue(q->queueId, copy) != 0) {
            (void)RtpApiFreeBuffer(copy);
        }
        return;
    }
}
