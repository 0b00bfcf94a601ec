/*
 * Stream encryption: the crypto sessions a stream's record asks for (2 the
 * generic cipher per direction, 4 SRTP with SRTCP, 7 the channel's zir
 * cipher), the protect hooks installed on the stream's transports, the
 * crypto lookup table the hooks find their session or channel through, the
 * MKI and restricted SSRC settings, aux re-keying and the debug print.
 *
 * Locking: the operations run on the message task under the stream lock
 * (user, session, channel) and take the transport's lock inside it; the
 * hooks run on the send and receive threads under the transport's lock and
 * take the stream lock around the crypto call. The stream layer's
 * transports are created with the stream lock, so both orders take the same
 * recursive mutex.
 *
 * A direction configured for encryption (its stored record of kind 2, 4, 7
 * or any other non-zero kind) drops its packets while its crypto session is
 * missing; a direction never configured passes them unchanged. Keys live in
 * the stored records and the sessions only; neither is ever logged.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "crypto_layer.h"
#include "media_process_log.h"
#include "mp_stream_internal.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_crypto"

namespace {

/* Room an encryption may add to a packet: level byte, MKI, digest, padding. */
constexpr u32 kCryptoOutMargin = SRTP_OUT_MARGIN;
// Each entry remembers this many distinct sources; a further one overwrites the oldest through the
// ring index next.
constexpr u32 kAuthSourceNum = 4u;

const char *const kMediaNames[STRM_SESSION_NUM] = {"audio", "video", "aux"};
// The position in the table is the direction value taken from a stream number, so 1 prints as send
// and 2 as receive. Reordering the names would mislabel the logs and the debug print.
const char *const kDirNames[STRM_DIR_NUM] = {"unknown", "send", "receive", "sendrecv"};

// The range check matters because callers log or print the type of a stream number that may lie
// outside the table.
const char *MediaName(u32 type)
{
    return type < STRM_SESSION_NUM ? kMediaNames[type] : "unknown";
}

const char *DirName(u32 dir)
{
    return dir < STRM_DIR_NUM ? kDirNames[dir] : "unknown";
}

// Transport handles are stored in 64-bit fields while the transport calls take 32 bits; this keeps
// the low half. A zero field gives handle 0, which the helpers here treat as no transport.
u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

// Session fields hold a pointer as an integer, and 0 becomes a null pointer, which the hooks read
// as "no session".
CryptoSession *Session(u64 field)
{
    return reinterpret_cast<CryptoSession *>(static_cast<uintptr_t>(field));
}

// The field is cleared before the session goes, so a second call on it does nothing. The caller
// must hold the lock the hooks take around their cipher call, or a packet could still be running
// through the session.
void DestroyCrypto(u64 *field)
{
    if (*field != 0) {
        CryptoSession *s = Session(*field);
        *field = 0;
        (void)CryptoSessionDestory(&s);
    }
}

/* Creates a session of kind from param into *field; false when it failed. */
bool CreateCrypto(u32 kind, const void *param, u64 *field)
{
    CryptoSession *s = nullptr;
    // A zero return with a null session counts as a failure too. On failure the field is left as
    // it was; the callers empty it first, so it stays 0 and the hooks see a missing session.
    if (CryptoSessionCreate(kind, param, &s) != 0 || s == nullptr) {
        MP_LOG(MP_LOG_ERROR, "create crypto session kind %u error", kind);
        return false;
    }
    *field = static_cast<u64>(reinterpret_cast<uintptr_t>(s));
    return true;
}

// Uses explicit_bzero because a plain memset of a record that is not read again may be optimized
// away, leaving the keys in memory. The zeroed kind also marks a stored record as not configured.
void Wipe(StreamEncryptParam *record)
{
    explicit_bzero(record, sizeof(*record));
}

/* ---- sources whose packets authenticated, per decrypting transport ---- */

struct AuthSources {
    u32 transport; /* 0: no redirect approval armed */
    u32 count;
    // Slot of addr the next new source is written to; it runs 0, 1, 2, 3 and back to 0.
    u32 next;
    TransAddr addr[kAuthSourceNum];
};

// Guards g_auth on its own, apart from the stream locks, because the redirect check is called by
// the transport and has no session at hand.
std::mutex g_authMutex;
AuthSources g_auth[STRM_CRYPTO_TABLE_NUM];

// Family, address and port must all agree, so the same host on another port is a different source.
// Addresses of a family other than IPv4 and IPv6 match nothing.
bool SameSource(const TransAddr &a, const TransAddr &b)
{
    if (a.sa.sa_family != b.sa.sa_family) {
        return false;
    }
    if (a.sa.sa_family == AF_INET) {
        return a.in4.sin_addr.s_addr == b.in4.sin_addr.s_addr && a.in4.sin_port == b.in4.sin_port;
    }
    if (a.sa.sa_family == AF_INET6) {
        return memcmp(&a.in6.sin6_addr, &b.in6.sin6_addr, sizeof(a.in6.sin6_addr)) == 0 &&
               a.in6.sin6_port == b.in6.sin6_port;
    }
    return false;
}

/* The redirect check of a decrypting transport: the source sent a packet
 * that decrypted. */
u32 StrmRedirectAuth(void *ctx, const TransAddr *from)
{
    // The context is the transport handle itself carried in a pointer, not an address, so there is
    // no object whose lifetime has to outlast the callback.
    const u32 transport = static_cast<u32>(reinterpret_cast<uintptr_t>(ctx));
    if (from == nullptr || transport == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_authMutex);
    const AuthSources &e = g_auth[RTP_HANDLE_SLOT(transport)];
    // Different handles can map to the same slot, so the full handle is compared. A handle that no
    // longer owns the entry gets no approval from the sources of its successor.
    if (e.transport != transport) {
        return 0;
    }
    for (u32 i = 0; i < e.count; i++) {
        if (SameSource(e.addr[i], *from)) {
            return 1;
        }
    }
    return 0;
}

/* Called after a packet decrypted: its source may now redirect. */
void NoteAuthenticated()
{
    TransAddr from{};
    const u32 transport = TransportDecryptSource(&from);
    if (transport == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_authMutex);
    AuthSources &e = g_auth[RTP_HANDLE_SLOT(transport)];
    if (e.transport != transport) {
        return;
    }
    for (u32 i = 0; i < e.count; i++) {
        if (SameSource(e.addr[i], from)) {
            return;
        }
    }
    // Example: after four distinct sources count is 4 and next is 0. A fifth overwrites addr[0],
    // next becomes 1 and count stays 4, so the first source has lost its approval until another of
    // its packets decrypts.
    e.addr[e.next] = from;
    e.next = (e.next + 1) % kAuthSourceNum;
    e.count = e.count < kAuthSourceNum ? e.count + 1 : kAuthSourceNum;
}

/* Arms (on) or removes the redirect approval of a decrypting transport;
 * arming forgets the sources of earlier keys. */
void SetRedirectApproval(u64 transport, bool on)
{
    const u32 h = Handle(transport);
    if (h == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_authMutex);
        AuthSources &e = g_auth[RTP_HANDLE_SLOT(h)];
        // Disarming clears the entry only while it still belongs to h; otherwise removing an old
        // transport would erase the approval of one that has since taken the slot.
        if (on || e.transport == h) {
            e = AuthSources{};
            e.transport = on ? h : 0;
        }
    }
    // The guard has ended before the transport is called. Hooks run under the transport's lock and
    // take g_authMutex in NoteAuthenticated, so holding the mutex across this call would take the
    // two locks in the opposite order and could deadlock.
    if (on) {
        (void)TransportSetRedirectAuth(h, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), StrmRedirectAuth);
    } else {
        (void)TransportSetRedirectAuth(h, nullptr, nullptr);
    }
}

/* ---- hooks ---- */

void SetStatus(volatile u32 *status, u32 value)
{
    // The release store makes the output bytes and dataLen written earlier visible to a thread
    // that reads the new status with acquire. The status must therefore be the last thing a hook
    // writes for a packet it finished.
    __atomic_store_n(status, value, __ATOMIC_RELEASE);
}

/* The input into the output unchanged (the decrypt output is the input itself). */
void CopyBuffer(RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    if (in == nullptr || out == nullptr) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    if (in == out) {
        SetStatus(status, TRANS_CRYPTO_DONE);
        return;
    }
    // Checked before the copy, so a packet too large for the output is reported as failed and the
    // output stays untouched.
    if (in->dataLen > RtpBufferCapacity(out)) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    memcpy(out->pData, in->pData, in->dataLen);
    out->dataLen = in->dataLen;
    SetStatus(status, TRANS_CRYPTO_DONE);
}

/* Runs s on the packet for dir (1 encrypt, 2 decrypt); the caller holds the
 * lock that keeps s alive. Whether the output holds the packet. */
bool RunCrypto(CryptoSession *s, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    const u32 len = in->dataLen;
    const u32 room = RtpBufferCapacity(out);
    // Encryption is refused up front unless the packet plus the whole margin fits, even when the
    // cipher would add less. Decryption needs only room for the input length.
    if (len > room || (dir == TRANS_DIR_ENCRYPT && len + kCryptoOutMargin > room)) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return false;
    }
    // Goes in as the capacity and comes back as the produced length. It is copied to dataLen only
    // after success, so a failed call leaves the output's old length in place.
    u32 outLen = room;
    u32 ret = dir == TRANS_DIR_ENCRYPT ? CryptoEncrypt(s, in->pData, len, out->pData, &outLen)
                                       : CryptoDecrypt(s, in->pData, len, out->pData, &outLen);
    if (ret != 0 || outLen > room) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return false;
    }
    out->dataLen = outLen;
    if (dir == TRANS_DIR_DECRYPT) {
        // Reached only when the cipher accepted the packet; a failed decryption, or a packet
        // merely copied, approves no source for redirecting.
        NoteAuthenticated();
    }
    SetStatus(status, TRANS_CRYPTO_DONE);
    return true;
}

/* The sources a decrypted RTCP compound says goodbye for give up their
 * slots in the direction's SRTP and SRTCP sessions (their index states are
 * kept for a return). */
void EndByeSources(StrmSession *session, u32 dir, const RTP_BUFFER *rtcp)
{
    // An RTCP BYE has a 5-bit source count, so 31 is the most that one BYE packet can list.
    u32 ssrcs[31];
    const u32 n = CryptoRtcpByeSsrcs(rtcp->pData, rtcp->dataLen, ssrcs, 31);
    for (u32 i = 0; i < n; i++) {
        (void)CryptoEndSsrc(Session(session->srtp[dir]), ssrcs[i]);
        (void)CryptoEndSsrc(Session(session->srtcp[dir]), ssrcs[i]);
    }
}

bool ValidHookArgs(u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    // Without a status there is nowhere to report a failure, so this case returns false silently
    // while the other refusals are recorded.
    if (status == nullptr) {
        return false;
    }
    // The direction is also the index into the session's srtp, srtcp and crypto arrays, so
    // anything but encrypt or decrypt has to be turned away before a hook uses it.
    if ((dir != TRANS_DIR_ENCRYPT && dir != TRANS_DIR_DECRYPT) || in == nullptr || out == nullptr) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return false;
    }
    return true;
}

/* strmEncryptRtpWithSession: the session's cipher of the direction. */
void strmEncryptRtpWithSession(StrmSession *session, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    // The lock is held from reading the session field until the cipher returns, so an operation
    // that destroys the session under the same lock waits for the packet to finish.
    if (!StrmLockSession(session)) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    CryptoSession *s = Session(session->srtp[dir]);
    if (s == nullptr) {
        if (session->crypto[dir].cryptoType != MP_CRYPTO_NONE) {
            // configured for encryption without a session: nothing leaves or enters in clear
            StrmTrace(0, "[%-5d][%s]stream crypto session missing, dir %u\r\n", __LINE__, __func__, dir);
            SetStatus(status, TRANS_CRYPTO_FAILED);
        } else {
            StrmTrace(3, "[%-5d][%s]stream crypto copy buffer\r\n", __LINE__, __func__);
            CopyBuffer(in, out, status);
        }
        StrmUnlockSession(session);
        return;
    }
    RunCrypto(s, dir, in, out, status);
    StrmUnlockSession(session);
}

/* The session of a hook call, or null with the status set to failed when
 * the call or its instance has none; traced under the hook's name fn. */
StrmSession *HookSession(const char *fn, u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out,
                         volatile u32 *status)
{
    if (!ValidHookArgs(dir, in, out, status)) {
        return nullptr;
    }
    // ctx is the lookup table handed over when the hook was installed. The session it yields is
    // not locked yet; the caller must lock it before reading its crypto fields.
    StrmSession *session = strmGetCryptoChannelSession(static_cast<const StrmCryptoEntry *>(ctx), instance);
    if (session == nullptr) {
        StrmTrace(0, "[%-5d][%s]instance %#x get stream session error\r\n", __LINE__, fn, instance);
        SetStatus(status, TRANS_CRYPTO_FAILED);
    }
    return session;
}

/* Whether a send packet is the DTMF payload of the session's first send
 * channel under the generic cipher. */
bool IsClearDtmf(StrmSession *session, const RTP_BUFFER *in)
{
    // A packet too short to hold a payload type is not treated as DTMF and takes the normal
    // encryption path.
    if (in->dataLen < 2 || !StrmLockSession(session)) {
        return false;
    }
    bool clear = false;
    if (session->crypto[MP_DIR_SEND].cryptoType == MP_CRYPTO_SEC) {
        const StrmChannel *first = StrmGetChannel(session, MP_DIR_SEND);
        // The payload type is the low 7 bits of the second RTP byte; the top bit is the marker. A
        // byte of 0xE5 gives 0x65, so it matches a dtmfPayload of 101 with or without the marker.
        // A dtmfPayload of 0 means none is set.
        clear = first != nullptr && first->dtmfPayload != 0 && first->dtmfPayload == (in->pData[1] & 0x7Fu);
    }
    StrmUnlockSession(session);
    return clear;
}

// Lives on the heap because an asynchronous cipher call can finish after the hook has returned.
// Once the call has started, AsyncDone owns it and frees it; if the start fails, the hook frees
// it.
struct AsyncWork {
    volatile u32 *status;
    RTP_BUFFER *out;
    u32 outLen;
};

void AsyncDone(void *context, u32 result)
{
    AsyncWork *work = static_cast<AsyncWork *>(context);
    if (result == 0) {
        // The length is written before the status: once the status says done, the transport may
        // take the output buffer, so it must not be touched afterwards.
        work->out->dataLen = work->outLen;
    }
    SetStatus(work->status, result == 0 ? TRANS_CRYPTO_DONE : TRANS_CRYPTO_FAILED);
    delete work;
}

/* Installs the direction's RTP hook on the channel's RTP transport. */
void InstallRtpHook(StrmChannel *channel, u32 type, u32 dir, TransCryptoFunc hook)
{
    // Audio needs its own hook for the DTMF exception; video and aux share the video one. Callers
    // with a special cipher pass their hook instead.
    if (hook == nullptr) {
        hook = type == MP_SESSION_AUDIO ? StrmAudioEncrytProtect : StrmVideoEncrytProtect;
    }
    (void)TransportSetEncryption(Handle(channel->rtpTrans), dir, g_strm.g_encryptionSession, hook);
    // Done at each install, not just the first, so sources approved before this enable have to
    // authenticate again.
    if (dir == TRANS_DIR_DECRYPT) {
        SetRedirectApproval(channel->rtpTrans, true);
    }
}

/* A reference to the RTCP transport of the session's first channel of the
 * opposite direction, for a channel without one. */
void BorrowRtcpTransport(StrmSession *session, StrmChannel *channel, u32 dir)
{
    if (channel->rtcpTrans != 0) {
        return;
    }
    const StrmChannel *other = StrmGetChannel(session, dir == MP_DIR_SEND ? MP_DIR_RECV : MP_DIR_SEND);
    if (other == nullptr || other->rtcpTrans == 0) {
        return;
    }
    channel->rtcpTrans = other->rtcpTrans;
    StrmTransRef *free = nullptr;
    // The borrowed handle has to be counted among the session's references: an entry that already
    // has the handle gains one, otherwise a free entry starts at 1.
    for (StrmTransRef &ref : session->rtcpTrans) {
        if (ref.handle == channel->rtcpTrans) {
            ref.refs++;
            return;
        }
        // The search goes on after a free entry is found, because the handle may still stand
        // further along, and one transport must not get two separate counts.
        if (ref.handle == 0 && free == nullptr) {
            free = &ref;
        }
    }
    if (free != nullptr) {
        free->handle = channel->rtcpTrans;
        free->refs = 1;
    }
}

// With force 0 and an identical record, existing sessions are kept along with their running state.
// Any difference in the record, or force, destroys both so that they are made again from the new
// keys.
void EnableSrtp(StrmSession *session, StrmChannel *channel, u32 type, u32 dir, u8 force, StreamEncryptParam *rec)
{
    if (force != 0 || memcmp(rec, &session->crypto[dir], sizeof(*rec)) != 0) {
        DestroyCrypto(&session->srtp[dir]);
        DestroyCrypto(&session->srtcp[dir]);
    }
    // Stored before the MKI is written into rec, so the kept copy equals what the caller passed
    // and the next memcmp compares like with like. It is also stored before the sessions are made:
    // if creation fails, the hooks find a configured kind without a session and drop the packets.
    session->crypto[dir] = *rec;
    if (session->mkiSet != 0) {
        StrmSrtpSetMki(&rec->body.srtp, session->mki, session->mkiLen);
    }
    // Runs for an empty field only, so an enable with the same record also retries a creation that
    // failed before. The SSRC limits are kept in the session and must be given to each new cipher
    // session, which knows nothing of earlier settings.
    if (session->srtp[dir] == 0 && CreateCrypto(CRYPTO_EN_SRTP_MP, &rec->body.srtp, &session->srtp[dir])) {
        (void)CryptoSetRestrictSsrc(Session(session->srtp[dir]), session->restrictSsrc1[dir],
                                    session->restrictSsrc2[dir]);
    }
    if (session->srtcp[dir] == 0) {
        (void)CreateCrypto(CRYPTO_EN_SRTCP, &rec->body.srtp, &session->srtcp[dir]);
    }
    // Has to come before the RTCP hook is installed, since it may fill in the transport handle
    // that the next calls use.
    BorrowRtcpTransport(session, channel, dir);
    (void)TransportSetRtcpEncryption(Handle(channel->rtcpTrans), dir, g_strm.g_encryptionSession,
                                     StrmRtcpEncrytProtect);
    if (dir == TRANS_DIR_DECRYPT) {
        SetRedirectApproval(channel->rtcpTrans, true);
    }
    InstallRtpHook(channel, type, dir, nullptr);
}

// The generic cipher covers RTP alone: one session in the srtp field, and no RTCP hook is
// installed.
void EnableSec(StrmSession *session, StrmChannel *channel, u32 type, u32 dir, u8 force, const StreamEncryptParam *rec)
{
    if (force != 0 || memcmp(rec, &session->crypto[dir], sizeof(*rec)) != 0) {
        DestroyCrypto(&session->srtp[dir]);
    }
    // A changed record has just emptied the field, so the stored record is replaced in that case
    // as well. It is stored even when creation fails, which makes the hooks drop packets instead
    // of copying them.
    if (session->srtp[dir] == 0) {
        (void)CreateCrypto(CRYPTO_EN_SEC_SYNCH, &rec->body.sec, &session->srtp[dir]);
        session->crypto[dir] = *rec;
    }
    InstallRtpHook(channel, type, dir, nullptr);
}

// This cipher belongs to the channel, not the session, and is made anew at each call, so force
// plays no part. The kind is still recorded in the session, where strmEncryptRtpWithChannel looks
// when the channel's cipher is missing.
void EnableZir(StrmSession *session, StrmChannel *channel, u32 strmNo, u32 dir, const StreamEncryptParam *rec)
{
    DestroyCrypto(&channel->rtpCrypto);
    (void)CreateCrypto(CRYPTO_EN_ZIR, &rec->body.zir, &channel->rtpCrypto);
    if (StrmCheckChannelByStrmNo(strmNo) != channel) {
        MP_LOG(MP_LOG_ERROR, "get channel error");
        return;
    }
    session->crypto[dir] = *rec;
    // The media type has no effect here, because it only selects a default hook and one is given.
    InstallRtpHook(channel, MP_SESSION_VIDEO, dir, StrmZirEncrytProtect);
}

/* A kind no cipher serves: the direction keeps only the kind, so that its
 * packets are dropped rather than passed in clear. */
void EnableUnknown(StrmSession *session, StrmChannel *channel, u32 type, u32 dir, u32 kind)
{
    MP_LOG(MP_LOG_ERROR, "unknown crypto type %u", kind);
    DestroyCrypto(&session->srtp[dir]);
    Wipe(&session->crypto[dir]);
    session->crypto[dir].cryptoType = kind;
    InstallRtpHook(channel, type, dir, nullptr);
}

// Runs under the stream locks, so a hook either finishes with the old session first or waits. One
// that waited finds neither a session nor a configured kind and passes its packet unchanged.
void Disable(StrmSession *session, StrmChannel *channel, u32 dir)
{
    DestroyCrypto(&session->srtp[dir]);
    (void)TransportSetEncryption(Handle(channel->rtpTrans), dir, nullptr, nullptr);
    DestroyCrypto(&session->srtcp[dir]);
    (void)TransportSetRtcpEncryption(Handle(channel->rtcpTrans), dir, nullptr, nullptr);
    DestroyCrypto(&channel->rtpCrypto);
    // the keys go with the sessions; the direction is no longer configured
    Wipe(&session->crypto[dir]);
    if (dir == TRANS_DIR_DECRYPT) {
        SetRedirectApproval(channel->rtpTrans, false);
        SetRedirectApproval(channel->rtcpTrans, false);
    }
}

// Locks user, session and channel in that order and releases them in reverse; each early return
// must undo exactly the locks taken so far. MP_RESULT_OK means the stream was found and the
// setting handled, not that a cipher exists: a failed creation is only logged and leaves the
// direction dropping packets.
u32 EnableEncryption(u32 strmNo, u8 enable, u8 force, StreamEncryptParam *rec)
{
    const u32 userId = StreamGetUserIdFromStrmNo(strmNo);
    const u32 type = MP_STRM_TYPE(strmNo);
    const u32 dir = MP_STRM_DIR(strmNo);
    StrmUser *user = userId != MP_RESULT_NO_USER ? StrmCheckUserById(userId) : nullptr;
    // The type is checked here because it indexes user->sessions further down.
    if (user == nullptr || type >= STRM_SESSION_NUM) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    MP_LOG(MP_LOG_INFO, "Enable encryption, stm= %#x session=%s dir=%s userid=%u enable=%d", strmNo, MediaName(type),
           DirName(dir), userId, enable);
    if (!StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    StrmSession *session = &user->sessions[type];
    if (!StrmLockSession(session)) {
        MP_LOG(MP_LOG_ERROR, "Not found session type=%u", type);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    // The number must resolve to a channel owned by this very session, or the hook would go on one
    // session's transport with another's keys. The direction check keeps the per-direction arrays
    // in range.
    if (channel == nullptr || channel->owner != session || dir >= STRM_DIR_NUM || !StrmLockChannel(channel)) {
        MP_LOG(MP_LOG_ERROR, "Not found a %#x channel", strmNo);
        StrmUnlockSession(session);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    if (enable == 0) {
        Disable(session, channel, dir);
    } else if (rec->cryptoType == MP_CRYPTO_SRTP) {
        EnableSrtp(session, channel, type, dir, force, rec);
    } else if (rec->cryptoType == MP_CRYPTO_SEC) {
        EnableSec(session, channel, type, dir, force, rec);
    } else if (rec->cryptoType == MP_CRYPTO_ZIR) {
        EnableZir(session, channel, strmNo, dir, rec);
    } else if (rec->cryptoType != MP_CRYPTO_NONE) {
        EnableUnknown(session, channel, type, dir, rec->cryptoType);
    } else {
        // Enabled with kind none: stored record and sessions stay as they are and only the hook
        // goes on. With nothing configured it copies packets through.
        InstallRtpHook(channel, type, dir, nullptr);
    }
    StrmUnlockChannel(channel);
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

/* Appends to out (of size bytes, a C string); the characters appended. */
u32 Append(char *out, u32 size, const char *format, ...) __attribute__((format(printf, 3, 4)));
u32 Append(char *out, u32 size, const char *format, ...)
{
    const size_t used = strnlen(out, size);
    // No space is left for even one character beside the terminator, or out holds no terminator
    // within size; either way nothing is written.
    if (used + 1 >= size) {
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(out + used, size - used, format, ap);
    va_end(ap);
    if (n < 0) {
        out[used] = '\0';
        return 0;
    }
    // vsnprintf returns the length it wanted, not what it wrote. With size 10, 6 used and 8
    // wanted, 4 bytes were free and 3 characters plus the terminator went in, so 3 is returned.
    return static_cast<u32>(n) < size - used ? static_cast<u32>(n) : static_cast<u32>(size - used - 1);
}

}  // namespace

/* strmEncryptRtpWithChannel: the channel's zir cipher. */
void strmEncryptRtpWithChannel(StrmChannel *channel, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    if (in == nullptr || out == nullptr || channel == nullptr) {
        StrmTrace(0, "[%-5d][%s]input data is null\r\n", __LINE__, __func__);
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    if (!StrmLockChannel(channel)) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    CryptoSession *s = Session(channel->rtpCrypto);
    if (s == nullptr) {
        const StrmSession *session = channel->owner;
        // The kind was stored under the direction of the channel's stream number, so that
        // direction is looked up first; the hook's direction serves only when the number holds one
        // out of range.
        const u32 d = MP_STRM_DIR(channel->strmNo) < STRM_DIR_NUM ? MP_STRM_DIR(channel->strmNo) : dir;
        if (session != nullptr && session->crypto[d].cryptoType != MP_CRYPTO_NONE) {
            StrmTrace(0, "[%-5d][%s]channel crypto session missing\r\n", __LINE__, __func__);
            SetStatus(status, TRANS_CRYPTO_FAILED);
        } else {
            StrmTrace(3, "[%-5d][%s]channel crypto copy buffer\r\n", __LINE__, __func__);
            CopyBuffer(in, out, status);
        }
        StrmUnlockChannel(channel);
        return;
    }
    RunCrypto(s, dir, in, out, status);
    StrmUnlockChannel(channel);
}

/* ---- lookup table ---- */

void strmSetCryptoChannelSession(u64 instance, StrmSession *session, StrmChannel *channel)
{
    StrmCryptoEntry *table = g_strm.g_encryptionSession;
    if (table == nullptr || instance == 0) {
        return;
    }
    StrmCryptoEntry *e = &table[RTP_HANDLE_SLOT(instance)];
    // readers check the handle before and after taking session and channel
    __atomic_store_n(&e->rtp, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&e->session, static_cast<u64>(reinterpret_cast<uintptr_t>(session)), __ATOMIC_RELEASE);
    __atomic_store_n(&e->channel, static_cast<u64>(reinterpret_cast<uintptr_t>(channel)), __ATOMIC_RELEASE);
    // Written last, so a reader that sees the new handle also sees the session and channel stored
    // before it. While the handle is 0, readers get a mismatch and fail their packet.
    __atomic_store_n(&e->rtp, instance, __ATOMIC_RELEASE);
}

namespace {

// Takes no lock. On false the two outputs may hold a mix of old and new values and must not be
// used, which is why both callers return null at once.
bool ReadEntry(const StrmCryptoEntry *table, u32 instance, u64 *session, u64 *channel)
{
    if (table == nullptr || instance == 0) {
        return false;
    }
    const StrmCryptoEntry *e = &table[RTP_HANDLE_SLOT(instance)];
    const u64 before = __atomic_load_n(&e->rtp, __ATOMIC_ACQUIRE);
    *session = __atomic_load_n(&e->session, __ATOMIC_ACQUIRE);
    *channel = __atomic_load_n(&e->channel, __ATOMIC_ACQUIRE);
    const u64 after = __atomic_load_n(&e->rtp, __ATOMIC_ACQUIRE);
    // Differing handles mean the entry changed during the read; an equal but foreign handle means
    // the slot now serves another transport.
    if (before != after || Handle(before) != instance) {
        StrmTrace(0, "[%-5d][%s]cipher channel %#x, instance %#x\r\n", __LINE__, __func__, Handle(before), instance);
        return false;
    }
    return true;
}

}  // namespace

// Null covers both an entry that does not match the handle and one that holds no session; the
// hooks fail the packet in either case.
StrmSession *strmGetCryptoChannelSession(const StrmCryptoEntry *table, u32 instance)
{
    u64 session = 0;
    u64 channel = 0;
    if (!ReadEntry(table, instance, &session, &channel)) {
        return nullptr;
    }
    if (session == 0) {
        StrmTrace(0, "[%-5d][%s]instance %#x get crypto session error\r\n", __LINE__, __func__, instance);
    }
    return reinterpret_cast<StrmSession *>(static_cast<uintptr_t>(session));
}

StrmChannel *strmGetCryptoChannel(const StrmCryptoEntry *table, u32 instance)
{
    u64 session = 0;
    u64 channel = 0;
    if (!ReadEntry(table, instance, &session, &channel)) {
        return nullptr;
    }
    return reinterpret_cast<StrmChannel *>(static_cast<uintptr_t>(channel));
}

/* ---- hooks ---- */

void StrmVideoEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    StrmSession *session = HookSession(__func__, instance, ctx, dir, in, out, status);
    if (session == nullptr) {
        return;
    }
    strmEncryptRtpWithSession(session, dir, in, out, status);
}

void StrmAudioEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    StrmSession *session = HookSession(__func__, instance, ctx, dir, in, out, status);
    if (session == nullptr) {
        return;
    }
    // The exception is for sending only; received packets go through the session's cipher whatever
    // their payload type.
    if (dir == TRANS_DIR_ENCRYPT && IsClearDtmf(session, in)) {
        // DTMF leaves unencrypted under the generic cipher: endpoints expect it so
        StrmTrace(3, "[%-5d][%s]audio stream crypto copy buffer\r\n", __LINE__, __func__);
        CopyBuffer(in, out, status);
        return;
    }
    strmEncryptRtpWithSession(session, dir, in, out, status);
}

void StrmRtcpEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    StrmSession *session = HookSession(__func__, instance, ctx, dir, in, out, status);
    if (session == nullptr) {
        return;
    }
    if (!StrmLockSession(session)) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    CryptoSession *s = Session(session->srtcp[dir]);
    if (s == nullptr) {
        // The SRTP kind is the one that comes with an RTCP cipher, so a missing session is an
        // error for it alone; under other kinds RTCP is copied.
        if (session->crypto[dir].cryptoType == MP_CRYPTO_SRTP) {
            StrmTrace(0, "[%-5d][%s]rtcp crypto session missing, dir %u\r\n", __LINE__, __func__, dir);
            SetStatus(status, TRANS_CRYPTO_FAILED);
        } else {
            CopyBuffer(in, out, status);
        }
    } else if (RunCrypto(s, dir, in, out, status) && dir == TRANS_DIR_DECRYPT) {
        // The goodbyes are read from out, because only the decrypted text can be parsed, and while
        // the lock still protects both sessions.
        EndByeSources(session, dir, out);
    }
    StrmUnlockSession(session);
}

void StrmZirEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    if (!ValidHookArgs(dir, in, out, status)) {
        return;
    }
    // the two bytes before the packet say whether it is protected already
    if (in->headRoom >= 2 && ((in->pData[-1] & 0x01u) != 0)) {
        // The low bit of the byte just before the packet marks it as protected, and such a packet
        // is passed on without running the cipher again. The headRoom test comes first because
        // pData[-1] lies inside the buffer only when there is head room.
        CopyBuffer(in, out, status);
        return;
    }
    StrmChannel *channel = strmGetCryptoChannel(static_cast<const StrmCryptoEntry *>(ctx), instance);
    if (channel == nullptr) {
        StrmTrace(0, "[%-5d][%s]instance %#x get stream channel error\r\n", __LINE__, __func__, instance);
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    strmEncryptRtpWithChannel(channel, dir, in, out, status);
}

void StrmVideoHardEncrytProtect(u32 instance, void *ctx, u32 dir, RTP_BUFFER *in, RTP_BUFFER *out, volatile u32 *status)
{
    StrmSession *session = HookSession(__func__, instance, ctx, dir, in, out, status);
    if (session == nullptr) {
        return;
    }
    if (!StrmLockSession(session)) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        return;
    }
    CryptoSession *s = Session(session->srtp[dir]);
    if (s == nullptr) {
        if (session->crypto[dir].cryptoType != MP_CRYPTO_NONE) {
            SetStatus(status, TRANS_CRYPTO_FAILED);
        } else {
            CopyBuffer(in, out, status);
        }
        StrmUnlockSession(session);
        return;
    }
    const u32 room = RtpBufferCapacity(out);
    // Unlike RunCrypto, this asks for the full margin in both directions.
    if (in->dataLen + kCryptoOutMargin > room) {
        SetStatus(status, TRANS_CRYPTO_FAILED);
        StrmUnlockSession(session);
        return;
    }
    AsyncWork *work = new AsyncWork{status, out, room};
    // Set before the cipher starts: AsyncDone may run before the start call returns, and setting
    // it afterwards would overwrite the final result with "working".
    SetStatus(status, TRANS_CRYPTO_WORKING);
    u32 ret = dir == TRANS_DIR_ENCRYPT
                  ? CryptoAsyncEncrypt(s, work, AsyncDone, in->pData, in->dataLen, out->pData, &work->outLen)
                  : CryptoAsyncDecrypt(s, work, AsyncDone, in->pData, in->dataLen, out->pData, &work->outLen);
    // A failed start is taken to mean AsyncDone will not be called, so the work is freed here; a
    // callback on top of that would free it twice.
    if (ret != 0) {
        delete work;
        SetStatus(status, TRANS_CRYPTO_FAILED);
    }
    StrmUnlockSession(session);
}

/* ---- operations ---- */

void StrmSrtpSetMki(SrtpSecureCrypto *record, const u8 *mki, u32 len)
{
    if (record == nullptr || (mki == nullptr && len != 0) || len > MP_KEY_MAX_LEN) {
        return;
    }
    // The count comes from the record, so it is capped at the size of the key array before it
    // drives the loop.
    const u32 n = record->keyNum < MP_SRTP_KEY_MAX ? record->keyNum : MP_SRTP_KEY_MAX;
    for (u32 i = 0; i < n; i++) {
        // Cleared over the full field first, so a shorter MKI leaves no bytes of a longer one
        // behind. A length of 0 removes the MKI from the key.
        memset(record->keys[i].mki, 0, sizeof(record->keys[i].mki));
        if (len != 0) {
            memcpy(record->keys[i].mki, mki, len);
        }
        record->keys[i].mkiLen = static_cast<u8>(len);
    }
}

// A non-null param is zeroed on success and failure alike, and also when disabling. A caller that
// needs the record again must keep its own copy, as RtpResetEncryption does.
u32 StreamSsnEnableEncryption(u32 strmNo, u8 enable, u8 force, StreamEncryptParam *param)
{
    if (param == nullptr) {
        return MP_RESULT_FAIL;
    }
    // the work is done on a copy, so that zeroing the caller's record never
    // hits a stored copy, whoever passed it
    StreamEncryptParam rec = *param;
    Wipe(param);
    u32 result = EnableEncryption(strmNo, enable, force, &rec);
    Wipe(&rec);
    return result;
}

// Re-keys only an aux stream of a conference user whose remote RTP address differs from the one
// last recorded; in the other cases it leaves everything alone.
void RtpResetEncryption(u32 strmNo)
{
    if (MP_STRM_TYPE(strmNo) != MP_SESSION_AUX) {
        return;
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return;
    }
    StrmSession *session = channel->owner;
    StrmUser *user = session->owner;
    if (user == nullptr || user->userType != MP_USER_CONF || session->latestRtp.ssrc == 0 ||
        memcmp(&channel->remoteRtp, &session->latestRtp.remoteRtp, sizeof(channel->remoteRtp)) == 0) {
        StrmUnlockChannel(channel);
        return;
    }
    MP_LOG(MP_LOG_INFO, "stream %#X reset encryption because of aux tx addr change", strmNo);
    // Recorded before re-keying, so the next call finds equal addresses and stops instead of
    // resetting the sessions again.
    session->latestRtp.remoteRtp = channel->remoteRtp;
    const StrmChannel *send = StrmGetChannel(session, MP_DIR_SEND);
    const StrmChannel *recv = StrmGetChannel(session, MP_DIR_RECV);
    // The stream numbers are taken while locked, because the channel pointers are not used after
    // the unlock below.
    const u32 sendNo = send != nullptr ? send->strmNo : STRM_INVALID_STRM_NO;
    const u32 recvNo = recv != nullptr ? recv->strmNo : STRM_INVALID_STRM_NO;
    // copies: enabling zeroes the record it is given, the stored ones stay
    StreamEncryptParam sendRec = session->crypto[MP_DIR_SEND];
    StreamEncryptParam recvRec = session->crypto[MP_DIR_RECV];
    // Enabling locks user, session and channel from the outside in, so the channel lock is given
    // up first rather than held while the user lock is taken.
    StrmUnlockChannel(channel);
    // force must be 1: the record is a copy of the stored one, so without it the comparison would
    // find no change and keep the old sessions. A direction with kind none is disabled instead.
    if (sendNo != STRM_INVALID_STRM_NO) {
        (void)StreamSsnEnableEncryption(sendNo, sendRec.cryptoType != MP_CRYPTO_NONE ? 1 : 0, 1, &sendRec);
    }
    if (recvNo != STRM_INVALID_STRM_NO) {
        (void)StreamSsnEnableEncryption(recvNo, recvRec.cryptoType != MP_CRYPTO_NONE ? 1 : 0, 1, &recvRec);
    }
    Wipe(&sendRec);
    Wipe(&recvRec);
}

u32 StreamSetSrtpMki(u32 strmNo, u32 len, const u8 *mki)
{
    const u32 dir = MP_STRM_DIR(strmNo);
    if (dir > MP_DIR_SENDRECV) {
        MP_LOG(MP_LOG_ERROR, "error dir %d", static_cast<int>(dir));
        return MP_RESULT_FAIL;
    }
    MP_LOG(MP_LOG_INFO, "%#x %u", strmNo, len);
    // The operand of sizeof is not evaluated, so this reads the size of the field without building
    // a session.
    if (len > sizeof(StrmSession{}.mki) || (mki == nullptr && len != 0)) {
        MP_LOG(MP_LOG_ERROR, "mki length %u refused", len);
        return MP_RESULT_FAIL;
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        MP_LOG(MP_LOG_ERROR, "Not found channel");
        return MP_RESULT_FAIL;
    }
    StrmSession *session = channel->owner;
    if (session == nullptr || !StrmLockSession(session)) {
        MP_LOG(MP_LOG_ERROR, "Not found session");
        StrmUnlockChannel(channel);
        return MP_RESULT_FAIL;
    }
    // Set even for length 0, so that an empty MKI also replaces the one in the key records at
    // later enables.
    session->mkiSet = 1;
    // Until that enable the hooks drop the direction's SRTP packets, as the stored kind remains
    // while its sessions are gone. An enable with an unchanged record and force 0 is enough, since
    // it fills empty session fields.
    if (len != session->mkiLen) {
        // made again with the new MKI at the next enable
        DestroyCrypto(&session->srtp[dir]);
        DestroyCrypto(&session->srtcp[dir]);
    }
    memset(session->mki, 0, sizeof(session->mki));
    if (len != 0) {
        memcpy(session->mki, mki, len);
    }
    session->mkiLen = len;
    StrmUnlockSession(session);
    StrmUnlockChannel(channel);
    return MP_RESULT_OK;
}

u32 StreamSsnSetRestrictSsrc(u32 userId, u32 strmNo, u32 maxSsrc, u32 minSsrc)
{
    const u32 type = MP_STRM_TYPE(strmNo);
    const u32 dir = MP_STRM_DIR(strmNo);
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || type >= STRM_SESSION_NUM || dir >= STRM_DIR_NUM || !StrmLockUser(user)) {
        MP_LOG(MP_LOG_ERROR, "Not found user %u", userId);
        return MP_RESULT_FAIL;
    }
    StrmSession *session = &user->sessions[type];
    if (!StrmLockSession(session)) {
        MP_LOG(MP_LOG_ERROR, "Not found session type=%u", type);
        StrmUnlockUser(user);
        return MP_RESULT_FAIL;
    }
    // Kept in the session as well as applied below, so the limits can be set before encryption is
    // enabled and survive re-keying; EnableSrtp reads them for each new session.
    session->restrictSsrc1[dir] = maxSsrc;
    session->restrictSsrc2[dir] = minSsrc;
    // Two different values ask the channel's transport for decrypt retry; equal ones leave its
    // setting unchanged.
    if (maxSsrc != minSsrc) {
        StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
        if (channel != nullptr && channel->owner == session && channel->rtpTrans != 0) {
            (void)TransportSetDecryptRetry(Handle(channel->rtpTrans), 1);
        }
    }
    if (session->srtp[dir] != 0) {
        (void)CryptoSetRestrictSsrc(Session(session->srtp[dir]), maxSsrc, minSsrc);
    }
    StrmUnlockSession(session);
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

// Appends to the text already in out, which must be a terminated string when called, and returns
// only the characters added by this call.
u32 StreamPrintStrmCrypto(u32 strmNo, u32 rtcp, char *out, u32 size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    const u32 dir = MP_STRM_DIR(strmNo);
    const u32 type = MP_STRM_TYPE(strmNo);
    if (dir > MP_DIR_SENDRECV) {
        MP_LOG(MP_LOG_ERROR, "error dir %d", static_cast<int>(dir));
        return 0;
    }
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return Append(out, size, "invalid strmNo %#x", strmNo);
    }
    const StrmSession *session = channel->owner;
    // The channel's own cipher is shown first; the session's cipher for the direction is used only
    // when the channel has none.
    const CryptoSession *s = Session(rtcp != 0 ? channel->rtcpCrypto : channel->rtpCrypto);
    if (s == nullptr) {
        s = Session(rtcp != 0 ? session->srtcp[dir] : session->srtp[dir]);
    }
    u32 n = 0;
    if (s == nullptr) {
        n = Append(out, size, "\r\n %s: %s %s\r\n", "sessionCrypt", MediaName(type), DirName(dir));
    } else {
        n = Append(out, size, "\r\n %s: %s %s\r\n", "channelCrypto", MediaName(type), DirName(dir));
        const size_t used = strnlen(out, size);
        if (used + 1 < size) {
            u32 m = CryptoDbgDisplay(out + used, static_cast<u32>(size - used), s);
            // The display may report more than fits, so its count is capped. With size 100 and 40
            // used, a report of 80 counts as 59, leaving one byte for the terminator set below.
            n += m < size - used ? m : static_cast<u32>(size - used - 1);
            out[size - 1] = '\0';
        }
    }
    StrmUnlockChannel(channel);
    return n;
}
