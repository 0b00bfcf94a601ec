/*
 * Per-packet procedures and buffer operations of the stream layer: the
 * send-time header extension that video and audio send channels stamp and
 * receive channels read, sending one buffer on a channel, the forwarders to
 * the RTP instance's receive buffers, the deep bulk write into a queue with
 * its own pool, the aux session's queue callbacks of the non-socket mode,
 * the session's round-trip average, the crypto algorithm text and the
 * periodic stream logs. The data path (mp_stream_path.cpp) and the RTP
 * instances call these.
 */
#include <stdio.h>
#include <string.h>

#include "media_process_log.h"
#include "os_log.h"
#include "mp_hid_layer.h"
#include "mp_stream_path.h"
#include "nuvi_bytes.h"
#include "om_log_client.h"
#include "rtp_layer.h"

// StrmPrintBufferRecord passes this text's length as a u8, so it must stay below 256 characters.
#define MP_LOG_SOURCE "mp_stream_procs"

namespace {

// Handles are kept in 64-bit fields while the RTP and transport calls take 32 bits; the upper half
// is dropped.
u32 Handle(u64 field)
{
    return static_cast<u32>(field);
}

/* Whether len bytes at p carry the X bit and the 0xBEDE profile right
 * behind the fixed header, with at least need bytes in all. */
bool HasSendTimeExt(const u8 *p, u32 len, u32 need)
{
    // The length is tested before any byte is read, so need must be at least 14 to cover the
    // profile at bytes 12 and 13. Callers pass the end of the last field they are going to touch.
    return p != nullptr && len >= need && (p[0] & STRM_RTP_X_BIT) != 0 &&
           NuviLoadBe16(p + 12) == STRM_EXT_PROFILE;
}

// On success the channel is returned locked with a non-zero *rtp, and the caller must call
// StrmUnlockChannel. On null nothing is locked, though *rtp may have been written.
StrmChannel *LockedChannel(u32 strmNo, u32 *rtp)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr) {
        return nullptr;
    }
    *rtp = Handle(channel->rtp);
    if (*rtp == 0 || !StrmLockChannel(channel)) {
        return nullptr;
    }
    return channel;
}

/* Sends buf on the stream's channel; *taken says whether the buffer left
 * the caller (sent, or released by the HID link). */
u32 SendOnChannel(u32 strmNo, RTP_BUFFER *buf, bool *taken)
{
    *taken = false;
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    // Locking comes last in the test, so this return has no lock to give back, and the buffer
    // stays with the caller.
    if (channel == nullptr || buf == nullptr || !StrmLockChannel(channel)) {
        return MP_RESULT_FAIL;
    }
    u32 ret = MP_RESULT_FAIL;
    // Kind 0 is sent through the RTP instance. The buffer counts as taken only when RtpSendBuffer
    // returns 0; after a failure, or without an instance, it still belongs to the caller.
    if (channel->kind == 0) {
        const u32 rtp = Handle(channel->rtp);
        const u32 flags = MP_STRM_TYPE(strmNo) == MP_SESSION_AUDIO ? STRM_SEND_FLAGS_AUDIO : STRM_SEND_FLAGS_VIDEO;
        ret = rtp != 0 ? RtpSendBuffer(rtp, buf, flags) : MP_RESULT_FAIL;
        *taken = ret == 0;
        if (ret == 0) {
            StrmNoteActivity();
        }
    } else if (channel->kind == STRM_CHANNEL_KIND_HID) {
        // The buffer is released here whatever HidSendBuffer returned, so taken is set even when
        // ret reports a failure. A channel of any other kind falls through with a failure and the
        // buffer untouched.
        ret = HidSendBuffer(strmNo, buf);
        RtpFreeBuffer(buf);
        *taken = true;
    }
    StrmUnlockChannel(channel);
    return ret;
}

/* The queue callbacks of the non-socket mode for one kind. */
u32 NonSocketSndRecv(u32 outQueue, u32 inQueue, u32 dir, void *buf)
{
    // The meaning of buf depends on dir: for sending it is the RTP_BUFFER itself, for receiving it
    // is the address of a pointer that gets the buffer read. Any other direction fails.
    if (dir == STRM_AUX_DIR_SEND) {
        if (outQueue == 0 || buf == nullptr) {
            return MP_RESULT_FAIL;
        }
        // The packet is copied into a buffer from the target queue's own pool. The source is not
        // freed on any path here and remains the caller's.
        RTP_BUFFER *copy = OsShmAdvancedMemAllocBuffer(outQueue, 0);
        if (copy == nullptr) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "AllocBuffer failed");
            return MP_RESULT_FAIL;
        }
        if (RtpDeepCopyBuffer(static_cast<RTP_BUFFER *>(buf), copy) != 0) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "error copy");
            RtpFreeBuffer(copy);
            return MP_RESULT_FAIL;
        }
        if (RtpApiWriteBufferQue(outQueue, copy) != 0) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "error send");
            // A failed write leaves the copy with this function, so it has to be freed or the pool
            // would lose a buffer.
            RtpFreeBuffer(copy);
            return MP_RESULT_FAIL;
        }
        return MP_RESULT_OK;
    }
    if (dir == STRM_AUX_DIR_RECV) {
        if (inQueue == 0 || buf == nullptr) {
            return MP_RESULT_FAIL;
        }
        RTP_BUFFER **out = static_cast<RTP_BUFFER **>(buf);
        *out = RtpApiReadBufferQue(inQueue, 0);
        // An empty queue is reported as a failure, with null stored in the caller's pointer.
        return *out != nullptr ? MP_RESULT_OK : MP_RESULT_FAIL;
    }
    return MP_RESULT_FAIL;
}

// The position is the algorithm id, so a name inserted in the middle would shift all names behind
// it. Id 4 gives AES_CTR, id 6 gives HMAC_SHA1_80, and ids from 13 on give UNKNOWN through
// CryptoAlgName.
const char *const kCryptoAlgNames[] = {"AES_CBC_1024", "AES_CBC_4096", "HMAC_SHA1_96", "SM4_CTR",     "AES_CTR",
                                       "AES_CTR_256",  "HMAC_SHA1_80", "HMAC_SHA1_32", "HMAC_SM3_80", "AES_CBC_256",
                                       "AES_F8",       "AES_GCM_256",  "AES_EOFB"};

const char *CryptoAlgName(u32 alg)
{
    return alg < sizeof(kCryptoAlgNames) / sizeof(kCryptoAlgNames[0]) ? kCryptoAlgNames[alg] : "UNKNOWN";
}

}  // namespace

/* ---- send-time extension ---- */

void StrmVideoRtpSendProc(void *owner, u32, u32, void *buffer)
{
    // The owner arrives untyped and must be the StrmChannel this callback was registered for.
    StrmChannel *channel = static_cast<StrmChannel *>(owner);
    RTP_BUFFER *buf = static_cast<RTP_BUFFER *>(buffer);
    if (channel == nullptr || buf == nullptr || channel->owner == nullptr || buf->pData == nullptr) {
        return;
    }
    StrmSession *session = channel->owner;
    const u32 extId = session->sendTimeExt[MP_DIR_SEND];
    // An extension id of 0 means the extension is off. Such packets, and ones shorter than the
    // fixed header, skip the stamping but still reach the notification at the end.
    if (extId != 0 && buf->dataLen >= RTP_HDR_LEN) {
        bool stamp = true;
        if ((buf->pData[0] & STRM_RTP_X_BIT) == 0) {
            // A negative seek moves the data start back into the head room to make space for the
            // extension. The return value is the distance really moved; anything but the full
            // distance is undone, and the packet goes out without an extension.
            const i32 moved = RtpApiSeekBuffer(buf, -static_cast<i32>(STRM_EXT_GROW));
            if (moved != -static_cast<i32>(STRM_EXT_GROW)) {
                (void)RtpApiSeekBuffer(buf, -moved);  // no head room: sent as it is
                stamp = false;
            } else {
                u8 *p = buf->pData;
                // The fixed header is moved to the new front, which opens a gap between it and the
                // payload for the extension. This has to precede the writes below, since the X bit
                // is set in the moved header and the gap still holds old header bytes.
                memmove(p, p + STRM_EXT_GROW, RTP_HDR_LEN);
                p[0] |= STRM_RTP_X_BIT;
                NuviStoreBe16(p + 12, STRM_EXT_PROFILE);
                NuviStoreBe16(p + 14, STRM_EXT_WORDS);
                // The id goes into the upper four bits and the length code into the lower four.
                // Only the low four bits of the id survive: id 5 gives 0x50 plus the length code,
                // while id 18 would be sent as 2.
                p[16] = static_cast<u8>(((extId & 0xFu) << 4) | STRM_EXT_DATA_LEN);
                p[17] = 0;
                // Incremented before use, so a counter at 0 gives the first packet number 1, and
                // after 65535 the sent value wraps to 0. Packets that already carry the extension
                // do not advance it.
                NuviStoreBe16(p + STRM_EXT_SEQ_AT, static_cast<u16>(++session->sendExtSeq & 0xFFFFu));
            }
        } else {
            // only our own extension is restamped: another one keeps its bytes
            stamp = HasSendTimeExt(buf->pData, buf->dataLen, STRM_EXT_END);
        }
        // Reached both for an extension just added and for one found in the packet, so a packet
        // passing through again carries the time of this pass. The byte field is the transport's
        // count plus this packet's own length.
        if (stamp) {
            NuviStoreBe32(buf->pData + STRM_EXT_TIME_AT, RtpUtilMsTime());
            NuviStoreBe32(buf->pData + STRM_EXT_BYTES_AT, TransportBytes(Handle(channel->rtpTrans), 1) + buf->dataLen);
        }
    }
    // Called after the stamping so that the callback sees the final bytes; it also runs for
    // packets that were left unstamped.
    if (channel->recvNotify != nullptr) {
        channel->recvNotify(channel->strmNo, buf);
    }
}

void StrmAudioRtpSendProc(void *owner, u32, u32, void *buffer)
{
    StrmChannel *channel = static_cast<StrmChannel *>(owner);
    RTP_BUFFER *buf = static_cast<RTP_BUFFER *>(buffer);
    if (channel == nullptr || buf == nullptr || channel->owner == nullptr || channel->owner->owner == nullptr) {
        return;
    }
    const StrmSession *session = channel->owner;
    // Audio is stamped for this one user type, and only while the send extension has an id.
    if (session->owner->userType != MP_USER_WIREDLESS || session->sendTimeExt[MP_DIR_SEND] == 0) {
        return;
    }
    // Refreshes the time in an extension that is already present; unlike the video procedure it
    // adds none. The byte count is not written, so the packet need only reach to where that field
    // starts.
    if (HasSendTimeExt(buf->pData, buf->dataLen, STRM_EXT_BYTES_AT)) {
        NuviStoreBe32(buf->pData + STRM_EXT_TIME_AT, RtpUtilMsTime());
    }
}

// Gives the sender's time from the extension, or else the timestamp of the fixed RTP header at
// byte 4. The two use different clocks: the first is stamped from RtpUtilMsTime, the second runs
// at the media's RTP clock rate. A result of 0 also stands for an unusable buffer.
u32 StrmReadSndTs(void *buffer)
{
    const RTP_BUFFER *buf = static_cast<RTP_BUFFER *>(buffer);
    if (buf == nullptr || buf->pData == nullptr || buf->dataLen < RTP_HDR_LEN) {
        return 0;
    }
    if (HasSendTimeExt(buf->pData, buf->dataLen, STRM_EXT_BYTES_AT)) {
        return NuviLoadBe32(buf->pData + STRM_EXT_TIME_AT);
    }
    return NuviLoadBe32(buf->pData + 4);
}

u32 StrmCheckIsRtpPktWithExtHead(RTP_BUFFER **packet)
{
    if (packet == nullptr) {
        MP_LOG(MP_LOG_ERROR, "pRtpPkt is Null");
        return 0;
    }
    if (*packet == nullptr || (*packet)->pData == nullptr) {
        MP_LOG(MP_LOG_ERROR, "pHeader is Null!");
        return 0;
    }
    // Requires just the fixed header and the four bytes of the extension header, so a result of 1
    // does not promise that the time field behind them is present.
    return HasSendTimeExt((*packet)->pData, (*packet)->dataLen, RTP_HDR_LEN + 4) ? 1u : 0u;
}

/* ---- sending and the channel's buffers ---- */

u32 StreamSendBuffer(u32 strmNo, RTP_BUFFER *buffer)
{
    // The flag is needed for the call but not passed on; StrmSendBufferTaken is the variant that
    // settles ownership itself.
    bool taken = false;
    return SendOnChannel(strmNo, buffer, &taken);
}

// The buffer is gone for the caller on return, whatever the result: either the send took it or it
// is freed here. That includes a stream number without a channel.
u32 StrmSendBufferTaken(u32 strmNo, RTP_BUFFER *buffer)
{
    bool taken = false;
    u32 ret = SendOnChannel(strmNo, buffer, &taken);
    if (!taken) {
        RtpFreeBuffer(buffer);
    }
    return ret;
}

// When no channel can be locked the two averages are not written, so the result has to be checked
// before they are used.
u32 StreamSinglePacketDelay(u32 strmNo, u32 *avg1, u32 *avg2)
{
    u32 rtp = 0;
    StrmChannel *channel = LockedChannel(strmNo, &rtp);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 ret = RtpSinglePacketDelay(rtp, avg1, avg2);
    StrmUnlockChannel(channel);
    return ret;
}

// Here too *out stays unwritten when the channel lookup fails.
u32 StreamLatestRecvBuffer(u32 strmNo, RTP_BUFFER **out)
{
    u32 rtp = 0;
    StrmChannel *channel = LockedChannel(strmNo, &rtp);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 ret = RtpGetLatestRecvBuffer(rtp, out);
    StrmUnlockChannel(channel);
    return ret;
}

void StreamDiscardRecvBuffer(u32 strmNo, u32 first, u32 last)
{
    u32 rtp = 0;
    StrmChannel *channel = LockedChannel(strmNo, &rtp);
    if (channel == nullptr) {
        return;
    }
    MP_LOG(MP_LOG_INFO, "video stream %#x discard buffer from %u to %u", strmNo, first, last);
    RtpDiscardRecvBuffer(rtp, first, last);
    StrmUnlockChannel(channel);
}

// If there is no channel to insert into, the buffer is not freed here and remains with the caller.
u32 StreamInsertBuffer(u32 strmNo, RTP_BUFFER *buffer)
{
    u32 rtp = 0;
    StrmChannel *channel = LockedChannel(strmNo, &rtp);
    if (channel == nullptr) {
        return MP_RESULT_FAIL;
    }
    u32 ret = RtpInsertBuffer(rtp, buffer);
    StrmUnlockChannel(channel);
    return ret;
}

u32 StreamCheckBufferBySeqNum(u32 strmNo, u16 seq)
{
    u32 rtp = 0;
    StrmChannel *channel = LockedChannel(strmNo, &rtp);
    if (channel == nullptr) {
        return 0;
    }
    // The peeked pointer is just compared with null under the lock and not handed out. A result of
    // 0 can mean that the packet is absent or that the stream has no usable channel.
    u32 found = RtpPeekDataBySeqNum(rtp, seq) != nullptr ? 1u : 0u;
    StrmUnlockChannel(channel);
    return found;
}

// The visitor runs for the receive buffers while the channel is locked, so it should be short; arg
// is handed through unchanged.
void StreamDataIterator(u32 strmNo, u32 (*visit)(RTP_BUFFER *buf, void *arg), void *arg)
{
    u32 rtp = 0;
    if (visit == nullptr) {
        return;
    }
    StrmChannel *channel = LockedChannel(strmNo, &rtp);
    if (channel == nullptr) {
        return;
    }
    (void)RtpGetRecvBuffer(rtp, visit, arg);
    StrmUnlockChannel(channel);
}

// This and the following buffer helpers pass straight through to the RTP API and take no channel
// lock themselves.
RTP_BUFFER *StreamGetNextBuffer(RTP_BUFFER *buf)
{
    return RtpApiGetNextBuffer(buf);
}

RTP_BUFFER *StreamGetPrevBuffer(RTP_BUFFER *buf)
{
    return RtpApiGetPrevBuffer(buf);
}

u32 StreamBufferWriteExtra(RTP_BUFFER *buf, const void *data, u32 len)
{
    return RtpApiBufferWriteExtra(buf, data, len);
}

u32 StreamBufferGetExtra(RTP_BUFFER *buf, u8 **out)
{
    return RtpApiBufferGetExtra(buf, out);
}

u32 StreamBufferSeqNum(const RTP_BUFFER *buf)
{
    return RtpApiGetSeqNum(buf);
}

/* ---- queues ---- */

u32 StrmDeepWriteBulkBufferQue(u32 queueId, RTP_BUFFER **bufs, u32 count)
{
    // An empty bulk is still passed to the queue as a write of zero buffers, and the call reports
    // success.
    if (count == 0 || bufs == nullptr) {
        (void)RtpApiWriteBulkBufferQue(queueId, nullptr, 0);
        return MP_RESULT_OK;
    }
    RTP_BUFFER *copies[STRM_PASS_MAX];
    u32 made = 0;
    // Every non-null source is freed in this loop, whether it was copied or not, so the caller
    // must not touch the buffers afterwards. The array entries themselves are not cleared.
    for (u32 i = 0; i < count; i++) {
        RTP_BUFFER *src = bufs[i];
        if (src == nullptr) {
            continue;
        }
        if (made == STRM_PASS_MAX) {
            RtpFreeBuffer(src);  // past what one bulk holds: released, never left behind
            continue;
        }
        RTP_BUFFER *dst = OsShmAdvancedMemAllocBuffer(queueId, 0);
        if (dst == nullptr) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "error alloc");
            RtpFreeBuffer(src);
            continue;
        }
        if (RtpDeepCopyBuffer(src, dst) != 0) {
            MP_LOG_REPEATED(MP_LOG_ERROR, "error copy");
            RtpFreeBuffer(src);
            RtpFreeBuffer(dst);
            continue;
        }
        // Successful copies are packed without gaps in their original order: five entries with one
        // null and one failed allocation leave made at 3.
        copies[made++] = dst;
        RtpFreeBuffer(src);
    }
    // When the queue refuses the bulk, the copies are still owned here and are released. The
    // return value stays MP_RESULT_OK, so callers do not learn about dropped packets.
    if (RtpApiWriteBulkBufferQue(queueId, copies, made) != 0) {
        for (u32 i = 0; i < made; i++) {
            RtpFreeBuffer(copies[i]);
        }
    }
    return MP_RESULT_OK;
}

// Connects the aux session's RTP queue pair to the shared send and receive code; the address
// argument is not used. StrmAuxRtcpNonSocketSndRecv does the same with the RTCP pair.
u32 StrmAuxRtpNonSocketSndRecv(void *owner, u32, u32 dir, void *buf, TransAddr *)
{
    const StrmSession *session = static_cast<StrmSession *>(owner);
    if (session == nullptr) {
        return MP_RESULT_FAIL;
    }
    return NonSocketSndRecv(session->auxRtpOut, session->auxRtpIn, dir, buf);
}

u32 StrmAuxRtcpNonSocketSndRecv(void *owner, u32, u32 dir, void *buf, TransAddr *)
{
    const StrmSession *session = static_cast<StrmSession *>(owner);
    if (session == nullptr) {
        return MP_RESULT_FAIL;
    }
    return NonSocketSndRecv(session->auxRtcpOut, session->auxRtcpIn, dir, buf);
}

/* ---- session values and texts ---- */

u32 StrmGetSessionAvgRtt(StrmSession *session)
{
    u64 sum = 0;
    u32 n = 0;
    for (u32 i = 0; session != nullptr && i < STRM_CHANNEL_NUM; i++) {
        // Slots without an RTCP instance are left out of both the sum and the count, so they do
        // not pull the average down.
        if (session->rtcpItems[i].rtcp != 0) {
            sum += RtcpTtl(Handle(session->rtcpItems[i].rtcp));
            n++;
        }
    }
    // The division drops the fraction: 20 and 35 give 27. A null session or one without RTCP
    // instances gives STRM_AVG_RTT_NONE, which callers must tell apart from a real time.
    return n == 0 ? STRM_AVG_RTT_NONE : static_cast<u32>(sum / n);
}

void StrmCryptoAlgorithmText(const StreamEncryptParam *crypto, char *text, u32 size)
{
    if (text == nullptr || size == 0) {
        return;
    }
    // The algorithm is appended to what text already holds, so the buffer must contain a
    // terminated string on entry, an empty one at least.
    const size_t used = strnlen(text, size);
    // Leaves when not even one character fits before the terminator: with size 16, a text of 15
    // characters is returned unchanged.
    if (used + 1 >= size) {
        return;
    }
    char *at = text + used;
    const size_t room = size - used;
    // A null crypto is treated as MP_CRYPTO_NONE and prints NONE. The type also decides which
    // member of body may be read, so each branch must stay with its own member. For SRTP with ids
    // 4 and 6 the text is AES_CTR_HMAC_SHA1_80.
    const u32 t = crypto != nullptr ? crypto->cryptoType : MP_CRYPTO_NONE;
    if (t == 3 || t == MP_CRYPTO_SRTP || t == 5) {
        (void)snprintf(at, room, "%s_%s", CryptoAlgName(crypto->body.srtp.encAlg),
                       CryptoAlgName(crypto->body.srtp.authAlg));
    } else if (t == 1 || t == MP_CRYPTO_SEC) {
        (void)snprintf(at, room, "%s_%s", CryptoAlgName(crypto->body.sec.items[0].EncryptAlgorith),
                       CryptoAlgName(crypto->body.sec.items[0].autnAlg));
    } else if (t == MP_CRYPTO_ZIR) {
        (void)snprintf(at, room, "%s", CryptoAlgName(crypto->body.zir.keys[0].algorithm));
    } else {
        (void)snprintf(at, room, "NONE");
    }
}

void StrmWriteStreamLog(u64, void *, u32)
{
    // The counter is tested before it is incremented, so from a count of 0 the first call goes
    // through and then one in every STRM_STREAM_LOG_EVERY.
    if (g_strm.streamLogCalls++ % STRM_STREAM_LOG_EVERY != 0) {
        return;
    }
    TransportManagerEntry list[TRANS_MANAGER_MAX];
    const u32 n = TransportGetTransports(list, TRANS_MANAGER_MAX, STRM_TRANS_CLASS_ALL);
    // Static storage keeps this buffer off the stack, but it is shared by all calls, so two must
    // not run at the same time.
    static char text[STRM_STREAM_LOG_TEXT];
    u32 used = 0;
    text[0] = '\0';
    for (u32 i = 0; i < n && used + 1 < sizeof(text); i++) {
        // Transports are separated by a newline. The loop condition guarantees room for it and for
        // the terminator.
        if (used != 0) {
            text[used++] = '\n';
            text[used] = '\0';
        }
        u32 added = TransStreamLogPrint(Handle(list[i].transport), text + used, static_cast<u32>(sizeof(text)) - used);
        used += added;
        // The added length may reach or exceed the space that was left; clamping keeps the
        // terminator below inside the buffer and ends the loop.
        if (used >= sizeof(text)) {
            used = sizeof(text) - 1;
        }
        text[used] = '\0';
    }
    // Skips a text that is empty or consists of nothing but newlines. It stands before the repeat
    // check, so empty rounds do not count as held back.
    if (strnlen(text, sizeof(text)) == 0 || strspn(text, "\n") == strnlen(text, sizeof(text))) {
        return;
    }
    // A record every six seconds for as long as any transport exists: one
    // goes out a minute, with the count of those held back.
    static OsLogRepeat written;
    u32 held = 0;
    if (OsLogRepeatPassEvery(&written, OS_LOG_STEADY_PERIOD_MS, &held) == 0) {
        return;
    }
    // The suffix in the other branch consumes held as an additional argument, which is why the two
    // cases need separate format strings.
    if (held == 0) {
        MediaProStreamLog(MP_LOG_INFO, __func__, MP_LOG_SOURCE, __LINE__, "%s", text);
    } else {
        MediaProStreamLog(MP_LOG_INFO, __func__, MP_LOG_SOURCE, __LINE__, "%s" OS_LOG_REPEAT_SUFFIX, text, held);
    }
}

void StrmPrintBufferRecord(StrmSession *session)
{
    if (session == nullptr || session->owner == nullptr) {
        return;
    }
    char text[STRM_BUFFER_RECORD_TEXT];
    memset(text, 0, sizeof(text));
    for (u32 c = 0; c < STRM_CHANNEL_NUM; c++) {
        const StrmChannel *channel = &session->channels[c];
        // Slots without a stream number or an owner have no queue to print.
        if (channel->strmNo == STRM_INVALID_STRM_NO || channel->owner == nullptr) {
            continue;
        }
        (void)RtpApiPrintBufferRecordById(StrmGetQueueId(session->owner, channel->strmNo), text, sizeof(text));
        // Forces a terminator, so the %s below stays inside the buffer however much was written.
        text[sizeof(text) - 1] = '\0';
        NuviOmLogStormLogRecord(MP_LOG_INFO, 3, MP_LOG_SOURCE, static_cast<u8>(strlen(MP_LOG_SOURCE)), __LINE__,
                                "[%s][%d]:strmNo %x, %s", "StrmPrintBufferRecord", __LINE__, channel->strmNo, text);
        // The buffer is reused for the next channel; clearing it keeps this channel's record from
        // being logged again if the next print writes nothing.
        memset(text, 0, sizeof(text));
    }
}
