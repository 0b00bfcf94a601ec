/*
 * Session addressing: the local and remote addresses of a stream, the
 * transports its RTP and RTCP instances are attached to (shared by the
 * channels of a session whose local address is equal, counted in the
 * session's reference tables), the shared RTCP instances by transmit
 * address, the SNP packets that announce a local address, the H.460
 * keep-alive, the redirect modify mode, the aux session's non-socket mode
 * and the receive side's per-stream switches.
 *
 * Every operation takes the stream lock in the order user, session,
 * channel; the SNP and keep-alive timers run on the stream task and lock
 * the session themselves. Addresses in log lines are masked.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <string.h>

#include "media_process_log.h"
#include "mp_stream_addr.h"
#include "mp_stream_feedback.h"
#include "mp_stream_path.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_addr"

namespace {

// Indexed by session type, so the order has to match the media type values used as indices into
// the user's sessions array. A type added without a name here would leave a null entry, which
// MediaName would hand to a %s.
const char *const kMediaNames[STRM_SESSION_NUM] = {"audio", "video", "aux"};

// Handles are stored in 64-bit fields but the RTP and transport layers take 32 bits, so the upper
// half is dropped here. A field of 0 stays 0, which the code in this module reads as "no
// instance".
u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

const char *MediaName(u32 type)
{
    return type < STRM_SESSION_NUM ? kMediaNames[type] : "unknown";
}

// A range test, so it depends on the numeric order of the user types: every value from
// MP_USER_WIREDLESS to MP_USER_SCREEN inclusive counts as a projection user. A type inserted
// between these two joins the group without any change here.
bool ProjectionUser(const StrmUser *user)
{
    return user->userType >= MP_USER_WIREDLESS && user->userType <= MP_USER_SCREEN;
}

/* The address as masked text for a log line. */
struct MaskedAddr {
    char text[48];
    explicit MaskedAddr(const RtpNwAddr *addr)
    {
        char plain[64] = {0};
        RtpUtilNwAddressString(addr, plain, sizeof(plain));
        text[0] = '\0';
        MediaIpAdapterFilterIpStr(plain, text, sizeof(text));
    }
};

// Gives the port in host byte order; callers that write it back into an address must apply htons
// again. Any family other than AF_INET6 is read as IPv4.
u16 PortOf(const RtpNwAddr *addr)
{
    return ntohs(addr->family == AF_INET6 ? addr->v6.sin6_port : addr->v4.sin_port);
}

// Copies raw bytes between the stream layer's address record and the transport layer's. BindLocked
// copies the other way as well, so the two types have to keep the same layout and size; a field
// added to just one of them breaks both directions.
TransAddr AsTrans(const RtpNwAddr *addr)
{
    TransAddr t;
    memcpy(&t, addr, sizeof(t));
    return t;
}

/* An address record from a text and port: 0, or the fill's error with
 * "All-zero listening ip!" logged. */
u32 FillAddr(RtpNwAddr *addr, const char *text, u16 port, const char *func)
{
    memset(addr, 0, sizeof(*addr));
    u32 ret = RtpUtilFillNwAddress(addr, text, port);
    if (ret != 0) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "All-zero listening ip!");
    }
    return ret;
}

/* User and session of a stream, both locked; logs and gives false when
 * either is missing. */
bool LockUserSession(u32 userId, u32 type, StrmUser **user, StrmSession **session, const char *func)
{
    *user = StrmCheckUserById(userId);
    // On success both locks stay held and the caller has to release them, session first and then
    // user. On failure nothing stays locked: a bad type or a failed session lock releases the user
    // before returning, so callers return at once without unlocking.
    if (*user == nullptr || !StrmLockUser(*user)) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Not found user %u", userId);
        return false;
    }
    *session = type < STRM_SESSION_NUM ? &(*user)->sessions[type] : nullptr;
    if (*session == nullptr || !StrmLockSession(*session)) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Not found session type=%u", type);
        StrmUnlockUser(*user);
        return false;
    }
    return true;
}

/* The channel of strmNo when it belongs to session, locked. */
StrmChannel *LockSessionChannel(StrmSession *session, u32 strmNo)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    // The owner test keeps a stream number of another user or session from being used under this
    // session's lock. Nothing is logged here; the callers decide whether a missing channel is an
    // error.
    if (channel == nullptr || channel->owner != session || !StrmLockChannel(channel)) {
        return nullptr;
    }
    return channel;
}

// The instance is created under the session with the channel's own lock, and the two low bits of
// the stream's direction select its direction. A handle of 0 counts as failure even when the
// create call reports success, because 0 means "none" in the channel and would cause another
// create later.
u32 CreateTransport(StrmSession *session, StrmChannel *channel, u32 *handle)
{
    u32 dir = MP_STRM_DIR(channel->strmNo) & 0x3u;
    *handle = 0;
    if (RtpCreateInstance(session, channel->lock, RTP_KIND_TRANSPORT, dir, handle, channel->strmNo) != 0 ||
        *handle == 0) {
        return MP_RESULT_FAIL;
    }
    return MP_RESULT_OK;
}

// Ties the channel's RTCP instance to its RTCP transport. An RDC user, or a channel whose RTCP
// instance does not exist yet, gets MP_RESULT_OK with nothing done, so a local RTCP bind can come
// before the instance is created.
u32 ConfigRtcpTransport(StrmSession *session, StrmChannel *channel)
{
    const StrmUser *user = session->owner;
    if (user->userType == MP_USER_RDC || channel->rtcp == 0) {
        return MP_RESULT_OK;
    }
    u32 trans = Handle(channel->rtcpTrans);
    // Projection users get the multi-address transmit switch before the instance is attached.
    // SetRemote sets the same switch before it gives the transport a remote address.
    if (ProjectionUser(user)) {
        (void)TransportSetRtpMultiTxAddress(trans, 1);
    }
    u32 ret = RtcpConfigTransport(Handle(channel->rtcp), trans);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "RtpConfigTransport  error rtcp=%#x transport=%#x", Handle(channel->rtcp), trans);
        return ret;
    }
    (void)TransportSetPortType(trans, Handle(channel->rtcp), TRANS_PORT_TYPE_OTHER);
    return MP_RESULT_OK;
}

/* Steps 3 to 5 of a local bind, with user, session and channel locked. */
u32 BindLocked(StrmBindAddrReq *req, StrmSession *session, StrmChannel *channel, bool rtcp)
{
    const char *side = rtcp ? "RTCP" : "RTP";
    StrmUser *user = session->owner;
    RtpNwAddr *local = rtcp ? &session->localRtcp : &session->localRtp;
    RtpNwAddr requested;
    u32 ret = FillAddr(&requested, req->ip, *req->port, __func__);
    if (ret != 0) {
        return ret;
    }
    // Kept for the log line about a changed transport, since the session's record is overwritten
    // next. The record has to hold the requested address from here on, because it is the input of
    // the parameter fill and of any SNP packet sent during the bind.
    const RtpNwAddr previous = *local;
    *local = requested;
    // The option word carries the media type's QoS value in its upper half. With a shift of 16, a
    // configured value of 46 becomes 46 << 16 = 0x2E0000.
    StrmTransportParam param;
    (void)StreamFillTransportParam(&param, local, session->localSockMode,
                                   g_strm.sockCfg.qos[session->mediaType] << STRM_QOS_SHIFT, req);
    // The channel field, the session table and the table id must all be of the same kind. Mixing
    // them would count a reference in one table and release it from the other.
    u64 *chanTrans = rtcp ? &channel->rtcpTrans : &channel->rtpTrans;
    StrmTransRef *table = rtcp ? session->rtcpTrans : session->rtpTrans;
    const u32 tableId = rtcp ? STRM_TRANS_TABLE_RTCP : STRM_TRANS_TABLE_RTP;
    bool replaced = false;
    // First bind of this channel. A transport already bound to the same address and device is
    // shared by taking another reference with RtpCopyInstance; a new one is created only when none
    // is found or the copy gives 0. Either way the session table then counts the handle, and
    // StrmReleaseTransRef undoes that count on a later change.
    if (*chanTrans == 0) {
        u32 found = 0;
        u32 h = 0;
        if (TransportGetByAddr(&param.addrinfo, param.devName, &found) == 0) {
            h = RtpCopyInstance(found);
        }
        if (h == 0 && CreateTransport(session, channel, &h) != MP_RESULT_OK) {
            if (rtcp) {
                MP_LOG(MP_LOG_ERROR, "strm 0x%#x Create transport error", channel->strmNo);
            } else {
                MP_LOG(MP_LOG_ERROR, "Create transport error");
            }
            return MP_RESULT_FAIL;
        }
        *chanTrans = h;
        StreamAddSessionTransport(session, h, tableId);
    } else {
        // With this option the IPv4 wildcard address and the requested port replace the address in
        // param. That affects both the lookup below and the final bind, and the session's local
        // address is taken from param at the end.
        if (req->multiOption == 1) {
            RtpNwAddr any;
            memset(&any, 0, sizeof(any));
            any.v4.sin_family = AF_INET;
            any.v4.sin_port = htons(*req->port);
            memcpy(&param.addrinfo, &any, sizeof(param.addrinfo));
        }
        // Sent before the transport is exchanged: the session already holds the requested RTP
        // address while its table still lists the old transports, so the new address is announced
        // over the old path. The session lock is held here and StrmSessionRedirect takes it again
        // on the same thread, so that lock has to allow nesting.
        if (!rtcp && g_strm.sockCfg.earlySnp != 0) {
            StrmSendSnpPackets(session);
        }
        const u32 old = Handle(*chanTrans);
        u32 found = 0;
        u32 lookup = TransportGetByAddr(&param.addrinfo, param.devName, &found);
        // The transport is kept when the lookup finds the one the channel already has; the code
        // below then just configures and binds it again. It is exchanged when nothing has the
        // address, or when a different transport has it.
        if (lookup != 0 || found != old) {
            u32 h = 0;
            // The old reference is dropped and the channel's field cleared before a replacement is
            // sought. If the create then fails, the channel is left with 0 and not with a handle
            // it no longer holds, and the next bind goes through the first-bind branch.
            StrmReleaseTransRef(session, table, old);
            *chanTrans = 0;
            if (lookup == 0) {
                h = RtpCopyInstance(found);
            }
            if (h == 0 && CreateTransport(session, channel, &h) != MP_RESULT_OK) {
                MP_LOG(MP_LOG_ERROR, "Create transport error");
                return MP_RESULT_FAIL;
            }
            RtpNwAddr to;
            memcpy(&to, &param.addrinfo, sizeof(to));
            MaskedAddr from(&previous);
            MaskedAddr into(&to);
            MP_LOG(MP_LOG_INFO, "strm 0x%#x %s update from %s to %s,transport from 0x%#x to 0x%#x", channel->strmNo,
                   rtcp ? "rtcpaddr" : "rtpaddr", from.text, into.text, old, h);
            *chanTrans = h;
            StreamAddSessionTransport(session, h, tableId);
            replaced = true;
            // Encryption is set up for the RTP transport here only when the lookup found no
            // existing one, so a transport that was found by address and shared keeps the settings
            // it has.
            if (!rtcp && lookup != 0 &&
                (RtpUtilGetProduct() == STRM_PRODUCT_PROJECTION || user->userType == MP_USER_WIREDLESS)) {
                (void)TransportSetEncryption(h, MP_STRM_DIR(channel->strmNo), g_strm.g_encryptionSession,
                                             StrmZirEncrytProtect);
            }
        }
    }
    // From here both branches continue with one handle. The instance is attached to the transport
    // before the bind, and this also runs for an unchanged transport.
    const u32 h = Handle(*chanTrans);
    if (rtcp) {
        ret = ConfigRtcpTransport(session, channel);
        if (ret != 0) {
            return ret;
        }
        // The traffic control of an enabled channel was switched on for the old transport, so it
        // has to be switched on again for its replacement. A channel that is not enabled is left
        // alone, as is one whose transport did not change.
        if (replaced && channel->enabled != 0 && channel->rtcp != 0) {
            (void)TransportUserControl(h, Handle(channel->rtcp), 1);
        }
    } else {
        (void)StreamChannelConfigRtpTransport(channel);
        if (replaced && channel->enabled != 0 && channel->rtp != 0) {
            (void)TransportUserControl(h, Handle(channel->rtp), 1);
        }
    }
    if (TransportSetLocalAddr(h, &param) != 0) {
        // Saved first, because the address formatting, the logging and the port check below may
        // all overwrite errno.
        int reason = errno;
        MaskedAddr addr(&requested);
        u16 port = *req->port;
        MP_LOG(MP_LOG_ERROR, "Bind %s local address failed transport=%#x [%s:%d mode=%d]", side, h, addr.text,
               (int)port, (int)session->localSockMode);
        // Probes the port just to enrich the log line that follows; its result does not change the
        // outcome, which is a failure already.
        u32 check = RtpUtilCheckLocalPort(requested.family, IPPROTO_UDP, port);
        if (rtcp) {
            MP_LOG(MP_LOG_ERROR, "Bind RTCP local addr failed, trans:%#x [%s:%d mode:%d type:%s check:%d reason:%d] %s",
                   h, addr.text, (int)port, (int)session->localSockMode, MediaName(session->mediaType), (int)check,
                   reason, StrmGetErrTag(STRM_ERR_BINDADDRESS));
        } else {
            MP_LOG(MP_LOG_ERROR,
                   "Bind RTP local address failed transport=%#x [%s:%d mode=%d type=%s check=%d reason=%d] %s", h,
                   addr.text, (int)port, (int)session->localSockMode, MediaName(session->mediaType), (int)check, reason,
                   StrmGetErrTag(STRM_ERR_BINDADDRESS));
        }
        return MP_RESULT_FAIL;
    }
    // The session keeps the address in param and not the requested one, as the wildcard option may
    // have replaced it and the bind call receives param by pointer. The port is then reported back
    // to the caller through the same pointer it came in by.
    memcpy(local, &param.addrinfo, sizeof(*local));
    *req->port = PortOf(local);
    return MP_RESULT_OK;
}

// Common body of the RTP and RTCP binds. It takes the three locks in order, and each failure
// releases exactly those taken so far, in reverse. The port is both input and output, which is why
// a null pointer is refused along with the value 0. The func argument makes the log lines carry
// the public function's name.
u32 BindLocal(StrmBindAddrReq *req, bool rtcp, const char *func)
{
    if (req == nullptr || req->port == nullptr || *req->port == 0) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "port is 0!");
        return MP_RESULT_FAIL;
    }
    StrmUser *user = StrmCheckUserById(req->userId);
    if (user == nullptr || !StrmLockUser(user)) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Not found user %u", req->userId);
        return MP_RESULT_FAIL;
    }
    const u32 type = MP_STRM_TYPE(req->strmNo);
    StrmSession *session = type < STRM_SESSION_NUM ? &user->sessions[type] : nullptr;
    if (session == nullptr || !StrmLockSession(session)) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Not found a %s session", MediaName(type));
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    StrmChannel *channel = LockSessionChannel(session, req->strmNo);
    if (channel == nullptr) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Not found strmNo[%#x] channel", req->strmNo);
        StrmUnlockSession(session);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    // The texts come from the caller in fixed arrays that may be filled to the last byte. Ending
    // them here, before BindLocked reads them as strings, costs at most the final character.
    req->ip[sizeof(req->ip) - 1] = '\0';
    req->dev[sizeof(req->dev) - 1] = '\0';
    u32 ret = BindLocked(req, session, channel, rtcp);
    StrmUnlockChannel(channel);
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return ret;
}

/* Sets the session's remote RTP (or RTCP) address and points the stream's
 * transport of that kind and its instance at it; logged under func. */
u32 SetRemote(u32 userId, u32 strmNo, u16 port, const char *addr, bool rtcp, const char *func)
{
    if (port == 0) {
        MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "port is 0!");
        return MP_RESULT_FAIL;
    }
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, MP_STRM_TYPE(strmNo), &user, &session, func)) {
        return MP_RESULT_FAIL;
    }
    RtpNwAddr remote;
    u32 ret = FillAddr(&remote, addr, port, func);
    if (ret == 0) {
        (rtcp ? session->remoteRtcp : session->remoteRtp) = remote;
        // The session's address is stored by now, so a missing channel is not an error: the call
        // still returns 0, and StreamSsnSetRedirectModifyMode or the keep-alive can use the
        // session's address later.
        StrmChannel *channel = LockSessionChannel(session, strmNo);
        if (channel != nullptr) {
            TransAddr t = AsTrans(&remote);
            const u32 trans = Handle(rtcp ? channel->rtcpTrans : channel->rtpTrans);
            if (rtcp && ProjectionUser(user)) {
                (void)TransportSetRtpMultiTxAddress(trans, 1);
            }
            ret = TransportSetRemoteAddr(trans, &t, session->remoteSockMode);
            // The channel's own copy of the remote address changes only after the transport has
            // accepted it. The instance's transmit address is attached in the same step, and
            // skipped when the instance does not exist yet; for RTP,
            // StreamChannelConfigRtpTransport attaches it later from the channel's copy.
            if (ret != 0) {
                if (rtcp) {
                    MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__,
                                "Update RTCP channel remote addr error %#x", strmNo);
                } else {
                    MediaProLog(MP_LOG_ERROR, func, MP_LOG_SOURCE, __LINE__, "Update RTP channel %#x remote addr error",
                                strmNo);
                }
            } else {
                (rtcp ? channel->remoteRtcp : channel->remoteRtp) = remote;
                const u64 inst = rtcp ? channel->rtcp : channel->rtp;
                if (inst != 0) {
                    (void)TransportAttachTxAddr(trans, Handle(inst), &t);
                }
            }
            StrmUnlockChannel(channel);
        }
        // Runs after the transport has been given its new remote address and after the channel
        // lock is released; the session lock is still held and is taken once more inside.
        if (!rtcp && g_strm.sockCfg.earlySnp != 0) {
            StrmSendSnpPackets(session);
        }
    }
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return ret;
}

/* Writes one SNP header with the local address and sends it raw on h. */
void SendSnp(u32 h, const RtpNwAddr *local, u16 code, u32 received)
{
    u8 pkt[RTP_REDIRECT_LEN];
    u16 state = received != 0 ? RTP_REDIRECT_STATE_ALIVE : RTP_REDIRECT_STATE_SILENT;
    // The header has room for an IPv4 address only, so an IPv6 session announces address 0 with
    // its port. Reading the port through the IPv4 view works for both families, since sin_port and
    // sin6_port lie at the same offset. Address and port are passed on in network byte order.
    u32 address = local->family == AF_INET ? local->v4.sin_addr.s_addr : 0;
    if (RtpHdrWriteRedirect(pkt, sizeof(pkt), address, local->v4.sin_port, code, state, 0) == RTP_REDIRECT_LEN) {
        (void)TransportSendRaw(h, pkt, sizeof(pkt));
    }
}

}  // namespace

u32 StreamChannelConfigRtpTransport(StrmChannel *channel)
{
    StrmSession *session = channel->owner;
    const u32 trans = Handle(channel->rtpTrans);
    const u32 rtp = Handle(channel->rtp);
    // Nothing to connect until both the RTP instance and its transport exist. That counts as
    // success, so a bind may come before the instance is created.
    if (rtp == 0 || trans == 0) {
        return MP_RESULT_OK;
    }
    u32 ret = RtpConfigTransport(rtp, trans);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "Config transportl failed");
        return ret;
    }
    TransAddr tx = AsTrans(&channel->remoteRtp);
    (void)TransportAttachTxAddr(trans, rtp, &tx);
    (void)TransportSetPortType(trans, rtp, session->mediaType);
    // One log timer serves the whole session, however many channels are configured; testing for 0
    // keeps a second channel or a repeated bind from starting another. It receives the session's
    // address as argument, so the session has to outlive the timer.
    if (session->transLogTimer == 0) {
        session->transLogTimer =
            StrmStartTimer(StrmRtpTransLog, STRM_TRANS_LOG_PERIOD_MS, (u64)(uintptr_t)session, nullptr, 0);
    }
    ret = RtpConfigTransportMultiplex(rtp, channel->multiId, channel->multiLen);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "Config transportl Multiplex failed");
    }
    return ret;
}

u32 StreamSsnBindLoalRtpAddr(StrmBindAddrReq *req)
{
    return BindLocal(req, false, __func__);
}

u32 StreamSsnBindLoalRtcpAddr(StrmBindAddrReq *req)
{
    return BindLocal(req, true, __func__);
}

u32 StreamSsnSetRtpRmtAddr(u32 userId, u32 strmNo, u16 port, const char *addr)
{
    u32 ret = SetRemote(userId, strmNo, port, addr, false, __func__);
    // The encryption of the stream is reset only when the new remote address was taken over, and
    // after SetRemote has released all its locks. The RTCP counterpart does no such reset.
    if (ret == 0) {
        RtpResetEncryption(strmNo);
    }
    return ret;
}

u32 StreamSsnSetRtcpRmtAddr(u32 userId, u32 strmNo, u16 port, const char *addr)
{
    return SetRemote(userId, strmNo, port, addr, true, __func__);
}

// Gives the channel the RTCP instance that belongs to a remote address and kind. Instances are
// shared within the session through StrmCreateRtcpItem and StrmFreeRtcpItem, so the channel swaps
// its reference and does not readdress an instance that other channels may be using.
u32 StreamSsnCreateRtcpByTxAddr(u32 userId, u32 strmNo, const char *addr, u16 port, u16 kind)
{
    RtpNwAddr remote;
    if (FillAddr(&remote, addr, port, __func__) != 0) {
        return MP_RESULT_FAIL;
    }
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, MP_STRM_TYPE(strmNo), &user, &session, __func__)) {
        return MP_RESULT_FAIL;
    }
    StrmChannel *channel = LockSessionChannel(session, strmNo);
    if (channel == nullptr) {
        MP_LOG(MP_LOG_ERROR, "get channel fail");
        StrmUnlockSession(session);
        StrmUnlockUser(user);
        return MP_RESULT_OK;
    }
    MaskedAddr masked(&remote);
    u32 ret = MP_RESULT_OK;
    // The loop body runs once; break leads each early exit to the single place that releases
    // channel, session and user.
    do {
        if (channel->rtcp != 0 && StrmCmpRtcpItemAdress(session, channel->rtcp, &remote, kind) == 0) {
            MP_LOG(MP_LOG_INFO, "rmt adress [%s] is same as current rtcp hdl, just return", masked.text);
            break;
        }
        const u32 rtp = Handle(channel->rtp);
        if (channel->rtcp != 0) {
            const u32 old = Handle(channel->rtcp);
            // An enabled channel has live links to the old instance. The RTP channel is detached
            // and the traffic control switched off before the reference is freed, while the handle
            // is still valid. If the detach fails, the old instance stays in place.
            if (channel->enabled != 0) {
                MP_LOG(MP_LOG_INFO, "strm 0x%x is already enable,control [rtcp:%#x]'s original trafficport decrease",
                       strmNo, old);
                ret = RtcpDettachRtpChannel(old, rtp);
                if (ret != 0) {
                    MP_LOG(MP_LOG_ERROR, "Dettach failed rtcp %#x rtp%#x", old, rtp);
                    break;
                }
                (void)TransportUserControl(Handle(channel->rtcpTrans), old, 0);
            }
            StrmFreeRtcpItem(session, channel->rtcp);
            channel->rtcp = 0;
            MP_LOG(MP_LOG_INFO, "StrmFreeRtcpItem success,[%s:%u] hRtcpChannel=%#x", masked.text, (u32)port, old);
        }
        u64 rtcp = StrmCreateRtcpItem(session, &remote, kind);
        if (rtcp == 0) {
            MP_LOG(MP_LOG_ERROR, "StrmGetRtcpItem fail,[%s:%u]", masked.text, (u32)port);
            break;
        }
        channel->rtcp = rtcp;
        // For a channel that is not enabled, storing the handle is all that happens here. An
        // enabled one must be wired up at once, in the order attach, transport, traffic control,
        // and then its notifications and crypto session are registered on the new instance.
        if (channel->enabled != 0) {
            const u32 h = Handle(rtcp);
            ret = RtcpAttachRtpChannel(h, rtp);
            if (ret != 0) {
                MP_LOG(MP_LOG_ERROR, "attach failed rtcp %#x rtp%#x", h, rtp);
                break;
            }
            ret = RtcpConfigTransport(h, Handle(channel->rtcpTrans));
            if (ret != 0) {
                MP_LOG(MP_LOG_ERROR, "RtpConfigTransport  error rtcp=%#x transport=%#x", h, Handle(channel->rtcpTrans));
                break;
            }
            (void)TransportUserControl(Handle(channel->rtcpTrans), h, 1);
            (void)TransportSetPortType(Handle(channel->rtcpTrans), h, TRANS_PORT_TYPE_OTHER);
            MP_LOG(MP_LOG_INFO, "strm %#x is already enable,control [rtcp:%#x]'s new trafficport increase", strmNo, h);
            StrmRegisterRtcpNotify(channel);
            strmSetCryptoChannelSession(rtcp, session, channel);
        }
        MP_LOG(MP_LOG_INFO, "StrmGetRtcpItem success,[%s:%u]", masked.text, (u32)port);
    } while (false);
    StrmUnlockChannel(channel);
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return ret;
}

u32 StreamSsnSetMultiplexHdr(u32 userId, u32 strmNo, u32 kind, u64 multiId, u32 multiLen)
{
    // The kind is a direction and indexes the two multiplex arrays, so it is checked before any
    // lock is taken. The stream number serves only to choose the session and to label the log
    // line.
    if (kind >= STRM_DIR_NUM) {
        MP_LOG(MP_LOG_ERROR, "error dir %u", kind);
        return MP_RESULT_FAIL;
    }
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, MP_STRM_TYPE(strmNo), &user, &session, __func__)) {
        return MP_RESULT_FAIL;
    }
    // Logs only a changed id, so repeating the same setting stays quiet. The id and length are
    // just stored in the session; no instance is reconfigured here.
    if (session->rtcpMultiId[kind] != multiId) {
        MP_LOG(MP_LOG_INFO, "%s strm %#x set %s rtcp multiId %llu", StrmUserTypeName(user->userType), strmNo,
               StrmDirName(kind), (unsigned long long)multiId);
    }
    session->rtcpMultiId[kind] = multiId;
    session->rtcpMultiLen[kind] = multiLen;
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

u32 StreamSsnConfigSnp(u32 userId, u32 interval)
{
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    // Seconds become milliseconds in 64 bits and are capped at the 32-bit maximum. An interval of
    // 4294967 gives 4294967000 and fits; 4294968 would wrap in 32 bits and is stored as
    // 0xFFFFFFFF. The period is set for every session of the user, and no timer is started here.
    const u64 ms = static_cast<u64>(interval) * 1000u;
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        user->sessions[s].snpPeriodMs = ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(ms);
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

void StrmSessionRedirect(u64 arg, void *, u32)
{
    StrmSession *session = reinterpret_cast<StrmSession *>(static_cast<uintptr_t>(arg));
    if (!StrmLockSession(session)) {
        return;
    }
    // Audio uses codes 3 for RTP and 4 for RTCP; every other media type, aux included, uses the
    // video codes 1 and 2.
    const bool audio = session->mediaType == MP_SESSION_AUDIO;
    const u16 rtpCode = audio ? STRM_SNP_CODE_AUDIO_RTP : STRM_SNP_CODE_VIDEO_RTP;
    const u16 rtcpCode = audio ? STRM_SNP_CODE_AUDIO_RTCP : STRM_SNP_CODE_VIDEO_RTCP;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (session->rtpTrans[i].refs != 0) {
            const u32 h = Handle(session->rtpTrans[i].handle);
            /* Both period counters are read (and so restarted) once. */
            const u32 received = TransportPeriodNum(h, 2);
            const u32 sent = TransportPeriodNum(h, 1);
            // RTP is announced only when the period was silent in at least one direction. With 50
            // packets received and 0 sent, a packet goes out and reports the state as alive; with
            // 0 received it reports silent; with traffic both ways nothing is sent.
            if (received == 0 || sent == 0) {
                SendSnp(h, &session->localRtp, rtpCode, received);
            }
        }
        // RTCP has no such traffic test: each referenced transport gets a packet on every call,
        // and the receive count only selects the state it reports.
        if (session->rtcpTrans[i].refs != 0) {
            const u32 h = Handle(session->rtcpTrans[i].handle);
            SendSnp(h, &session->localRtcp, rtcpCode, TransportPeriodNum(h, 2));
        }
    }
    StrmUnlockSession(session);
}

void StrmSendSnpPackets(StrmSession *session)
{
    StrmSessionRedirect((u64)(uintptr_t)session, nullptr, 0);
}

void StrmSessionSnpTmr(u64 session, void *data, u32 len)
{
    StrmSessionRedirect(session, data, len);
}

u32 StreamSsnSetRedirectModifyMode(u32 userId, u32 strmNo, u32 mode)
{
    const u32 type = MP_STRM_TYPE(strmNo);
    if (type >= STRM_SESSION_NUM) {
        MP_LOG(MP_LOG_ERROR, "error type %d", (int)type);
        return MP_RESULT_FAIL;
    }
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, type, &user, &session, __func__)) {
        return MP_RESULT_FAIL;
    }
    // Projection users and modes other than 1 are accepted without effect, so the caller sees
    // success. There is no branch that takes an earlier setting back.
    if (ProjectionUser(user) || mode != 1) {
        StrmUnlockSession(session);
        StrmUnlockUser(user);
        return MP_RESULT_OK;
    }
    // Room for two handles per channel, RTP and RTCP. A channel without RTP is skipped together
    // with its RTCP, so n cannot pass the array size: one channel with both and one with RTP alone
    // give n = 3.
    u32 users[2 * STRM_CHANNEL_NUM];
    u32 n = 0;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        const StrmChannel *c = &session->channels[i];
        if (c->owner != nullptr && c->rtp != 0) {
            users[n++] = Handle(c->rtp);
            if (c->rtcp != 0) {
                users[n++] = Handle(c->rtcp);
            }
        }
    }
    // The list covers the whole session, but it is applied to the transport of the addressed
    // stream only, with the session's remote RTP address as the target. A missing channel or RTP
    // instance still ends in success.
    StrmChannel *channel = LockSessionChannel(session, strmNo);
    if (channel != nullptr) {
        if (channel->rtp != 0) {
            TransAddr t = AsTrans(&session->remoteRtp);
            (void)TransportSetSpecifyAddr(Handle(channel->rtpTrans), users, n, &t);
            (void)TransportAttachTxAddr(Handle(channel->rtpTrans), Handle(channel->rtp), &t);
        }
        StrmUnlockChannel(channel);
    }
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

u32 StreamSsnEnableNonSocketMode(u32 userId, u32 strmNo, u8 enable, u64 first, u64 second)
{
    const u32 type = MP_STRM_TYPE(strmNo);
    if (type != MP_SESSION_AUX) {
        MP_LOG(MP_LOG_ERROR, "Type error %u", type);
        return MP_RESULT_FAIL;
    }
    MP_LOG(MP_LOG_INFO, "Enable nonsocket mode, user:%u type:%d enable:%d", userId, (int)type, (int)enable);
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, type, &user, &session, __func__)) {
        return MP_RESULT_FAIL;
    }
    StrmChannel *channel = LockSessionChannel(session, strmNo);
    if (channel == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found strm[%#x]'s channel", strmNo);
        StrmUnlockSession(session);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    /* The first word carries RTP in (low half) and RTCP in, the second RTP
     * out and RTCP out. */
    session->auxRtpIn = static_cast<u32>(first);
    // For example, first = 0x0000000200000001 gives auxRtpIn = 1 and auxRtcpIn = 2; second is
    // split in the same way.
    session->auxRtcpIn = static_cast<u32>(first >> 32);
    session->auxRtpOut = static_cast<u32>(second);
    session->auxRtcpOut = static_cast<u32>(second >> 32);
    u32 ret = MP_RESULT_OK;
    do {
        // Missing transports are created whether the mode is being switched on or off, because the
        // callback registration below needs both handles. Switching off registers no function, and
        // the transports themselves remain.
        if (channel->rtpTrans == 0) {
            u32 h = 0;
            if (CreateTransport(session, channel, &h) != MP_RESULT_OK) {
                MP_LOG(MP_LOG_ERROR, "Create rtp transport error");
                ret = MP_RESULT_FAIL;
                break;
            }
            channel->rtpTrans = h;
            StreamAddSessionTransport(session, h, STRM_TRANS_TABLE_RTP);
            // A new RTP transport is given to the RTP instance of each channel in the session,
            // whereas the RTCP transport below is tied only to this channel's instance.
            for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
                const StrmChannel *c = &session->channels[i];
                if (c->owner != nullptr && c->rtp != 0) {
                    (void)RtpConfigTransport(Handle(c->rtp), h);
                    (void)TransportSetPortType(h, Handle(c->rtp), session->mediaType);
                }
            }
        }
        if (channel->rtcpTrans == 0) {
            u32 h = 0;
            if (CreateTransport(session, channel, &h) != MP_RESULT_OK) {
                MP_LOG(MP_LOG_ERROR, "Create rtcp transport error");
                ret = MP_RESULT_FAIL;
                break;
            }
            channel->rtcpTrans = h;
            StreamAddSessionTransport(session, h, STRM_TRANS_TABLE_RTCP);
            if (channel->rtcp != 0) {
                (void)RtcpConfigTransport(Handle(channel->rtcp), h);
                (void)TransportSetPortType(h, Handle(channel->rtcp), TRANS_PORT_TYPE_OTHER);
            }
        }
        (void)TransportRegSendRecv(Handle(channel->rtpTrans), enable != 0 ? StrmAuxRtpNonSocketSndRecv : nullptr);
        (void)TransportRegSendRecv(Handle(channel->rtcpTrans), enable != 0 ? StrmAuxRtcpNonSocketSndRecv : nullptr);
    } while (false);
    StrmUnlockChannel(channel);
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return ret;
}

u32 StrmBuildH460KeepAlive(StrmSession *session, u8 *out, u32 size)
{
    // The larger size is demanded even when no prefix will be written: 4 + 12 = 16 bytes. A return
    // of 0 means nothing was built and the sequence counter did not move.
    if (session == nullptr || out == nullptr || size < STRM_H460_PREFIX_LEN + STRM_H460_PKT_LEN) {
        return 0;
    }
    u32 at = 0;
    // A multiplex id other than 0 goes in front in network byte order, which makes the packet 16
    // bytes long; without one it is 12.
    if (session->h460MultiId != 0) {
        u32 id = htonl(session->h460MultiId);
        memcpy(out, &id, sizeof(id));
        at = STRM_H460_PREFIX_LEN;
    }
    session->h460Seq++;
    const StrmChannel *send = StrmGetChannel(session, MP_DIR_SEND);
    u32 ssrc = send != nullptr && send->rtp != 0 ? RtpGetSSRC(Handle(send->rtp)) : 0;
    // Falls back to the SSRC stored in the channel when there is no RTP instance or it reports 0.
    // Without a send channel the packet carries 0.
    if (ssrc == 0 && send != nullptr) {
        ssrc = send->ssrc;
    }
    u8 *p = out + at;
    // A bare RTP header: 0x80 is version 2 with no padding, extension or contributing sources. The
    // mask keeps the marker bit clear, so a configured payload type of 200 would go out as 72.
    // Only the low 16 bits of the counter are sent, so 65535 is followed by 0, and the timestamp
    // stays 0.
    p[0] = 0x80;
    p[1] = static_cast<u8>(session->h460Payload & 0x7Fu);
    u16 seq = htons(static_cast<u16>(session->h460Seq));
    memcpy(p + 2, &seq, sizeof(seq));
    memset(p + 4, 0, 4);
    u32 s = htonl(ssrc);
    memcpy(p + 8, &s, sizeof(s));
    return at + STRM_H460_PKT_LEN;
}

void StrmSessionH460KeepAlive(u64 arg, void *, u32)
{
    StrmSession *session = reinterpret_cast<StrmSession *>(static_cast<uintptr_t>(arg));
    // The mode is tested first, so when this side is not the sender the function returns without
    // having taken the lock. The mode is read at every tick, and a change takes effect without
    // restarting the timer.
    if (g_strm.sockCfg.h460Mode != STRM_H460_MODE_SENDER || !StrmLockSession(session)) {
        return;
    }
    u8 pkt[STRM_H460_PREFIX_LEN + STRM_H460_PKT_LEN];
    u32 len = StrmBuildH460KeepAlive(session, pkt, sizeof(pkt));
    StrmChannel *send = StrmGetChannel(session, MP_DIR_SEND);
    if (len != 0 && send != nullptr && send->rtpTrans != 0) {
        TransAddr to = AsTrans(&session->remoteRtp);
        // Only the port comes from the keep-alive's own address; the IP address is that of the
        // session's remote RTP. A configured port of 0 keeps the RTP port as well.
        const u16 port = PortOf(&session->h460Remote);
        if (port != 0) {
            if (to.sa.sa_family == AF_INET6) {
                to.in6.sin6_port = htons(port);
            } else {
                to.in4.sin_port = htons(port);
            }
        }
        (void)TransportSendRawto(Handle(send->rtpTrans), pkt, len, &to);
    }
    StrmUnlockSession(session);
}

u32 StreamSsnConfigKeepAlive(u32 userId, u32 sessionType, const MediaProcessKeepAlive *keepAlive)
{
    if (keepAlive == nullptr) {
        return MP_RESULT_FAIL;
    }
    // The address field may be filled to its last byte with no terminator, so it is copied into a
    // buffer one byte longer before it is used as a string.
    char ip[MP_KEEP_ALIVE_ADDR_LEN + 1];
    memcpy(ip, keepAlive->addr, MP_KEEP_ALIVE_ADDR_LEN);
    ip[MP_KEEP_ALIVE_ADDR_LEN] = '\0';
    char masked[48] = {0};
    MediaIpAdapterFilterIpStr(ip, masked, sizeof(masked));
    MP_LOG(MP_LOG_INFO, "Config keep alive, user=%u type=%s Interval=%u pt=%u multi:%u Rmt:%s:%u", userId,
           MediaName(sessionType), keepAlive->interval, keepAlive->payloadType, keepAlive->multiId, masked,
           (u32)keepAlive->port);
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    if (!StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Lock user:%u failed!", userId);
        return MP_RESULT_FAIL;
    }
    StrmSession *session = sessionType < STRM_SESSION_NUM ? &user->sessions[sessionType] : nullptr;
    if (session == nullptr || !StrmLockSession(session)) {
        MP_LOG(MP_LOG_ERROR, "Lock session type=%u failed!", sessionType);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    RtpNwAddr addr;
    u32 ret = FillAddr(&addr, ip, keepAlive->port, __func__);
    // An address that cannot be parsed leaves the earlier settings and the running timer as they
    // were.
    if (ret == 0) {
        session->h460Remote = addr;
        session->h460Payload = keepAlive->payloadType;
        session->h460MultiId = keepAlive->multiId;
        // The old timer is stopped before its handle is overwritten; otherwise repeated
        // configuration would leave several timers sending for one session. The interval is
        // converted and capped in the same way as in StreamSsnConfigSnp.
        StrmStopTimer(&session->h460Timer);
        const u64 ms = static_cast<u64>(keepAlive->interval) * 1000u;
        session->h460Timer = StrmStartTimer(StrmSessionH460KeepAlive, ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : (u32)ms,
                                            (u64)(uintptr_t)session, nullptr, 0);
    }
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return ret;
}

u32 StreamSetCastType(u32 strmNo, u32)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return MP_RESULT_FAIL;
    }
    const StrmUser *user = channel->owner->owner;
    // Only the receive direction of a screen user gets the raised delay level of 100. Every other
    // case sets 0 explicitly, which also clears a level set before.
    u32 level = user != nullptr && user->userType == MP_USER_SCREEN && MP_STRM_DIR(strmNo) == MP_DIR_RECV
                    ? STRM_CAST_DELAY_LEVEL_SCREEN
                    : 0u;
    u32 ret = channel->rtp != 0 ? RtpSetRecoverDelayLevel(Handle(channel->rtp), level) : MP_RESULT_OK;
    StrmUnlockChannel(channel);
    return ret;
}

u32 StreamSetAntiLoss(u32 strmNo, u32 antiLoss)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return MP_RESULT_FAIL;
    }
    // Applies to the receive direction with an RTCP instance; any other stream returns success
    // with nothing changed and nothing stored for later.
    if (MP_STRM_DIR(strmNo) == MP_DIR_RECV && channel->rtcp != 0) {
        RtcpSetAntiLoss(Handle(channel->rtcp), antiLoss);
    }
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamCfgDataDrop(u32 strmNo, u8 drop)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return MP_RESULT_FAIL;
    }
    // Dropping acts at two points: the receive transport is told to ignore data, and each of the
    // user's queues fed by this stream is flagged. The queue flag is set for either direction and
    // even when the transport does not exist yet.
    if (MP_STRM_DIR(strmNo) == MP_DIR_RECV && channel->rtpTrans != 0) {
        (void)TransportSetIgnoreFlag(Handle(channel->rtpTrans), drop != 0 ? 1u : 0u);
    }
    StrmUser *user = channel->owner->owner;
    if (user != nullptr) {
        for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
            if (user->queues[i].strmNo == strmNo) {
                user->queues[i].dropFlag = drop;
            }
        }
    }
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamSsnSetBandwidth(u32 userId, u32 sessionType, u32 bitrate)
{
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, sessionType, &user, &session, __func__)) {
        return MP_RESULT_FAIL;
    }
    // Recorded in the session only; no transport or instance is told here.
    session->bandwidth = bitrate;
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

u32 StreamSsnSetMsgNotify(u32 userId, u32 mediaType, u64 value, StreamNotifyCallback callback)
{
    MP_LOG(MP_LOG_INFO, "set msg notify, user:%#x, type:%s.", userId, MediaName(mediaType));
    StrmUser *user = nullptr;
    StrmSession *session = nullptr;
    if (!LockUserSession(userId, mediaType, &user, &session, __func__)) {
        return MP_RESULT_FAIL;
    }
    // The value and its callback belong together and are replaced under one session lock, so a
    // reader holding that lock never sees a new value beside an old callback. A null callback is
    // stored as given.
    session->notifyValue = value;
    session->notify = callback;
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}
