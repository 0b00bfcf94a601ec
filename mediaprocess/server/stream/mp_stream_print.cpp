/*
 * Debug dumps of the stream layer's users and sessions for the debug
 * commands: a session's transports, channels and RTCP items with the RTP
 * stack's instance texts, and a user's call information, queues, session
 * settings, rates and channel tables as aligned name and value pairs.
 */
#include <stdio.h>
#include <string.h>

#include <vector>

#include "crypto_layer.h"
#include "mp_server_calls.h"
#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "rtp_layer.h"

namespace {

// Indexed by session type, so the order here has to follow the session type numbers, and the table
// needs at least STRM_SESSION_NUM entries because MediaName checks against that constant and not
// against the array's own length.
const char *const kMediaNames[] = {"audio", "video", "aux"};
constexpr u32 kInstanceText = 4096;
// As userType this value selects the user at index 1 in StreamPrintUser, even when a single user
// was asked for.
constexpr u32 kDefaultUser = 0xFFFFFFFFu;

// A type outside the table gives an empty string, not null, so the result can go straight into a
// %s.
const char *MediaName(u32 type)
{
    return type < STRM_SESSION_NUM ? kMediaNames[type] : "";
}

// The item keeps the name and unit pointers as they are, so both must stay valid until Row has
// formatted them; the string literals used here do. The item starts zeroed, which leaves the unit
// null when none is given.
RtpUtilFmtItem Uint(const char *name, u64 v, const char *unit = nullptr)
{
    RtpUtilFmtItem i{};
    i.kind = RTP_UTIL_FMT_UINT;
    i.name = name;
    i.value.num = v;
    i.unit = unit;
    return i;
}

RtpUtilFmtItem Hex(const char *name, u64 v)
{
    RtpUtilFmtItem i{};
    i.kind = RTP_UTIL_FMT_HEX;
    i.name = name;
    i.value.num = v;
    return i;
}

RtpUtilFmtItem Text(const char *name, const char *v)
{
    RtpUtilFmtItem i{};
    i.kind = RTP_UTIL_FMT_TEXT;
    i.name = name;
    i.value.text = v;
    return i;
}

// The value is stored as a whole number, so 2.7 becomes 2. Negative input is raised to 0 first,
// because converting a negative float to an unsigned type is undefined in C++.
RtpUtilFmtItem Decimal(const char *name, float v, const char *unit)
{
    RtpUtilFmtItem i{};
    i.kind = RTP_UTIL_FMT_DECIMAL;
    i.name = name;
    i.value.num = (u64)(v < 0.0f ? 0.0f : v);
    i.unit = unit;
    return i;
}

// Formats one titled line and returns what RtpUtilStringCatFmtString reports, which callers add to
// their running offset. The row only points into items; that holds because a braced list at the
// call site lives until the call has returned.
u32 Row(char *out, u32 size, const char *name, const std::vector<RtpUtilFmtItem> &items)
{
    RtpUtilFmtRow row{name, items.data(), (u32)items.size()};
    return RtpUtilStringCatFmtString(out, size, &row, 1);
}

// Appends the RTP stack's text of an instance.
u32 InstanceText(char *out, u32 size, u64 handle)
{
    char text[kInstanceText];
    (void)RtpPrintInstance((u32)handle, text, sizeof(text));
    // Passed as an argument and not as the format, so a percent sign inside the instance text is
    // printed as it stands.
    return RtpUtilStringCat(out, size, "%s", text);
}

// The name of a crypto algorithm id, "" when the layer has none.
const char *AlgorithmName(u32 id, char *buf, u32 size)
{
    // Emptied first, so each failure below leaves a valid empty string. The size must be at least
    // 1.
    buf[0] = '\0';
    CryptoAlgorithm *a = nullptr;
    // The layer is asked for a temporary algorithm object just to read its name. The name is
    // copied into buf before the object is destroyed, so the returned pointer depends on the
    // caller's buffer alone.
    if (CryptoCreateAlgorithm((int)id, &a) == 0 && a != nullptr) {
        if (a->name != nullptr) {
            strncpy(buf, a->name, size - 1);
            // strncpy writes no terminator when the name fills the space, so the last byte is set
            // by hand.
            buf[size - 1] = '\0';
        }
        CryptoDestoryAlgorithm(&a);
    }
    return buf;
}

// Average rate of a channel over the interval RtpGetNetworkInfo reports in milliseconds. Bits per
// millisecond equal kbit/s: 125000 bytes in 1000 ms give 125000 * 8 / 1000 = 1000. With
// retransOnly the returnedBytes counter is used in place of the total.
u32 ChannelRate(const StrmChannel *c, bool retransOnly)
{
    RtpNetworkInfo info;
    u32 ms = c->rtp != 0 ? RtpGetNetworkInfo((u32)c->rtp, &info, 1) : 0;
    // Covers a channel without an RTP instance as well as an empty interval. It prevents a
    // division by zero and keeps info from being read before it is filled.
    if (ms == 0) {
        return 0;
    }
    u64 bytes = retransOnly ? info.returnedBytes : info.bytes;
    return (u32)(bytes * 8 / ms);
}

// Appends one session's block and returns the length added, 0 for a session without an owner. The
// caller holds the user lock and passes a type below STRM_SESSION_NUM, since the type indexes the
// session array unchecked.
u32 PrintSessionOfUser(StrmUser *user, u32 type, char *out, u32 size)
{
    StrmSession *s = &user->sessions[type];
    u32 used = 0;
    if (s->owner == nullptr) {
        return 0;
    }
    StrmStrgyBdDetect *bd = user->bandDetect;
    u32 used0 = used;
    used += RtpUtilStringCat(out + used, size - used, "\r\n %s:\r\n", MediaName(type));
    used += Row(out + used, size - used, "SessionRate", {Uint("SessionRate", s->bandwidth, "kbps")});
    used += Row(out + used, size - used, "Nonstand",
                {Uint("RecvExt", s->sendTimeExt[MP_DIR_RECV]), Uint("SendExt", s->sendTimeExt[MP_DIR_SEND]),
                 Uint("EnableArq", s->arq), Uint("EnableNack", s->nack)});
    // The encryption row describes the send direction; receive keys are not shown.
    const StreamEncryptParam &crypt = s->crypto[MP_DIR_SEND];
    char algo[80] = "NONE";
    u32 mkiLen = 0;
    u32 level = 0;
    // Any other crypto type keeps the defaults and prints NONE with zero lengths and level.
    if (crypt.cryptoType == MP_CRYPTO_SRTP) {
        const SrtpSecureCrypto &srtp = crypt.body.srtp;
        // Two buffers are needed because both names must exist at once as arguments of the same
        // snprintf. At most 31 + 1 + 31 characters result, which fits algo.
        char cipher[32];
        char auth[32];
        (void)snprintf(algo, sizeof(algo), "%s_%s", AlgorithmName(srtp.encAlg, cipher, sizeof(cipher)),
                       AlgorithmName(srtp.authAlg, auth, sizeof(auth)));
        // Key 0 is read only when at least one key is set.
        mkiLen = srtp.keyNum > 0 ? srtp.keys[0].mkiLen : 0;
        level = srtp.securityLevel;
    }
    used += Row(out + used, size - used, "Encryption",
                {Text("Algorithm", algo), Uint("MkiLen", mkiLen), Uint("ExternalMki", s->mkiSet),
                 Uint("SecurityLevel", level)});
    used += Row(out + used, size - used, "Real-Transmit",
                {Uint("TransmitRate", StrmSessionBitrate(s, MP_DIR_SEND, 1), "kbps"),
                 Decimal("TransmitLoss", StrmSessionLoss(s, MP_DIR_SEND), "%"),
                 Uint("ActiveChan", StrmActiveChannel(s, MP_DIR_SEND))});
    used += Row(out + used, size - used, "Real-Receive",
                {Uint("ReceiveRate", StrmSessionBitrate(s, MP_DIR_RECV, 1), "kbps"),
                 Decimal("ReceiveLoss", StrmSessionLoss(s, MP_DIR_RECV), "%"),
                 Uint("ActiveChan", StrmActiveChannel(s, MP_DIR_RECV))});
    const struct {
        const char *title;
        u32 dir;
    } tables[] = {{"Transmit", MP_DIR_SEND}, {"Receive", MP_DIR_RECV}};
    for (const auto &t : tables) {
        for (StrmChannel *c = StrmGetChannel(s, t.dir); c != nullptr; c = StrmChannelIterator(s, t.dir, c)) {
            u32 flowCtrl = c->bandwidth;
            // For the receive channel that bandwidth detection is working on, Bw shows the
            // detected value divided by 1000, so 2500000 prints as 2500 kbps; other channels
            // repeat their configured bandwidth. The audio test stands before the apstVideoSess
            // lookup, so that table is not read for audio.
            if (bd != nullptr && t.dir == MP_DIR_RECV && type != MP_SESSION_AUDIO &&
                bd->apstVideoSess[type]->channel == c) {
                flowCtrl = bd->apstVideoSess[type]->current / 1000;
            }
            used += Row(out + used, size - used, t.title,
                        {Hex("Strm", c->strmNo), Hex("Que", StrmGetQueueId(user, c->strmNo)),
                         Uint("Orgn", c->bandwidth, "kbps"), Uint("Bw", flowCtrl, "kbps"),
                         Uint("Real", ChannelRate(c, false), "kbps"), Uint("Rcvr", ChannelRate(c, true), "kbps"),
                         Hex("Rtp", c->rtp), Hex("Rtcp", c->rtcp)});
        }
    }
    return used - used0;
}

// Both callers check the range of userType before they come here.
StrmUser *UserOfType(u32 userType)
{
    return StrmCheckUserByStrmId(userType);
}

}  // namespace

// Writes the dump into out and returns the accumulated length. Errors are reported as text in the
// same buffer, so a non-zero result does not mean the session was found.
u32 StreamPrintSession(u32 userType, u32 sessionType, char *out, u32 size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    out[0] = '\0';
    if (userType > STRM_USER_NUM - 1) {
        return RtpUtilStringCat(out, size, "\r\nmax user Id %u, but input %u", STRM_USER_NUM - 1, userType);
    }
    StrmUser *user = UserOfType(userType);
    // The lock is tried last, so no path into this branch holds it. A session type out of range
    // gets the same message as a missing user.
    if (user == nullptr || sessionType >= STRM_SESSION_NUM || !StrmLockUser(user)) {
        return RtpUtilStringCat(out, size, "\r\nuser %u is not running", userType);
    }
    StrmSession *s = &user->sessions[sessionType];
    u32 used =
        RtpUtilStringCat(out, size, "\r\nuser [%u] %s session details \r\n\r\n", userType, MediaName(sessionType));
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        // One handle is enough for a line; the missing one is printed as zero.
        if (s->rtpTrans[i].handle != 0 || s->rtcpTrans[i].handle != 0) {
            used += RtpUtilStringCat(out + used, size - used, "rtp:%-#10x ref %u rtcp:%-#10x ref %u \r\n",
                                     (u32)s->rtpTrans[i].handle, s->rtpTrans[i].refs, (u32)s->rtcpTrans[i].handle,
                                     s->rtcpTrans[i].refs);
        }
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        const StrmChannel &c = s->channels[i];
        // A slot counts as in use when it has an owner, and without an RTP instance there is no
        // text to fetch.
        if (c.owner != nullptr && c.rtp != 0) {
            used += RtpUtilStringCat(out + used, size - used, "StrmNo=%#x\r\n", c.strmNo);
            used += InstanceText(out + used, size - used, c.rtp);
        }
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        const StrmRtcpItem &item = s->rtcpItems[i];
        if (item.refs != 0 && item.rtcp != 0) {
            used += RtpUtilStringCat(out + used, size - used, "rtcp [%#x] ref %u\r\n", (u32)item.rtcp, item.refs);
            used += InstanceText(out + used, size - used, item.rtcp);
        }
    }
    // Held since the lookup succeeded, so the three loops print one consistent state of the
    // session.
    StrmUnlockUser(user);
    return used;
}

u32 StreamPrintUser(u8 one, u32 userType, char *out, u32 size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    out[0] = '\0';
    StrmUser *user = nullptr;
    // With one equal to 0 the userType argument is ignored and user index 1 is printed; otherwise
    // the user is looked up by type after a range check.
    if (one == 0 || userType == kDefaultUser) {
        user = StrmCheckUserById(1);
        if (user == nullptr) {
            return RtpUtilStringCat(out, size, "\r\nuser index 1 is not running");
        }
    } else {
        if (userType > STRM_USER_NUM - 1) {
            return RtpUtilStringCat(out, size, "\r\nmax user Id %u, but input %u", STRM_USER_NUM - 1, userType);
        }
        user = UserOfType(userType);
        if (user == nullptr) {
            return RtpUtilStringCat(out, size, "\r\nuser %u is not running", userType);
        }
    }
    // On a failed lock the caller gets length 0 and an empty string, without a message.
    if (!StrmLockUser(user)) {
        return 0;
    }
    // Counted over all sessions before any text is written, because the total belongs in the first
    // row.
    u32 enabledSend = 0;
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        for (StrmChannel *c = StrmGetChannel(&user->sessions[s], MP_DIR_SEND); c != nullptr;
             c = StrmChannelIterator(&user->sessions[s], MP_DIR_SEND, c)) {
            enabledSend += c->enabled != 0 ? 1 : 0;
        }
    }
    u32 used = RtpUtilStringCat(out, size, "\r\n");
    used += Row(out + used, size - used, "Call Info",
                {Uint("UserId", user->id), Uint("AppId", user->userType), Uint("CallRate", user->maxBandwidth, "kbps"),
                 Uint("MaxRate", user->maxBandwidthPerSec), Uint("MaxRate10Ms", user->maxBandwidthPer10Ms),
                 Uint("SendTickTime", user->lastSendPassUs, "us"), Uint("SendLimitTimes", user->pacing[3]),
                 Uint("EnablesendStrmNum", enabledSend)});
    for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
        const StrmQueueEntry &q = user->queues[i];
        // A queue id of 0 marks an unused entry.
        if (q.queueId != 0) {
            used += RtpUtilStringCat(out + used, size - used, " StreamNo:%-#10x queue:%-#10x dropFlag:%u \r\n",
                                     q.strmNo, q.queueId, q.dropFlag);
        }
    }
    // Runs under the same lock as the rows above; sessions without an owner add nothing.
    for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
        used += PrintSessionOfUser(user, s, out + used, size - used);
    }
    StrmUnlockUser(user);
    return used;
}
